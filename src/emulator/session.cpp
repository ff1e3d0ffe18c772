/*
 * Opens and sets up each session's own SQLite connection, logs users on against "SYS.USER$", and
 * keeps the session's Oracle-style state on top of SQLite. A factory (`logon`, `logonLocalSysdba`
 * or `logonTrusted`) builds the session, fills in user and id, then calls `start`, which takes a
 * SID and publishes the session's live state. Client calls are bracketed by `CallScope`, which
 * shares the atomics `callDepth_`, `cancelRequested_` and `writingDepth_` with `cancel`, the
 * progress handler and the busy handler. Transactions map onto SQLite's single write lock, and
 * savepoints set before the lock is taken are replayed once it is. Every commit, rollback and DDL
 * ends by asking the instance's `SequenceCache` to write any high-water marks it still owes.
 */
#include "emulator/session.h"

#include "emulator/catalog/catalog_schema.h"
#include "emulator/constraint_errors.h"
#include "emulator/db_links.h"
#include "emulator/ora_error.h"
#include "emulator/password_hash.h"
#include "emulator/plsql/session_host.h"
#include "emulator/plsql/sql_call.h"
#include "emulator/sequence_cache.h"
#include "emulator/sql/functions.h"
#include "emulator/sql/rowid.h"
#include "emulator/sqlite_util.h"
#include "emulator/statement_cache.h"
#include "emulator/values/oracle_text.h"

#include <algorithm>

namespace vesk::emu {
namespace {

// A user name as typed at logon: unquoted names are case-insensitive, a name
// in double quotes is taken exactly.
std::string logonName(std::string_view name)
{
    // Only a name wrapped in double quotes on both ends is stripped and kept as typed: `"scott"`
    // logs on as scott. A lone `"` (size 1) fails the size check and is upper-cased like any other
    // unquoted name.
    if (name.size() >= 2 && name.front() == '"' && name.back() == '"')
        return std::string(name.substr(1, name.size() - 2));
    return upperText(name);
}

// An unknown user and a wrong password both throw this same error, so the caller cannot tell which
// check failed.
OraError invalidLogon()
{
    return oraError(1017, "invalid username/password; logon denied");
}

// The recursive CTE collects the user's id, grantee 1, and every role reachable through
// "SYS.ROLEAUTH$" grants, including roles granted to roles. UNION drops rows already seen, so a
// cycle of role grants still ends. The query stops at the first matching "SYS.SYSAUTH$" row.
constexpr const char* privilegeQuery = R"(
WITH RECURSIVE grantees(id) AS (
  SELECT ?1 UNION SELECT 1
  UNION SELECT r."ROLE#" FROM "SYS.ROLEAUTH$" r JOIN grantees g ON r."GRANTEE#" = g.id)
SELECT 1 FROM "SYS.SYSAUTH$" a JOIN grantees g ON a."GRANTEE#" = g.id WHERE a.PRIVILEGE = ?2 LIMIT 1)";

// Inside definer-rights code: the owner's own grants and PUBLIC's, no roles.
constexpr const char* directPrivilegeQuery = R"(
SELECT 1 FROM "SYS.SYSAUTH$" WHERE "GRANTEE#" IN (?1, 1) AND PRIVILEGE = ?2 LIMIT 1)";

} // namespace

Session::Session(std::shared_ptr<Instance> instance, sqlite3* db)
    : instance_(std::move(instance)), db_(db), statementCache_(std::make_unique<StatementCache>())
{
    // With this handler installed, a blocked write waits in `busyHandler`, which can be cancelled
    // and stops at the session's deadline. SQLite's default handler would fail at once.
    sqlite3_busy_handler(db_, &Session::busyHandler, this);
    // sqlite3_interrupt is lost when it lands just before a statement starts;
    // the progress handler sees the cancel flag for the whole call.
    sqlite3_progress_handler(db_, 1000, &Session::progressHandler, this);
    registerOracleFunctions(db_, this);
    registerRowidFunctions(db_);
    // The host must exist before `registerPlsqlCall` below, which receives its raw pointer.
    plsqlHost_ = std::make_unique<plsql::SessionHost>(*this);
    plsql::registerPlsqlCall(db_, plsqlHost_.get());
    dbLinks_ = std::make_unique<DbLinks>(*this);
}

std::unique_ptr<Session> Session::logon(std::shared_ptr<Instance> instance, std::string_view user,
                                        std::string_view password, LogonMode mode)
{
    // If a check below throws, the unique_ptr destroys the half-built session, and its destructor
    // closes this connection. `sid_` is still 0 at that point, so no SID is released.
    sqlite3* db = instance->openConnection();
    std::unique_ptr<Session> session(new Session(instance, db));
    std::string name = logonName(user);

    // Only rows with "TYPE#" = 1 are considered, the same filter that `logonTrusted` and
    // `lookupUserId` use.
    SqliteStatement find(db, R"(SELECT "USER#", PASSWORD, ACCOUNT_STATUS FROM "SYS.USER$"
                                WHERE NAME = ? AND "TYPE#" = 1)");
    find.bind(1, name);
    if (!find.step())
        throw invalidLogon();
    int64_t id = find.integer(0);
    std::string hash = find.text(1);
    std::string accountStatus = find.text(2);
    if (!verifyPassword(password, hash))
        throw invalidLogon();

    // SYSDBA needs a direct SYSDBA row for the user; roles are not walked here. Whatever name was
    // given, the session then runs as SYS.
    if (mode == LogonMode::SysDba) {
        SqliteStatement sysdba(
            db, R"(SELECT 1 FROM "SYS.SYSAUTH$" WHERE "GRANTEE#" = ? AND PRIVILEGE = 'SYSDBA')");
        sysdba.bind(1, id);
        if (!sysdba.step())
            throw oraError(1031, "insufficient privileges");
        session->sysDba_ = true;
        session->user_ = "SYS";
        session->userId_ = catalog::sysUserId;
    } else {
        if (id == catalog::sysUserId)
            throw oraError(28009, "connection as SYS should be as SYSDBA or SYSOPER");
        // Any account status whose text contains LOCKED refuses the logon.
        if (accountStatus.find("LOCKED") != std::string::npos)
            throw oraError(28000, "the account is locked");
        session->user_ = name;
        session->userId_ = id;
        // `user_` and `userId_` must be set before this call, because `hasSystemPrivilege` reads
        // `rightsUserId()`.
        if (!session->hasSystemPrivilege("CREATE SESSION"))
            throw oraError(1045, "user " + name + " lacks CREATE SESSION privilege; logon denied");
        if (instance->restricted() && !session->hasSystemPrivilege("RESTRICTED SESSION"))
            throw oraError(1035, "ORACLE only available to users with RESTRICTED SESSION privilege");
    }
    session->start();
    return session;
}

std::unique_ptr<Session> Session::logonLocalSysdba(std::shared_ptr<Instance> instance)
{
    sqlite3* db = instance->openConnection();
    std::unique_ptr<Session> session(new Session(instance, db));
    session->sysDba_ = true;
    session->user_ = "SYS";
    session->userId_ = catalog::sysUserId;
    session->start();
    return session;
}

// The name is bound exactly as passed, without `logonName`'s case folding or quote stripping. The
// session gets SYSDBA powers only when the user found is SYS.
std::unique_ptr<Session> Session::logonTrusted(std::shared_ptr<Instance> instance, std::string_view user)
{
    sqlite3* db = instance->openConnection();
    std::unique_ptr<Session> session(new Session(instance, db));
    SqliteStatement find(db, R"(SELECT "USER#" FROM "SYS.USER$" WHERE NAME = ? AND "TYPE#" = 1)");
    find.bind(1, user);
    if (!find.step())
        throw invalidLogon();
    session->userId_ = find.integer(0);
    session->user_ = std::string(user);
    session->sysDba_ = session->userId_ == catalog::sysUserId;
    session->start();
    return session;
}

DbmsOutputBuffer& Session::dbmsOutput()
{
    return plsqlHost_->dbmsOutput();
}

void Session::start()
{
    // The current schema starts as the logon user; only ALTER SESSION or an `OwnerRights` scope
    // changes it afterwards.
    schema_ = user_;
    schemaId_ = userId_;
    SqliteStatement nls(db_, R"(SELECT VALUE FROM "SYS.PARAMETER$" WHERE NAME = 'nls_date_format')");
    // When "SYS.PARAMETER$" has no nls_date_format row, the default DD-MON-RR declared in the
    // header is kept.
    if (nls.step())
        nlsDateFormat_ = nls.text(0);
    logonTime_ = instance_->now();
    auto [sid, serial] = instance_->allocateSid();
    sid_ = sid;
    serial_ = serial;
    publishLiveState();
}

Session::~Session()
{
    // The live state is withdrawn first, so V$ views do not list a session that is being torn
    // down.
    unpublishLiveState();
    // A session that ends inside a transaction rolls it back, as Oracle's does.
    try {
        if (inTransaction())
            rollback();
    } catch (...) {
    }
    // Link connections close before the local connection does.
    dbLinks_.reset();
    if (sid_)
        instance_->releaseSid(sid_);
    statementCache_.reset();
    {
        // The mutex pairs with `cancel`: another thread either interrupts a connection that is
        // still open or finds `db_` null and skips the interrupt.
        std::lock_guard lock(connectionMutex_);
        sqlite3_close_v2(db_);
        db_ = nullptr;
    }
    // Waiters blocked on the write lock are woken, because the close may have released it.
    instance_->notifyWriteLockReleased();
}

// ------------------------------------------------------------------ calls

Session::CallScope::CallScope(Session& session, bool fetch) : session_(session)
{
    // Only the outermost call (depth 0 to 1) clears an old cancel and is reported to the registry;
    // nested calls are only counted.
    if (session_.callDepth_.fetch_add(1) == 0) {
        session_.cancelRequested_.store(false, std::memory_order_release);
        // A fetch within 5 ms of the last marked call's end is not reported again, and `marked_`
        // stays false, so the destructor does not report an end either.
        if (fetch && coarseSteadyNow() - session_.lastCallEnd_ < std::chrono::milliseconds(5))
            return;
        marked_ = true;
        if (session_.instance_->sessionRegistry().callStarted(session_.sid_)) {
            try {
                session_.checkNotKilled();
            } catch (...) {
                // The destructor never runs when the constructor throws, so the depth taken above
                // is given back here by hand.
                session_.callDepth_.fetch_sub(1);
                throw;
            }
        }
    }
}

Session::CallScope::~CallScope()
{
    // `lastCallEnd_` is updated only when a marked outermost call ends, and it is the time the 5
    // ms fetch test measures from.
    if (session_.callDepth_.fetch_sub(1) == 1 && marked_) {
        session_.instance_->sessionRegistry().callEnded(session_.sid_, session_.db_);
        session_.lastCallEnd_ = coarseSteadyNow();
    }
}

void Session::cancel() noexcept
{
    // The flag is stored before anything else, so the progress and busy handlers see it even if
    // the interrupt below is skipped.
    cancelRequested_.store(true, std::memory_order_seq_cst);
    if (dbLinks_)
        dbLinks_->cancel();
    {
        std::lock_guard lock(connectionMutex_);
        // A running DML statement sees the flag at its next row (ora_cancel_point).
        if (db_ && writingDepth_.load(std::memory_order_seq_cst) == 0)
            sqlite3_interrupt(db_);
    }
    // Wakes a `busyHandler` sleeping in `waitWriteLockReleased`, so a lock wait ends at once
    // instead of after its slice.
    instance_->notifyWriteLockReleased();
}

int Session::progressHandler(void* self)
{
    auto* session = static_cast<Session*>(self);
    // Called every 1000 VM steps; a nonzero result makes SQLite stop the statement with
    // SQLITE_INTERRUPT, except while DML is running.
    return session->cancelRequested() && session->writingDepth_.load(std::memory_order_relaxed) == 0 ? 1 : 0;
}

int Session::busyHandler(void* self, int count)
{
    auto* session = static_cast<Session*>(self);
    // Returning 0 makes SQLite give up and report SQLITE_BUSY, which `beginWriteTransaction` turns
    // into ORA-01013 or ORA-00054.
    if (session->cancelRequested() || session->waitNowait_) {
        session->waitingForLock_ = false;
        return 0;
    }
    auto now = std::chrono::steady_clock::now();
    // SQLite passes count 0 on the first retry of a wait, so each wait gets its own deadline: with
    // a 60000 ms timeout the handler retries for 60 s.
    if (count == 0)
        session->waitDeadline_ = now + session->waitTimeout_;
    if (now >= session->waitDeadline_) {
        session->waitingForLock_ = false;
        return 0;
    }
    session->waitingForLock_ = true;
    // Sessions of this process signal when they let the lock go; the slice
    // bounds the wait for a writer in another process, which cannot signal.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(session->waitDeadline_ - now);
    // The wait lasts at most 20 ms, or less when the deadline is nearer: with 7 ms left, it waits
    // 7 ms and the next call returns 0.
    session->instance_->waitWriteLockReleased(std::min(left, std::chrono::milliseconds(20)));
    return 1;
}

void Session::fail(int rc)
{
    // Masks an extended result code down to its primary code: SQLITE_BUSY_SNAPSHOT (517) becomes
    // SQLITE_BUSY (5).
    int primary = rc & 0xff;
    if (cancelRequested() && (primary == SQLITE_INTERRUPT || primary == SQLITE_BUSY)) {
        // The transaction flags are brought in line before throwing, since an interrupted write
        // may already have ended the SQLite transaction.
        syncTransactionState();
        throw oraError(1013, "user requested cancel of current operation");
    }
    syncTransactionState();
    throwSqliteError(db_, rc);
}

void Session::failStatement(int rc, int statementKind)
{
    if ((rc & 0xff) == SQLITE_CONSTRAINT) {
        std::string message = sqlite3_errmsg(db_);
        // When the message cannot be mapped, control falls through to the generic `fail`.
        if (auto mapped = mapConstraintError(db_, message, static_cast<StatementKind>(statementKind)))
            throw *mapped;
    }
    fail(rc);
}

void Session::syncTransactionState()
{
    // `inTransaction_` says the lock is held while SQLite reports autocommit, so SQLite rolled the
    // transaction back on its own.
    if (holdsWriteLock() && sqlite3_get_autocommit(db_)) {
        // SQLite gave the transaction up (an interrupted write does that).
        inTransaction_.store(false, std::memory_order_release);
        savepoints_.clear();
        instance_->notifyWriteLockReleased();
    }
}

// ------------------------------------------------------------------ transactions

void Session::beginWriteTransaction(bool nowait, std::optional<int> waitSeconds)
{
    // Calling this again inside a transaction does nothing; the NOWAIT and WAIT options then have
    // no effect.
    if (holdsWriteLock())
        return;
    // These are set before BEGIN IMMEDIATE because `busyHandler` reads them while SQLite retries.
    // For example, WAIT 5 gives 5000 ms.
    waitNowait_ = nowait;
    waitTimeout_ = waitSeconds ? std::chrono::milliseconds(int64_t(*waitSeconds) * 1000) : lockWaitTimeout_;
    int rc = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    // They are reset so a later lock wait starts without this statement's NOWAIT.
    waitNowait_ = false;
    waitingForLock_ = false;
    if (rc != SQLITE_OK) {
        // Cancel is checked before BUSY, because a cancel makes `busyHandler` give up with
        // SQLITE_BUSY.
        if (cancelRequested())
            throw oraError(1013, "user requested cancel of current operation");
        if ((rc & 0xff) == SQLITE_BUSY)
            throw oraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
        fail(rc);
    }
    inTransaction_.store(true, std::memory_order_release);
    // Savepoints named before the lock was taken are created now, in the order they were set.
    for (const auto& name : pendingSavepoints_) {
        execSql(db_, "SAVEPOINT " + quoteIdentifier(name));
        savepoints_.push_back(name);
    }
    pendingSavepoints_.clear();
}

void Session::endTransaction(const char* sql)
{
    // Pending savepoints are dropped even when no transaction is open, so they do not reach the
    // next transaction.
    pendingSavepoints_.clear();
    if (!holdsWriteLock())
        return;
    int rc = sqlite3_exec(db_, sql, nullptr, nullptr, nullptr);
    // A failed COMMIT or ROLLBACK that still left SQLite in autocommit mode has ended the
    // transaction anyway, so it is treated as done.
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db_))
        fail(rc);
    inTransaction_.store(false, std::memory_order_release);
    savepoints_.clear();
    instance_->notifyWriteLockReleased();
}

void Session::commit()
{
    refuseInTrigger("COMMIT");
    CallScope call(*this);
    // The changes made over links end with the local ones, as a distributed
    // transaction's do.
    dbLinks_->endTransactions(true);
    linkTransaction_.store(false, std::memory_order_release);
    endTransaction("COMMIT");
    // Marks written in a committed transaction are on disk, so rollback has nothing left to
    // rewrite for them.
    sequencesWrittenInTransaction_.clear();
    // Writes the marks any session of this process could not write when its block was taken.
    instance_->sequences().flushPending();
}

void Session::rollback()
{
    refuseInTrigger("ROLLBACK");
    CallScope call(*this);
    dbLinks_->endTransactions(false);
    linkTransaction_.store(false, std::memory_order_release);
    endTransaction("ROLLBACK");
    if (!sequencesWrittenInTransaction_.empty()) {
        // This runs after the ROLLBACK, which discarded those marks, so the rewrite is not undone
        // with it.
        instance_->sequences().rewrite(sequencesWrittenInTransaction_);
        sequencesWrittenInTransaction_.clear();
    }
    instance_->sequences().flushPending();
}

void Session::savepoint(std::string_view name)
{
    refuseInTrigger("SET SAVEPOINT");
    CallScope call(*this);
    std::string key(name);
    if (!holdsWriteLock()) {
        // Nothing to mark yet: it is set when the transaction begins.
        std::erase(pendingSavepoints_, key);
        pendingSavepoints_.push_back(key);
        return;
    }
    execSql(db_, "SAVEPOINT " + quoteIdentifier(key));
    // SQLite opens a new savepoint for a reused name; the list keeps a single entry at the newest
    // position.
    std::erase(savepoints_, key);
    savepoints_.push_back(key);
}

void Session::rollbackToSavepoint(std::string_view name)
{
    refuseInTrigger("ROLLBACK");
    CallScope call(*this);
    std::string key(name);
    if (!holdsWriteLock()) {
        auto it = std::find(pendingSavepoints_.begin(), pendingSavepoints_.end(), key);
        if (it == pendingSavepoints_.end())
            throw oraError(1086, "savepoint '" + key + "' never established in this session or is invalid");
        // The named savepoint stays and later ones go: [A, B, C] rolled back to B leaves [A, B].
        pendingSavepoints_.erase(it + 1, pendingSavepoints_.end());
        return;
    }
    // The search runs from the back, so the newest savepoint with that name is the one found.
    auto it = std::find(savepoints_.rbegin(), savepoints_.rend(), key);
    if (it == savepoints_.rend())
        throw oraError(1086, "savepoint '" + key + "' never established in this session or is invalid");
    int rc = sqlite3_exec(db_, ("ROLLBACK TO " + quoteIdentifier(key)).c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(rc);
    // `it.base()` points just past the match, so the named savepoint stays in the list, as SQLite
    // keeps it open after ROLLBACK TO.
    savepoints_.erase(it.base(), savepoints_.end());
}

void Session::runDdl(const std::function<void()>& body)
{
    // DDL commits, so it is refused inside a trigger under the name COMMIT.
    refuseInTrigger("COMMIT");
    if (inTransaction())
        commit();
    beginWriteTransaction();
    try {
        body();
    } catch (...) {
        // The ROLLBACK result is ignored and the state is reset by hand, not through
        // `endTransaction`, so `body`'s own exception is the one that propagates.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        inTransaction_.store(false, std::memory_order_release);
        savepoints_.clear();
        instance_->notifyWriteLockReleased();
        throw;
    }
    endTransaction("COMMIT");
    instance_->sequences().flushPending();
}

// ------------------------------------------------------------------ settings

int64_t Session::lookupUserId(std::string_view name)
{
    SqliteStatement find(db_, R"(SELECT "USER#" FROM "SYS.USER$" WHERE NAME = ? AND "TYPE#" = 1)");
    find.bind(1, name);
    // -1 means no such user; callers test `< 0`.
    if (!find.step())
        return -1;
    return find.integer(0);
}

void Session::setCurrentSchema(std::string_view schema)
{
    std::string name(schema);
    int64_t id = lookupUserId(name);
    if (id < 0)
        throw oraError(1435, "user does not exist");
    schema_ = name;
    schemaId_ = id;
    // The registry copy is updated too, so V$SESSION shows the new schema.
    instance_->sessionRegistry().update(sid_, [&](LiveSession& live) {
        live.schemaName = name;
        live.schemaId = id;
    });
}

void Session::setNlsDateFormat(std::string_view format)
{
    // The date functions know the format models: a mask they refuse on a
    // sample date is refused here (ORA-01821), before the session keeps it.
    SqliteStatement probe(db_, "SELECT ora_to_char_date('2000-01-01 00:00:00', ?1)");
    probe.bind(1, format);
    probe.step();
    // Reached only when the probe step did not throw, so a refused mask never replaces the current
    // one.
    nlsDateFormat_ = std::string(format);
}

bool Session::hasSystemPrivilege(std::string_view privilege)
{
    // SYSDBA bypasses the check only outside definer-rights code. When the rights in force are
    // SYS's, every privilege passes even inside such code.
    if ((sysDba_ && !ownerRights_) || rightsUserId() == catalog::sysUserId)
        return true;
    SqliteStatement check(db_, ownerRights_ ? directPrivilegeQuery : privilegeQuery);
    check.bind(1, rightsUserId()).bind(2, privilege);
    return check.step();
}

Session::OwnerRights::OwnerRights(Session& session, const std::string& owner) : session_(session)
{
    // Nothing is switched for an empty owner, or when that owner's rights and schema are already
    // in force. `switched_` then stays false and the destructor restores nothing.
    if (owner.empty() || (session.ownerRights_ && session.rightsUser_ == owner && session.schema_ == owner))
        return;
    int64_t ownerId = owner == session.user_ ? session.userId_ : session.lookupUserId(owner);
    // For an unknown owner the scope leaves the current rights in place.
    if (ownerId < 0)
        return;
    switched_ = true;
    // The state found is saved for the destructor, which puts it back. Nested scopes must
    // therefore end in reverse order.
    schema_ = std::move(session.schema_);
    schemaId_ = session.schemaId_;
    rightsUser_ = std::move(session.rightsUser_);
    rightsUserId_ = session.rightsUserId_;
    ownerRights_ = session.ownerRights_;
    session.schema_ = owner;
    session.schemaId_ = ownerId;
    session.rightsUser_ = owner;
    session.rightsUserId_ = ownerId;
    session.ownerRights_ = true;
}

Session::OwnerRights::~OwnerRights()
{
    if (!switched_)
        return;
    session_.schema_ = std::move(schema_);
    session_.schemaId_ = schemaId_;
    session_.rightsUser_ = std::move(rightsUser_);
    session_.rightsUserId_ = rightsUserId_;
    session_.ownerRights_ = ownerRights_;
}

void Session::requireSystemPrivilege(std::string_view privilege)
{
    if (!hasSystemPrivilege(privilege))
        throw oraError(1031, "insufficient privileges");
}

// ------------------------------------------------------------------ SessionContext

std::optional<std::string> Session::sysContext(const std::string& ns, const std::string& parameter) const
{
    // Any namespace other than USERENV yields nullopt for every parameter.
    if (upperText(ns) != "USERENV")
        return std::nullopt;
    std::string p = upperText(parameter);
    // Client texts that were never sent come back as nullopt rather than as an empty string.
    auto nonEmpty = [](const std::string& v) -> std::optional<std::string> {
        if (v.empty())
            return std::nullopt;
        return v;
    };
    if (p == "SESSION_USER")
        return user_;
    // This follows definer rights: inside owner's code it is the owner, while SESSION_USER stays
    // the logon user.
    if (p == "CURRENT_USER")
        return rightsUser();
    if (p == "CURRENT_SCHEMA")
        return schema_;
    if (p == "SESSION_USERID")
        return std::to_string(userId_);
    if (p == "CURRENT_USERID")
        return std::to_string(rightsUserId());
    if (p == "CURRENT_SCHEMAID")
        return std::to_string(schemaId_);
    if (p == "SID")
        return std::to_string(sid_);
    // Built from SID and serial: SID 12 with serial 345 gives 1200345.
    if (p == "SESSIONID")
        return std::to_string(sid_ * 100000 + serial_);
    if (p == "INSTANCE_NAME" || p == "DB_NAME" || p == "SERVICE_NAME")
        return instance_->name();
    if (p == "DB_DOMAIN")
        return std::nullopt;
    if (p == "ISDBA")
        return std::string(sysDba_ ? "TRUE" : "FALSE");
    if (p == "NLS_DATE_FORMAT")
        return nlsDateFormat_;
    if (p == "LANGUAGE")
        return std::string("AMERICAN_AMERICA.AL32UTF8");
    if (p == "LANG")
        return std::string("US");
    if (p == "TERMINAL")
        return nonEmpty(clientInfo_.terminal);
    if (p == "OS_USER")
        return nonEmpty(clientInfo_.osUser);
    if (p == "HOST")
        return nonEmpty(clientInfo_.machine);
    if (p == "MODULE")
        return nonEmpty(clientInfo_.module);
    if (p == "CLIENT_PROGRAM_NAME")
        return nonEmpty(clientInfo_.program);
    return std::nullopt;
}

int64_t Session::sequenceNextval(const std::string& owner, const std::string& name)
{
    // Owner and name are matched exactly as passed, and only objects with "TYPE#" 6 that also have
    // a "SYS.SEQ$" row are found.
    SqliteStatement find(db_, R"(SELECT o."OBJ#", s."INCREMENT$", s.MINVALUE, s.MAXVALUE, s."CYCLE#", s.CACHE
                                 FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                                 JOIN "SYS.SEQ$" s ON s."OBJ#" = o."OBJ#"
                                 WHERE u.NAME = ?1 AND o.NAME = ?2 AND o."TYPE#" = 6)");
    find.bind(1, owner).bind(2, name);
    if (!find.step())
        throw oraError(2289, "sequence does not exist");
    SequenceDefinition def;
    def.objectId = find.integer(0);
    def.owner = owner;
    def.name = name;
    def.increment = find.integer(1);
    def.minValue = find.integer(2);
    def.maxValue = find.integer(3);
    def.cycle = find.integer(4) != 0;
    def.cache = find.integer(5);
    // `holdsWriteLock()` tells the cache whether it may write its mark inside this transaction.
    // The ids it writes are added to the set that `rollback` rewrites.
    int64_t value = instance_->sequences().next(db_, holdsWriteLock(), def, sequencesWrittenInTransaction_);
    // CURRVAL is kept per session and per object id, and each NEXTVAL overwrites it.
    currvals_[def.objectId] = value;
    return value;
}

int64_t Session::sequenceCurrval(const std::string& owner, const std::string& name)
{
    SqliteStatement find(db_,
                         R"(SELECT o."OBJ#" FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                                 WHERE u.NAME = ?1 AND o.NAME = ?2 AND o."TYPE#" = 6)");
    find.bind(1, owner).bind(2, name);
    if (!find.step())
        throw oraError(2289, "sequence does not exist");
    auto it = currvals_.find(find.integer(0));
    // CURRVAL is defined only after this session has called NEXTVAL on that same sequence object.
    if (it == currvals_.end())
        throw oraError(8002, "sequence " + name + ".CURRVAL is not yet defined in this session");
    return it->second;
}

} // namespace vesk::emu
