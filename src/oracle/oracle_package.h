#pragma once

#include "oracle/oracle_types.h"

#include <QObject>
#include <QVariant>
#include <QVariantList>

namespace vesk::oracle {

class TOracleSession;

// Calls of the procedures and functions of one stored package by position.
class TOraclePackage : public QObject
{
    Q_OBJECT

public:
    explicit TOraclePackage(QObject* parent = nullptr);

    TOracleSession* Session() const { return session_; }
    void setSession(TOracleSession* session) { session_ = session; }
    // "OWNER.PACKAGE" or "PACKAGE"; each part must be an Oracle identifier.
    QString PackageName() const { return packageName_; }
    void setPackageName(const QString& name) { packageName_ = name; }

    void CallProcedure(const QString& name, const QVariantList& arguments = {});
    QVariant CallFunction(const QString& name, const QVariantList& arguments = {},
                          TOracleVariableType resultType = otString);
    QString CallStringFunction(const QString& name, const QVariantList& arguments = {});
    qint64 CallIntegerFunction(const QString& name, const QVariantList& arguments = {});
    double CallFloatFunction(const QString& name, const QVariantList& arguments = {});

    // The blocks the calls send: "begin PKG.NAME(:P1, :P2); end;" and
    // "begin :RESULT := PKG.NAME(:P1); end;" (no parentheses without arguments).
    // EOracleError for a name that is not an identifier.
    static QString procedureCallText(const QString& package, const QString& name, int argumentCount);
    static QString functionCallText(const QString& package, const QString& name, int argumentCount);

private:
    TOracleSession* session_ = nullptr;
    QString packageName_;
};

} // namespace vesk::oracle
