/*
 * Runs one DBMS_JOB or DBMS_SCHEDULER job in a given session and records how it went. Each run has
 * three steps. A first write through the Writer reads the job row again, checks it is still due
 * (unless the run is manual or not scheduled) and stamps its start. The body then runs in the
 * session outside that write: it is committed on success and rolled back on an OraError. A second
 * write then sets the next date, failure count and state, or deletes the row. The stop check, when
 * set, turns an error raised while stopping into a reschedule instead of a counted failure.
 */
#include "emulator/jobs/job_runs.h"

#include "emulator/cursor.h"
#include "emulator/instance.h"
#include "emulator/jobs/job_support.h"
#include "emulator/jobs/repeat_interval.h"
#include "emulator/ora_error.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"

#include <algorithm>

namespace vesk::emu::jobs {

// For 'JOB' the user is PRIV_USER and the schema SCHEMA_USER; any other kind reads the scheduler
// table and uses OWNER for both. An unknown id returns found false with empty strings.
JobOwner jobOwner(sqlite3* db, const std::string& kind, int64_t id)
{
    JobOwner owner;
    SqliteStatement find(db, kind == "JOB"
                                 ? R"(SELECT PRIV_USER, SCHEMA_USER FROM "SYS.JOB$" WHERE JOB = ?1)"
                                 : R"(SELECT OWNER, OWNER FROM "SYS.SCHEDULER_JOB$" WHERE "JOB#" = ?1)");
    find.bind(1, id);
    if (find.step()) {
        owner.found = true;
        owner.user = find.text(0);
        owner.schema = find.text(1);
    }
    return owner;
}

std::string jobBlock(const std::string& what)
{
    // WHAT sees job, next_date and broken as locals seeded from :job and :mydate, so it can assign
    // them. Afterwards next_date is copied back to :mydate and broken becomes the integer :b (1 or
    // 0), which runJob reads back. WHAT sits on its own line before the copy-back, so it needs its
    // own trailing semicolon.
    return "DECLARE job BINARY_INTEGER := :job; next_date DATE := :mydate; broken BOOLEAN := "
           "FALSE;\nBEGIN\n" +
           what + "\n:mydate := next_date; IF broken THEN :b := 1; ELSE :b := 0; END IF; END;";
}

std::string schedulerBlock(const std::string& action)
{
    return "BEGIN\n" + action + "\nEND;";
}

JobRun::JobRun(Instance& instance, Session& session, Writer write)
    : instance_(instance), session_(session), write_(std::move(write))
{
}

namespace {

bool isNullText(const std::optional<std::string>& text)
{
    // Absent, blank, or the word NULL in any case with any surrounding whitespace all mean no
    // interval; " null " counts as none.
    return !text || trimText(*text).empty() || upperText(trimText(*text)) == "NULL";
}

// Oracle retries a failed job after 1 minute, then 2, 4, ... but never later
// than its interval would run it.
std::string retryDate(const std::string& failedAt, int64_t failures, const std::optional<std::string>& next)
{
    // The delay doubles with each failure: failures 1 gives 1 minute, 2 gives 2, 4 gives 8. The
    // exponent is capped at 20, so the delay never exceeds 2^20 minutes.
    int64_t minutes = int64_t(1) << std::min<int64_t>(failures - 1, 20);
    std::string retry = addSeconds(failedAt, minutes * 60);
    // Plain string comparison orders canonical dates because the text is fixed-width. Failure 3 at
    // 10:00 gives 10:04, but if the interval's next run is 10:02, 10:02 is returned.
    if (next && *next < retry)
        return *next;
    return retry;
}

} // namespace

std::optional<std::string> JobRun::runJob(int64_t job, bool manual)
{
    // One instant serves both the due check and THIS_DATE, so a job due exactly now still runs.
    std::string start = instance_.now();
    bool found = false;
    std::string what, interval;
    write_([&](sqlite3* db) {
        SqliteStatement read(db,
                             R"(SELECT WHAT, INTERVAL, BROKEN, NEXT_DATE FROM "SYS.JOB$" WHERE JOB = ?1)");
        read.bind(1, job);
        if (!read.step())
            return;
        // The runner looked before: the job may have been changed since.
        if (!manual && (read.text(2) == "Y" || read.text(3) > start))
            return;
        // A job that was removed, broken or moved later since the runner picked it leaves found
        // false, and nullopt is returned without running anything.
        found = true;
        what = read.text(0);
        interval = read.text(1);
        // THIS_DATE marks the job as running and is committed by the Writer before the body
        // starts.
        SqliteStatement mark(db, R"(UPDATE "SYS.JOB$" SET THIS_DATE = ?2 WHERE JOB = ?1)");
        mark.bind(1, job).bind(2, start);
        mark.run();
    });
    if (!found)
        return std::nullopt;

    std::optional<std::string> next;
    bool brokenByBody = false;
    std::optional<std::string> error;
    try {
        // Oracle evaluates INTERVAL as the job starts.
        if (!isNullText(interval))
            next = evaluateDate(session_, interval);
        // Checked after INTERVAL is evaluated and before the body starts. A stop requested
        // meanwhile becomes ORA-01013 and is caught like any error; the stoppedNow check below
        // then recognises it as a stop.
        if (stopped())
            throw oraError(1013, "user requested cancel of current operation");
        BindSet binds;
        binds.set(":job", SqlValue::fromInteger(job));
        // :mydate is in/out and starts as the evaluated INTERVAL (NULL when there is none), so the
        // body's next_date can override it.
        binds.set(":mydate", next ? SqlValue::fromDate(*next) : SqlValue::null(), BindDirection::InOut);
        binds.set(":b", SqlValue::null(), BindDirection::Out);
        session_.execute(jobBlock(what), &binds);
        // The body may set next_date to NULL; next then becomes nullopt, and a successful run
        // deletes the job.
        if (const auto* date = binds.find("MYDATE"))
            next = date->value.isNull() ? std::nullopt : std::optional<std::string>(date->value.text);
        if (const auto* b = binds.find("B"))
            brokenByBody =
                !b->value.isNull() && b->value.kind == SqlValue::Kind::Integer && b->value.integer == 1;
        if (session_.inTransaction())
            session_.commit();
    } catch (const OraError& e) {
        error = e.message();
        // Errors from the rollback are swallowed so the body's own error is what gets recorded and
        // returned.
        try {
            session_.rollback();
        } catch (...) {
        }
    }
    std::string end = instance_.now();
    // Clamped at zero so a clock that moved backwards during the run cannot subtract from
    // TOTAL_TIME.
    int64_t elapsed = std::max<int64_t>(0, secondsBetween(end, start));
    // Only a run that failed while a stop was requested counts as stopped; a body that succeeds
    // despite a stop request is recorded as a normal success.
    bool stoppedNow = error && stopped();
    write_([&](sqlite3* db) {
        // NEXT_DATE and FAILURES stay as they were, so the job is still due and its failure streak
        // is unchanged; only TOTAL_TIME accrues.
        if (stoppedNow) {
            // Told to stop (the instance closes): due again when jobs run next.
            SqliteStatement update(db, R"(UPDATE "SYS.JOB$" SET THIS_DATE = NULL,
                                              TOTAL_TIME = TOTAL_TIME + ?2 WHERE JOB = ?1)");
            update.bind(1, job).bind(2, elapsed);
            update.run();
            return;
        }
        if (!error) {
            // Success with no next date and no broken flag from the body is a one-time job
            // finishing, so its row is deleted.
            if (!next && !brokenByBody) {
                SqliteStatement del(db, R"(DELETE FROM "SYS.JOB$" WHERE JOB = ?1)");
                del.bind(1, job);
                del.run();
                return;
            }
            SqliteStatement update(db,
                                   R"(UPDATE "SYS.JOB$" SET LAST_DATE = ?2, THIS_DATE = NULL, NEXT_DATE = ?3,
                                              FAILURES = 0, BROKEN = ?4, TOTAL_TIME = TOTAL_TIME + ?5 WHERE JOB = ?1)");
            // Reaching here with no next date means the body set broken, so in both branches of
            // the condition NEXT_DATE is parked at kNeverDate.
            update.bind(1, job)
                .bind(2, start)
                .bind(3, brokenByBody || !next ? std::string(kNeverDate) : *next)
                .bind(4, std::string_view(brokenByBody ? "Y" : "N"))
                .bind(5, elapsed);
            update.run();
            return;
        }
        // FAILURES is read again because the job may have changed while it ran; NULL counts as 0.
        // If the row is gone (removed while running), nothing is recorded.
        SqliteStatement read(db, R"(SELECT coalesce(FAILURES, 0) FROM "SYS.JOB$" WHERE JOB = ?1)");
        read.bind(1, job);
        if (!read.step())
            return;
        int64_t failures = read.integer(0) + 1;
        // FAILURES 15 before this run becomes 16, which reaches kMaxJobFailures: BROKEN becomes
        // 'Y' and NEXT_DATE kNeverDate.
        bool broken = failures >= kMaxJobFailures;
        SqliteStatement update(db, R"(UPDATE "SYS.JOB$" SET THIS_DATE = NULL, NEXT_DATE = ?2, FAILURES = ?3,
                                          BROKEN = ?4, TOTAL_TIME = TOTAL_TIME + ?5 WHERE JOB = ?1)");
        update.bind(1, job)
            .bind(2, broken ? std::string(kNeverDate) : retryDate(end, failures, next))
            .bind(3, failures)
            .bind(4, std::string_view(broken ? "Y" : "N"))
            .bind(5, elapsed);
        update.run();
    });
    return error;
}

std::optional<std::string> JobRun::runSchedulerJob(int64_t id, SchedulerRunMode mode)
{
    std::string start = instance_.now();
    bool found = false;
    std::string action, startDate;
    std::optional<std::string> repeat, endDate;
    bool autoDrop = true;
    std::optional<int64_t> maxFailures;
    write_([&](sqlite3* db) {
        SqliteStatement read(db, R"(SELECT JOB_ACTION, REPEAT_INTERVAL, START_DATE, END_DATE, AUTO_DROP,
                                           MAX_FAILURES, ENABLED, STATE, NEXT_RUN_DATE
                                    FROM "SYS.SCHEDULER_JOB$" WHERE "JOB#" = ?1)");
        read.bind(1, id);
        if (!read.step())
            return;
        // Scheduled runs need ENABLED 'TRUE', STATE 'SCHEDULED' and a NEXT_RUN_DATE no later than
        // now; Background and CurrentSession runs skip every one of these checks.
        if (mode == SchedulerRunMode::Scheduled &&
            (read.text(6) != "TRUE" || read.text(7) != "SCHEDULED" || read.isNull(8) || read.text(8) > start))
            return;
        found = true;
        action = read.text(0);
        repeat = read.optionalText(1);
        // A missing START_DATE uses this run's start as the base for calendar expressions.
        startDate = read.optionalText(2).value_or(start);
        endDate = read.optionalText(3);
        autoDrop = read.text(4) == "TRUE";
        if (!read.isNull(5))
            maxFailures = read.integer(5);
        SqliteStatement mark(db, R"(UPDATE "SYS.SCHEDULER_JOB$" SET LAST_START_DATE = ?2 WHERE "JOB#" = ?1)");
        mark.bind(1, id).bind(2, start);
        mark.run();
    });
    if (!found)
        return std::nullopt;

    std::optional<std::string> error;
    std::optional<OraError> raised;
    try {
        // A stop requested before the body starts becomes ORA-01013, handled like an error raised
        // by the body.
        if (stopped())
            throw oraError(1013, "user requested cancel of current operation");
        // JOB_ACTION runs as a plain block with no binds; its commit is in the job session, apart
        // from the bookkeeping.
        session_.execute(schedulerBlock(action));
        if (session_.inTransaction())
            session_.commit();
    } catch (const OraError& e) {
        error = e.message();
        // The OraError itself is kept so a CurrentSession run can raise it again after the
        // bookkeeping is written.
        raised = e;
        try {
            session_.rollback();
        } catch (...) {
        }
    }
    bool stoppedNow = error && stopped();
    std::string end = instance_.now();
    // The next run of a repeating job, counted from this start.
    std::optional<std::string> next;
    bool repeating = !isNullText(repeat);
    // A CurrentSession run leaves the schedule alone, so no next run is computed for it.
    if (repeating && mode != SchedulerRunMode::CurrentSession) {
        try {
            // Calendar expressions are counted from START_DATE and go past the later of start and
            // end. Other expressions are evaluated as dates in the job session. An expression that
            // fails to evaluate ends the repetition instead of failing the run.
            next = isCalendarExpression(*repeat) ? nextCalendarDate(*repeat, startDate, std::max(start, end))
                                                 : evaluateDate(session_, *repeat);
        } catch (const OraError&) {
            next.reset();
        }
        // A next run after END_DATE ends the repetition, and the job then finishes below.
        if (next && endDate && *next > *endDate)
            next.reset();
    }
    write_([&](sqlite3* db) {
        SqliteStatement read(db, R"(SELECT FAILURE_COUNT FROM "SYS.SCHEDULER_JOB$" WHERE "JOB#" = ?1)");
        read.bind(1, id);
        if (!read.step())
            return; // dropped while it ran
        // A stopped run does not add to FAILURE_COUNT.
        int64_t failures = read.integer(0) + (error && !stoppedNow ? 1 : 0);
        std::string state;
        bool enabled = true;
        if (mode == SchedulerRunMode::CurrentSession) {
            // A run in the caller's session leaves the schedule alone.
            SqliteStatement update(db, R"(UPDATE "SYS.SCHEDULER_JOB$" SET RUN_COUNT = RUN_COUNT + 1,
                                              FAILURE_COUNT = ?2 WHERE "JOB#" = ?1)");
            update.bind(1, id).bind(2, failures);
            update.run();
            return;
        }
        // A stopped job keeps its schedule when it has a next run; otherwise it becomes STOPPED
        // and disabled.
        if (stoppedNow) {
            state = next ? "SCHEDULED" : "STOPPED";
            enabled = bool(next);
        } else if (error && maxFailures && failures >= *maxFailures) {
            state = "BROKEN";
            enabled = false;
        } else if (next) {
            state = "SCHEDULED";
        } else {
            // With no next run: FAILED after an error, COMPLETED when a repeating schedule ran
            // out, SUCCEEDED for a job with no repeat interval. AUTO_DROP deletes the row instead
            // of recording the state.
            state = error ? "FAILED" : repeating ? "COMPLETED" : "SUCCEEDED";
            enabled = false;
            if (autoDrop) {
                SqliteStatement del(db, R"(DELETE FROM "SYS.SCHEDULER_JOB$" WHERE "JOB#" = ?1)");
                del.bind(1, id);
                del.run();
                return;
            }
        }
        SqliteStatement update(
            db, R"(UPDATE "SYS.SCHEDULER_JOB$" SET STATE = ?2, ENABLED = ?3, NEXT_RUN_DATE = ?4,
                                          RUN_COUNT = RUN_COUNT + ?5, FAILURE_COUNT = ?6 WHERE "JOB#" = ?1)");
        // A stop adds 0 to RUN_COUNT; every other run adds 1.
        update.bind(1, id)
            .bind(2, state)
            .bind(3, std::string_view(enabled ? "TRUE" : "FALSE"))
            .bind(4, next)
            .bind(5, int64_t(stoppedNow ? 0 : 1))
            .bind(6, failures);
        update.run();
    });
    // For CurrentSession the body's error is raised again only after its bookkeeping is committed,
    // even when the job was dropped meanwhile. Other modes only return the error text.
    if (raised && mode == SchedulerRunMode::CurrentSession)
        throw *raised;
    return error;
}

} // namespace vesk::emu::jobs
