#include "emulator/instance.h"

#include "emulator/catalog/catalog_schema.h"
#include "emulator/catalog/dictionary.h"
#include "emulator/jobs/job_queue.h"
#include "emulator/link_secret.h"
#include "emulator/ora_error.h"
#include "emulator/password_hash.h"
#include "emulator/sequence_cache.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <system_error>
#include <unistd.h>

namespace vesk::emu {
namespace {

std::mutex registryMutex;
std::map<std::filesystem::path, std::weak_ptr<Instance>>& registry()
{
    static std::map<std::filesystem::path, std::weak_ptr<Instance>> instances;
    return instances;
}

OraError unknownInstance()
{
    return oraError(12154, "TNS:could not resolve the connect identifier specified");
}

} // namespace

std::string formatDateTime(std::chrono::system_clock::time_point when)
{
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    localtime_r(&t, &local);
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return buffer;
}

Instance::Instance(std::string name, std::filesystem::path file)
    : name_(std::move(name)), file_(std::move(file)),
      sequences_(std::make_unique<SequenceCache>(file_.string()))
{
    startupTime_ = now();
    jobQueue_ = std::make_unique<jobs::JobQueue>(*this);
}

Instance::~Instance()
{
    jobQueue_->stop();
    jobQueue_.reset();
    services_.clear();
}

std::filesystem::path Instance::root()
{
    if (const char* env = std::getenv("VESK_INSTANCES"); env && *env)
        return env;
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
        return std::filesystem::path(data) / "vesk_sql" / "instances";
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home ? home : ".") / ".local" / "share" / "vesk_sql" / "instances";
}

bool Instance::isValidName(std::string_view name)
{
    if (name.empty() || name.size() > 30)
        return false;
    auto isAlpha = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (!isAlpha(name.front()))
        return false;
    return std::all_of(name.begin(), name.end(), [&](char c) {
        return isAlpha(c) || (c >= '0' && c <= '9') || c == '_' || c == '$' || c == '#';
    });
}

std::string Instance::normalizeName(std::string_view name)
{
    std::string out(name);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::filesystem::path Instance::fileOf(std::string_view name)
{
    return root() / (normalizeName(name) + ".db");
}

sqlite3* Instance::openConnection() const
{
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_close_v2(db);
        throw unknownInstance();
    }
    // WAL gives every reader the last committed state while one writer works;
    // NORMAL sync keeps the file consistent on power loss at a fraction of the cost.
    // Cascading foreign keys are triggers that may delete from their own table.
    sqlite3_exec(db,
                 "PRAGMA synchronous=NORMAL; PRAGMA foreign_keys=OFF; PRAGMA trusted_schema=ON; "
                 "PRAGMA recursive_triggers=ON;",
                 nullptr, nullptr, nullptr);
    return db;
}

void Instance::create(std::string_view name, std::string_view sysPassword, std::string_view systemPassword,
                      const InstanceOptions& options)
{
    if (!isValidName(name))
        throw oraError(1501, "CREATE DATABASE failed: invalid instance name");
    if (sysPassword.empty() || systemPassword.empty())
        throw oraError(1501, "CREATE DATABASE failed: SYS and SYSTEM need passwords");
    std::filesystem::path file = fileOf(name);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (std::filesystem::exists(file))
        throw oraError(1501, "CREATE DATABASE failed: instance " + normalizeName(name) + " already exists");
    // Built beside its final name and moved in place, so that nobody ever
    // opens a half-made instance.
    std::filesystem::path temp = file;
    temp += ".creating-" + std::to_string(::getpid());
    std::filesystem::remove(temp, ec);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(temp.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK) {
        std::string message = sqlite3_errmsg(db);
        sqlite3_close_v2(db);
        throw oraError(1501, "CREATE DATABASE failed: " + message);
    }
    try {
        execSql(db, "PRAGMA journal_mode=WAL");
        execSql(db, "BEGIN IMMEDIATE");
        catalog::InstanceCreation creation{normalizeName(name), options.banner, hashPassword(sysPassword),
                                           hashPassword(systemPassword),
                                           formatDateTime(std::chrono::system_clock::now())};
        catalog::createCatalog(db, creation);
        execSql(db, "COMMIT");
    } catch (...) {
        sqlite3_close_v2(db);
        std::filesystem::remove(temp, ec);
        throw;
    }
    sqlite3_close_v2(db);
    std::filesystem::remove(std::filesystem::path(temp.string() + "-wal"), ec);
    std::filesystem::remove(std::filesystem::path(temp.string() + "-shm"), ec);
    if (std::filesystem::exists(file)) {
        std::filesystem::remove(temp, ec);
        throw oraError(1501, "CREATE DATABASE failed: instance " + normalizeName(name) + " already exists");
    }
    // The file holds password hashes: only its owner may read it.
    std::filesystem::permissions(
        temp, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    std::filesystem::rename(temp, file, ec);
    if (ec) {
        std::filesystem::remove(temp);
        throw oraError(1501, "CREATE DATABASE failed: " + ec.message());
    }
}

std::vector<std::string> Instance::list()
{
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(root(), ec)) {
        const auto& path = entry.path();
        if (path.extension() == ".db" && isValidName(path.stem().string()))
            names.push_back(path.stem().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void Instance::drop(std::string_view name)
{
    std::filesystem::path file = fileOf(name);
    if (!isValidName(name) || !std::filesystem::exists(file))
        throw unknownInstance();
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec)
        throw oraError(1501, "cannot remove instance " + normalizeName(name) + ": " + ec.message());
    std::filesystem::remove(std::filesystem::path(file.string() + "-wal"), ec);
    std::filesystem::remove(std::filesystem::path(file.string() + "-shm"), ec);
    std::filesystem::remove(LinkSecret::keyFileOf(file), ec);
}

std::shared_ptr<Instance> Instance::open(std::string_view name)
{
    if (!isValidName(name))
        throw unknownInstance();
    std::filesystem::path file = fileOf(name);
    if (!std::filesystem::exists(file))
        throw unknownInstance();
    std::lock_guard lock(registryMutex);
    auto& slot = registry()[file];
    if (auto existing = slot.lock())
        return existing;
    std::shared_ptr<Instance> instance(new Instance(normalizeName(name), file));
    instance->upgradeDictionary();
    slot = instance;
    if (jobs::JobQueue::jobsRunInThisProcess())
        instance->jobQueue().startRunner();
    return instance;
}

// Files made by an older build get the current dictionary views on first open.
void Instance::upgradeDictionary()
{
    sqlite3* db = openConnection();
    // Deferred: a current file is only read, and takes no write lock.
    sqlite3_busy_timeout(db, 5000);
    try {
        execSql(db, "BEGIN");
        try {
            catalog::ensureDictionary(db, now());
            execSql(db, "COMMIT");
        } catch (...) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            throw;
        }
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    sqlite3_close_v2(db);
}

std::unique_ptr<Session> Instance::logon(std::string_view user, std::string_view password, LogonMode mode)
{
    return Session::logon(shared_from_this(), user, password, mode);
}

std::unique_ptr<Session> Instance::logonLocalSysdba()
{
    return Session::logonLocalSysdba(shared_from_this());
}

std::string Instance::now() const
{
    std::lock_guard lock(clockMutex_);
    auto base = fixedClock_ ? *fixedClock_ : std::chrono::system_clock::now();
    return formatDateTime(base + clockOffset_);
}

void Instance::setClock(std::optional<std::chrono::system_clock::time_point> fixed)
{
    {
        std::lock_guard lock(clockMutex_);
        fixedClock_ = fixed;
        clockOffset_ = std::chrono::seconds(0);
    }
    jobQueue_->wake();
}

void Instance::advanceClock(std::chrono::seconds by)
{
    {
        std::lock_guard lock(clockMutex_);
        clockOffset_ += by;
    }
    jobQueue_->wake();
}

std::pair<int64_t, int64_t> Instance::allocateSid()
{
    std::lock_guard lock(sidMutex_);
    int64_t sid = 1;
    while (usedSids_.count(sid))
        ++sid;
    usedSids_.insert(sid);
    int64_t serial = ++serials_[sid];
    return {sid, serial};
}

void Instance::releaseSid(int64_t sid)
{
    std::lock_guard lock(sidMutex_);
    usedSids_.erase(sid);
}

void Instance::notifyWriteLockReleased()
{
    {
        std::lock_guard lock(lockMutex_);
        ++releaseGeneration_;
    }
    lockReleased_.notify_all();
}

bool Instance::waitWriteLockReleased(std::chrono::milliseconds slice)
{
    std::unique_lock lock(lockMutex_);
    uint64_t seen = releaseGeneration_;
    return lockReleased_.wait_for(lock, slice, [&] { return releaseGeneration_ != seen; });
}

} // namespace vesk::emu
