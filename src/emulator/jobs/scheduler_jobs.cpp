// DBMS_SCHEDULER's jobs: the calls commit, as Oracle's do, and act on
// [OWNER.]NAME (the owner defaults to the current schema).
#include "emulator/instance.h"
#include "emulator/jobs/job_queue.h"
#include "emulator/jobs/job_runs.h"
#include "emulator/jobs/job_support.h"
#include "emulator/jobs/repeat_interval.h"
#include "emulator/ora_error.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"

namespace vesk::emu::jobs {
namespace {

struct JobName
{
    std::string owner;
    std::string name;
    std::string quoted() const { return "\"" + owner + "\".\"" + name + "\""; }
};

std::string namePart(std::string_view text)
{
    std::string part = trimText(text);
    if (part.size() >= 2 && part.front() == '"' && part.back() == '"')
        return part.substr(1, part.size() - 2);
    return upperText(part);
}

JobName parseName(Session& caller, const std::string& text)
{
    std::string trimmed = trimText(text);
    if (trimmed.empty())
        throw oraError(27452, "\"\" is an invalid name for a database object.");
    size_t dot = trimmed.find('.');
    if (trimmed.front() == '"') {
        size_t close = trimmed.find('"', 1);
        dot = close == std::string::npos ? std::string::npos : trimmed.find('.', close);
    }
    if (dot == std::string::npos)
        return {caller.currentSchema(), namePart(trimmed)};
    return {namePart(trimmed.substr(0, dot)), namePart(trimmed.substr(dot + 1))};
}

std::vector<std::string> nameList(const std::string& names)
{
    std::vector<std::string> out;
    size_t start = 0;
    while (start <= names.size()) {
        size_t comma = names.find(',', start);
        std::string item =
            trimText(names.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (!item.empty())
            out.push_back(item);
        if (comma == std::string::npos)
            break;
        start = comma + 1;
    }
    return out;
}

OraError insufficientPrivileges()
{
    return oraError(27486, "insufficient privileges");
}

// Another schema's job needs CREATE ANY JOB; a forced stop MANAGE SCHEDULER.
void requireRights(Session& caller, const JobName& job, bool creating, bool force)
{
    if (caller.isSysDba())
        return;
    if (job.owner != caller.userName()) {
        if (!caller.hasSystemPrivilege("CREATE ANY JOB"))
            throw insufficientPrivileges();
    } else if (creating && !caller.hasSystemPrivilege("CREATE JOB") &&
               !caller.hasSystemPrivilege("CREATE ANY JOB")) {
        throw insufficientPrivileges();
    }
    if (force && !caller.hasSystemPrivilege("MANAGE SCHEDULER"))
        throw insufficientPrivileges();
}

std::optional<int64_t> findJob(sqlite3* db, const JobName& job)
{
    SqliteStatement find(db, R"(SELECT "JOB#" FROM "SYS.SCHEDULER_JOB$" WHERE OWNER = ?1 AND JOB_NAME = ?2)");
    find.bind(1, job.owner).bind(2, job.name);
    if (!find.step())
        return std::nullopt;
    return find.integer(0);
}

int64_t requireJob(Session& caller, const JobName& job)
{
    auto id = findJob(caller.connection(), job);
    if (!id)
        throw oraError(27475, "unknown job " + job.quoted());
    return *id;
}

void commitPending(Session& caller)
{
    if (caller.inTransaction())
        caller.commit();
}

std::string booleanText(const std::optional<std::string>& value, const std::string& attribute)
{
    std::string v = upperText(trimText(value.value_or("")));
    if (v == "TRUE" || v == "FALSE")
        return v;
    throw oraError(27465, "invalid value " + value.value_or("NULL") + " for attribute " + attribute);
}

void checkRepeatInterval(Session& caller, const std::optional<std::string>& repeat)
{
    if (!repeat || trimText(*repeat).empty())
        return;
    if (isCalendarExpression(*repeat))
        checkCalendarExpression(*repeat);
    else
        evaluateDate(caller, *repeat);
}

void checkJobType(const std::string& type)
{
    if (type != "PLSQL_BLOCK" && type != "STORED_PROCEDURE")
        throw oraError(27465, "invalid value " + type + " for attribute JOB_TYPE");
}

// What a job of the type runs, as a PL/SQL block body.
std::string actionText(const std::string& type, const std::string& action)
{
    if (type == "STORED_PROCEDURE")
        return action + ";";
    return action;
}

} // namespace

void JobQueue::createSchedulerJob(Session& caller, const SchedulerJobDefinition& definition)
{
    JobName job = parseName(caller, definition.name);
    requireRights(caller, job, true, false);
    std::string type = upperText(trimText(definition.jobType));
    checkJobType(type);
    checkRepeatInterval(caller, definition.repeatInterval);
    commitPending(caller);
    std::string now = caller.sysdate();
    writeInSession(caller, [&](sqlite3* db) {
        if (findJob(db, job))
            throw oraError(27477, job.quoted() + " already exists");
        SqliteStatement insert(db,
                               R"(INSERT INTO "SYS.SCHEDULER_JOB$" (OWNER, JOB_NAME, JOB_CREATOR, JOB_TYPE,
                                          JOB_ACTION, NUMBER_OF_ARGUMENTS, START_DATE, REPEAT_INTERVAL, END_DATE,
                                          JOB_CLASS, ENABLED, AUTO_DROP, STATE, NEXT_RUN_DATE, COMMENTS)
                                      VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15))");
        insert.bind(1, job.owner)
            .bind(2, job.name)
            .bind(3, caller.userName())
            .bind(4, type)
            .bind(5, actionText(type, definition.jobAction))
            .bind(6, definition.numberOfArguments)
            .bind(7, definition.startDate)
            .bind(8, definition.repeatInterval)
            .bind(9, definition.endDate)
            .bind(10, upperText(definition.jobClass))
            .bind(11, std::string_view(definition.enabled ? "TRUE" : "FALSE"))
            .bind(12, std::string_view(definition.autoDrop ? "TRUE" : "FALSE"))
            .bind(13, std::string_view(definition.enabled ? "SCHEDULED" : "DISABLED"));
        if (definition.enabled)
            insert.bind(14, std::max(definition.startDate.value_or(now), now));
        else
            insert.bindNull(14);
        insert.bind(15, definition.comments);
        insert.run();
    });
    wake();
}

void JobQueue::setSchedulerAttribute(Session& caller, const std::string& name, const std::string& attribute,
                                     const std::optional<std::string>& value)
{
    JobName job = parseName(caller, name);
    requireRights(caller, job, false, false);
    std::string a = upperText(trimText(attribute));
    std::string column;
    std::optional<std::string> stored = value;
    if (a == "AUTO_DROP" || a == "RESTARTABLE" || a == "RESTART_ON_RECOVERY" || a == "RESTART_ON_FAILURE" ||
        a == "STOP_ON_WINDOW_CLOSE") {
        column = a;
        stored = booleanText(value, a);
    } else if (a == "MAX_FAILURES") {
        column = a;
    } else if (a == "LOGGING_LEVEL") {
        // DBMS_SCHEDULER's LOGGING_* constants.
        column = a;
        std::string v = trimText(value.value_or(""));
        stored = v == "32"    ? "OFF"
                 : v == "64"  ? "RUNS"
                 : v == "128" ? "FAILED RUNS"
                 : v == "256" ? "FULL"
                              : "";
        if (stored->empty())
            throw oraError(27465, "invalid value " + v + " for attribute LOGGING_LEVEL");
    } else if (a == "JOB_ACTION" || a == "START_DATE" || a == "END_DATE" || a == "COMMENTS" ||
               a == "JOB_CLASS") {
        column = a;
    } else if (a == "REPEAT_INTERVAL") {
        checkRepeatInterval(caller, value);
        column = a;
    } else if (a == "JOB_TYPE") {
        column = a;
        stored = upperText(trimText(value.value_or("")));
        checkJobType(*stored);
    } else {
        throw oraError(27469, a + " is not a valid job attribute");
    }
    commitPending(caller);
    writeInSession(caller, [&](sqlite3* db) {
        int64_t id = requireJob(caller, job);
        SqliteStatement update(db,
                               "UPDATE \"SYS.SCHEDULER_JOB$\" SET " + column + " = ?2 WHERE \"JOB#\" = ?1");
        update.bind(1, id).bind(2, stored);
        update.run();
    });
    wake();
}

void JobQueue::enableSchedulerJobs(Session& caller, const std::string& names)
{
    commitPending(caller);
    for (const auto& name : nameList(names)) {
        JobName job = parseName(caller, name);
        requireRights(caller, job, false, false);
        std::string now = caller.sysdate();
        writeInSession(caller, [&](sqlite3* db) {
            int64_t id = requireJob(caller, job);
            if (isRunning("SCHEDULER", id)) {
                SqliteStatement update(
                    db, R"(UPDATE "SYS.SCHEDULER_JOB$" SET ENABLED = 'TRUE' WHERE "JOB#" = ?1)");
                update.bind(1, id);
                update.run();
                return;
            }
            // A start date in the past runs the job at once.
            SqliteStatement update(db,
                                   R"(UPDATE "SYS.SCHEDULER_JOB$" SET ENABLED = 'TRUE', STATE = 'SCHEDULED',
                                              NEXT_RUN_DATE = max(coalesce(START_DATE, ?2), ?2) WHERE "JOB#" = ?1)");
            update.bind(1, id).bind(2, now);
            update.run();
        });
    }
    wake();
}

void JobQueue::disableSchedulerJobs(Session& caller, const std::string& names, bool force)
{
    commitPending(caller);
    for (const auto& name : nameList(names)) {
        JobName job = parseName(caller, name);
        requireRights(caller, job, false, false);
        writeInSession(caller, [&](sqlite3* db) {
            int64_t id = requireJob(caller, job);
            bool running = isRunning("SCHEDULER", id);
            if (running && !force)
                throw oraError(27478, "job " + job.quoted() + " is running");
            SqliteStatement update(db, R"(UPDATE "SYS.SCHEDULER_JOB$" SET ENABLED = 'FALSE',
                                              STATE = CASE WHEN ?2 THEN STATE ELSE 'DISABLED' END,
                                              NEXT_RUN_DATE = NULL WHERE "JOB#" = ?1)");
            update.bind(1, id).bind(2, int64_t(running ? 1 : 0));
            update.run();
        });
    }
}

void JobQueue::runSchedulerJob(Session& caller, const std::string& name, bool useCurrentSession)
{
    JobName job = parseName(caller, name);
    requireRights(caller, job, false, false);
    commitPending(caller);
    int64_t id = requireJob(caller, job);
    Due due{"SCHEDULER", id, true};
    if (!useCurrentSession) {
        if (jobQueueProcesses(caller.connection()) <= 0)
            throw oraError(27492, "unable to run job " + job.quoted() + ": scheduler unavailable");
        if (isRunning("SCHEDULER", id))
            throw oraError(27478, "job " + job.quoted() + " is running");
        startWorker(due);
        return;
    }
    if (!claim(due, caller.sid()))
        throw oraError(27478, "job " + job.quoted() + " is running");
    setRunningSession(due, &caller);
    try {
        JobRun run(instance_, caller,
                   [&](const std::function<void(sqlite3*)>& change) { writeInSession(caller, change); });
        run.runSchedulerJob(id, SchedulerRunMode::CurrentSession);
    } catch (...) {
        release(due);
        throw;
    }
    release(due);
}

void JobQueue::stopSchedulerJobs(Session& caller, const std::string& names, bool force)
{
    commitPending(caller);
    for (const auto& name : nameList(names)) {
        JobName job = parseName(caller, name);
        requireRights(caller, job, false, force);
        int64_t id = requireJob(caller, job);
        if (!isRunning("SCHEDULER", id))
            throw oraError(27366, "job " + job.quoted() + " is not running");
        if (!stopRunning(Due{"SCHEDULER", id}, std::chrono::seconds(10)))
            throw oraError(27365, "job has been notified to stop, but failed to do so immediately");
    }
}

void JobQueue::dropSchedulerJobs(Session& caller, const std::string& names, bool force)
{
    commitPending(caller);
    for (const auto& name : nameList(names)) {
        JobName job = parseName(caller, name);
        requireRights(caller, job, false, false);
        int64_t id = requireJob(caller, job);
        if (isRunning("SCHEDULER", id)) {
            if (!force)
                throw oraError(27478, "job " + job.quoted() + " is running");
            if (!stopRunning(Due{"SCHEDULER", id}, std::chrono::seconds(10)))
                throw oraError(27365, "job has been notified to stop, but failed to do so immediately");
        }
        writeInSession(caller, [&](sqlite3* db) {
            SqliteStatement del(db, R"(DELETE FROM "SYS.SCHEDULER_JOB$" WHERE "JOB#" = ?1)");
            del.bind(1, id);
            del.run();
        });
    }
}

} // namespace vesk::emu::jobs
