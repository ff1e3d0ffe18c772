#include "emulator/cursor.h"
#include "emulator/jobs/job_queue.h"
#include "emulator/ora_error.h"
#include "engine_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using emu::BindDirection;
using emu::BindSet;
using emu::OraError;
using emu::SqlValue;

// DBMS_JOB and DBMS_SCHEDULER as the server windows call them.
class JobPackagesTest : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override
    {
        instance->setClock(std::chrono::system_clock::now());
        session = logon();
        dba = instance->logonLocalSysdba();
        session->execute("CREATE TABLE server_log (what VARCHAR2(30))");
        // A server procedure that runs until it is told to stop through its pipe.
        session->execute(R"(CREATE PACKAGE pckSemaphorServer AS PROCEDURE server; END;)");
        session->execute(R"(CREATE PACKAGE BODY pckSemaphorServer AS
  PROCEDURE server IS
    rc INTEGER;
  BEGIN
    INSERT INTO server_log VALUES ('started');
    COMMIT;
    LOOP
      rc := DBMS_PIPE.RECEIVE_MESSAGE('SEMAPHOR', 0.05);
      EXIT WHEN rc = 0;
    END LOOP;
    INSERT INTO server_log VALUES ('stopped');
    COMMIT;
  END;
END;)");
    }

    std::string text(emu::Session& s, const std::string& sql)
    {
        auto cursor = s.execute(sql);
        if (!cursor->next())
            return "<none>";
        const auto& v = cursor->value(0);
        return v.kind == SqlValue::Kind::Integer ? std::to_string(v.integer) : v.isNull() ? "<null>" : v.text;
    }

    std::string startBlock(const std::string& sql)
    {
        BindSet binds;
        binds.set(":rez", SqlValue::null(), BindDirection::Out);
        session->execute(sql, &binds);
        return binds.find("REZ")->value.text;
    }

    void shutdownServer()
    {
        session->execute("DECLARE rc INTEGER; BEGIN rc := DBMS_PIPE.SEND_MESSAGE('SEMAPHOR'); END;");
    }

    std::unique_ptr<emu::Session> session;
    std::unique_ptr<emu::Session> dba;
};

const char* lockStart = R"(declare
  job BINARY_INTEGER;
  ret INTEGER;
begin
  select count(*)  INTO ret  from all_jobs
  where upper(what) like '%PCKSEMAPHORSERVER.SERVER%'  ;
  if ret > 0 then :rez:='NOK';
  else
    dbms_job.submit(job,'begin tral.pckSemaphorServer.server; end;',sysdate,null);
    commit;
    :rez:='OK';
  end if;
end;)";

TEST_F(JobPackagesTest, LockServerJobStartsRunsWhileWaitingOnItsPipeAndIsStopped)
{
    EXPECT_EQ(startBlock(lockStart), "OK");
    EXPECT_EQ(startBlock(lockStart), "NOK");
    EXPECT_EQ(text(*dba,
                   "select job || ' ' || log_user || ' ' || broken || ' ' || failures || ' ' || interval "
                   "from dba_jobs where upper(what) like '%PCKSEMAPHORSERVER.SERVER%'"),
              "1 TRAL N 0 null");
    dba->execute("ALTER SYSTEM SET job_queue_processes = 1");
    ASSERT_TRUE(waitUntil([&] {
        return text(*dba, "select count(*) from dba_jobs_running where job = 1 and sid is not null") == "1" &&
               text(*session, "select count(*) from server_log") == "1";
    }));
    shutdownServer();
    ASSERT_TRUE(waitUntil([&] { return text(*session, "select count(*) from all_jobs") == "0"; }));
    EXPECT_EQ(text(*session, "select count(*) from server_log where what = 'stopped'"), "1");

    // The stop block of the window removes a job that has not run yet.
    dba->execute("ALTER SYSTEM SET job_queue_processes = 0");
    EXPECT_EQ(startBlock(lockStart), "OK");
    session->execute("begin dbms_job.broken(2,true); commit; dbms_job.remove(2); commit; end;");
    EXPECT_EQ(text(*session, "select count(*) from all_jobs"), "0");
    try {
        session->execute("begin dbms_job.remove(2); end;");
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.code(), 23421);
        EXPECT_NE(e.message().find("ORA-23421: job number 2 is not a job in the job queue"),
                  std::string::npos);
    }
}

TEST_F(JobPackagesTest, CubeSubmitWithNamedArgumentsAndIntervalDaily)
{
    BindSet binds;
    binds.set(":nJob", SqlValue::null(), BindDirection::Out);
    binds.set(":Podjetje", SqlValue::fromText("01"));
    binds.set(":Datum", SqlValue::fromText("01.02.2030 23:30"));
    session->execute(R"(begin
SYS.DBMS_JOB.SUBMIT(
 job       => :nJob ,
 what      => 'begin server_log_add('''||:Podjetje||''', ''TRUE''); end;',
 next_date => to_date(:Datum,'DD.MM.YYYY HH24:MI'),
 interval  => 'TRUNC(SYSDATE+1)',
 no_parse  => TRUE );
commit;
end;)",
                     &binds);
    EXPECT_EQ(binds.find("NJOB")->value.integer, 1);
    EXPECT_EQ(text(*session,
                   "select what || ' | ' || to_char(next_date, 'YYYY-MM-DD HH24:MI') || ' | ' || interval "
                   "from user_jobs"),
              "begin server_log_add('01', 'TRUE'); end; | 2030-02-01 23:30 | TRUNC(SYSDATE+1)");
    // CHANGE, WHAT, NEXT_DATE and INTERVAL by name and position.
    session->execute("begin dbms_job.interval(1, 'SYSDATE + 7'); dbms_job.what(job => 1, what => 'NULL;'); "
                     "dbms_job.next_date(1, to_date('2031-01-01', 'YYYY-MM-DD')); end;");
    EXPECT_EQ(text(*session, "select what || ' | ' || to_char(next_date, 'YYYY-MM-DD') || ' | ' || interval "
                             "from user_jobs"),
              "NULL; | 2031-01-01 | SYSDATE + 7");
}

const char* schedulerStart = R"(declare
  n INTEGER;
  st VARCHAR2(30);
begin
  select count(*) into n from all_scheduler_jobs where job_name = 'LOCK_JOB';
  if n = 1 then
    select state into st from all_scheduler_jobs where job_name = 'LOCK_JOB';
    if st = 'RUNNING' then :rez := 'NOK';
    elsif st in ('STOPPED', 'SUCCEEDED') then
      dbms_scheduler.run_job(job_name=>'TRAL.LOCK_JOB', USE_CURRENT_SESSION=>FALSE);
      DBMS_SCHEDULER.ENABLE('TRAL.LOCK_JOB');
      :rez := 'OK';
    else :rez := 'NOK';
    end if;
  else
    SYS.DBMS_SCHEDULER.CREATE_JOB(job_name=>'TRAL.LOCK_JOB', start_date=>SYSDATE, repeat_interval=>NULL,
        end_date=>NULL, job_class=>'DEFAULT_JOB_CLASS', job_type=>'PLSQL_BLOCK',
        job_action=>'BEGIN TRAL.PCKSEMAPHORSERVER.SERVER; END;', comments=>'Job za zaklepanje. Stalno tece.');
    SYS.DBMS_SCHEDULER.SET_ATTRIBUTE('TRAL.LOCK_JOB', 'RESTARTABLE', TRUE);
    SYS.DBMS_SCHEDULER.SET_ATTRIBUTE('TRAL.LOCK_JOB', 'LOGGING_LEVEL', SYS.DBMS_SCHEDULER.LOGGING_RUNS);
    SYS.DBMS_SCHEDULER.SET_ATTRIBUTE('TRAL.LOCK_JOB', 'MAX_FAILURES', 10);
    SYS.DBMS_SCHEDULER.SET_ATTRIBUTE('TRAL.LOCK_JOB', 'AUTO_DROP', FALSE);
    SYS.DBMS_SCHEDULER.SET_ATTRIBUTE('TRAL.LOCK_JOB', 'RESTART_ON_RECOVERY', TRUE);
    SYS.DBMS_SCHEDULER.SET_ATTRIBUTE('TRAL.LOCK_JOB', 'RESTART_ON_FAILURE', FALSE);
    SYS.DBMS_SCHEDULER.SET_ATTRIBUTE('TRAL.LOCK_JOB', 'STOP_ON_WINDOW_CLOSE', FALSE);
    SYS.DBMS_SCHEDULER.ENABLE('TRAL.LOCK_JOB');
    :rez := 'OK';
  end if;
end;)";

const char* schedulerStop = R"(declare
  n INTEGER;
begin
  select count(*) into n from all_scheduler_jobs where job_name = 'LOCK_JOB' and state = 'RUNNING';
  if n = 1 then
    dbms_scheduler.stop_job(job_name=>'TRAL.LOCK_JOB', force=>TRUE);
    commit;
  end if;
end;)";

TEST_F(JobPackagesTest, SchedulerLockJobStartsStopsAndStartsAgain)
{
    dba->execute("GRANT CREATE JOB, MANAGE SCHEDULER TO tral");
    dba->execute("ALTER SYSTEM SET job_queue_processes = 4");
    auto row = [&] {
        return text(*session,
                    "select owner || ' ' || state || ' ' || failure_count || ' ' || max_failures || ' ' || "
                    "auto_drop from all_scheduler_jobs where job_name = 'LOCK_JOB' and state = 'RUNNING'");
    };
    EXPECT_EQ(startBlock(schedulerStart), "OK");
    ASSERT_TRUE(waitUntil([&] {
        return row() == "TRAL RUNNING 0 10 FALSE" && text(*session, "select count(*) from server_log") == "1";
    })) << row();
    EXPECT_EQ(startBlock(schedulerStart), "NOK");

    // A forced stop ends the pipe wait of the running body.
    session->execute(schedulerStop);
    EXPECT_EQ(text(*session, "select state from user_scheduler_jobs"), "STOPPED");
    EXPECT_EQ(row(), "<none>");

    EXPECT_EQ(startBlock(schedulerStart), "OK");
    ASSERT_TRUE(waitUntil([&] { return text(*session, "select count(*) from server_log") == "2"; }));
    shutdownServer();
    ASSERT_TRUE(
        waitUntil([&] { return text(*session, "select state from user_scheduler_jobs") == "SUCCEEDED"; }));
    session->execute("begin dbms_scheduler.drop_job('LOCK_JOB'); end;");
    EXPECT_EQ(text(*session, "select count(*) from user_scheduler_jobs"), "0");
}

} // namespace
} // namespace vesk::test
