#pragma once

#include "emulator/catalog/dynamic_views_live.h"
#include "emulator/instance_services.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu {

class Session;
class SequenceCache;
namespace jobs {
class JobQueue;
}

enum class LogonMode
{
    Normal,
    SysDba
};

struct InstanceOptions
{
    // The banner V$VERSION shows; a banner without "Release" is allowed.
    std::string banner = "Oracle Database 19c Enterprise Edition Release 19.0.0.0.0 - Production";
};

// One emulated Oracle instance: one SQLite file in WAL mode under the instance
// root. An Instance object is shared by every session of this process that
// uses the file (Instance::open hands out the same object), because the
// session numbers, the sequence cache and the "write lock released" signal
// must be common to them.
class Instance : public std::enable_shared_from_this<Instance>
{
public:
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // VESK_INSTANCES, else ~/.local/share/vesk_sql/instances.
    static std::filesystem::path root();
    static std::filesystem::path fileOf(std::string_view name);
    // Instance names follow Oracle's identifier rules and are kept upper case.
    static bool isValidName(std::string_view name);
    static std::string normalizeName(std::string_view name);

    // Creates the file with its catalog, SYS and SYSTEM with the given
    // passwords, and the roles CONNECT, RESOURCE and DBA. Throws OraError
    // (ORA-01501) when the name is bad or the instance exists.
    static void create(std::string_view name, std::string_view sysPassword, std::string_view systemPassword,
                       const InstanceOptions& options = {});
    static std::vector<std::string> list();
    // Removes the instance file; ORA-12154 when there is none.
    static void drop(std::string_view name);
    // ORA-12154 when no such instance exists.
    static std::shared_ptr<Instance> open(std::string_view name);

    const std::string& name() const { return name_; }
    const std::filesystem::path& file() const { return file_; }

    // ORA-01017, ORA-28000, ORA-01045, ORA-28009 as Oracle answers them.
    std::unique_ptr<Session> logon(std::string_view user, std::string_view password,
                                   LogonMode mode = LogonMode::Normal);
    // "connect / as sysdba": whoever may write the instance file is its
    // administrator already, as the owner of an Oracle installation is; the
    // admin command uses this to create users without a stored password.
    std::unique_ptr<Session> logonLocalSysdba();

    // The instance clock behind SYSDATE, the job queue and every recorded
    // time. Tests pin it (setClock) and move it (advanceClock); the job runner
    // looks again whenever it moves.
    std::string now() const;
    void setClock(std::optional<std::chrono::system_clock::time_point> fixed);
    void advanceClock(std::chrono::seconds by);

    // Session numbers: the lowest free SID, and a SERIAL# that grows each time
    // a SID is reused.
    std::pair<int64_t, int64_t> allocateSid();
    void releaseSid(int64_t sid);

    // Writers wait here for another session to end its transaction.
    void notifyWriteLockReleased();
    // Waits up to `slice` for a release; true when one happened meanwhile.
    bool waitWriteLockReleased(std::chrono::milliseconds slice);

    SequenceCache& sequences() { return *sequences_; }

    // DBMS_JOB and DBMS_SCHEDULER jobs and their runner (jobs/job_queue.h).
    jobs::JobQueue& jobQueue() { return *jobQueue_; }

    // The live sessions, for V$SESSION and ALTER SYSTEM KILL SESSION.
    SessionRegistry& sessionRegistry() { return sessionRegistry_; }
    const std::string& startupTime() const { return startupTime_; }

    // ALTER SYSTEM ENABLE RESTRICTED SESSION: new logons need RESTRICTED
    // SESSION; sessions already open stay.
    bool restricted() const { return restricted_.load(); }
    void setRestricted(bool on) { restricted_ = on; }

    // Opens a new connection to the file, configured as every session's is.
    sqlite3* openConnection() const;

    // What the sessions of this instance share outside the file (pipes, job runner).
    InstanceServices& services() { return services_; }

private:
    Instance(std::string name, std::filesystem::path file);
    void upgradeDictionary();

    std::string name_;
    std::filesystem::path file_;

    // V$ views: every live session of this process on the file, and when the
    // instance was opened (V$INSTANCE.STARTUP_TIME).
    SessionRegistry sessionRegistry_;
    std::string startupTime_;

    mutable std::mutex clockMutex_;
    std::optional<std::chrono::system_clock::time_point> fixedClock_;
    std::chrono::seconds clockOffset_{0};

    std::mutex sidMutex_;
    std::set<int64_t> usedSids_;
    std::map<int64_t, int64_t> serials_;

    std::mutex lockMutex_;
    std::condition_variable lockReleased_;
    uint64_t releaseGeneration_ = 0;

    std::unique_ptr<SequenceCache> sequences_;
    std::atomic<bool> restricted_{false};
    // Last, so that services (which may run threads with sessions) end first.
    InstanceServices services_;
    // Stopped first when the instance goes: its job sessions use the rest.
    std::unique_ptr<jobs::JobQueue> jobQueue_;
};

// "YYYY-MM-DD HH24:MI:SS" of a point in time, local time as Oracle's SYSDATE.
std::string formatDateTime(std::chrono::system_clock::time_point when);

} // namespace vesk::emu
