#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <string>

namespace vesk::emu {

struct SequenceDefinition
{
    int64_t objectId = 0;
    std::string owner;
    std::string name;
    int64_t increment = 1;
    int64_t minValue = 1;
    int64_t maxValue = INT64_MAX;
    bool cycle = false;
    int64_t cache = 20;
};

// Sequences are not transactional, as in Oracle: a rolled back transaction does
// not give its numbers back. Each process hands numbers out of a cached block
// held in memory; "SYS.SEQ$".HIGHWATER on disk is always at or past the end of
// the blocks handed out, so that another process (or a restart) starts beyond
// them. A block is written
//  - in the caller's own transaction when its session holds the write lock
//    (after a rollback the session has the high-water mark written again), or
//  - through a connection of its own, without waiting, otherwise.
// When neither can write at once (another session holds the write lock), the
// numbers are still handed out and the mark is written at the next commit or
// rollback of any session of this process: NEXTVAL never waits for another
// transaction. Only a crash in that window could give a number twice.
class SequenceCache
{
public:
    explicit SequenceCache(std::string file);
    ~SequenceCache();
    SequenceCache(const SequenceCache&) = delete;
    SequenceCache& operator=(const SequenceCache&) = delete;

    // `db` is the caller's connection; `inWriteTransaction` tells whether it
    // holds the write lock. Throws ORA-08004 past MAXVALUE/MINVALUE without CYCLE.
    int64_t next(sqlite3* db, bool inWriteTransaction, const SequenceDefinition& definition,
                 std::set<int64_t>& writtenInTransaction);
    // After a rollback: the marks written in it are gone, write them again.
    void rewrite(const std::set<int64_t>& objectIds);
    // Writes the marks that could not be written when their block was taken.
    void flushPending();
    bool hasPending() const { return pending_.load(std::memory_order_relaxed); }
    void forget(int64_t objectId);
    // ALTER SEQUENCE: drops the cached block and gives the number that follows the
    // last one this process handed out under the new increment (nullopt when it
    // handed none out: the mark on disk is then the next number).
    std::optional<int64_t> restartAfterAlter(int64_t objectId, int64_t newIncrement);

private:
    struct State
    {
        int64_t next = 0;
        int64_t remaining = 0; // numbers left in the block, `next` first
        int64_t highwater = 0; // what disk must hold at least
        bool dirty = false;
    };

    bool writeHighwater(sqlite3* db, int64_t objectId, int64_t highwater, int64_t increment);
    sqlite3* ownConnection();

    std::string file_;
    std::mutex mutex_;
    std::map<int64_t, State> states_;
    std::map<int64_t, int64_t> increments_;
    sqlite3* own_ = nullptr;
    std::atomic<bool> pending_{false};
};

} // namespace vesk::emu
