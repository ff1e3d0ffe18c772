#include "emulator/sqlite_util.h"

#include "emulator/ora_error.h"

#include <utility>

namespace vesk::emu {

SqliteStatement::SqliteStatement(sqlite3* db, std::string_view sql) : db_(db)
{
    int rc = sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr);
    if (rc != SQLITE_OK)
        throwSqliteError(db, rc);
}

SqliteStatement::~SqliteStatement()
{
    sqlite3_finalize(stmt_);
}

SqliteStatement::SqliteStatement(SqliteStatement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)), stmt_(std::exchange(other.stmt_, nullptr))
{
}

SqliteStatement& SqliteStatement::operator=(SqliteStatement&& other) noexcept
{
    if (this != &other) {
        sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
    }
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, int64_t value)
{
    sqlite3_bind_int64(stmt_, index, value);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, std::string_view value)
{
    sqlite3_bind_text(stmt_, index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
    return *this;
}

SqliteStatement& SqliteStatement::bindNull(int index)
{
    sqlite3_bind_null(stmt_, index);
    return *this;
}

SqliteStatement& SqliteStatement::bind(int index, const std::optional<std::string>& value)
{
    if (value)
        return bind(index, std::string_view(*value));
    return bindNull(index);
}

bool SqliteStatement::step()
{
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    sqlite3_reset(stmt_);
    throwSqliteError(db_, rc);
}

void SqliteStatement::run()
{
    while (step()) {
    }
    sqlite3_reset(stmt_);
}

void SqliteStatement::reset()
{
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

std::string SqliteStatement::text(int column) const
{
    auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(stmt_, column))) : std::string();
}

std::optional<std::string> SqliteStatement::optionalText(int column) const
{
    if (isNull(column))
        return std::nullopt;
    return text(column);
}

void execSql(sqlite3* db, std::string_view sql)
{
    std::string text(sql);
    int rc = sqlite3_exec(db, text.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        throwSqliteError(db, rc);
}

std::optional<int64_t> queryInteger(sqlite3* db, std::string_view sql)
{
    SqliteStatement stmt(db, sql);
    if (!stmt.step() || stmt.isNull(0))
        return std::nullopt;
    return stmt.integer(0);
}

std::string quoteIdentifier(std::string_view name)
{
    std::string out = "\"";
    for (char c : name) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string quoteLiteral(std::string_view text)
{
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

void throwSqliteError(sqlite3* db, int rc)
{
    int primary = rc & 0xff;
    if (primary == SQLITE_INTERRUPT)
        throw oraError(1013, "user requested cancel of current operation");
    if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        throw oraError(54, "resource busy and acquire with NOWAIT specified or timeout expired");
    std::string message = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    int code = 0;
    if (parseOraMessage(message, code))
        throw OraError(code, message);
    throw oraError(600, "internal error code, arguments: [sqlite], [" + message + "]");
}

} // namespace vesk::emu
