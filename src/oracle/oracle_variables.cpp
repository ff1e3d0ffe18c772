#include "oracle/oracle_variables.h"

#include "oracle/oracle_error.h"

#include <QDateTime>

namespace vesk::oracle {

QString OracleVariables::normalize(const QString& name)
{
    QString n = name.trimmed();
    if (n.startsWith(QLatin1Char(':')))
        n.remove(0, 1);
    return n.toUpper();
}

int OracleVariables::indexOf(const QString& name) const
{
    const QString key = normalize(name);
    for (size_t i = 0; i < variables_.size(); ++i) {
        if (normalize(variables_[i].name) == key)
            return static_cast<int>(i);
    }
    return -1;
}

const OracleVariables::Variable* OracleVariables::find(const QString& name) const
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &variables_[static_cast<size_t>(i)];
}

OracleVariables::Variable* OracleVariables::find(const QString& name)
{
    const int i = indexOf(name);
    return i < 0 ? nullptr : &variables_[static_cast<size_t>(i)];
}

void OracleVariables::declare(const QString& name, TOracleVariableType type)
{
    if (Variable* v = find(name)) {
        v->type = type;
        v->value = coerce(v->value, type);
        return;
    }
    QString plain = name.trimmed();
    if (plain.startsWith(QLatin1Char(':')))
        plain.remove(0, 1);
    variables_.push_back({plain, type, QVariant(), nullptr});
}

void OracleVariables::set(const QString& name, const QVariant& value)
{
    Variable* v = find(name);
    if (!v)
        throw EOracleError::make(ora::NotAllVariablesBound,
                                 QStringLiteral("not all variables bound (%1 is not declared)").arg(name));
    v->value = coerce(value, v->type);
}

QVariant OracleVariables::get(const QString& name) const
{
    const Variable* v = find(name);
    if (!v)
        throw EOracleError::make(ora::NotAllVariablesBound,
                                 QStringLiteral("not all variables bound (%1 is not declared)").arg(name));
    return v->value;
}

void OracleVariables::setCursorTarget(const QString& name, TOracleQuery* target)
{
    if (Variable* v = find(name))
        v->cursorTarget = target;
}

void OracleVariables::remove(const QString& name)
{
    const int i = indexOf(name);
    if (i >= 0)
        variables_.erase(variables_.begin() + i);
}

QVariant OracleVariables::coerce(const QVariant& value, TOracleVariableType type)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    if (value.typeId() == QMetaType::QString && value.toString().isEmpty())
        return QVariant();
    switch (type) {
    case otString:
    case otLong:
        if (value.typeId() == QMetaType::QDateTime || value.typeId() == QMetaType::QDate)
            return value; // the statement converts it by the session's format
        return value.toString().isEmpty() ? QVariant() : QVariant(value.toString());
    case otInteger: {
        if (value.typeId() == QMetaType::QString) {
            bool ok = false;
            const qlonglong v = value.toString().trimmed().toLongLong(&ok);
            if (ok)
                return QVariant(v);
            return value; // the server reports ORA-01722 for a bad number
        }
        if (value.typeId() == QMetaType::Double)
            return QVariant(static_cast<qlonglong>(std::llround(value.toDouble())));
        if (value.typeId() == QMetaType::Bool)
            return QVariant(static_cast<qlonglong>(value.toBool() ? 1 : 0));
        return QVariant(value.toLongLong());
    }
    case otFloat: {
        if (value.typeId() == QMetaType::QString) {
            bool ok = false;
            const double v = value.toString().trimmed().toDouble(&ok);
            if (ok)
                return QVariant(v);
            return value;
        }
        if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            return value;
        return QVariant(value.toDouble());
    }
    case otDate:
        if (value.typeId() == QMetaType::QDate)
            return QVariant(QDateTime(value.toDate(), QTime(0, 0)));
        return value;
    case otCursor:
        return QVariant();
    }
    return value;
}

} // namespace vesk::oracle
