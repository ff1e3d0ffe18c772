/*
 * Hands out sequence numbers from in-memory blocks and reserves each block by raising the
 * sequence's HIGHWATER in "SYS.SEQ$" in SQLite. next refills an empty block. It writes the new
 * mark through the caller's connection inside a write transaction, or else through a connection
 * the cache opens itself. A failed write leaves the state dirty and sets pending_. rewrite marks
 * given sequences dirty again, flushPending retries dirty marks on the cache's own connection, and
 * the destructor flushes once more. states_ and increments_ are guarded by mutex_.
 */
#include "emulator/sequence_cache.h"

#include "emulator/ora_error.h"
#include "emulator/sqlite_util.h"

namespace vesk::emu {

SequenceCache::SequenceCache(std::string file) : file_(std::move(file)) {}

SequenceCache::~SequenceCache()
{
    try {
        flushPending();
    } catch (...) {
        // Nothing to report to at shutdown; the next process starts past the
        // blocks written so far.
    }
    sqlite3_close_v2(own_);
}

// Opened on first need. When opening fails, the handle is closed and null is returned, so a later
// call tries again.
sqlite3* SequenceCache::ownConnection()
{
    if (!own_) {
        if (sqlite3_open_v2(file_.c_str(), &own_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) !=
            SQLITE_OK) {
            sqlite3_close_v2(own_);
            own_ = nullptr;
            return nullptr;
        }
        // A short busy wait makes a locked database count as a failed write, which stays dirty and
        // is retried later.
        sqlite3_busy_timeout(own_, 50);
    }
    return own_;
}

// Returns true when the UPDATE completes, even if no row changed because the stored mark is
// already further along in the increment's direction.
bool SequenceCache::writeHighwater(sqlite3* db, int64_t objectId, int64_t highwater, int64_t increment)
{
    // Never move the mark backwards: another process may have gone further.
    const char* sql = increment > 0
                          ? R"(UPDATE "SYS.SEQ$" SET HIGHWATER = ?1 WHERE "OBJ#" = ?2 AND HIGHWATER < ?1)"
                          : R"(UPDATE "SYS.SEQ$" SET HIGHWATER = ?1 WHERE "OBJ#" = ?2 AND HIGHWATER > ?1)";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) != SQLITE_OK)
        return false;
    sqlite3_bind_int64(stmt, 1, highwater);
    sqlite3_bind_int64(stmt, 2, objectId);
    int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    return rc == SQLITE_DONE;
}

int64_t SequenceCache::next(sqlite3* db, bool inWriteTransaction, const SequenceDefinition& def,
                            std::set<int64_t>& writtenInTransaction)
{
    std::lock_guard lock(mutex_);
    // Recorded so that flushes and restartAfterAlter know the direction and step.
    increments_[def.objectId] = def.increment;
    auto [it, fresh] = states_.try_emplace(def.objectId);
    State& state = it->second;
    if (state.remaining == 0) {
        SqliteStatement read(db, R"(SELECT HIGHWATER FROM "SYS.SEQ$" WHERE "OBJ#" = ?)");
        read.bind(1, def.objectId);
        if (!read.step())
            throw oraError(2289, "sequence does not exist");
        int64_t disk = read.integer(0);
        bool ascending = def.increment > 0;
        int64_t start = disk;
        // Starts from the disk mark unless this process's own next is already past it, for example
        // after a write that failed.
        if (!fresh && (ascending ? state.next > disk : state.next < disk))
            start = state.next;
        if (ascending ? start > def.maxValue : start < def.minValue) {
            if (!def.cycle)
                throw oraError(8004, "sequence " + def.name + ".NEXTVAL " +
                                         (ascending ? "exceeds MAXVALUE" : "goes below MINVALUE") +
                                         " and cannot be instantiated");
            start = ascending ? def.minValue : def.maxValue;
        }
        // How many numbers fit before the limit, capped by the cache size.
        __int128 room = ascending ? (__int128(def.maxValue) - start) / def.increment + 1
                                  : (__int128(start) - def.minValue) / -def.increment + 1;
        int64_t count = def.cache > 1 ? def.cache : 1;
        if (room < count)
            count = static_cast<int64_t>(room);
        __int128 end = __int128(start) + __int128(def.increment) * count;
        int64_t highwater = end > INT64_MAX   ? INT64_MAX
                            : end < INT64_MIN ? INT64_MIN
                                              : static_cast<int64_t>(end);
        state.next = start;
        state.remaining = count;
        state.highwater = highwater;
        bool written = false;
        // Ids written inside the caller's transaction are collected for the caller; passing them
        // to rewrite marks them dirty for a write on the cache's own connection.
        if (inWriteTransaction) {
            written = writeHighwater(db, def.objectId, highwater, def.increment);
            if (written)
                writtenInTransaction.insert(def.objectId);
        } else if (sqlite3* own = ownConnection()) {
            written = writeHighwater(own, def.objectId, highwater, def.increment);
        }
        state.dirty = !written;
        if (!written)
            pending_ = true;
    }
    int64_t value = state.next;
    --state.remaining;
    if (state.remaining > 0)
        state.next += def.increment;
    else
        state.next = state.highwater;
    return value;
}

void SequenceCache::rewrite(const std::set<int64_t>& objectIds)
{
    {
        std::lock_guard lock(mutex_);
        for (int64_t id : objectIds) {
            auto it = states_.find(id);
            if (it != states_.end()) {
                it->second.dirty = true;
                pending_ = true;
            }
        }
    }
    flushPending();
}

void SequenceCache::flushPending()
{
    if (!pending_)
        return;
    std::lock_guard lock(mutex_);
    sqlite3* own = ownConnection();
    if (!own)
        return;
    bool left = false;
    for (auto& [id, state] : states_) {
        if (!state.dirty)
            continue;
        if (writeHighwater(own, id, state.highwater, increments_[id]))
            state.dirty = false;
        else
            left = true;
    }
    pending_ = left;
}

// The last value handed out is next minus the old increment, and the new start follows it by the
// new increment. Example: increment 1 and next 6 give last 5, so a new increment of 10 gives 15.
// Returns nullopt when nothing is cached.
std::optional<int64_t> SequenceCache::restartAfterAlter(int64_t objectId, int64_t newIncrement)
{
    std::lock_guard lock(mutex_);
    auto it = states_.find(objectId);
    if (it == states_.end())
        return std::nullopt;
    const int64_t last = it->second.next - increments_[objectId];
    states_.erase(it);
    increments_.erase(objectId);
    return last + newIncrement;
}

// Dropping the state makes the next call treat the sequence as fresh and read its mark from disk.
void SequenceCache::forget(int64_t objectId)
{
    std::lock_guard lock(mutex_);
    states_.erase(objectId);
    increments_.erase(objectId);
}

} // namespace vesk::emu
