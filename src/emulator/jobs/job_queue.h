#pragma once

#include "emulator/catalog/dynamic_views_live.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vesk::emu {
class Instance;
class Session;
} // namespace vesk::emu

namespace vesk::emu::jobs {

// The value of ALTER SYSTEM SET job_queue_processes: a whole number 0..4000
// (ORA-02017, ORA-02097 otherwise).
int64_t checkJobQueueProcesses(const std::string& text);

// DBMS_JOB.SUBMIT's arguments. Dates are 'YYYY-MM-DD HH24:MI:SS'.
struct JobSubmission
{
    std::string what;
    std::optional<std::string> nextDate; // nullopt: SYSDATE
    std::optional<std::string> interval; // nullopt or NULL: 'null', the job runs once
    bool noParse = false;
    std::optional<int64_t> job; // ISUBMIT: the number to use
};

// What a DBMS_JOB.CHANGE leaves alone is nullopt.
struct JobChange
{
    std::optional<std::string> what;
    std::optional<std::string> nextDate;
    std::optional<std::string> interval;
};

// The job queue of one instance: the DBMS_JOB and DBMS_SCHEDULER jobs in the
// catalog ("SYS.JOB$", "SYS.SCHEDULER_JOB$") and the runner that starts them.
//
// The DBMS_JOB calls work in the caller's transaction, as Oracle's do: a
// submitted job exists for other sessions (and the runner) after COMMIT. A job
// belongs to the user who submitted it (LOG_USER = PRIV_USER = SCHEMA_USER),
// and only that user may change it (ORA-23421 otherwise).
//
// The runner starts each due job in a session of its own, logged on as the
// job's user: INTERVAL is evaluated when the job starts and becomes NEXT_DATE;
// a job that succeeds resets FAILURES (and is deleted when its interval is
// NULL); one that fails is retried after 1 minute, then 2, 4, ... (never later
// than its interval would run it) and is BROKEN after 16 failures in a row.
//
// The runner thread runs in a process that asked for it (runJobsInThisProcess,
// or ALTER SYSTEM SET job_queue_processes = n > 0 in this process) while the
// instance's job_queue_processes is above 0, with at most that many jobs at
// once. It stops with the instance: running jobs are cancelled and their
// threads joined. Tests drive it without a thread through runDueJobs().
class JobQueue
{
public:
    explicit JobQueue(Instance& instance);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    // Instances opened by this process from now on start their runner thread.
    static void runJobsInThisProcess(bool on);
    static bool jobsRunInThisProcess();

    // ---- DBMS_JOB (in the caller's session and transaction)
    int64_t submit(Session& caller, const JobSubmission& submission);
    void remove(Session& caller, int64_t job);
    // BROKEN(job, TRUE) parks NEXT_DATE at 4000-01-01; FALSE sets it (nullopt: SYSDATE).
    void setBroken(Session& caller, int64_t job, bool broken, std::optional<std::string> nextDate);
    void change(Session& caller, int64_t job, const JobChange& change);
    // DBMS_JOB.RUN: runs the job now in the caller's session (committing
    // first, as Oracle does); on success FAILURES is 0 and BROKEN 'N'. A
    // failure raises ORA-12011 after the job's own error.
    void runNow(Session& caller, int64_t job);

    // ---- DBMS_SCHEDULER (scheduler_jobs.cpp); names are [OWNER.]NAME as written.
    struct SchedulerJobDefinition
    {
        std::string name;
        std::string jobType = "PLSQL_BLOCK";
        std::string jobAction;
        int64_t numberOfArguments = 0;
        std::optional<std::string> startDate;
        std::optional<std::string> repeatInterval;
        std::optional<std::string> endDate;
        std::string jobClass = "DEFAULT_JOB_CLASS";
        bool enabled = false;
        bool autoDrop = true;
        std::optional<std::string> comments;
    };
    void createSchedulerJob(Session& caller, const SchedulerJobDefinition& definition);
    // The value as text ('TRUE'/'FALSE' for booleans, canonical dates, numbers).
    void setSchedulerAttribute(Session& caller, const std::string& name, const std::string& attribute,
                               const std::optional<std::string>& value);
    // A comma-separated list of jobs, as Oracle takes it.
    void enableSchedulerJobs(Session& caller, const std::string& names);
    void disableSchedulerJobs(Session& caller, const std::string& names, bool force);
    void runSchedulerJob(Session& caller, const std::string& name, bool useCurrentSession);
    void stopSchedulerJobs(Session& caller, const std::string& names, bool force);
    void dropSchedulerJobs(Session& caller, const std::string& names, bool force);

    // ---- the runner
    // Runs every job due now, one after the other on the calling thread, each in
    // its own session; honours job_queue_processes, BROKEN and what is
    // committed. Returns how many ran. For tests and tools: no thread needed.
    int runDueJobs();
    // Starts the runner thread (nothing when it runs already).
    void startRunner();
    // Stops the runner thread: running jobs are cancelled, their threads joined.
    void stop();
    bool runnerStarted() const;
    // The instance's clock moved or a parameter changed: look again now.
    void wake();
    // The jobs running right now, for DBA_JOBS_RUNNING and the scheduler's RUNNING.
    std::vector<LiveJob> runningJobs() const;
    // ALTER SYSTEM SET job_queue_processes was stored by `session`.
    void jobQueueProcessesChanged(int64_t value);

private:
    struct Worker;
    struct Due
    {
        std::string kind; // 'JOB' or 'SCHEDULER'
        int64_t id;
        bool forced = false; // RUN_JOB in the background: runs whatever its state
    };

    std::vector<Due> dueJobs(sqlite3* db) const;
    int64_t jobQueueProcesses(sqlite3* db) const;
    // Runs one claimed job in a new session of its owner on this thread.
    void runInOwnSession(const Due& due);
    // The running set: claim before a job starts (false when it runs already),
    // tell the session it runs in (false when it was told to stop meanwhile),
    // release when it has ended.
    bool claim(const Due& due, int64_t sid);
    bool setRunningSession(const Due& due, Session* session);
    bool stopRequested(const Due& due) const;
    bool isRunning(const std::string& kind, int64_t id) const;
    void release(const Due& due);
    void runnerLoop();
    void startWorker(const Due& due);
    void reapWorkers(bool all);
    // Cancels the session running `due` and waits (up to `limit`) for it to end.
    bool stopRunning(const Due& due, std::chrono::milliseconds limit);

    Instance& instance_;

    mutable std::mutex mutex_;
    std::condition_variable changed_;
    struct Running
    {
        Due due;
        int64_t sid = 0;
        Session* session = nullptr;
        bool stopRequested = false;
    };
    std::vector<Running> running_;
    std::list<std::unique_ptr<Worker>> workers_;
    std::thread runner_;
    bool stopping_ = false;
    bool woken_ = false;
};

} // namespace vesk::emu::jobs
