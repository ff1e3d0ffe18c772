#pragma once

#include "emulator/plsql/plsql_ast.h"
#include "emulator/plsql/plsql_errors.h"
#include "emulator/plsql/plsql_host.h"

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace vesk::emu::plsql {

// A declared type, resolved.
struct TypeInfo;
using TypeP = std::shared_ptr<const TypeInfo>;
struct TypeInfo
{
    enum class Base
    {
        Any, // %TYPE of something unknown, parameters without constraint
        Number,
        Integer, // INTEGER, PLS_INTEGER, BINARY_INTEGER: whole numbers
        Varchar2,
        Char,
        Date,
        Boolean,
        Record,
        Table,
        RefCursor,
    };
    Base base = Base::Any;
    std::optional<int> length;
    std::optional<int> precision;
    std::optional<int> scale;
    std::vector<std::pair<std::string, TypeP>> fields; // Record
    bool dynamicFields = false;                        // %ROWTYPE known only when fetched
    TypeP element;                                     // Table
    bool keyIsText = false;
};

struct Variable
{
    TypeP type;
    PlValue value;
    bool constant = false;
    bool notNull = false;
};

// An open (or closed) cursor: explicit, implicit FOR-loop, or a cursor variable.
struct CursorState
{
    std::unique_ptr<HostRows> rows;
    std::vector<HostColumn> columns;
    bool open = false;
    std::optional<bool> found; // NULL before the first fetch
    int64_t rowcount = 0;
    bool withRowid = false; // the last column is the ROWID of FOR UPDATE
    PlValue currentRowid;
};

struct Scope;

struct SubprogramEntry
{
    std::shared_ptr<Subprogram> sub;
    Scope* scope = nullptr; // where it was declared: its body sees that scope
};

struct CursorEntry
{
    const Decl* decl = nullptr;
    Scope* scope = nullptr;
    std::shared_ptr<CursorState> state;
};

struct Scope
{
    explicit Scope(Scope* p) : parent(p) {}
    Scope* parent;
    std::map<std::string, std::unique_ptr<Variable>> vars;
    std::map<std::string, CursorEntry> cursors;
    std::map<std::string, std::shared_ptr<ExceptionDecl>> exceptions;
    std::map<std::string, TypeP> types;
    std::map<std::string, std::vector<SubprogramEntry>> subprograms;
};

// Control flow leaving statements.
struct ExitSignal
{
    std::string label;
    bool isContinue = false;
};
struct ReturnSignal
{
};

struct PackageInstance;
struct TriggerCall;

class Interpreter
{
public:
    Interpreter(PlsqlHost& host, const Unit& unit, HostBinds* binds) : host_(host), unit_(unit), binds_(binds)
    {
    }

    // Runs the unit's anonymous block; throws PlException, CompileError or OraError.
    void runAnonymous();

    // Calls a stored function (package empty for a standalone one) with values;
    // throws PlException, CompileError or OraError as a block would.
    PlValue callStoredFunction(const std::string& owner, const std::string& package, const std::string& name,
                               const std::vector<PlValue>& args);

    // Stored code a name may call: [schema.]unit or [schema.]package.member.
    struct StoredTarget
    {
        std::shared_ptr<Unit> unit;           // a stored procedure or function
        std::shared_ptr<PackageInstance> pkg; // a package member
        std::string member;
    };
    std::optional<StoredTarget> resolveStored(const std::vector<NamePart>& parts, int line, int column);

    // Runs the unit's block as a trigger's: :NEW and :OLD are records of the
    // table's columns, INSERTING/UPDATING/DELETING answer for the event
    // (trigger_body.cpp). Throws as runAnonymous does.
    void runTrigger(TriggerCall& call);

private:
    // blocks and statements
    void runBlock(const Block& block, Scope* parent);
    void declare(const Decl& decl, Scope& scope);
    void execList(const StmtList& list, Scope& scope);
    void exec(const Stmt& stmt, Scope& scope);
    void execLoopBody(const Stmt& stmt, Scope& scope, bool& stop);
    void execForCursor(const Stmt& stmt, Scope& scope);
    void execSql(const Stmt& stmt, Scope& scope);
    void execReturning(const Stmt& stmt, Scope& scope);
    void execOpen(const Stmt& stmt, Scope& scope);
    void execFetch(const Stmt& stmt, Scope& scope);
    void execClose(const Stmt& stmt, Scope& scope);
    void execDynamic(const Stmt& stmt, Scope& scope);
    void raiseNamed(const Stmt& stmt, Scope& scope);
    void note(PlException& e, int line);
    bool handles(const Handler& handler, const PlException& e, Scope& scope);

    // types and values
    TypeP resolveType(const TypeRef& ref, Scope& scope);
    TypeP scalarType(TypeInfo::Base base);
    PlValue initialValue(const TypeP& type);
    PlValue coerce(const PlValue& value, const TypeInfo& type);
    PlValue toNumber(const PlValue& value);
    PlValue toDate(const PlValue& value);
    std::optional<std::string> textOf(const PlValue& value);
    int compare(const PlValue& a, const PlValue& b); // -1/0/1; both non-null
    std::optional<bool> truth(const PlValue& value);

    // names
    Variable* findVariable(const std::string& name, Scope& scope);
    CursorEntry* findCursor(const std::string& name, Scope& scope);
    std::shared_ptr<ExceptionDecl> findException(const std::string& name, Scope& scope);
    TypeP findType(const std::string& name, Scope& scope);
    std::vector<SubprogramEntry>* findSubprograms(const std::string& name, Scope& scope);
    CursorState* cursorOf(const Expr& target, Scope& scope, bool forOpen);

    // expressions
    PlValue eval(const Expr& expr, Scope& scope);
    PlValue evalName(const Expr& expr, Scope& scope);
    PlValue evalBinary(const Expr& expr, Scope& scope);
    PlValue evalCursorAttr(const Expr& expr, Scope& scope);
    PlValue callFunction(const NamePart& part, Scope& scope, const Expr& expr);
    PlValue callBuiltin(const std::string& name, const NamePart& part, Scope& scope, bool& known);
    PlValue callSqlFunction(const std::string& name, const NamePart& part, Scope& scope);
    bool callPackage(const std::string& package, const NamePart& member, Scope& scope, PlValue* result);
    PlValue invoke(const std::vector<SubprogramEntry>& candidates, const NamePart& part, Scope& scope);
    PlValue collectionMethod(Variable& var, PlValue& table, const NamePart& part, Scope& scope);

    // assignment targets
    struct Target
    {
        PlValue* slot = nullptr;
        TypeP type;
        Variable* variable = nullptr;
        std::string bind; // host bind
    };
    Target target(const Expr& expr, Scope& scope);
    void assign(const Expr& expr, const PlValue& value, Scope& scope);
    void store(Target& target, const PlValue& value, const Expr& where);
    void assignRow(const std::vector<ExprP>& targets, const std::vector<HostColumn>& columns,
                   const std::vector<PlValue>& row, Scope& scope, const Expr* where);

    // embedded SQL
    std::string buildSql(const SqlText& sql, Scope& scope, std::vector<NamedValue>& binds,
                         const CursorState* currentOf = nullptr);
    std::unique_ptr<HostRows> openQuery(const SqlText& sql, Scope& scope, CursorState& state);
    PlValue hostBind(const std::string& name);
    // Column names of the tables a statement names (cached per statement and table).
    const std::set<std::string>& columnsOf(const SqlText& sql);

    std::shared_ptr<Unit> loadSubprogram(const StoredUnitRecord& record, int line, int column);
    std::shared_ptr<PackageInstance> instantiate(const std::string& owner, const std::string& name, int line,
                                                 int column);
    bool callStored(const std::vector<NamePart>& parts, Scope& scope, PlValue* result, int line, int column);
    // The owner's rights for stored code of AUTHID DEFINER; nullptr for a
    // block or AUTHID CURRENT_USER (the caller's rights stay).
    std::unique_ptr<RightsScope> ownerRightsOf(const Unit& unit);

    PlsqlHost& host_;
    const Unit& unit_;
    const Unit* frameUnit_ = &unit_; // the unit whose code runs (error stack names)
    Scope globalScope_{nullptr};
    HostBinds* binds_;
    int depth_ = 0;
    std::vector<PlException> handling_; // exceptions whose handlers are running (SQLCODE, SQLERRM, RAISE;)
    CursorState implicit_;              // SQL%
    int bindCounter_ = 0;
    std::map<std::pair<const Unit*, size_t>, std::set<std::string>> statementColumns_;
    std::map<std::string, std::shared_ptr<std::vector<std::string>>> tableColumns_;
    TriggerCall* trigger_ = nullptr; // the firing a trigger's block runs for
    PlValue returnValue_;            // RETURN expr of the running function
    bool hasReturnValue_ = false;
};

} // namespace vesk::emu::plsql
