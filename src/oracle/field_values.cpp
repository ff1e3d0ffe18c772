#include "oracle/field_values.h"

#include "oracle/oracle_display.h"
#include "oracle/oracle_error.h"

#include <cmath>

namespace vesk::oracle::detail {

void trimTrailingBlanks(std::vector<DbValue>& row, const std::vector<ColumnInfo>& columns)
{
    for (size_t i = 0; i < row.size() && i < columns.size(); ++i) {
        DbValue& v = row[i];
        if (v.kind != DbValue::Kind::Text || columns[i].kind == ColumnKind::Blob)
            continue;
        size_t end = v.text.size();
        while (end > 0 && v.text[end - 1] == ' ')
            --end;
        v.text.resize(end);
    }
}

void trimTrailingBlanks(std::vector<CellView>& row, const std::vector<ColumnInfo>& columns)
{
    for (size_t i = 0; i < row.size() && i < columns.size(); ++i) {
        CellView& v = row[i];
        if (v.kind != DbValue::Kind::Text || columns[i].kind == ColumnKind::Blob)
            continue;
        size_t end = v.bytes.size();
        while (end > 0 && v.bytes[end - 1] == ' ')
            --end;
        v.bytes = v.bytes.substr(0, end);
    }
}

TFieldType fieldTypeOf(ColumnKind kind)
{
    switch (kind) {
    case ColumnKind::Number:
        return TFieldType::Number;
    case ColumnKind::Text:
        return TFieldType::String;
    case ColumnKind::Date:
        return TFieldType::Date;
    case ColumnKind::Long:
        return TFieldType::Memo;
    case ColumnKind::Blob:
        return TFieldType::Blob;
    case ColumnKind::RowId:
        return TFieldType::RowId;
    }
    return TFieldType::String;
}

QString valueAsString(const DbValue& v, const QString& nlsDateFormat)
{
    switch (v.kind) {
    case DbValue::Kind::Null:
        return {};
    case DbValue::Kind::Integer:
        return oracleNumberText(static_cast<qint64>(v.integer));
    case DbValue::Kind::Real:
        return oracleNumberText(v.real);
    case DbValue::Kind::Date: {
        const QDateTime dt = valueAsDate(v);
        return dt.isValid() ? oracleDateText(dt, nlsDateFormat) : QString::fromStdString(v.text);
    }
    case DbValue::Kind::Text:
        return QString::fromStdString(v.text);
    case DbValue::Kind::Blob:
        return QString::fromLatin1(v.text.data(), static_cast<qsizetype>(v.text.size()));
    }
    return {};
}

namespace {
[[noreturn]] void badNumber(const DbValue& v)
{
    throw EOracleError::make(1722, QStringLiteral("invalid number (%1)").arg(QString::fromStdString(v.text)));
}
} // namespace

qint64 valueAsInteger(const DbValue& v)
{
    switch (v.kind) {
    case DbValue::Kind::Null:
        return 0;
    case DbValue::Kind::Integer:
        return v.integer;
    case DbValue::Kind::Real:
        return static_cast<qint64>(std::llround(v.real));
    case DbValue::Kind::Text: {
        bool ok = false;
        const QString t = QString::fromStdString(v.text).trimmed();
        const qint64 r = t.toLongLong(&ok);
        if (ok)
            return r;
        const double d = t.toDouble(&ok);
        if (ok)
            return static_cast<qint64>(std::llround(d));
        badNumber(v);
    }
    default:
        badNumber(v);
    }
}

double valueAsFloat(const DbValue& v)
{
    switch (v.kind) {
    case DbValue::Kind::Null:
        return 0;
    case DbValue::Kind::Integer:
        return static_cast<double>(v.integer);
    case DbValue::Kind::Real:
        return v.real;
    case DbValue::Kind::Text: {
        bool ok = false;
        const double d = QString::fromStdString(v.text).trimmed().toDouble(&ok);
        if (ok)
            return d;
        badNumber(v);
    }
    default:
        badNumber(v);
    }
}

QDateTime valueAsDate(const DbValue& v)
{
    if (v.kind != DbValue::Kind::Date && v.kind != DbValue::Kind::Text)
        return {};
    if (auto s = dateTextToSeconds(v.text))
        return secondsToDateTime(*s);
    return {};
}

bool valueAsBoolean(const DbValue& v)
{
    switch (v.kind) {
    case DbValue::Kind::Null:
        return false;
    case DbValue::Kind::Integer:
        return v.integer != 0;
    case DbValue::Kind::Real:
        return v.real != 0;
    case DbValue::Kind::Text: {
        const QString t = QString::fromStdString(v.text).trimmed().toUpper();
        return t.startsWith(QLatin1Char('T')) || t.startsWith(QLatin1Char('Y')) || t == QLatin1String("1") ||
               t == QLatin1String("-1");
    }
    default:
        return false;
    }
}

DbValue valueForColumn(const QVariant& value, ColumnKind kind)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return {};
    switch (kind) {
    case ColumnKind::Number:
        if (value.typeId() == QMetaType::QString) {
            bool ok = false;
            const QString t = value.toString().trimmed();
            const qint64 i = t.toLongLong(&ok);
            if (ok)
                return DbValue::fromInteger(i);
            const double d = t.toDouble(&ok);
            if (ok)
                return DbValue::fromReal(d);
            throw EOracleError::make(1722, QStringLiteral("invalid number"));
        }
        return toDbValue(value);
    case ColumnKind::Date:
        if (value.typeId() == QMetaType::QString) {
            // A typed date goes as text; the instance converts it by NLS_DATE_FORMAT.
            return DbValue::fromText(value.toString().toStdString());
        }
        return toDbValue(value);
    case ColumnKind::Blob: {
        const QByteArray b = value.toByteArray();
        return DbValue::fromBlob(std::string(b.constData(), static_cast<size_t>(b.size())));
    }
    default:
        if (value.typeId() == QMetaType::QString)
            return DbValue::fromText(value.toString().toStdString());
        return toDbValue(value);
    }
}

} // namespace vesk::oracle::detail
