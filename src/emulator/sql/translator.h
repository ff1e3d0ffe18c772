#pragma once

#include "emulator/sql/ast.h"
#include "emulator/sql/catalog_view.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu {

// One Oracle bind variable of a translated statement. Every occurrence of the
// bind in the statement uses the same numbered SQLite parameter (?N), so the
// engine binds each name once.
struct BindParameter
{
    std::string name; // upper-cased unless quoted: ":tip" and ":TIP" are "TIP"
    int index = 0;    // SQLite parameter index (1-based)
};

// One column of a query's result as Oracle describes it.
struct ResultColumn
{
    std::string name; // upper case unless aliased in quotes; expression text otherwise
    DataType type;
    bool nullable = true;
};

struct TranslatedStatement
{
    StatementKind kind = StatementKind::Select;
    std::string sql; // SQLite SQL; uses only ora_* functions of sql/functions.h
    std::vector<BindParameter> binds;
    std::vector<ResultColumn> columns; // queries
    bool forUpdate = false;
    bool nowait = false;
    std::optional<int> waitSeconds;
    // DML: the table written (owner, name and SQLite name).
    std::optional<CatalogObject> target;
    // DML, for running it one row at a time (tables with triggers): `rowsSql`
    // selects what the statement would write, with the same parameters --
    // UPDATE and DELETE: the SQLite rowid and the current value of every column
    // of `target`; INSERT and UPDATE: then the new values of `newColumns`
    // (indexes into target->columns), already coerced. `storeSql` holds, per
    // column of `target`, the coercion of a written value with `?` for it.
    std::string rowsSql;
    std::vector<size_t> newColumns;
    std::vector<std::string> storeSql;

    // The SQLite index of a bind (case-insensitive, with or without ':'); 0 when absent.
    int bindIndex(std::string_view name) const;
};

// Translates parsed queries and DML into SQLite SQL for one session's view of the
// catalog. Throws OraError (ORA-00942, ORA-00904, ORA-00918, ORA-00937, ...) with
// the position of the offending name.
class Translator
{
public:
    explicit Translator(const CatalogView& catalog) : catalog_(catalog) {}

    // SELECT, INSERT, UPDATE, DELETE.
    TranslatedStatement translate(const Statement& statement) const;
    // A lone query (CREATE TABLE ... AS SELECT, CREATE VIEW).
    TranslatedStatement translateQuery(const Select& query) const;
    // INSERT INTO table SELECT ... with the columns coerced (CREATE TABLE ... AS SELECT
    // once the table exists).
    TranslatedStatement translateInsertQuery(const QualifiedName& table, const Select& query) const;
    // A condition over one table's columns, unqualified or qualified by the table's
    // name (CHECK constraints); the result is a SQLite expression.
    std::string translateCondition(const Expr& condition, const CatalogObject& table) const;

private:
    const CatalogView& catalog_;
};

} // namespace vesk::emu
