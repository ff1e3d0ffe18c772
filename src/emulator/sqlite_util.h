#pragma once

#include <cstdint>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace vesk::emu {

// A prepared statement that finalizes itself; the instance code uses it for the
// catalog and its own bookkeeping statements.
class SqliteStatement
{
public:
    SqliteStatement() = default;
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(SqliteStatement&& other) noexcept;
    SqliteStatement& operator=(SqliteStatement&& other) noexcept;
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    explicit operator bool() const { return stmt_ != nullptr; }

    SqliteStatement& bind(int index, int64_t value);
    SqliteStatement& bind(int index, std::string_view value);
    SqliteStatement& bind(int index, const std::string& value)
    {
        return bind(index, std::string_view(value));
    }
    SqliteStatement& bind(int index, const char* value) { return bind(index, std::string_view(value)); }
    SqliteStatement& bindNull(int index);
    SqliteStatement& bind(int index, const std::optional<std::string>& value);
    // Steps once: true while a row is there; throws OraError on failure.
    bool step();
    // Runs to the end, for statements without rows.
    void run();
    void reset();

    int64_t integer(int column) const { return sqlite3_column_int64(stmt_, column); }
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    bool isNull(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

private:
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
};

// Runs statements without results; throws OraError on failure.
void execSql(sqlite3* db, std::string_view sql);
// The first column of the first row as an integer, or nullopt for no row / NULL.
std::optional<int64_t> queryInteger(sqlite3* db, std::string_view sql);

// "name" with embedded quotes doubled: the SQLite spelling of an identifier.
std::string quoteIdentifier(std::string_view name);
// 'text' with embedded quotes doubled: a SQLite string literal.
std::string quoteLiteral(std::string_view text);

// Turns a failed SQLite call into the Oracle error it stands for: messages
// raised by our functions and triggers ("ORA-nnnnn: ...") keep their code,
// interrupts become ORA-01013, busy waits ORA-00054, anything else ORA-00600
// with SQLite's text so that nothing is hidden.
[[noreturn]] void throwSqliteError(sqlite3* db, int rc);

} // namespace vesk::emu
