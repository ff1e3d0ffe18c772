#include "oracle/oracle_package.h"

#include "oracle/oracle_error.h"
#include "oracle/oracle_query.h"
#include "oracle/sql_text.h"

namespace vesk::oracle {

namespace {

QString checkedName(const QString& name)
{
    const QStringList parts = name.trimmed().split(QLatin1Char('.'));
    for (const QString& p : parts) {
        if (!isPlainIdentifier(p))
            throw EOracleError::make(6550, QStringLiteral("invalid name: %1").arg(name));
    }
    return parts.join(QLatin1Char('.')).toUpper();
}

QString callOf(const QString& package, const QString& name, int argumentCount)
{
    QString call = checkedName(package) + QLatin1Char('.') + checkedName(name);
    if (argumentCount > 0) {
        QStringList args;
        for (int i = 1; i <= argumentCount; ++i)
            args << QStringLiteral(":P%1").arg(i);
        call += QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')');
    }
    return call;
}

TOracleVariableType typeOf(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return otInteger;
    case QMetaType::Double:
        return otFloat;
    case QMetaType::QDate:
    case QMetaType::QDateTime:
        return otDate;
    default:
        return otString;
    }
}

void declareArguments(TOracleQuery& q, const QVariantList& arguments)
{
    for (int i = 0; i < arguments.size(); ++i) {
        const QString name = QStringLiteral("P%1").arg(i + 1);
        q.DeclareVariable(name, typeOf(arguments[i]));
        q.SetVariable(name, arguments[i]);
    }
}

} // namespace

TOraclePackage::TOraclePackage(QObject* parent) : QObject(parent) {}

QString TOraclePackage::procedureCallText(const QString& package, const QString& name, int argumentCount)
{
    return QStringLiteral("begin ") + callOf(package, name, argumentCount) + QStringLiteral("; end;");
}

QString TOraclePackage::functionCallText(const QString& package, const QString& name, int argumentCount)
{
    return QStringLiteral("begin :RESULT := ") + callOf(package, name, argumentCount) +
           QStringLiteral("; end;");
}

void TOraclePackage::CallProcedure(const QString& name, const QVariantList& arguments)
{
    TOracleQuery q;
    q.setSession(session_);
    q.SQL() << procedureCallText(packageName_, name, static_cast<int>(arguments.size()));
    declareArguments(q, arguments);
    q.Execute();
}

QVariant TOraclePackage::CallFunction(const QString& name, const QVariantList& arguments,
                                      TOracleVariableType resultType)
{
    TOracleQuery q;
    q.setSession(session_);
    q.SQL() << functionCallText(packageName_, name, static_cast<int>(arguments.size()));
    q.DeclareVariable(QStringLiteral("RESULT"), resultType);
    declareArguments(q, arguments);
    q.Execute();
    return q.GetVariable(QStringLiteral("RESULT"));
}

QString TOraclePackage::CallStringFunction(const QString& name, const QVariantList& arguments)
{
    return CallFunction(name, arguments, otString).toString();
}

qint64 TOraclePackage::CallIntegerFunction(const QString& name, const QVariantList& arguments)
{
    return CallFunction(name, arguments, otInteger).toLongLong();
}

double TOraclePackage::CallFloatFunction(const QString& name, const QVariantList& arguments)
{
    return CallFunction(name, arguments, otFloat).toDouble();
}

} // namespace vesk::oracle
