#include "emulator/catalog/dynamic_views_live.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <variant>

namespace vesk::emu {

// ---------------------------------------------------------------- registry

void SessionRegistry::add(LiveSession session)
{
    std::lock_guard lock(mutex_);
    int64_t sid = session.sid;
    sessions_[sid] = std::move(session);
}

void SessionRegistry::remove(int64_t sid)
{
    std::lock_guard lock(mutex_);
    sessions_.erase(sid);
}

void SessionRegistry::update(int64_t sid, const std::function<void(LiveSession&)>& change)
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sid);
    if (it != sessions_.end())
        change(it->second);
}

std::vector<LiveSession> SessionRegistry::snapshot() const
{
    std::lock_guard lock(mutex_);
    std::vector<LiveSession> out;
    out.reserve(sessions_.size());
    for (const auto& [sid, session] : sessions_)
        out.push_back(session);
    return out;
}

std::optional<LiveSession> SessionRegistry::find(int64_t sid) const
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
        return std::nullopt;
    return it->second;
}

bool SessionRegistry::kill(int64_t sid, int64_t serial)
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sid);
    if (it == sessions_.end() || it->second.serial != serial)
        return false;
    it->second.killed = true;
    // A call in progress ends now (a job waiting on a pipe, a long query); the
    // session is alive while it is listed, since it leaves the list first.
    if (it->second.interrupt)
        it->second.interrupt();
    return true;
}

bool SessionRegistry::killed(int64_t sid) const
{
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sid);
    return it != sessions_.end() && it->second.killed;
}

// LAST_CALL_ET counts whole seconds: the coarse clock (a few milliseconds, read
// without a system call) is precise enough and costs nothing per call.
std::chrono::steady_clock::time_point coarseSteadyNow()
{
    timespec now{};
    if (clock_gettime(CLOCK_MONOTONIC_COARSE, &now) != 0)
        return std::chrono::steady_clock::now();
    return std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec)));
}

namespace {

constexpr std::chrono::milliseconds counterInterval{20};

struct IoCounters
{
    int hits = 0;
    int misses = 0;
    int writes = 0;
};

IoCounters readCounters(sqlite3* db)
{
    IoCounters c;
    int high = 0;
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_HIT, &c.hits, &high, 0);
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_MISS, &c.misses, &high, 0);
    sqlite3_db_status(db, SQLITE_DBSTATUS_CACHE_WRITE, &c.writes, &high, 0);
    return c;
}

// Counters only grow, even when SQLite's own ones wrap.
void keepCounters(LiveSession& s, const IoCounters& c)
{
    s.logicalReads = std::max<int64_t>(s.logicalReads, int64_t(c.hits) + c.misses);
    s.physicalReads = std::max<int64_t>(s.physicalReads, c.misses);
    s.blockChanges = std::max<int64_t>(s.blockChanges, c.writes);
}

} // namespace

bool SessionRegistry::callStarted(int64_t sid)
{
    const auto now = coarseSteadyNow();
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
        return false;
    if (it->second.killed)
        return true;
    it->second.active = true;
    it->second.lastCallChange = now;
    ++it->second.executions;
    return false;
}

void SessionRegistry::callEnded(int64_t sid, sqlite3* db)
{
    const auto now = coarseSteadyNow();
    std::lock_guard lock(mutex_);
    auto it = sessions_.find(sid);
    if (it == sessions_.end())
        return;
    LiveSession& s = it->second;
    // A call of its own that lasted, or the first call after a pause, reads them;
    // the reader of the views refreshes its own counters before it reads.
    if (db && (now - s.lastCallChange >= counterInterval || now - s.countersRead >= counterInterval)) {
        keepCounters(s, readCounters(db));
        s.countersRead = now;
    }
    s.active = false;
    s.lastCallChange = now;
}

void SessionRegistry::refreshCounters(int64_t sid, sqlite3* db)
{
    if (!db)
        return;
    const IoCounters counters = readCounters(db);
    update(sid, [&](LiveSession& s) { keepCounters(s, counters); });
}

// ---------------------------------------------------------------- virtual tables

namespace {

using Value = LiveValue;
using Row = LiveRow;

struct LiveTable
{
    const char* name;
    const char* schema;
    std::vector<Row> (*rows)(const LiveViewContext& context);
};

int64_t secondsSince(std::chrono::steady_clock::time_point since)
{
    auto elapsed = std::chrono::steady_clock::now() - since;
    return std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
}

std::vector<LiveSession> sessionsOf(const LiveViewContext& context)
{
    if (!context.registry)
        return {};
    context.registry->refreshCounters(context.ownSid, context.ownConnection);
    return context.registry->snapshot();
}

Value textOrNull(const std::string& text)
{
    return text.empty() ? Value() : Value(text);
}

std::vector<Row> sessionRows(const LiveViewContext& context)
{
    std::vector<Row> out;
    for (const auto& s : sessionsOf(context)) {
        // The caller runs this very query: ACTIVE, its call just begun.
        bool self = s.sid == context.ownSid;
        bool active = self || s.active;
        const char* status = s.killed ? "KILLED" : active ? "ACTIVE" : "INACTIVE";
        out.push_back(Row{s.sid, s.serial, s.userId, textOrNull(s.userName), std::string(status), s.schemaId,
                          textOrNull(s.schemaName), textOrNull(s.osUser), textOrNull(s.machine),
                          textOrNull(s.terminal), textOrNull(s.program), s.type, textOrNull(s.module),
                          textOrNull(s.logonTime), self ? int64_t(0) : secondsSince(s.lastCallChange),
                          textOrNull(s.action), textOrNull(s.clientInfo)});
    }
    return out;
}

// Statistic numbers as V$STATNAME lists them.
enum Statistic : int64_t
{
    SessionLogicalReads = 1,
    DbBlockGets = 2,
    ConsistentGets = 3,
    PhysicalReads = 4,
    DbBlockChanges = 5,
    UserCommits = 6,
    ExecuteCount = 7,
};

std::vector<Row> statisticRows(const LiveViewContext& context)
{
    std::vector<Row> out;
    for (const auto& s : sessionsOf(context)) {
        const std::pair<int64_t, int64_t> values[] = {
            {SessionLogicalReads, s.logicalReads}, {DbBlockGets, s.blockChanges},
            {ConsistentGets, s.logicalReads},      {PhysicalReads, s.physicalReads},
            {DbBlockChanges, s.blockChanges},      {UserCommits, s.commits},
            {ExecuteCount, s.executions}};
        for (const auto& [statistic, value] : values)
            out.push_back(Row{s.sid, statistic, value});
    }
    return out;
}

std::vector<Row> instanceRows(const LiveViewContext& context)
{
    bool restricted = context.restricted && context.restricted();
    return {Row{textOrNull(context.hostName), textOrNull(context.startupTime),
                std::string(restricted ? "RESTRICTED" : "ALLOWED"), context.ownSid}};
}

std::vector<Row> pipeRows(const LiveViewContext& context)
{
    return context.pipes ? context.pipes() : std::vector<Row>();
}

std::vector<Row> runningJobRows(const LiveViewContext& context)
{
    std::vector<Row> out;
    if (context.runningJobs)
        for (const auto& job : context.runningJobs())
            out.push_back(Row{job.kind, job.id, job.sid ? Value(job.sid) : Value()});
    return out;
}

const LiveTable liveTables[] = {
    {"ora$v_session",
     "CREATE TABLE x (SID, SERIAL, USER_ID, USERNAME, STATUS, SCHEMA_ID, SCHEMANAME, OSUSER, MACHINE, "
     "TERMINAL, "
     "PROGRAM, TYPE, MODULE, LOGON_TIME, LAST_CALL_ET, ACTION, CLIENT_INFO)",
     &sessionRows},
    {"ora$v_sesstat", "CREATE TABLE x (SID, STATISTIC, VALUE)", &statisticRows},
    {"ora$v_instance", "CREATE TABLE x (HOST_NAME, STARTUP_TIME, LOGINS, OWN_SID)", &instanceRows},
    {"ora$v_db_pipes", "CREATE TABLE x (OWNERID, NAME, TYPE, PIPE_SIZE)", &pipeRows},
    {"ora$jobs_running", "CREATE TABLE x (KIND, ID, SID)", &runningJobRows},
};

struct ModuleData
{
    std::string schema;
    std::function<std::vector<Row>()> rows;
};

struct LiveVtab
{
    sqlite3_vtab base{};
    const ModuleData* data = nullptr;
};

struct LiveCursor
{
    sqlite3_vtab_cursor base{};
    std::vector<Row> rows;
    size_t position = 0;
};

int liveConnect(sqlite3* db, void* aux, int, const char* const*, sqlite3_vtab** out, char**)
{
    auto* data = static_cast<const ModuleData*>(aux);
    int rc = sqlite3_declare_vtab(db, data->schema.c_str());
    if (rc != SQLITE_OK)
        return rc;
    auto* vtab = new LiveVtab();
    vtab->data = data;
    *out = &vtab->base;
    return SQLITE_OK;
}

int liveDisconnect(sqlite3_vtab* vtab)
{
    delete reinterpret_cast<LiveVtab*>(vtab);
    return SQLITE_OK;
}

int liveBestIndex(sqlite3_vtab*, sqlite3_index_info* info)
{
    info->estimatedCost = 100;
    info->estimatedRows = 20;
    return SQLITE_OK;
}

int liveOpen(sqlite3_vtab*, sqlite3_vtab_cursor** out)
{
    *out = &(new LiveCursor())->base;
    return SQLITE_OK;
}

int liveClose(sqlite3_vtab_cursor* cursor)
{
    delete reinterpret_cast<LiveCursor*>(cursor);
    return SQLITE_OK;
}

int liveFilter(sqlite3_vtab_cursor* cursor, int, const char*, int, sqlite3_value**)
{
    auto* c = reinterpret_cast<LiveCursor*>(cursor);
    auto* vtab = reinterpret_cast<LiveVtab*>(cursor->pVtab);
    try {
        c->rows = vtab->data->rows();
    } catch (const std::exception&) {
        return SQLITE_NOMEM;
    }
    c->position = 0;
    return SQLITE_OK;
}

int liveNext(sqlite3_vtab_cursor* cursor)
{
    ++reinterpret_cast<LiveCursor*>(cursor)->position;
    return SQLITE_OK;
}

int liveEof(sqlite3_vtab_cursor* cursor)
{
    auto* c = reinterpret_cast<LiveCursor*>(cursor);
    return c->position >= c->rows.size();
}

int liveColumn(sqlite3_vtab_cursor* cursor, sqlite3_context* result, int column)
{
    auto* c = reinterpret_cast<LiveCursor*>(cursor);
    const Row& row = c->rows[c->position];
    if (column < 0 || size_t(column) >= row.size())
        sqlite3_result_null(result);
    else if (auto* number = std::get_if<int64_t>(&row[size_t(column)]))
        sqlite3_result_int64(result, *number);
    else if (auto* text = std::get_if<std::string>(&row[size_t(column)]))
        sqlite3_result_text(result, text->c_str(), int(text->size()), SQLITE_TRANSIENT);
    else
        sqlite3_result_null(result);
    return SQLITE_OK;
}

int liveRowid(sqlite3_vtab_cursor* cursor, sqlite3_int64* rowid)
{
    *rowid = sqlite3_int64(reinterpret_cast<LiveCursor*>(cursor)->position + 1);
    return SQLITE_OK;
}

sqlite3_module makeLiveModule()
{
    sqlite3_module module{};
    module.iVersion = 1;
    module.xCreate = nullptr; // eponymous only: the table exists on every connection by its name
    module.xConnect = liveConnect;
    module.xBestIndex = liveBestIndex;
    module.xDisconnect = liveDisconnect;
    module.xDestroy = liveDisconnect;
    module.xOpen = liveOpen;
    module.xClose = liveClose;
    module.xFilter = liveFilter;
    module.xNext = liveNext;
    module.xEof = liveEof;
    module.xColumn = liveColumn;
    module.xRowid = liveRowid;
    return module;
}

const sqlite3_module liveModule = makeLiveModule();

} // namespace

void registerLiveViews(sqlite3* db, const LiveViewContext* context)
{
    for (const auto& table : liveTables)
        registerLiveTable(db, table.name, table.schema, [&table, context] { return table.rows(*context); });
}

void registerLiveTable(sqlite3* db, const std::string& name, const std::string& schema,
                       std::function<std::vector<LiveRow>()> rows)
{
    auto* data = new ModuleData{schema, std::move(rows)};
    sqlite3_create_module_v2(db, name.c_str(), &liveModule, data,
                             [](void* p) { delete static_cast<ModuleData*>(p); });
}

} // namespace vesk::emu
