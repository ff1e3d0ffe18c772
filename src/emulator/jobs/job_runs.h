#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <sqlite3.h>
#include <string>

namespace vesk::emu {
class Instance;
class Session;
} // namespace vesk::emu

namespace vesk::emu::jobs {

// Who a job runs as.
struct JobOwner
{
    bool found = false;
    std::string user;
    std::string schema;
};
// kind 'JOB' or 'SCHEDULER'.
JobOwner jobOwner(sqlite3* db, const std::string& kind, int64_t id);

// The block a DBMS_JOB job runs, as Oracle wraps WHAT: the body sees `job`,
// `next_date` (what INTERVAL gave, which it may change) and `broken`.
std::string jobBlock(const std::string& what);
// The block of a scheduler job of type PLSQL_BLOCK.
std::string schedulerBlock(const std::string& action);

// How a scheduler job is run.
enum class SchedulerRunMode
{
    Scheduled,     // by the runner, when due
    Background,    // RUN_JOB(use_current_session => FALSE): now, whatever its state
    CurrentSession // RUN_JOB(use_current_session => TRUE): the caller's session, errors raised
};

// One run of one job in a given session. The job's records (THIS_DATE,
// NEXT_DATE, FAILURES, states) are written through `write`, which commits.
class JobRun
{
public:
    using Writer = std::function<void(const std::function<void(sqlite3*)>&)>;
    JobRun(Instance& instance, Session& session, Writer write);
    // A body that ends because it was told to stop (STOP_JOB, the instance
    // closing) is not a failure.
    void setStopCheck(std::function<bool()> stopped) { stopped_ = std::move(stopped); }

    // A DBMS_JOB job; `manual` for DBMS_JOB.RUN (runs even when broken or not
    // due). Returns the body's error text when it failed.
    std::optional<std::string> runJob(int64_t job, bool manual);
    std::optional<std::string> runSchedulerJob(int64_t id,
                                               SchedulerRunMode mode = SchedulerRunMode::Scheduled);

private:
    bool stopped() const { return stopped_ && stopped_(); }

    Instance& instance_;
    Session& session_;
    Writer write_;
    std::function<bool()> stopped_;
};

} // namespace vesk::emu::jobs
