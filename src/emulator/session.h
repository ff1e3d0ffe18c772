#pragma once

#include "emulator/instance.h"
#include "emulator/session_context.h"
#include "emulator/sql_value.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu {

class Cursor;
class DbLinks;
class DbmsOutputBuffer;
class StatementCache;
namespace plsql {
class SessionHost;
}
namespace triggers {
class Registry;
struct TableTriggers;
} // namespace triggers
struct CachedStatement;
struct Statement;
struct TranslatedStatement;

// What the client tells about itself at logon (V$SESSION's texts).
struct ClientInfo
{
    std::string program;
    std::string module;
    std::string machine;
    std::string terminal;
    std::string osUser;
};

enum class SessionStatus
{
    Inactive,
    Active
};

// One logged-on session: its own SQLite connection, user, current schema, NLS
// settings and transaction. A session is used by one thread at a time; cancel()
// and inTransaction() may be called from any thread.
//
// Transactions follow Oracle: reads outside a transaction run in autocommit and
// see committed data; the first DML, SELECT ... FOR UPDATE or LOCK TABLE takes
// SQLite's write lock (BEGIN IMMEDIATE) and keeps it until COMMIT or ROLLBACK;
// DDL commits first and runs in a transaction of its own. A failed statement
// undoes only its own changes (SQLite's statement journal does exactly that for
// constraint and function errors). A writer that finds the lock taken waits,
// cancellably, up to the lock wait timeout; NOWAIT does not wait; both end in
// ORA-00054.
class Session final : public SessionContext
{
public:
    static std::unique_ptr<Session> logon(std::shared_ptr<Instance> instance, std::string_view user,
                                          std::string_view password, LogonMode mode);
    static std::unique_ptr<Session> logonLocalSysdba(std::shared_ptr<Instance> instance);
    // A session of an existing user without a password, for the instance's own
    // work (the job queue's job sessions, as Oracle's job slaves). ORA-01017
    // when there is no such user.
    static std::unique_ptr<Session> logonTrusted(std::shared_ptr<Instance> instance, std::string_view user);
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // ---- statements (statement_pipeline.cpp)
    // Runs one statement; a query comes back as an open cursor to fetch from,
    // any other statement as a finished cursor with its row count. The cursor
    // must not outlive the session.
    std::unique_ptr<Cursor> execute(std::string_view sql, BindSet* binds = nullptr);

    // ---- transactions
    void commit();
    void rollback();
    void savepoint(std::string_view name);
    void rollbackToSavepoint(std::string_view name);
    // Oracle's view: after DML, FOR UPDATE, LOCK TABLE or any statement over a
    // database link, until COMMIT, ROLLBACK or DDL.
    bool inTransaction() const noexcept
    {
        return inTransaction_.load(std::memory_order_acquire) ||
               linkTransaction_.load(std::memory_order_acquire);
    }
    // True while this session's connection holds the instance's write lock.
    bool holdsWriteLock() const noexcept { return inTransaction_.load(std::memory_order_acquire); }
    // Ends the running call with ORA-01013; safe from any thread, never waits
    // for the call. The session stays usable.
    void cancel() noexcept;
    void setLockWaitTimeout(std::chrono::milliseconds timeout) { lockWaitTimeout_ = timeout; }

    // ---- identity and settings
    Instance& instance() const { return *instance_; }
    const std::string& userName() const { return user_; }
    int64_t userId() const { return userId_; }
    int64_t serial() const { return serial_; }
    bool isSysDba() const { return sysDba_; }
    const std::string& logonTime() const { return logonTime_; }
    SessionStatus status() const
    {
        return callDepth_.load() > 0 ? SessionStatus::Active : SessionStatus::Inactive;
    }
    const ClientInfo& clientInfo() const { return clientInfo_; }
    void setClientInfo(ClientInfo info);
    // ALTER SESSION SET CURRENT_SCHEMA: ORA-01435 for an unknown user.
    void setCurrentSchema(std::string_view schema);
    // ALTER SESSION SET NLS_DATE_FORMAT: ORA-01821 for a bad mask.
    void setNlsDateFormat(std::string_view format);
    // System privileges of the user whose rights are in force: directly or
    // through roles (SYSDBA has them all); inside definer-rights code the
    // owner's, without roles.
    bool hasSystemPrivilege(std::string_view privilege);
    void requireSystemPrivilege(std::string_view privilege);

    // Whose rights are in force: the session user, or while definer-rights
    // stored code runs (Oracle's default AUTHID DEFINER), the code's owner.
    const std::string& rightsUser() const { return ownerRights_ ? rightsUser_ : user_; }
    int64_t rightsUserId() const { return ownerRights_ ? rightsUserId_ : userId_; }
    // False inside definer-rights code: SYSDBA and roles do not reach into it.
    bool sessionRightsInForce() const { return !ownerRights_; }
    // Stored code runs with its owner's rights: while one lives, unqualified
    // names resolve in the owner's schema (CURRENT_SCHEMA), privileges are the
    // owner's own grants and PUBLIC's (roles are off, as in Oracle), and USER
    // stays the session user. Scopes nest; each gives back what it found.
    class OwnerRights
    {
    public:
        OwnerRights(Session& session, const std::string& owner);
        ~OwnerRights();
        OwnerRights(const OwnerRights&) = delete;
        OwnerRights& operator=(const OwnerRights&) = delete;

    private:
        Session& session_;
        bool switched_ = false;
        std::string schema_;
        int64_t schemaId_ = 0;
        std::string rightsUser_;
        int64_t rightsUserId_ = 0;
        bool ownerRights_ = false;
    };

    // DBMS_OUTPUT of this session: the one buffer PL/SQL writes its lines to and
    // the client reads (DBMS_OUTPUT.GET_LINE or directly) after each call.
    DbmsOutputBuffer& dbmsOutput();

    // ---- SessionContext
    std::string nlsDateFormat() const override { return nlsDateFormat_; }
    std::string sysdate() const override { return instance_->now(); }
    std::string sessionUser() const override { return user_; }
    int64_t sessionUserId() const override { return userId_; }
    std::string currentSchema() const override { return schema_; }
    int64_t currentSchemaId() const override { return schemaId_; }
    int64_t sid() const override { return sid_; }
    std::optional<std::string> sysContext(const std::string& ns, const std::string& parameter) const override;
    int64_t sequenceNextval(const std::string& owner, const std::string& name) override;
    int64_t sequenceCurrval(const std::string& owner, const std::string& name) override;

    // ---- for the engine's own parts (statement pipeline, DDL, cursors)
    sqlite3* connection() const { return db_; }
    // Takes the write lock for DML, FOR UPDATE and LOCK TABLE unless held.
    // waitSeconds: WAIT n; nowait: NOWAIT.
    void beginWriteTransaction(bool nowait = false, std::optional<int> waitSeconds = std::nullopt);
    // Runs DDL: commits what is pending, then `body` in a transaction of its
    // own, committed when it returns and rolled back when it throws.
    void runDdl(const std::function<void()>& body);
    // Marks one client call: clears an old cancel, shows the session ACTIVE.
    // A fetch that follows the previous call within a few milliseconds continues
    // it in V$SESSION (as one array fetch of Oracle's brings many rows): a scan
    // does not mark every row as a call of its own.
    class CallScope
    {
    public:
        explicit CallScope(Session& session, bool fetch = false);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        Session& session_;
        bool marked_ = false;
    };
    bool cancelRequested() const noexcept override
    {
        return cancelRequested_.load(std::memory_order_seq_cst);
    }
    // True while the session waits for another session's write lock.
    bool waitingForLock() const noexcept { return waitingForLock_.load(std::memory_order_acquire); }
    // Turns a failed SQLite call on this connection into its OraError, with the
    // session's view (a wait given up for a cancel is ORA-01013).
    [[noreturn]] void fail(int rc);
    // Errors of a finished step of `stmt`: constraint messages become Oracle's.
    [[noreturn]] void failStatement(int rc, int statementKind);
    // DDL changed the catalog: translations of every session must be redone.
    void catalogChanged();
    StatementCache& statementCache() { return *statementCache_; }
    // The database links this session has opened (db_links.h).
    DbLinks& dbLinks() { return *dbLinks_; }
    // A statement touched a database link: the session is in a transaction.
    void markLinkTransaction() { linkTransaction_.store(true, std::memory_order_release); }
    // Runs a statement translated against this session's catalog elsewhere (a
    // statement over a database link); it is not kept in the statement cache.
    std::unique_ptr<Cursor> executeTranslated(TranslatedStatement translated, BindSet* binds);
    // After an error: SQLite may have ended the transaction on its own.
    void syncTransactionState();
    // The PL/SQL side of the session (blocks, stored code, triggers).
    plsql::SessionHost& plsqlHost() { return *plsqlHost_; }
    // The ROWID of the last row an INSERT of this session wrote (RETURNING).
    const std::string& lastInsertedRowid() const { return lastInsertedRowid_; }

private:
    Session(std::shared_ptr<Instance> instance, sqlite3* db);
    static int busyHandler(void* self, int count);
    static int progressHandler(void* self);
    void endTransaction(const char* sql);
    int64_t lookupUserId(std::string_view name);
    void start();
    void refreshStatementCache();
    std::unique_ptr<Cursor> run(const std::shared_ptr<CachedStatement>& entry, BindSet* binds);
    std::unique_ptr<Cursor> executeOther(const Statement& statement, BindSet* binds);
    // DML on a table with triggers, one row at a time (trigger_firing.cpp).
    std::unique_ptr<Cursor> runWithTriggers(const TranslatedStatement& translated, BindSet* binds,
                                            triggers::TableTriggers& table,
                                            const std::set<std::string>& setColumns);
    // ORA-04092 for COMMIT, ROLLBACK and savepoints inside a trigger.
    void refuseInTrigger(const char* what) const;

    std::shared_ptr<Instance> instance_;
    sqlite3* db_ = nullptr;
    std::mutex connectionMutex_; // guards db_ against cancel() while closing

    std::string user_;
    int64_t userId_ = 0;
    std::string schema_;
    int64_t schemaId_ = 0;
    bool sysDba_ = false;
    std::string rightsUser_;
    int64_t rightsUserId_ = 0;
    bool ownerRights_ = false; // definer-rights code runs
    int64_t sid_ = 0;
    int64_t serial_ = 0;
    std::string logonTime_;
    std::string nlsDateFormat_ = "DD-MON-RR";
    ClientInfo clientInfo_;
    // V$ views (session_live_state.cpp): what this session's live views read,
    // and its record in the instance's session registry.
    void publishLiveState();
    void unpublishLiveState() noexcept;
    void checkNotKilled();
    std::unique_ptr<LiveViewContext> liveViews_;
    bool killNoticeGiven_ = false;

    std::atomic<bool> inTransaction_{false};
    std::atomic<bool> linkTransaction_{false};
    std::atomic<bool> cancelRequested_{false};
    // DML statements running: a cancel must not interrupt SQLite then (an
    // interrupted write rolls the whole transaction back); ora_cancel_point ends
    // the statement alone instead.
    std::atomic<int> writingDepth_{0};
    std::atomic<bool> waitingForLock_{false};
    std::atomic<int> callDepth_{0};
    std::chrono::steady_clock::time_point lastCallEnd_{}; // coarse clock
    std::chrono::milliseconds lockWaitTimeout_{60000};
    // The current lock wait: NOWAIT or its own deadline.
    bool waitNowait_ = false;
    std::chrono::steady_clock::time_point waitDeadline_{};
    std::chrono::milliseconds waitTimeout_{0};

    std::vector<std::string> savepoints_;        // inside the transaction
    std::vector<std::string> pendingSavepoints_; // set before it began
    std::set<int64_t> sequencesWrittenInTransaction_;
    std::map<int64_t, int64_t> currvals_;
    std::unique_ptr<StatementCache> statementCache_;
    // Runs PL/SQL blocks and stored code for this session; stored functions
    // called from SQL reach it through the connection.
    std::unique_ptr<plsql::SessionHost> plsqlHost_;
    std::unique_ptr<DbLinks> dbLinks_;
    std::shared_ptr<triggers::Registry> triggers_;
    int triggerDepth_ = 0; // triggers running (nested DML inside them counts once more)
    std::string lastInsertedRowid_;
};

} // namespace vesk::emu
