#pragma once

#include "emulator/ora_error.h"
#include "emulator/sql/data_type.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vesk::emu {

enum class ObjectKind
{
    Table,
    View,
    Sequence,
    Procedure,
    Function,
    Package,
    Other
};

struct CatalogColumn
{
    std::string name; // exact (upper case unless created quoted)
    DataType type;
    bool nullable = true;
    // DEFAULT as written in the DDL (Oracle SQL text, e.g. "SYSDATE", "'N'"); the
    // translator parses it and writes it into INSERTs that leave the column out.
    std::optional<std::string> defaultText;
};

// One object after name resolution (synonyms already followed).
struct CatalogObject
{
    ObjectKind kind = ObjectKind::Table;
    std::string owner;
    std::string name;
    int64_t objectId = 0; // OBJ#; part of the ROWID text of the table's rows
    // The SQLite table or view that holds it ("OWNER.T"); empty for sequences.
    std::string sqliteName;
    // Tables, views and dictionary views: the columns in creation order.
    std::vector<CatalogColumn> columns;
    // True for real tables: rows have a SQLite rowid and thus an Oracle ROWID.
    bool hasRowid = false;
};

// A stored function callable from SQL (standalone or in a package).
struct CatalogFunction
{
    std::string owner;
    std::string package; // empty for a standalone function
    std::string name;
    DataType returnType;
};

// What the translator asks of the catalog, for one session. The engine implements
// it over its catalog tables; tests use a small in-memory one.
class CatalogView
{
public:
    virtual ~CatalogView() = default;

    // The session's current schema (unqualified names resolve there first).
    virtual std::string currentSchema() const = 0;

    // Resolves `schema.name` (schema empty: unqualified) as Oracle does for the
    // session: an unqualified name is looked up in the current schema, then among
    // the public synonyms, then in the data dictionary; synonyms are followed.
    // Names arrive exact (unquoted names already upper-cased). Returns nullopt
    // when nothing by that name is visible; may throw OraError (e.g. ORA-01031).
    virtual std::optional<CatalogObject> resolve(const std::string& schema,
                                                 const std::string& name) const = 0;

    // Resolves `schema.name@link`: the object as the link's user sees it on the
    // link's instance (nullopt when it is not visible there). The object read
    // through the returned SQLite name may be a copy of the remote rows.
    // ORA-02019 when the session knows no such link.
    virtual std::optional<CatalogObject> resolveRemote(const std::string& schema, const std::string& name,
                                                       const std::string& link) const
    {
        (void)schema;
        (void)name;
        (void)link;
        throw oraError(2019, "connection description for remote database not found");
    }

    // Resolves a function named in SQL by its parts as written (f, pkg.f, schema.f,
    // schema.pkg.f; exact names) for the session. The translator calls a found one
    // as ora_plsql_call('OWNER', 'PACKAGE', 'NAME', args...), which the PL/SQL layer
    // registers. nullopt when there is none (the query then fails with ORA-00904).
    virtual std::optional<CatalogFunction> resolveFunction(const std::vector<std::string>& parts) const
    {
        (void)parts;
        return std::nullopt;
    }
};

} // namespace vesk::emu
