#pragma once

#include "emulator/plsql/plsql_errors.h"
#include "emulator/plsql/plsql_value.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu {
class DbmsOutputBuffer;
class Session;
} // namespace vesk::emu

namespace vesk::emu::plsql {

class PlsqlSessionState;

// An object of the catalog that compiled code references.
struct ObjectRef
{
    int64_t objectId = 0;
    std::string owner;
    std::string name;
    std::string type; // TABLE, VIEW, SEQUENCE, SYNONYM, PROCEDURE, FUNCTION, PACKAGE, ...
};

// One row of ALL_ARGUMENTS, as a compile finds it.
struct ArgumentRow
{
    std::string subprogram; // the packaged subprogram; empty for standalone code
    int overload = 0;       // 0: not overloaded, else 1, 2, ... in declaration order
    int subprogramId = 1;
    int position = 0; // 0: a function's result
    int sequence = 0;
    std::string name; // empty for a result and for the row of a routine without arguments
    std::string dataType;
    std::string plsType;
    bool defaulted = false;
    std::string defaultValue;
    std::string inOut; // IN, OUT, IN/OUT
    std::optional<int> length;
    std::optional<int> precision;
    std::optional<int> scale;
    bool isFunction = false;
};

// Stored code as the catalog keeps it.
struct StoredUnitRecord
{
    std::string owner;
    std::string name;
    std::string type;   // PROCEDURE, FUNCTION, PACKAGE, PACKAGE BODY
    std::string source; // from its keyword on, lines as the client sent them (ALL_SOURCE)
    bool valid = true;
    std::vector<CompileError> errors; // ALL_ERRORS: line and position within `source`
    int64_t objectId = 0;             // OBJ#, once stored
    int64_t stamp = 0;                // changes with every compile (package state of older compiles is stale)
    std::vector<ObjectRef> references; // what the compile found it uses (ALL_DEPENDENCIES)
    std::vector<ArgumentRow> arguments;
};

// A value bound into embedded SQL by name (without the colon).
struct NamedValue
{
    std::string name;
    PlValue value;
};

// One column of a table or query as the engine describes it.
struct HostColumn
{
    std::string name;
    std::string type; // Oracle type name: NUMBER, VARCHAR2, CHAR, DATE, LONG, CLOB, ...
    std::optional<int> length;
    std::optional<int> precision;
    std::optional<int> scale;
};

// Rows of an open query; fetched one at a time.
class HostRows
{
public:
    virtual ~HostRows() = default;
    virtual const std::vector<HostColumn>& columns() const = 0;
    // False when no row remains.
    virtual bool next(std::vector<PlValue>& row) = 0;
};

// A host bind of the block (":x"): read, and written back when the block assigns it.
class HostBinds
{
public:
    virtual ~HostBinds() = default;
    // nullopt when the client declared no such bind.
    virtual std::optional<PlValue> get(const std::string& name) const = 0;
    // False when the client declared no such bind.
    virtual bool set(const std::string& name, const PlValue& value) = 0;
    // OPEN :c FOR ...: hands the open query to the client, who fetches it after
    // the block. False when the client has no cursor bind of that name.
    virtual bool setCursor(const std::string& name, std::unique_ptr<HostRows> rows)
    {
        (void)name;
        (void)rows;
        return false;
    }
};

// Held while stored code runs with its owner's rights; gives the rights back when destroyed.
class RightsScope
{
public:
    virtual ~RightsScope() = default;
};

// What the interpreter needs of the session it runs in. It never reaches the
// storage in any other way: embedded SQL goes through the session's statement
// pipeline with PL/SQL values as binds. Every call throws OraError on failure.
class PlsqlHost
{
public:
    virtual ~PlsqlHost() = default;

    // A query (SELECT/WITH) with named binds.
    virtual std::unique_ptr<HostRows> query(std::string_view sql, const std::vector<NamedValue>& binds) = 0;
    // Any other statement (DML, LOCK TABLE, DDL, GRANT); returns the rows processed.
    virtual int64_t execute(std::string_view sql, const std::vector<NamedValue>& binds) = 0;
    virtual void commit() = 0;
    virtual void rollback() = 0;
    virtual void savepoint(const std::string& name) = 0;
    virtual void rollbackToSavepoint(const std::string& name) = 0;
    // Columns of a table or view by its (possibly qualified) name; nullopt when unknown.
    virtual std::optional<std::vector<HostColumn>> describeTable(const std::string& name) = 0;
    // The session's DBMS_OUTPUT buffer.
    virtual DbmsOutputBuffer& dbmsOutput() = 0;
    // The session's current schema: where unqualified stored code is created and found first.
    virtual std::string currentSchema() = 0;
    // Stored code by name; owner empty: the current schema, then what synonyms point at.
    virtual std::optional<StoredUnitRecord> loadStoredUnit(const std::string& owner, const std::string& name,
                                                           const std::string& type) = 0;
    // The same record without its source (left empty): enough to know that it
    // exists, whether it is valid and which compile it is.
    virtual std::optional<StoredUnitRecord>
    loadStoredUnitHeader(const std::string& owner, const std::string& name, const std::string& type)
    {
        return loadStoredUnit(owner, name, type);
    }
    // Keeps a compiled unit (valid or not) with its source and errors; ORA-00955
    // when it exists and orReplace is false.
    virtual void saveStoredUnit(const StoredUnitRecord& unit, bool orReplace) = 0;
    // Keeps a new compile of a stored unit (status, errors, references,
    // arguments; the source stays). `implicit`: a recompile on use, which
    // commits nothing of the caller's; otherwise ALTER ... COMPILE, which is DDL.
    virtual void saveCompiledUnit(const StoredUnitRecord& unit, bool implicit)
    {
        (void)implicit;
        saveStoredUnit(unit, true);
    }
    // DROP PROCEDURE|FUNCTION|PACKAGE|PACKAGE BODY (a package takes its body
    // along); ORA-04043 when there is no such unit.
    virtual void dropStoredUnit(const std::string& owner, const std::string& name, const std::string& type)
    {
        (void)owner;
        (void)name;
        (void)type;
        throw OraError(3001, "ORA-03001: unimplemented feature");
    }
    // What a name of the catalog leads to for the compiling schema: the
    // synonyms passed on the way, then the object. Empty when unknown.
    virtual std::vector<ObjectRef> resolveObject(const std::string& schema, const std::string& name)
    {
        (void)schema;
        (void)name;
        return {};
    }
    // Embedded SQL of stored code, checked at compile time without running:
    // adds what it names to `named` and gives the error running it would give
    // for its names (nullopt when it resolves).
    virtual std::optional<OraError> checkSql(std::string_view sql, std::vector<ObjectRef>& named)
    {
        (void)sql;
        (void)named;
        return std::nullopt;
    }
    // Until the returned scope ends, embedded SQL and name lookups run with
    // `owner`'s rights and in its schema (stored code is AUTHID DEFINER unless
    // it says otherwise); nullptr when the host keeps no rights.
    virtual std::unique_ptr<RightsScope> runAsOwner(const std::string& owner)
    {
        (void)owner;
        return nullptr;
    }
    // Whether the rights in force may call the unit: its owner may, others
    // through an EXECUTE grant or EXECUTE ANY PROCEDURE. A unit that may not be
    // called is, to the caller, not there (PLS-00201).
    virtual bool mayExecute(const StoredUnitRecord& unit)
    {
        (void)unit;
        return true;
    }
    // What PL/SQL keeps per session: package state.
    virtual PlsqlSessionState& plsqlState() = 0;
    // Cancel of the running call (ORA-01013 is thrown by the host when asked).
    virtual void checkCancel() {}
    // The engine session behind the host, for built-in packages that need
    // more of it (SID, user, the instance's shared services); nullptr when the
    // host has none.
    virtual Session* engineSession() { return nullptr; }
    // The ROWID of the row the session's last INSERT wrote (INSERT ... RETURNING).
    virtual std::optional<PlValue> lastInsertedRowid() { return std::nullopt; }
};

} // namespace vesk::emu::plsql
