#include "oracle/oracle_session.h"

#include "oracle/net_aliases.h"
#include "oracle/oracle_error.h"
#include "oracle/session_call.h"

namespace vesk::oracle {

struct TOracleSession::Shared
{
    std::recursive_mutex callMutex;
    mutable std::mutex backendMutex; // guards the pointer only, never held during a call
    std::shared_ptr<detail::Backend> backend;
};

namespace detail {

SessionCall::SessionCall(TOracleSession* session) : session_(session)
{
    if (!session)
        throw EOracleError::make(ora::NotConnected, QStringLiteral("not connected to ORACLE"));
    if (session->ThreadSafe())
        lock_ = std::unique_lock(session->shared_->callMutex);
    backend_ = session->backend();
    if (!backend_)
        throw EOracleError::make(ora::NotConnected, QStringLiteral("not connected to ORACLE"));
}

SessionCall::~SessionCall() = default;

} // namespace detail

TOracleSession::TOracleSession(QObject* parent) : QObject(parent), shared_(std::make_unique<Shared>()) {}

TOracleSession::~TOracleSession()
{
    try {
        LogOff();
    } catch (...) {
        // A session going away cannot report; its transaction is rolled back
        // by the instance when the connection closes.
    }
}

std::shared_ptr<detail::Backend> TOracleSession::backend() const
{
    std::lock_guard lock(shared_->backendMutex);
    return shared_->backend;
}

void TOracleSession::CopyLogonFrom(const TOracleSession& other)
{
    user_ = other.user_;
    password_ = other.password_;
    database_ = other.database_;
    connectAs_ = other.connectAs_;
}

void TOracleSession::LogOn(const QString& user, const QString& password, const QString& database,
                           TConnectAs mode)
{
    user_ = user;
    password_ = password;
    database_ = database;
    connectAs_ = mode;
    LogOn();
}

void TOracleSession::LogOn()
{
    LogOff();
    std::unique_lock call(shared_->callMutex);
    detail::LogonRequest request{user_, password_, resolveNetAlias(database_), connectAs_};
    std::shared_ptr<detail::Backend> b = detail::connectBackend(request);
    {
        std::lock_guard lock(shared_->backendMutex);
        shared_->backend = std::move(b);
    }
    dbmsOutputEnabled_ = false;
    call.unlock();
    emit connectedChanged(true);
}

void TOracleSession::LogOff()
{
    std::unique_lock call(shared_->callMutex);
    std::shared_ptr<detail::Backend> b;
    {
        std::lock_guard lock(shared_->backendMutex);
        b = std::move(shared_->backend);
        shared_->backend.reset();
    }
    if (!b)
        return;
    dbmsOutputEnabled_ = false;
    try {
        b->rollback();
    } catch (...) {
        // Closing the connection ends the transaction anyway.
    }
    b.reset();
    call.unlock();
    emit connectedChanged(false);
}

bool TOracleSession::Connected() const
{
    return backend() != nullptr;
}

void TOracleSession::Commit()
{
    detail::SessionCall call(this);
    call.backend().commit();
}

void TOracleSession::Rollback()
{
    detail::SessionCall call(this);
    call.backend().rollback();
}

bool TOracleSession::InTransaction() const
{
    const auto b = backend();
    return b && b->inTransaction();
}

void TOracleSession::BreakExecution()
{
    if (const auto b = backend())
        b->cancel();
}

QString TOracleSession::NlsDateFormat() const
{
    const auto b = backend();
    return b ? b->nlsDateFormat() : QStringLiteral("DD.MM.YYYY");
}

void TOracleSession::DbmsOutputEnable(int bufferSize)
{
    detail::SessionCall call(this);
    call.backend().enableOutput(bufferSize > 0 ? std::optional<int>(bufferSize) : std::nullopt);
    dbmsOutputEnabled_ = true;
}

void TOracleSession::DbmsOutputDisable()
{
    detail::SessionCall call(this);
    call.backend().disableOutput();
    dbmsOutputEnabled_ = false;
}

bool TOracleSession::DbmsOutputGetLine(QString& line)
{
    line.clear();
    detail::SessionCall call(this);
    std::optional<std::string> next = call.backend().outputLine();
    if (next)
        line = QString::fromStdString(*next);
    return next.has_value();
}

QStringList TOracleSession::DbmsOutputGetLines()
{
    QStringList lines;
    QString line;
    while (DbmsOutputGetLine(line))
        lines.push_back(line);
    return lines;
}

} // namespace vesk::oracle
