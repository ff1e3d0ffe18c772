#include "emulator/cursor.h"
#include "emulator/jobs/job_queue.h"
#include "emulator/jobs/job_support.h"
#include "emulator/jobs/repeat_interval.h"
#include "emulator/ora_error.h"
#include "engine_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using emu::OraError;
using emu::SqlValue;
using emu::jobs::JobSubmission;

class JobQueueTest : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override
    {
        // A fixed clock: jobs fall due only when the test moves it.
        instance->setClock(std::chrono::system_clock::now());
        session = logon();
        session->execute("CREATE TABLE job_log (n NUMBER, at DATE)");
    }

    emu::jobs::JobQueue& queue() { return instance->jobQueue(); }

    std::string text(emu::Session& s, const std::string& sql)
    {
        auto cursor = s.execute(sql);
        if (!cursor->next())
            return "<none>";
        const auto& v = cursor->value(0);
        return v.kind == SqlValue::Kind::Integer ? std::to_string(v.integer) : v.isNull() ? "<null>" : v.text;
    }
    std::string text(const std::string& sql) { return text(*session, sql); }

    std::string error(emu::Session& s, const std::string& sql)
    {
        try {
            s.execute(sql);
        } catch (const OraError& e) {
            return e.message();
        }
        return "";
    }

    int64_t submit(const std::string& what, const std::string& interval)
    {
        JobSubmission submission;
        submission.what = what;
        submission.interval = interval;
        int64_t job = queue().submit(*session, submission);
        session->commit();
        return job;
    }

    // Moves the clock to the job's NEXT_DATE.
    void advanceToNextDate(int64_t job)
    {
        std::string next =
            text("SELECT TO_CHAR(next_date, 'YYYY-MM-DD HH24:MI:SS') FROM user_jobs WHERE job = " +
                 std::to_string(job));
        instance->advanceClock(std::chrono::seconds(emu::jobs::secondsBetween(next, instance->now())));
    }

    // A job runs in its session once DBA_JOBS_RUNNING shows its SID and THIS_DATE.
    bool running(emu::Session& dba)
    {
        return text(
                   dba,
                   "SELECT COUNT(*) FROM dba_jobs_running WHERE sid IS NOT NULL AND this_date IS NOT NULL") ==
               "1";
    }

    std::unique_ptr<emu::Session> session;
};

TEST_F(JobQueueTest, JobRunsInItsOwnSessionAndTakesNextDateFromInterval)
{
    std::string start = instance->now();
    int64_t job = submit("INSERT INTO job_log VALUES (job, SYSDATE);", "SYSDATE + 1/24");
    EXPECT_EQ(job, 1);
    EXPECT_EQ(
        text("SELECT log_user || ' ' || priv_user || ' ' || schema_user || ' ' || broken || ' ' || interval "
             "FROM user_jobs"),
        "TRAL TRAL TRAL N SYSDATE + 1/24");

    EXPECT_EQ(queue().runDueJobs(), 1);
    EXPECT_EQ(text("SELECT COUNT(*) FROM job_log WHERE n = 1"), "1");
    EXPECT_EQ(text("SELECT TO_CHAR(last_date, 'YYYY-MM-DD HH24:MI:SS') || ' ' || TO_CHAR(next_date, "
                   "'YYYY-MM-DD HH24:MI:SS') || ' ' || failures || ' ' || NVL(this_date, DATE '2000-01-01') "
                   "FROM user_jobs"),
              start + " " + emu::jobs::addSeconds(start, 3600) + " 0 01-JAN-00");
    EXPECT_EQ(text("SELECT last_sec FROM user_jobs"), start.substr(11));

    // Not due again until the clock reaches NEXT_DATE.
    EXPECT_EQ(queue().runDueJobs(), 0);
    instance->advanceClock(std::chrono::seconds(3600));
    EXPECT_EQ(queue().runDueJobs(), 1);
    EXPECT_EQ(text("SELECT COUNT(*) FROM job_log"), "2");

    // A job without interval runs once and is gone.
    submit("INSERT INTO job_log VALUES (job, SYSDATE);", "null");
    EXPECT_EQ(queue().runDueJobs(), 1);
    EXPECT_EQ(text("SELECT COUNT(*) FROM user_jobs"), "1");
}

TEST_F(JobQueueTest, FailingJobBacksOffUntilBrokenThenRunsByHandAndIsRemoved)
{
    session->execute("CREATE TABLE job_switch (ok NUMBER)");
    session->execute("INSERT INTO job_switch VALUES (0)");
    session->commit();
    int64_t job = submit(
        "DECLARE v NUMBER; BEGIN SELECT ok INTO v FROM job_switch; IF v = 0 THEN "
        "RAISE_APPLICATION_ERROR(-20001, 'not yet'); END IF; INSERT INTO job_log VALUES (job, SYSDATE); "
        "END;",
        "SYSDATE + 1");
    std::string jobText = std::to_string(job);
    for (int failure = 1; failure <= 16; ++failure) {
        std::string failedAt = instance->now();
        ASSERT_EQ(queue().runDueJobs(), 1) << failure;
        EXPECT_EQ(text("SELECT failures FROM user_jobs"), std::to_string(failure));
        std::string next = text("SELECT TO_CHAR(next_date, 'YYYY-MM-DD HH24:MI:SS') FROM user_jobs");
        if (failure <= 3) {
            EXPECT_EQ(next, emu::jobs::addSeconds(failedAt, 60 << (failure - 1))) << failure;
        }
        if (failure < 16) {
            EXPECT_EQ(text("SELECT broken FROM user_jobs"), "N");
            // Never later than the interval (one day) would run it.
            EXPECT_LE(emu::jobs::secondsBetween(next, failedAt), 86400);
            EXPECT_EQ(queue().runDueJobs(), 0);
            advanceToNextDate(job);
        }
    }
    EXPECT_EQ(text("SELECT broken || ' ' || TO_CHAR(next_date, 'YYYY-MM-DD') FROM user_jobs"),
              "Y 4000-01-01");
    instance->advanceClock(std::chrono::hours(24 * 30));
    EXPECT_EQ(queue().runDueJobs(), 0) << "a broken job does not run";

    // By hand it runs even when broken: a failure is ORA-12011 after the job's error.
    try {
        queue().runNow(*session, job);
        FAIL() << "RUN of a failing job succeeded";
    } catch (const OraError& e) {
        EXPECT_EQ(e.code(), 12011);
        EXPECT_NE(e.message().find("ORA-20001: not yet"), std::string::npos) << e.message();
    }
    session->execute("UPDATE job_switch SET ok = 1");
    session->commit();
    queue().runNow(*session, job);
    EXPECT_EQ(text("SELECT failures || ' ' || broken FROM user_jobs"), "0 N");
    EXPECT_EQ(text("SELECT COUNT(*) FROM job_log"), "1");

    queue().remove(*session, job);
    session->commit();
    EXPECT_EQ(text("SELECT COUNT(*) FROM user_jobs"), "0");
    try {
        queue().remove(*session, job);
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.message(), "ORA-23421: job number " + jobText + " is not a job in the job queue");
    }
}

TEST_F(JobQueueTest, SubmittedJobExistsForOthersOnlyAfterCommit)
{
    createTestUser(*instance, "SCOTT");
    auto other = logon("TRAL");
    auto stranger = logon("SCOTT");
    auto dba = instance->logonLocalSysdba();
    JobSubmission submission;
    submission.what = "NULL;";
    int64_t job = queue().submit(*session, submission);
    EXPECT_EQ(text("SELECT COUNT(*) FROM user_jobs"), "1");
    EXPECT_EQ(text(*other, "SELECT COUNT(*) FROM all_jobs"), "0");
    EXPECT_EQ(queue().runDueJobs(), 0) << "the runner sees committed jobs only";
    session->commit();
    EXPECT_EQ(text(*other, "SELECT COUNT(*) FROM all_jobs"), "1");
    EXPECT_EQ(text(*stranger, "SELECT COUNT(*) FROM all_jobs"), "0");
    EXPECT_EQ(text(*dba, "SELECT COUNT(*) FROM dba_jobs WHERE UPPER(what) LIKE '%NULL%'"), "1");
    EXPECT_EQ(error(*stranger, "SELECT * FROM dba_jobs"), "ORA-00942: table or view does not exist");
    // Only the owner may touch the job.
    EXPECT_THROW(queue().setBroken(*stranger, job, true, std::nullopt), OraError);

    // A rolled back submission leaves nothing.
    queue().submit(*session, submission);
    session->rollback();
    EXPECT_EQ(text("SELECT COUNT(*) FROM user_jobs"), "1");
}

TEST_F(JobQueueTest, NoParseFalseChecksTheBlockAndIntervalMustLieAhead)
{
    JobSubmission bad;
    bad.what = "no_such_procedure;";
    try {
        queue().submit(*session, bad);
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.code(), 6550);
        EXPECT_NE(e.message().find("PLS-00201"), std::string::npos) << e.message();
    }
    bad.noParse = true;
    EXPECT_NO_THROW(queue().submit(*session, bad));
    JobSubmission past;
    past.what = "NULL;";
    past.interval = "SYSDATE - 1";
    try {
        queue().submit(*session, past);
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.message(), "ORA-23420: interval must evaluate to a time in the future");
    }
}

// The body waits until the test writes the row it looks for.
const char* waitingBody = "DECLARE n NUMBER; BEGIN LOOP SELECT COUNT(*) INTO n FROM job_log WHERE n = 99; "
                          "EXIT WHEN n > 0; END LOOP; INSERT INTO job_log VALUES (-1, SYSDATE); END;";

TEST_F(JobQueueTest, RunnerThreadStartsDueJobsListsThemAndStopsOnClose)
{
    auto dba = instance->logonLocalSysdba();
    int64_t job = submit(waitingBody, "null");
    EXPECT_FALSE(queue().runnerStarted());
    dba->execute("ALTER SYSTEM SET job_queue_processes = 1");
    EXPECT_TRUE(queue().runnerStarted());
    EXPECT_EQ(text(*dba, "SELECT value FROM v$parameter WHERE name = 'job_queue_processes'"), "1");
    ASSERT_TRUE(waitUntil([&] { return running(*dba); }));
    EXPECT_EQ(text(*dba, "SELECT job FROM dba_jobs_running"), std::to_string(job));
    EXPECT_EQ(text(*dba, "SELECT COUNT(*) FROM dba_jobs_running r JOIN v$session s ON s.sid = r.sid "
                         "WHERE s.username = 'TRAL' AND s.program LIKE '%(J000)'"),
              "1");
    EXPECT_EQ(text(*dba, "SELECT TO_CHAR(this_date, 'YYYY-MM-DD HH24:MI:SS') FROM dba_jobs"),
              instance->now());
    session->execute("INSERT INTO job_log VALUES (99, SYSDATE)");
    session->commit();
    ASSERT_TRUE(waitUntil([&] { return text(*dba, "SELECT COUNT(*) FROM dba_jobs") == "0"; }));
    EXPECT_EQ(text("SELECT COUNT(*) FROM job_log WHERE n = -1"), "1");

    // A killed job session is a failure of the job, retried later.
    session->execute("DELETE FROM job_log");
    session->commit();
    job = submit(waitingBody, "null");
    ASSERT_TRUE(waitUntil([&] { return running(*dba); }));
    std::string sidSerial =
        text(*dba, "SELECT s.sid || ',' || s.serial# FROM v$session s JOIN dba_jobs_running r "
                   "ON r.sid = s.sid");
    dba->execute("ALTER SYSTEM KILL SESSION '" + sidSerial + "'");
    ASSERT_TRUE(waitUntil([&] {
        return text(*dba, "SELECT failures FROM dba_jobs") == "1" &&
               text(*dba, "SELECT COUNT(*) FROM dba_jobs_running") == "0";
    }));
    EXPECT_EQ(text(*dba, "SELECT broken FROM dba_jobs"), "N");

    // Closing the instance stops the job that runs, without counting a failure.
    instance->advanceClock(std::chrono::minutes(1));
    ASSERT_TRUE(waitUntil([&] { return running(*dba); }));
    session.reset();
    dba.reset();
    instance.reset();
    auto reopened = emu::Instance::open("TESTDB");
    EXPECT_FALSE(reopened->jobQueue().runnerStarted());
    auto check = reopened->logonLocalSysdba();
    EXPECT_EQ(text(*check, "SELECT failures || ' ' || NVL(TO_CHAR(this_date), 'none') FROM dba_jobs"),
              "1 none");
}

TEST_F(JobQueueTest, SchedulerJobIsCreatedRunStoppedAndDropped)
{
    auto dba = instance->logonLocalSysdba();
    dba->execute("GRANT CREATE JOB, MANAGE SCHEDULER TO tral");
    dba->execute("ALTER SYSTEM SET job_queue_processes = 2");
    auto state = [&] {
        return text("SELECT state || ' ' || enabled || ' ' || run_count || ' ' || failure_count "
                    "FROM all_scheduler_jobs WHERE job_name = 'LOCK_JOB'");
    };
    emu::jobs::JobQueue::SchedulerJobDefinition definition;
    definition.name = "TRAL.LOCK_JOB";
    definition.jobAction = waitingBody;
    definition.startDate = instance->now();
    definition.comments = "Job za zaklepanje. Stalno tece.";
    queue().createSchedulerJob(*session, definition);
    EXPECT_EQ(state(), "DISABLED FALSE 0 0");
    queue().setSchedulerAttribute(*session, "TRAL.LOCK_JOB", "MAX_FAILURES", "10");
    queue().setSchedulerAttribute(*session, "TRAL.LOCK_JOB", "AUTO_DROP", "FALSE");
    queue().setSchedulerAttribute(*session, "TRAL.LOCK_JOB", "LOGGING_LEVEL", "64");
    queue().enableSchedulerJobs(*session, "TRAL.LOCK_JOB");
    auto started = [&] {
        return text("SELECT COUNT(*) FROM all_scheduler_running_jobs WHERE session_id IS NOT NULL") == "1" &&
               text("SELECT COUNT(*) FROM all_scheduler_jobs WHERE last_start_date IS NOT NULL") == "1";
    };
    ASSERT_TRUE(waitUntil(started));
    EXPECT_EQ(state(), "RUNNING TRUE 0 0");
    EXPECT_EQ(text(*dba, "SELECT owner || ' ' || TO_CHAR(last_start_date, 'YYYY-MM-DD HH24:MI:SS') FROM "
                         "dba_scheduler_jobs"),
              "TRAL " + instance->now());
    EXPECT_EQ(text("SELECT COUNT(*) FROM all_scheduler_running_jobs"), "1");

    queue().stopSchedulerJobs(*session, "TRAL.LOCK_JOB", true);
    EXPECT_EQ(state(), "STOPPED FALSE 0 0");
    try {
        queue().stopSchedulerJobs(*session, "TRAL.LOCK_JOB", true);
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.message(), "ORA-27366: job \"TRAL\".\"LOCK_JOB\" is not running");
    }

    // Started again in the background; a body that returns leaves it SUCCEEDED.
    queue().runSchedulerJob(*session, "TRAL.LOCK_JOB", false);
    queue().enableSchedulerJobs(*session, "TRAL.LOCK_JOB");
    EXPECT_EQ(state().substr(0, 7), "RUNNING");
    session->execute("INSERT INTO job_log VALUES (99, SYSDATE)");
    session->commit();
    ASSERT_TRUE(waitUntil([&] { return state() == "SUCCEEDED FALSE 1 0"; })) << state();

    // A failing body: FAILED, one failure more.
    queue().setSchedulerAttribute(*session, "LOCK_JOB", "JOB_ACTION",
                                  "RAISE_APPLICATION_ERROR(-20002, 'down');");
    queue().runSchedulerJob(*session, "TRAL.LOCK_JOB", false);
    ASSERT_TRUE(waitUntil([&] { return state() == "FAILED FALSE 2 1"; })) << state();
    // In the caller's session the error reaches the caller.
    EXPECT_THROW(queue().runSchedulerJob(*session, "TRAL.LOCK_JOB", true), OraError);

    queue().dropSchedulerJobs(*session, "TRAL.LOCK_JOB", false);
    EXPECT_EQ(state(), "<none>");
    try {
        queue().dropSchedulerJobs(*session, "TRAL.LOCK_JOB", false);
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.message(), "ORA-27475: unknown job \"TRAL\".\"LOCK_JOB\"");
    }
}

TEST(RepeatInterval, CalendarFormsGiveTheNextTime)
{
    using emu::jobs::nextCalendarDate;
    EXPECT_EQ(nextCalendarDate("FREQ=MINUTELY;INTERVAL=5", "2026-01-05 10:00:00", "2026-01-05 10:07:00"),
              "2026-01-05 10:10:00");
    EXPECT_EQ(nextCalendarDate("FREQ=DAILY; BYHOUR=2,14; BYMINUTE=30", "2026-01-05 10:00:00",
                               "2026-01-05 10:00:00"),
              "2026-01-05 14:30:00");
    EXPECT_EQ(nextCalendarDate("freq=daily;byhour=2", "2026-01-05 10:00:00", "2026-01-05 10:00:00"),
              "2026-01-06 02:00:00");
    EXPECT_EQ(nextCalendarDate("FREQ=MONTHLY", "2026-01-31 08:00:00", "2026-01-31 08:00:00"),
              "2026-02-28 08:00:00");
    EXPECT_THROW(emu::jobs::checkCalendarExpression("FREQ=FORTNIGHTLY"), OraError);
    EXPECT_THROW(emu::jobs::checkCalendarExpression("FREQ=DAILY;BYWEEKNO=3"), OraError);
}

} // namespace
} // namespace vesk::test
