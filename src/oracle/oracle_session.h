#pragma once

#include "oracle/oracle_types.h"

#include <memory>
#include <QObject>
#include <QString>
#include <QStringList>

namespace vesk::oracle {

namespace detail {
class Backend;
class SessionCall;
} // namespace detail

// One logon to a database (a net alias). Calls of queries and data sets on it
// run one at a time when the session is thread-safe; BreakExecution and
// InTransaction never wait for a running call.
class TOracleSession : public QObject
{
    Q_OBJECT

public:
    explicit TOracleSession(QObject* parent = nullptr);
    ~TOracleSession() override;

    QString LogonUsername() const { return user_; }
    void setLogonUsername(const QString& user) { user_ = user; }
    QString LogonPassword() const { return password_; }
    void setLogonPassword(const QString& password) { password_ = password; }
    // The net alias; an empty one names the default database.
    QString LogonDatabase() const { return database_; }
    void setLogonDatabase(const QString& database) { database_ = database; }
    TConnectAs ConnectAs() const { return connectAs_; }
    void setConnectAs(TConnectAs mode) { connectAs_ = mode; }
    // The logon values of another session (user, password, database, mode).
    void CopyLogonFrom(const TOracleSession& other);

    // Connects with the logon values; an open connection is dropped first.
    // EOracleError on failure (ORA-01017, ORA-12154, ...), leaving it disconnected.
    void LogOn();
    void LogOn(const QString& user, const QString& password, const QString& database,
               TConnectAs mode = TConnectAs::caNormal);
    // Rolls back what is pending and disconnects; nothing when not connected.
    void LogOff();
    bool Connected() const;

    void Commit();
    void Rollback();
    bool InTransaction() const;
    // Ends the running call of this session with ORA-01013; from any thread.
    void BreakExecution();

    bool ThreadSafe() const { return threadSafe_; }
    void setThreadSafe(bool on) { threadSafe_ = on; }

    // DBMS_OUTPUT of this session.
    // bufferSize in bytes; 0 or less: unlimited.
    void DbmsOutputEnable(int bufferSize = 20000);
    void DbmsOutputDisable();
    bool DbmsOutputEnabled() const { return dbmsOutputEnabled_; }
    // The next line the server put; false when there is none (the "more" flag).
    bool DbmsOutputGetLine(QString& line);
    // Every line still waiting, in order.
    QStringList DbmsOutputGetLines();

    // The session's NLS_DATE_FORMAT, for showing dates the Oracle way.
    QString NlsDateFormat() const;

signals:
    void connectedChanged(bool connected);

private:
    friend class detail::SessionCall;
    std::shared_ptr<detail::Backend> backend() const;

    QString user_;
    QString password_;
    QString database_;
    TConnectAs connectAs_ = TConnectAs::caNormal;
    bool threadSafe_ = false;
    bool dbmsOutputEnabled_ = false;

    struct Shared;
    std::unique_ptr<Shared> shared_;
};

} // namespace vesk::oracle
