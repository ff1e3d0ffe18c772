/*
 * Creates the SQLite tables that hold DBMS_JOB and DBMS_SCHEDULER jobs and describes the
 * dictionary views over them. createJobTables is repeatable because each table is made only if
 * absent. jobViews returns each view as a DictionaryView: the name twice, a column list, the
 * SELECT that fills it, and a flag that is true exactly for the views whose query filters by the
 * session's user or schema. The views that report live runs read "ora$jobs_running" next to the
 * stored rows, so a view's column list and its SELECT must match one for one.
 */
#include "emulator/jobs/job_catalog.h"

#include "emulator/sqlite_util.h"

namespace vesk::emu::catalog {

// The defaults ('N' for BROKEN, the text 'null' for INTERVAL, 'DISABLED' for STATE) are what a row
// gets when an INSERT leaves the column out; UNIQUE (OWNER, JOB_NAME) lets two owners use the same
// job name.
void createJobTables(sqlite3* db)
{
    execSql(db, R"SQL(
CREATE TABLE IF NOT EXISTS "SYS.JOB$" (
  JOB INTEGER PRIMARY KEY, LOG_USER TEXT NOT NULL, PRIV_USER TEXT NOT NULL, SCHEMA_USER TEXT NOT NULL,
  LAST_DATE TEXT, THIS_DATE TEXT, NEXT_DATE TEXT NOT NULL, TOTAL_TIME INTEGER NOT NULL DEFAULT 0,
  BROKEN TEXT NOT NULL DEFAULT 'N', INTERVAL TEXT NOT NULL DEFAULT 'null', FAILURES INTEGER,
  WHAT TEXT NOT NULL, NLS_ENV TEXT, INSTANCE INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS "SYS.SCHEDULER_JOB$" (
  "JOB#" INTEGER PRIMARY KEY, OWNER TEXT NOT NULL, JOB_NAME TEXT NOT NULL, JOB_CREATOR TEXT,
  JOB_TYPE TEXT, JOB_ACTION TEXT, NUMBER_OF_ARGUMENTS INTEGER NOT NULL DEFAULT 0, START_DATE TEXT,
  REPEAT_INTERVAL TEXT, END_DATE TEXT, JOB_CLASS TEXT NOT NULL DEFAULT 'DEFAULT_JOB_CLASS',
  ENABLED TEXT NOT NULL DEFAULT 'FALSE', AUTO_DROP TEXT NOT NULL DEFAULT 'TRUE',
  RESTARTABLE TEXT NOT NULL DEFAULT 'FALSE', STATE TEXT NOT NULL DEFAULT 'DISABLED',
  RUN_COUNT INTEGER NOT NULL DEFAULT 0, FAILURE_COUNT INTEGER NOT NULL DEFAULT 0, MAX_FAILURES INTEGER,
  LAST_START_DATE TEXT, NEXT_RUN_DATE TEXT, LOGGING_LEVEL TEXT NOT NULL DEFAULT 'RUNS',
  STOP_ON_WINDOW_CLOSE TEXT NOT NULL DEFAULT 'FALSE', RESTART_ON_RECOVERY TEXT NOT NULL DEFAULT 'FALSE',
  RESTART_ON_FAILURE TEXT NOT NULL DEFAULT 'FALSE', COMMENTS TEXT, UNIQUE (OWNER, JOB_NAME));
)SQL");
}

namespace {

// Eighteen columns, in the order jobSelect yields them; MISC_ENV is always NULL there.
const std::string jobColumns =
    "JOB N!, LOG_USER V128!, PRIV_USER V128!, SCHEMA_USER V128!, LAST_DATE D, LAST_SEC V8, THIS_DATE D, "
    "THIS_SEC V8, NEXT_DATE D!, NEXT_SEC V8, TOTAL_TIME N, BROKEN V1, INTERVAL V200!, FAILURES N, "
    "WHAT V4000, NLS_ENV V4000, MISC_ENV R32, INSTANCE N";

// Dates are 'YYYY-MM-DD HH24:MI:SS': the time of day is the tail.
const std::string jobSelect =
    R"(SELECT JOB, LOG_USER, PRIV_USER, SCHEMA_USER, LAST_DATE, substr(LAST_DATE, 12, 8), THIS_DATE,
  substr(THIS_DATE, 12, 8), NEXT_DATE, substr(NEXT_DATE, 12, 8), TOTAL_TIME, BROKEN, INTERVAL, FAILURES,
  WHAT, NLS_ENV, NULL, INSTANCE FROM "SYS.JOB$" )";

// Twenty-five columns: OWNER followed by the 24 values of schedulerFields, whose JOB_SUBNAME is
// always NULL.
const std::string schedulerColumns =
    "OWNER V128, JOB_NAME V128, JOB_SUBNAME V128, JOB_CREATOR V128, JOB_TYPE V16, JOB_ACTION V4000, "
    "NUMBER_OF_ARGUMENTS N, START_DATE D, REPEAT_INTERVAL V4000, END_DATE D, JOB_CLASS V128, ENABLED V5, "
    "AUTO_DROP V5, RESTARTABLE V5, STATE V15, RUN_COUNT N, FAILURE_COUNT N, MAX_FAILURES N, "
    "LAST_START_DATE D, NEXT_RUN_DATE D, LOGGING_LEVEL V11, STOP_ON_WINDOW_CLOSE V5, "
    "RESTART_ON_RECOVERY V5, RESTART_ON_FAILURE V5, COMMENTS V240";
// Cuts the 12 characters of "OWNER V128, " so USER_SCHEDULER_JOBS, which selects no OWNER, lists
// 24 columns; this relies on schedulerColumns starting with exactly that text.
const std::string userSchedulerColumns = schedulerColumns.substr(std::string("OWNER V128, ").size());

// A job that runs right now is RUNNING whatever its stored state says.
const std::string schedulerFields =
    R"(j.JOB_NAME, NULL, j.JOB_CREATOR, j.JOB_TYPE, j.JOB_ACTION, j.NUMBER_OF_ARGUMENTS, j.START_DATE,
  j.REPEAT_INTERVAL, j.END_DATE, j.JOB_CLASS, j.ENABLED, j.AUTO_DROP, j.RESTARTABLE,
  CASE WHEN EXISTS (SELECT 1 FROM "ora$jobs_running" r WHERE r.KIND = 'SCHEDULER' AND r.ID = j."JOB#")
       THEN 'RUNNING' ELSE j.STATE END,
  j.RUN_COUNT, j.FAILURE_COUNT, j.MAX_FAILURES, j.LAST_START_DATE, j.NEXT_RUN_DATE, j.LOGGING_LEVEL,
  j.STOP_ON_WINDOW_CLOSE, j.RESTART_ON_RECOVERY, j.RESTART_ON_FAILURE, j.COMMENTS
FROM "SYS.SCHEDULER_JOB$" j )";

// A parenthesised scalar subquery so it can stand after "=" in a filter; if no user matches the
// session's schema id it yields NULL and the filter matches no row.
const std::string currentSchemaName =
    R"((SELECT u.NAME FROM "SYS.USER$" u WHERE u."USER#" = ora_userenv('SCHEMAID')))";

} // namespace

// Each SELECT ends in a space or newline so a WHERE, AND or ORDER BY can be appended directly.
std::vector<DictionaryView> jobViews()
{
    std::vector<DictionaryView> out;
    // DBA_JOBS lists every row, unfiltered.
    out.push_back({"DBA_JOBS", "DBA_JOBS", jobColumns, jobSelect + "ORDER BY JOB", false});
    // Oracle's ALL_JOBS is USER_JOBS: the jobs the session's user owns.
    out.push_back({"USER_JOBS", "USER_JOBS", jobColumns,
                   jobSelect + "WHERE PRIV_USER = ora_user() ORDER BY JOB", true});
    // Same filter as USER_JOBS: PRIV_USER against the session's user.
    out.push_back(
        {"ALL_JOBS", "ALL_JOBS", jobColumns, jobSelect + "WHERE PRIV_USER = ora_user() ORDER BY JOB", true});
    // The LEFT JOIN keeps a run whose job row was removed while it ran; its stored columns then
    // read NULL.
    out.push_back({"DBA_JOBS_RUNNING", "DBA_JOBS_RUNNING",
                   "SID N, JOB N, FAILURES N, LAST_DATE D, LAST_SEC V8, THIS_DATE D, THIS_SEC V8, INSTANCE N",
                   R"(SELECT r.SID, r.ID, j.FAILURES, j.LAST_DATE, substr(j.LAST_DATE, 12, 8), j.THIS_DATE,
  substr(j.THIS_DATE, 12, 8), j.INSTANCE
FROM "ora$jobs_running" r LEFT JOIN "SYS.JOB$" j ON j.JOB = r.ID WHERE r.KIND = 'JOB' ORDER BY r.ID)",
                   false});

    // DBA_SCHEDULER_JOBS lists every owner's jobs.
    out.push_back({"DBA_SCHEDULER_JOBS", "DBA_SCHEDULER_JOBS", schedulerColumns,
                   "SELECT j.OWNER, " + schedulerFields + "ORDER BY j.OWNER, j.JOB_NAME", false});
    // The jobs of the current schema, and every job for whoever may manage them all.
    out.push_back({"ALL_SCHEDULER_JOBS", "ALL_SCHEDULER_JOBS", schedulerColumns,
                   "SELECT j.OWNER, " + schedulerFields + "WHERE j.OWNER = " + currentSchemaName +
                       R"( OR EXISTS (SELECT 1 FROM "SYS.ORA$SESSION_PRIVS" p
     WHERE p.PRIVILEGE = 'CREATE ANY JOB') ORDER BY j.OWNER, j.JOB_NAME)",
                   true});
    // Selects no OWNER, matching the shortened column list.
    out.push_back(
        {"USER_SCHEDULER_JOBS", "USER_SCHEDULER_JOBS", userSchedulerColumns,
         "SELECT " + schedulerFields + "WHERE j.OWNER = " + currentSchemaName + " ORDER BY j.JOB_NAME",
         true});
    // JOB_SUBNAME, ELAPSED_TIME and CPU_USED are always NULL and RUNNING_INSTANCE always 1; the
    // inner JOIN drops a run whose scheduler row is gone.
    const std::string runningColumns = "OWNER V128, JOB_NAME V128, JOB_SUBNAME V128, SESSION_ID N, "
                                       "RUNNING_INSTANCE N, ELAPSED_TIME V30, CPU_USED V30";
    const std::string runningSelect =
        R"(SELECT j.OWNER, j.JOB_NAME, NULL, r.SID, 1, NULL, NULL
FROM "ora$jobs_running" r JOIN "SYS.SCHEDULER_JOB$" j ON j."JOB#" = r.ID WHERE r.KIND = 'SCHEDULER' )";
    out.push_back({"DBA_SCHEDULER_RUNNING_JOBS", "DBA_SCHEDULER_RUNNING_JOBS", runningColumns,
                   runningSelect + "ORDER BY j.OWNER, j.JOB_NAME", false});
    // runningSelect already ends in a WHERE, so the filter joins with AND, and its parentheses
    // keep the OR from escaping the KIND = 'SCHEDULER' test.
    out.push_back({"ALL_SCHEDULER_RUNNING_JOBS", "ALL_SCHEDULER_RUNNING_JOBS", runningColumns,
                   runningSelect + "AND (j.OWNER = " + currentSchemaName +
                       R"( OR EXISTS (SELECT 1 FROM "SYS.ORA$SESSION_PRIVS" p
     WHERE p.PRIVILEGE = 'CREATE ANY JOB')) ORDER BY j.OWNER, j.JOB_NAME)",
                   true});
    // Nine views in all.
    return out;
}

} // namespace vesk::emu::catalog
