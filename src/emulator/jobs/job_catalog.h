#pragma once

#include "emulator/catalog/dictionary.h"

#include <sqlite3.h>
#include <vector>

namespace vesk::emu::catalog {

// The job queue's catalog tables, kept in the instance file like Oracle's
// JOB$ and SCHEDULER$_JOB:
//   "SYS.JOB$"            DBMS_JOB jobs: JOB, LOG_USER, PRIV_USER, SCHEMA_USER, LAST_DATE, THIS_DATE,
//                         NEXT_DATE, TOTAL_TIME (seconds), BROKEN 'Y'/'N', INTERVAL (text, 'null' for
//                         none), FAILURES, WHAT, INSTANCE
//   "SYS.SCHEDULER_JOB$"  DBMS_SCHEDULER jobs: OWNER, JOB_NAME, JOB_TYPE, JOB_ACTION, START_DATE,
//                         REPEAT_INTERVAL, END_DATE, ENABLED/AUTO_DROP 'TRUE'/'FALSE', STATE (the stored
//                         one; RUNNING comes from the live job list), RUN_COUNT, FAILURE_COUNT, ...
// Whether a job runs right now is live state of the process that runs it: the
// eponymous table "ora$jobs_running" (KIND 'JOB'/'SCHEDULER', ID, SID) lists
// it on every session's connection (jobs/job_running_view.h).
void createJobTables(sqlite3* db);

// DBA_/ALL_/USER_JOBS, DBA_JOBS_RUNNING, DBA_/ALL_/USER_SCHEDULER_JOBS and
// ALL_/DBA_SCHEDULER_RUNNING_JOBS.
std::vector<DictionaryView> jobViews();

} // namespace vesk::emu::catalog
