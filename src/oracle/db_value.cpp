#include "oracle/db_value.h"

#include <charconv>
#include <cmath>

namespace vesk::oracle::detail {

namespace {

// Howard Hinnant's civil-day algorithms, shifted so that day 0 is 0001-01-01.
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468 + 719162;
}

void civilFromDays(int64_t z, int64_t& y, unsigned& m, unsigned& d)
{
    z += 719468 - 719162;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

bool number(std::string_view text, size_t pos, size_t len, int& out)
{
    if (pos + len > text.size())
        return false;
    const char* b = text.data() + pos;
    auto [p, ec] = std::from_chars(b, b + len, out);
    return ec == std::errc() && p == b + len;
}

} // namespace

std::optional<int64_t> dateTextToSeconds(std::string_view text)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    if (text.size() < 10 || text[4] != '-' || text[7] != '-' || !number(text, 0, 4, y) ||
        !number(text, 5, 2, mo) || !number(text, 8, 2, d))
        return std::nullopt;
    if (text.size() >= 19) {
        if (!number(text, 11, 2, h) || !number(text, 14, 2, mi) || !number(text, 17, 2, s))
            return std::nullopt;
    }
    if (mo < 1 || mo > 12 || d < 1 || d > 31)
        return std::nullopt;
    return daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
           mi * 60 + s;
}

std::string secondsToDateText(int64_t seconds)
{
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04lld-%02u-%02u %02lld:%02lld:%02lld", static_cast<long long>(y), m, d,
                  static_cast<long long>(rest / 3600), static_cast<long long>(rest / 60 % 60),
                  static_cast<long long>(rest % 60));
    return buf;
}

QDateTime secondsToDateTime(int64_t seconds)
{
    int64_t days = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    int64_t rest = seconds - days * 86400;
    int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    return QDateTime(
        QDate(static_cast<int>(y), static_cast<int>(m), static_cast<int>(d)),
        QTime(static_cast<int>(rest / 3600), static_cast<int>(rest / 60 % 60), static_cast<int>(rest % 60)));
}

int64_t dateTimeToSeconds(const QDateTime& dt)
{
    const QDate d = dt.date();
    const QTime t = dt.time();
    return daysFromCivil(d.year(), static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day())) * 86400 +
           t.hour() * 3600 + t.minute() * 60 + t.second();
}

DbValue toDbValue(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return DbValue::null();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        return DbValue::fromInteger(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        if (std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 9.0e15)
            return DbValue::fromInteger(static_cast<int64_t>(v));
        return DbValue::fromReal(v);
    }
    case QMetaType::QDateTime:
        return DbValue::fromDate(secondsToDateText(dateTimeToSeconds(value.toDateTime())));
    case QMetaType::QDate:
        return DbValue::fromDate(
            secondsToDateText(dateTimeToSeconds(QDateTime(value.toDate(), QTime(0, 0)))));
    case QMetaType::QByteArray: {
        const QByteArray b = value.toByteArray();
        return DbValue::fromBlob(std::string(b.constData(), static_cast<size_t>(b.size())));
    }
    default:
        return DbValue::fromText(value.toString().toStdString());
    }
}

QVariant toVariant(const DbValue& value)
{
    switch (value.kind) {
    case DbValue::Kind::Null:
        return QVariant();
    case DbValue::Kind::Integer:
        return QVariant(static_cast<qlonglong>(value.integer));
    case DbValue::Kind::Real:
        return QVariant(value.real);
    case DbValue::Kind::Text:
        return QVariant(QString::fromStdString(value.text));
    case DbValue::Kind::Date:
        if (auto s = dateTextToSeconds(value.text))
            return QVariant(secondsToDateTime(*s));
        return QVariant(QString::fromStdString(value.text));
    case DbValue::Kind::Blob:
        return QVariant(QByteArray(value.text.data(), static_cast<qsizetype>(value.text.size())));
    }
    return QVariant();
}

} // namespace vesk::oracle::detail
