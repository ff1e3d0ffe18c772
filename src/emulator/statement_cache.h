#pragma once

#include "emulator/sql/translator.h"

#include <cstdint>
#include <memory>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <unordered_map>

namespace vesk::emu {

// A translated statement kept for reuse, with one prepared SQLite statement
// that a cursor borrows while it runs (a second cursor of the same text
// prepares its own).
struct CachedStatement
{
    TranslatedStatement translated;
    sqlite3_stmt* prepared = nullptr;
    bool inUse = false;

    CachedStatement() = default;
    CachedStatement(const CachedStatement&) = delete;
    CachedStatement& operator=(const CachedStatement&) = delete;
    ~CachedStatement() { sqlite3_finalize(prepared); }
};

// Translations of one session, keyed by the statement text. They are valid
// while the catalog is unchanged: any DDL (of this or any other session or
// process) raises the catalog's DDL generation, which empties the cache.
class StatementCache
{
public:
    StatementCache() = default;
    StatementCache(const StatementCache&) = delete;
    StatementCache& operator=(const StatementCache&) = delete;
    ~StatementCache() { sqlite3_finalize(versionQuery); }

    std::shared_ptr<CachedStatement> find(std::string_view text) const
    {
        auto it = entries_.find(text);
        return it == entries_.end() ? nullptr : it->second;
    }
    void store(const std::string& text, std::shared_ptr<CachedStatement> entry)
    {
        if (entries_.size() >= limit)
            entries_.clear();
        entries_[text] = std::move(entry);
    }
    void clear() { entries_.clear(); }

    int64_t generation = -1;  // DDL generation the entries belong to
    int64_t dataVersion = -1; // SQLite's data version when it was last read
    // PRAGMA data_version, prepared once: unlike the pager's counter, which an
    // idle connection updates only when its next read begins, it always sees
    // the commits of other connections.
    sqlite3_stmt* versionQuery = nullptr;

private:
    static constexpr size_t limit = 500;
    struct Hash
    {
        using is_transparent = void;
        size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };
    std::unordered_map<std::string, std::shared_ptr<CachedStatement>, Hash, std::equal_to<>> entries_;
};

} // namespace vesk::emu
