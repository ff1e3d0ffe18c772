/*
 * Keeps the DBMS_JOB rows in "SYS.JOB$" through the calling session's connection and runs due
 * jobs, DBMS_JOB and scheduler alike. Every run is first claimed in running_, a list guarded by
 * mutex_, which keeps one run per job and records its SID and session; release removes it and
 * wakes waiters. The runner thread (startRunner, runnerLoop) wakes on wake() or every second,
 * reads job_queue_processes, lists due jobs and starts a Worker thread for each while running_
 * stays under that limit. Each worker runs its job in a session logged on as the job's owner.
 * stopRunning and stop mark runs and cancel their sessions until they end; the destructor calls
 * stop.
 */
#include "emulator/jobs/job_queue.h"

#include "emulator/cursor.h"
#include "emulator/instance.h"
#include "emulator/jobs/job_runs.h"
#include "emulator/jobs/job_support.h"
#include "emulator/ora_error.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"

#include <algorithm>
#include <charconv>

namespace vesk::emu::jobs {
namespace {

// One flag for the whole process, shared by every instance's queue.
std::atomic<bool> processRunsJobs{false};

OraError notAJob(int64_t job)
{
    return oraError(23421, "job number " + std::to_string(job) + " is not a job in the job queue");
}

// True for no interval, a blank one, or "null" in any case with spaces around it: " Null " counts
// as none.
bool isNullInterval(const std::optional<std::string>& interval)
{
    return !interval || upperText(trimText(*interval)) == "NULL" || trimText(*interval).empty();
}

// The job must be the caller's own (Oracle's DBMS_JOB knows no other jobs).
void requireOwnJob(Session& caller, int64_t job)
{
    // Matches PRIV_USER to the caller, so another user's job fails with the same 23421 as a number
    // that does not exist.
    SqliteStatement find(caller.connection(),
                         R"(SELECT 1 FROM "SYS.JOB$" WHERE JOB = ?1 AND PRIV_USER = ?2)");
    find.bind(1, job).bind(2, caller.userName());
    if (!find.step())
        throw notAJob(job);
}

// A NEXT_DATE or INTERVAL must lie ahead, as Oracle checks at SUBMIT and CHANGE.
void checkInterval(Session& caller, const std::string& interval)
{
    // A text that evaluates to nothing passes; the check compares date texts, which orders
    // correctly because they share the fixed-width 'YYYY-MM-DD HH24:MI:SS' form.
    if (isNullInterval(interval))
        return;
    auto next = evaluateDate(caller, interval);
    if (next && *next < caller.sysdate())
        throw oraError(23420, "interval must evaluate to a time in the future");
}

} // namespace

// The whole trimmed text must be an integer: "", "4x" and "+5" (from_chars takes no plus sign)
// raise 2017; "4001" or "-1" raise 2097 with the 68 detail on a second line.
int64_t checkJobQueueProcesses(const std::string& text)
{
    std::string trimmed = trimText(text);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    if (trimmed.empty() || ec != std::errc() || end != trimmed.data() + trimmed.size())
        throw oraError(2017, "integer value required");
    if (value < 0 || value > 4000)
        throw OraError(
            2097, oraMessage(2097, "parameter cannot be modified because specified value is invalid") + "\n" +
                      oraMessage(68, "invalid value " + trimmed +
                                         " for parameter job_queue_processes, must be between 0 and 4000"));
    return value;
}

// ------------------------------------------------------------------ life

struct JobQueue::Worker
{
    // Set by the worker thread as its last step, so reapWorkers joins only threads that are about
    // to end.
    std::thread thread;
    std::atomic<bool> done{false};
};

JobQueue::JobQueue(Instance& instance) : instance_(instance) {}

JobQueue::~JobQueue()
{
    stop();
}

void JobQueue::runJobsInThisProcess(bool on)
{
    processRunsJobs = on;
}

bool JobQueue::jobsRunInThisProcess()
{
    return processRunsJobs.load();
}

// ------------------------------------------------------------------ DBMS_JOB

int64_t JobQueue::submit(Session& caller, const JobSubmission& submission)
{
    // All checks run before the write transaction begins: blank WHAT, the parse of the block
    // unless noParse, then the interval.
    std::string what = submission.what;
    if (trimText(what).empty())
        throw oraError(23319, "parameter value \"\" is not appropriate");
    std::string interval = isNullInterval(submission.interval) ? "null" : *submission.interval;
    std::string nextDate = submission.nextDate.value_or(caller.sysdate());
    if (!submission.noParse)
        checkBlock(caller, jobBlock(what));
    checkInterval(caller, interval);
    caller.beginWriteTransaction();
    int64_t job = 0;
    // A number chosen by ISUBMIT fails with error 1 when a row already has it.
    if (submission.job) {
        job = *submission.job;
        SqliteStatement exists(caller.connection(), R"(SELECT 1 FROM "SYS.JOB$" WHERE JOB = ?1)");
        exists.bind(1, job);
        if (exists.step())
            throw oraError(1, "unique constraint (SYS.I_JOB_JOB) violated");
    } else {
        // Numbers are not handed out twice, as Oracle's job sequence does not.
        auto last = queryInteger(caller.connection(),
                                 R"(SELECT max(coalesce((SELECT CAST(VALUE$ AS INTEGER) FROM "SYS.PROPS$"
                                    WHERE NAME = 'JOB_SEQUENCE'), 0), coalesce((SELECT max(JOB) FROM "SYS.JOB$"), 0)))");
        // The next number is one past the larger of the stored sequence and the highest job:
        // sequence 7 with highest job 5 gives 8.
        job = last.value_or(0) + 1;
    }
    // The counter never goes down: an ISUBMIT of job 100 over sequence 8 stores 100, while an
    // ISUBMIT of 3 keeps 8.
    SqliteStatement counter(
        caller.connection(),
        R"(INSERT OR REPLACE INTO "SYS.PROPS$" (NAME, VALUE$) VALUES ('JOB_SEQUENCE', ?1))");
    counter.bind(
        1, std::to_string(std::max<int64_t>(job, queryInteger(caller.connection(),
                                                              R"(SELECT coalesce(CAST(VALUE$ AS INTEGER), 0)
                                                                             FROM "SYS.PROPS$" WHERE NAME = 'JOB_SEQUENCE')")
                                                     .value_or(0))));
    counter.run();
    // LOG_USER and PRIV_USER are both the caller; NLS_ENV keeps the session's date format as of
    // the submit, and nothing here commits.
    SqliteStatement insert(
        caller.connection(),
        R"(INSERT INTO "SYS.JOB$" (JOB, LOG_USER, PRIV_USER, SCHEMA_USER, NEXT_DATE, INTERVAL,
                                  FAILURES, WHAT, NLS_ENV) VALUES (?1, ?2, ?2, ?3, ?4, ?5, 0, ?6, ?7))");
    insert.bind(1, job)
        .bind(2, caller.userName())
        .bind(3, caller.currentSchema())
        .bind(4, nextDate)
        .bind(5, interval)
        .bind(6, what)
        .bind(7, "NLS_DATE_FORMAT='" + caller.nlsDateFormat() + "'");
    insert.run();
    return job;
}

// The caller's open transaction holds the delete until it commits.
void JobQueue::remove(Session& caller, int64_t job)
{
    requireOwnJob(caller, job);
    caller.beginWriteTransaction();
    // A body that runs goes on to its end; its records then find no row.
    SqliteStatement del(caller.connection(), R"(DELETE FROM "SYS.JOB$" WHERE JOB = ?1)");
    del.bind(1, job);
    del.run();
}

// Breaking a job moves NEXT_DATE to kNeverDate; unbreaking resets FAILURES and takes the given
// date or SYSDATE. wake() lets the runner see the new date at once.
void JobQueue::setBroken(Session& caller, int64_t job, bool broken, std::optional<std::string> nextDate)
{
    requireOwnJob(caller, job);
    caller.beginWriteTransaction();
    SqliteStatement update(caller.connection(),
                           R"(UPDATE "SYS.JOB$" SET BROKEN = ?2, NEXT_DATE = ?3,
                                  FAILURES = CASE WHEN ?2 = 'N' THEN 0 ELSE FAILURES END WHERE JOB = ?1)");
    update.bind(1, job)
        .bind(2, std::string_view(broken ? "Y" : "N"))
        .bind(3, broken ? std::string(kNeverDate) : nextDate.value_or(caller.sysdate()));
    update.run();
    wake();
}

// A part left empty in JobChange binds NULL, which coalesce turns into the stored value; only a
// given interval is normalized and checked.
void JobQueue::change(Session& caller, int64_t job, const JobChange& change)
{
    requireOwnJob(caller, job);
    if (change.what)
        checkBlock(caller, jobBlock(*change.what));
    std::optional<std::string> interval;
    if (change.interval) {
        interval = isNullInterval(change.interval) ? "null" : *change.interval;
        checkInterval(caller, *interval);
    }
    caller.beginWriteTransaction();
    SqliteStatement update(
        caller.connection(),
        R"(UPDATE "SYS.JOB$" SET WHAT = coalesce(?2, WHAT), NEXT_DATE = coalesce(?3, NEXT_DATE),
                                  INTERVAL = coalesce(?4, INTERVAL) WHERE JOB = ?1)");
    update.bind(1, job).bind(2, change.what).bind(3, change.nextDate).bind(4, interval);
    update.run();
    wake();
}

// Runs the job on the calling thread in the caller's own session, its writes going through
// writeInSession. Any open transaction is committed first. If another run holds the claim, this
// one still runs but releases nothing; a failed body becomes 12011 with the job's error on a
// second line.
void JobQueue::runNow(Session& caller, int64_t job)
{
    if (caller.inTransaction())
        caller.commit();
    requireOwnJob(caller, job);
    Due due{"JOB", job};
    bool claimed = claim(due, caller.sid());
    if (claimed)
        setRunningSession(due, &caller);
    std::optional<std::string> error;
    try {
        JobRun run(instance_, caller,
                   [&](const std::function<void(sqlite3*)>& change) { writeInSession(caller, change); });
        error = run.runJob(job, true);
    } catch (...) {
        if (claimed)
            release(due);
        throw;
    }
    if (claimed)
        release(due);
    if (error)
        throw OraError(12011, oraMessage(12011, "execution of 1 jobs failed") + "\n" + *error);
}

// ------------------------------------------------------------------ running set

bool JobQueue::claim(const Due& due, int64_t sid)
{
    std::lock_guard lock(mutex_);
    for (const auto& r : running_)
        if (r.due.kind == due.kind && r.due.id == due.id)
            return false;
    running_.push_back(Running{due, sid, nullptr, false});
    return true;
}

// Returns whether the run may go on; a stop asked for before the session existed cancels it here.
// Passing nullptr drops the session before it is destroyed, so no later cancel reaches it.
bool JobQueue::setRunningSession(const Due& due, Session* session)
{
    std::lock_guard lock(mutex_);
    for (auto& r : running_)
        if (r.due.kind == due.kind && r.due.id == due.id) {
            r.session = session;
            r.sid = session ? session->sid() : 0;
            if (r.stopRequested && session)
                session->cancel();
            return !r.stopRequested;
        }
    return false;
}

bool JobQueue::stopRequested(const Due& due) const
{
    std::lock_guard lock(mutex_);
    for (const auto& r : running_)
        if (r.due.kind == due.kind && r.due.id == due.id)
            return r.stopRequested;
    return false;
}

// notify_all wakes stopRunning and stop, which wait for entries to leave running_.
void JobQueue::release(const Due& due)
{
    {
        std::lock_guard lock(mutex_);
        std::erase_if(running_,
                      [&](const Running& r) { return r.due.kind == due.kind && r.due.id == due.id; });
    }
    changed_.notify_all();
}

std::vector<LiveJob> JobQueue::runningJobs() const
{
    std::lock_guard lock(mutex_);
    std::vector<LiveJob> out;
    // A job between its start and its session's logon has no SID yet.
    for (const auto& r : running_)
        out.push_back(LiveJob{r.due.kind, r.due.id, r.sid});
    return out;
}

bool JobQueue::isRunning(const std::string& kind, int64_t id) const
{
    std::lock_guard lock(mutex_);
    return std::any_of(running_.begin(), running_.end(),
                       [&](const Running& r) { return r.due.kind == kind && r.due.id == id; });
}

// Returns true once the run is gone, false when the limit passes first; it rechecks every 20 ms or
// whenever release notifies.
bool JobQueue::stopRunning(const Due& due, std::chrono::milliseconds limit)
{
    auto deadline = std::chrono::steady_clock::now() + limit;
    std::unique_lock lock(mutex_);
    auto find = [&]() -> Running* {
        for (auto& r : running_)
            if (r.due.kind == due.kind && r.due.id == due.id)
                return &r;
        return nullptr;
    };
    while (Running* r = find()) {
        r->stopRequested = true;
        // Again and again: a cancel that lands between two calls of the body
        // is cleared when the next call begins.
        if (r->session)
            r->session->cancel();
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        changed_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

// ------------------------------------------------------------------ the runner

int64_t JobQueue::jobQueueProcesses(sqlite3* db) const
{
    // A missing or unparsable value reads as 0, which turns running off.
    SqliteStatement read(db, R"(SELECT VALUE FROM "SYS.PARAMETER$" WHERE NAME = 'job_queue_processes')");
    if (!read.step())
        return 0;
    std::string text = read.text(0);
    int64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() ? value : 0;
}

// DBMS_JOB jobs come first, by NEXT_DATE then number, then enabled SCHEDULED scheduler jobs; due
// means a stored date text not later than the instance's now.
std::vector<JobQueue::Due> JobQueue::dueJobs(sqlite3* db) const
{
    std::vector<Due> out;
    std::string now = instance_.now();
    SqliteStatement jobs(db, R"(SELECT JOB FROM "SYS.JOB$" WHERE BROKEN = 'N' AND NEXT_DATE <= ?1
                                ORDER BY NEXT_DATE, JOB)");
    jobs.bind(1, now);
    while (jobs.step())
        out.push_back(Due{"JOB", jobs.integer(0)});
    SqliteStatement scheduled(db, R"(SELECT "JOB#" FROM "SYS.SCHEDULER_JOB$" WHERE ENABLED = 'TRUE'
                                     AND STATE = 'SCHEDULED' AND NEXT_RUN_DATE <= ?1
                                     ORDER BY NEXT_RUN_DATE, "JOB#")");
    scheduled.bind(1, now);
    while (scheduled.step())
        out.push_back(Due{"SCHEDULER", scheduled.integer(0)});
    return out;
}

// A job whose row is gone returns quietly; the run's own writes go through the bookkeeping
// connection, not the job's session.
void JobQueue::runInOwnSession(const Due& due)
{
    try {
        BookkeepingConnection book(instance_);
        JobOwner owner = jobOwner(book.get(), due.kind, due.id);
        if (!owner.found)
            return;
        auto session = logonJobSession(instance_, owner.user, owner.schema);
        // A job told to stop before its session was there still ends as
        // stopped jobs do: the run sees the request and skips the body.
        setRunningSession(due, session.get());
        JobRun run(instance_, *session,
                   [&](const std::function<void(sqlite3*)>& change) { book.write(change); });
        run.setStopCheck([&] { return stopRequested(due); });
        // A forced scheduler run uses the Background mode, any other the Scheduled mode.
        if (due.kind == "JOB")
            run.runJob(due.id, false);
        else
            run.runSchedulerJob(due.id,
                                due.forced ? SchedulerRunMode::Background : SchedulerRunMode::Scheduled);
        setRunningSession(due, nullptr);
    } catch (const std::exception&) {
        // A job that cannot even start (its user dropped, the file busy) is
        // tried again at the next look; the runner itself goes on.
    }
}

// Runs due jobs one after another on the calling thread, skipping claimed ones, and returns how
// many it ran; it ignores the limit except that zero or less runs none.
int JobQueue::runDueJobs()
{
    BookkeepingConnection book(instance_);
    if (jobQueueProcesses(book.get()) <= 0)
        return 0;
    int ran = 0;
    for (const auto& due : dueJobs(book.get())) {
        if (!claim(due, 0))
            continue;
        runInOwnSession(due);
        release(due);
        ++ran;
    }
    return ran;
}

// At most one runner, and none once stop() has begun.
void JobQueue::startRunner()
{
    std::lock_guard lock(mutex_);
    if (runner_.joinable() || stopping_)
        return;
    runner_ = std::thread([this] { runnerLoop(); });
}

bool JobQueue::runnerStarted() const
{
    std::lock_guard lock(mutex_);
    return runner_.joinable();
}

// woken_ is set under the lock so a wake that comes between the loop's check and its wait is not
// lost.
void JobQueue::wake()
{
    {
        std::lock_guard lock(mutex_);
        woken_ = true;
    }
    changed_.notify_all();
}

// Raising the value above 0 starts the runner; any change wakes it to reread the limit.
void JobQueue::jobQueueProcessesChanged(int64_t value)
{
    if (value > 0)
        startRunner();
    wake();
}

// The worker enters workers_ before its thread starts so stop() always sees it; the thread
// releases its claim, marks itself done and wakes the runner to fill the slot.
void JobQueue::startWorker(const Due& due)
{
    reapWorkers(false);
    if (!claim(due, 0))
        return;
    auto worker = std::make_unique<Worker>();
    Worker* w = worker.get();
    {
        std::lock_guard lock(mutex_);
        workers_.push_back(std::move(worker));
    }
    w->thread = std::thread([this, due, w] {
        runInOwnSession(due);
        release(due);
        w->done = true;
        wake();
    });
}

// Threads are joined outside the lock, since a finishing worker takes mutex_ in release and wake;
// with all set, unfinished threads are joined as well.
void JobQueue::reapWorkers(bool all)
{
    std::list<std::unique_ptr<Worker>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = workers_.begin(); it != workers_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = workers_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& worker : finished)
        if (worker->thread.joinable())
            worker->thread.join();
}

// The bookkeeping connection is made on first need and kept; if making it throws, the next round
// tries again.
void JobQueue::runnerLoop()
{
    std::unique_ptr<BookkeepingConnection> book;
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        lock.unlock();
        reapWorkers(false);
        try {
            if (!book)
                book = std::make_unique<BookkeepingConnection>(instance_);
            int64_t limit = jobQueueProcesses(book->get());
            for (const auto& due : limit > 0 ? dueJobs(book->get()) : std::vector<Due>{}) {
                {
                    std::lock_guard count(mutex_);
                    // running_ also counts runs from RUN and runDueJobs, so those use up slots;
                    // the rest of the due list waits for a later round.
                    if (stopping_ || int64_t(running_.size()) >= limit)
                        break;
                }
                startWorker(due);
            }
        } catch (const std::exception&) {
            // The file busy or gone for a moment: look again later.
        }
        lock.lock();
        if (stopping_)
            break;
        // Jobs fall due as the clock moves; the clock and the DBMS_JOB calls
        // wake the runner, a second's look catches what other processes did.
        changed_.wait_for(lock, std::chrono::seconds(1), [&] { return stopping_ || woken_; });
        // Cleared after each wait so one wake causes one extra round.
        woken_ = false;
    }
}

// Sets stopping_ so the loop ends and no runner restarts, joins the runner so no new worker
// starts, then marks and cancels every run every 20 ms until all workers are done, and joins them.
void JobQueue::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    if (runner_.joinable())
        runner_.join();
    // Every running job is told to stop until its thread has ended.
    for (;;) {
        {
            std::unique_lock lock(mutex_);
            bool active =
                std::any_of(workers_.begin(), workers_.end(), [](const auto& w) { return !w->done; });
            if (!active)
                break;
            for (auto& r : running_) {
                r.stopRequested = true;
                if (r.session)
                    r.session->cancel();
            }
            changed_.wait_for(lock, std::chrono::milliseconds(20));
        }
    }
    reapWorkers(true);
}

} // namespace vesk::emu::jobs
