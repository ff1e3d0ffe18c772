#pragma once

#include "emulator/sql/ast.h"
#include "emulator/sql/translator.h"
#include "emulator/sql_value.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu {

class Session;
struct CachedStatement;

// Binds a value as the engine does: '' and empty texts as NULL.
void bindSqlValue(sqlite3_stmt* stmt, int index, const SqlValue& value);

// The result of one executed statement. A query is fetched row by row with
// next(); every other statement is finished when execute() returns and only
// tells its kind and row count. A cursor must not outlive its session; each
// fetch is a call of its own that cancel() can end.
class Cursor
{
public:
    Cursor(Session& session, StatementKind kind, int64_t rowsProcessed);
    Cursor(Session& session, std::shared_ptr<CachedStatement> statement, sqlite3_stmt* stmt, bool ownsStmt);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    StatementKind kind() const { return kind_; }
    bool isQuery() const { return stmt_ != nullptr || kind_ == StatementKind::Select; }
    // Describe: the result columns with their Oracle types.
    const std::vector<ResultColumn>& columns() const;
    std::optional<size_t> columnIndex(std::string_view name) const;

    // Moves to the next row; false after the last one.
    bool next();
    // A column of the current row.
    const SqlValue& value(size_t column);

    // A column of the current row without a copy: text and blob bytes point
    // into the engine's row and stay valid until the next fetch.
    struct ValueView
    {
        SqlValue::Kind kind = SqlValue::Kind::Null;
        int64_t integer = 0;
        double real = 0;
        std::string_view bytes;
    };
    ValueView view(size_t column);
    // Every column of the current row at once: out[0 .. columns().size()).
    void viewRow(ValueView* out);
    // Fetches up to maxRows rows as one call, handing each row to onRow (which
    // reads it with value() or view()). A client filling a buffer pays the
    // call's bookkeeping once per batch instead of once per row. Returns the
    // rows fetched: fewer than maxRows only at the end.
    size_t nextRows(size_t maxRows, const std::function<void(Cursor&)>& onRow);
    // Rows fetched so far (queries) or rows changed (DML).
    int64_t rowsProcessed() const { return rowsProcessed_; }
    bool atEnd() const { return done_; }
    // CREATE of stored code that was stored, but INVALID: Oracle's "success
    // with compilation error", a warning rather than a failure.
    bool compiledWithErrors() const { return compiledWithErrors_; }
    void setCompiledWithErrors(bool withErrors) { compiledWithErrors_ = withErrors; }
    // A single-row INSERT into a table: the ROWID of the row it stored, so that
    // a client can find the row again without a RETURNING clause.
    const std::optional<std::string>& insertedRowid() const { return insertedRowid_; }
    void setInsertedRowid(std::string rowid) { insertedRowid_ = std::move(rowid); }
    void close();

private:
    Session& session_;
    StatementKind kind_ = StatementKind::Select;
    std::shared_ptr<CachedStatement> statement_;
    sqlite3_stmt* stmt_ = nullptr;
    bool ownsStmt_ = false;
    bool done_ = false;
    bool compiledWithErrors_ = false;
    std::optional<std::string> insertedRowid_;
    int64_t rowsProcessed_ = 0;
    std::vector<SqlValue> row_;
    std::vector<bool> loaded_;
};

} // namespace vesk::emu
