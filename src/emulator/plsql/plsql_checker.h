#pragma once

#include "emulator/plsql/plsql_ast.h"
#include "emulator/plsql/plsql_errors.h"

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vesk::emu::plsql {

// Names a unit may use without declaring them: built-in functions and packages.
bool isBuiltinName(const std::string& name);

// Finds what a unit uses but never declares, before any of it runs, the way
// Oracle resolves names when it compiles: PLS-00201 for an unknown identifier,
// an unknown exception or cursor. `knownOutside` answers for names that live
// outside the unit (stored procedures, functions and packages: parts as written).
class NameChecker
{
public:
    using OutsideResolver = std::function<bool(const std::vector<std::string>& parts)>;
    // Whether the unit's owner may use a built-in package (EXECUTE on it).
    using BuiltinAccess = std::function<bool(const std::string& package)>;
    explicit NameChecker(OutsideResolver knownOutside, BuiltinAccess builtinAccess = {})
        : knownOutside_(std::move(knownOutside)), builtinAccess_(std::move(builtinAccess))
    {
    }

    // Embedded SQL met on the way, with a test of which names are PL/SQL items
    // visible there; gives the statement's own errors (stored code checks its
    // SQL against the catalog when it compiles).
    using IsLocal = std::function<bool(const std::string& name)>;
    using SqlInspector = std::function<std::vector<CompileError>(const SqlText& sql, const IsLocal& isLocal)>;
    void inspectSql(SqlInspector inspector) { inspectSql_ = std::move(inspector); }
    // Stored code that exists but stays invalid: its "OWNER.NAME" for PLS-00905.
    using InvalidOutside = std::function<std::optional<std::string>(const std::vector<std::string>& parts)>;
    void reportInvalid(InvalidOutside check) { invalidOutside_ = std::move(check); }

    // Checks a block; `outer` names (parameters, package items) are visible in it.
    std::vector<CompileError> checkBlock(const Block& block, const std::vector<std::string>& outer = {});
    // Checks declarations only (a package spec) and returns what they declare.
    std::vector<CompileError> checkDecls(const std::vector<DeclP>& decls, std::vector<std::string>& declared,
                                         const std::vector<std::string>& outer = {});

private:
    enum class Kind
    {
        Variable,
        Cursor,
        Exception,
        Type,
        Subprogram,
    };
    struct Scope
    {
        Scope* parent = nullptr;
        std::map<std::string, Kind> names;
    };

    const Kind* find(const std::string& name, Scope& scope) const;
    void block(const Block& b, Scope& parent);
    void decls(const std::vector<DeclP>& list, Scope& scope);
    void decl(const Decl& d, Scope& scope);
    void type(const TypeRef& t, Scope& scope);
    void statements(const StmtList& list, Scope& scope);
    void statement(const Stmt& s, Scope& scope);
    void expr(const Expr& e, Scope& scope);
    void name(const Expr& e, Scope& scope, bool isCall);
    void error(int line, int column, const std::string& text);
    void sql(const SqlText& text, Scope& scope);

    bool builtinUsable(const std::string& package);

    OutsideResolver knownOutside_;
    SqlInspector inspectSql_;
    InvalidOutside invalidOutside_;
    BuiltinAccess builtinAccess_;
    std::map<std::string, bool> builtinAllowed_;
    std::vector<CompileError> errors_;
    const Stmt* statement_ = nullptr;
    const Decl* decl_ = nullptr;
};

} // namespace vesk::emu::plsql
