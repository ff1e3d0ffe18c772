#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <variant>
#include <vector>

namespace vesk::emu {

// One value of a live table's row: NULL, an integer or a text.
using LiveValue = std::variant<std::monostate, int64_t, std::string>;
using LiveRow = std::vector<LiveValue>;

// One session as V$SESSION shows it. The session keeps its record current in
// the registry; readers only ever see copies.
struct LiveSession
{
    int64_t sid = 0;
    int64_t serial = 0;
    int64_t userId = 0;
    std::string userName;
    int64_t schemaId = 0;
    std::string schemaName;
    std::string osUser;
    std::string machine;
    std::string terminal;
    std::string program;
    std::string module;
    std::string action;     // DBMS_APPLICATION_INFO.SET_MODULE/SET_ACTION
    std::string clientInfo; // DBMS_APPLICATION_INFO.SET_CLIENT_INFO
    std::string logonTime;  // 'YYYY-MM-DD HH24:MI:SS'
    std::string type = "USER";
    bool active = false;
    bool killed = false;
    std::chrono::steady_clock::time_point lastCallChange = std::chrono::steady_clock::now();
    // Page reads from cache and file, and pages written: the session's I/O.
    int64_t logicalReads = 0;
    int64_t physicalReads = 0;
    int64_t blockChanges = 0;
    // When the counters were last read at the end of a call (read at most every
    // few milliseconds: a run of short calls need not pay for it each time).
    std::chrono::steady_clock::time_point countersRead{};
    int64_t commits = 0;
    int64_t executions = 0;
    // Ends the session's running call (cancel); called by kill().
    std::function<void()> interrupt;
};

// Every live session of one instance: what V$SESSION, GV$SESSION, V$SESS_IO
// and V$SESSTAT list, and where ALTER SYSTEM KILL SESSION leaves its mark.
// Safe to use from any thread.
// The monotonic clock at a few milliseconds' precision, read without a system
// call (call marks, LAST_CALL_ET).
std::chrono::steady_clock::time_point coarseSteadyNow();

class SessionRegistry
{
public:
    void add(LiveSession session);
    void remove(int64_t sid);
    // Changes the record of `sid` under the registry's lock; nothing when gone.
    void update(int64_t sid, const std::function<void(LiveSession&)>& change);
    std::vector<LiveSession> snapshot() const;
    std::optional<LiveSession> find(int64_t sid) const;
    // ALTER SYSTEM KILL SESSION 'sid,serial#': false when no such session.
    bool kill(int64_t sid, int64_t serial);
    bool killed(int64_t sid) const;

    // Marks the start and the end of a client call (STATUS, LAST_CALL_ET); the
    // start tells whether the session was killed, the end reads the I/O counters
    // of `db` (the connection of `sid`) as refreshCounters does, under one lock.
    bool callStarted(int64_t sid);
    void callEnded(int64_t sid, sqlite3* db = nullptr);
    // Reads the I/O counters of `db` (the connection of `sid`) into its record.
    void refreshCounters(int64_t sid, sqlite3* db);

private:
    mutable std::mutex mutex_;
    std::map<int64_t, LiveSession> sessions_;
};

// A job the job queue of this process runs right now ("ora$jobs_running").
struct LiveJob
{
    std::string kind; // 'JOB' (DBMS_JOB) or 'SCHEDULER'
    int64_t id = 0;   // JOB, or the scheduler job's JOB#
    int64_t sid = 0;
};

// What the live V$ views of one session read.
struct LiveViewContext
{
    // The reader's own counters are refreshed before every read.
    SessionRegistry* registry = nullptr;
    int64_t ownSid = 0;
    sqlite3* ownConnection = nullptr;
    std::function<bool()> restricted;
    std::string startupTime;
    std::string hostName;
    // V$DB_PIPES: OWNERID, NAME, TYPE, PIPE_SIZE of every pipe (none when unset).
    std::function<std::vector<LiveRow>()> pipes;
    std::function<std::vector<LiveJob>()> runningJobs;
};

// Registers the eponymous virtual tables behind the live V$ views
// ("ora$v_session", "ora$v_sesstat", "ora$v_instance", "ora$v_db_pipes", "ora$jobs_running") on a
// connection. The context must outlive the connection.
void registerLiveViews(sqlite3* db, const LiveViewContext* context);

// Registers an eponymous virtual table `name` on a connection whose rows
// `rows` gives at each scan; `schema` is "CREATE TABLE x (COLUMN, ...)".
// For live state kept outside the engine (the pipes of DBMS_PIPE).
void registerLiveTable(sqlite3* db, const std::string& name, const std::string& schema,
                       std::function<std::vector<LiveRow>()> rows);

} // namespace vesk::emu
