/*
 * Checks a parsed PL/SQL block or declaration list before it runs and collects PLS-00201,
 * PLS-00302 and PLS-00905 errors for names it cannot resolve, continuing after each one. Scopes
 * form a parent-linked chain of name-to-kind maps that grows as declarations are met, so a name is
 * visible only after its declaration and inside nested blocks, loops and subprogram bodies. A name
 * not found locally falls back to the built-in function list, the native package registry and the
 * knownOutside_ and invalidOutside_ callbacks. Embedded SQL goes to inspectSql_ with a test for
 * local variables. statement_ and decl_ track the current item so error() can attach the right
 * "ignored" context.
 */
#include "emulator/plsql/plsql_checker.h"

#include "emulator/packages/native_package.h"

#include <set>

namespace vesk::emu::plsql {

namespace {

// Function names accepted without a declaration when they appear as a single-part name; the two
// groups differ only in who evaluates them at run time, which makes no difference to this check.
const std::set<std::string, std::less<>> kBuiltins = {
    // evaluated by the interpreter itself
    "SQLCODE", "SQLERRM", "RAISE_APPLICATION_ERROR", "NVL", "COALESCE", "NULLIF", "UPPER", "LOWER", "LENGTH",
    "SUBSTR", "INSTR", "REPLACE", "TRIM", "LTRIM", "RTRIM", "CHR", "TO_CHAR", "TO_NUMBER", "ABS", "FLOOR",
    "CEIL", "SIGN", "MOD", "ROUND", "TRUNC", "GREATEST", "LEAST",
    // evaluated by the SQL engine
    "TO_DATE", "ADD_MONTHS", "MONTHS_BETWEEN", "LAST_DAY", "NEXT_DAY", "INITCAP", "TRANSLATE", "DECODE",
    "SYSDATE", "USER", "UID", "USERENV", "SYS_CONTEXT", "LPAD", "RPAD", "NVL2", "SQRT", "POWER", "EXP", "LN",
    "LOG", "SIN", "COS", "TAN", "LENGTHB", "SUBSTRB", "INSTRB", "SOUNDEX", "ROWIDTOCHAR", "CHARTOROWID",
    "RAWTOHEX", "HEXTORAW", "NEW_TIME", "TO_CLOB", "EMPTY_CLOB", "EMPTY_BLOB", "SYSTIMESTAMP",
    "CURRENT_DATE"};

// Qualifiers that name no package of their own.
const std::set<std::string, std::less<>> kPackages = {"SYS", "STANDARD"};

// Exception names a handler or RAISE may use without declaring them; OTHERS is included so a WHEN
// OTHERS handler passes the handler check.
const std::set<std::string, std::less<>> kPredefinedExceptions = {
    "NO_DATA_FOUND",       "TOO_MANY_ROWS",          "ZERO_DIVIDE",
    "VALUE_ERROR",         "INVALID_NUMBER",         "DUP_VAL_ON_INDEX",
    "CURSOR_ALREADY_OPEN", "INVALID_CURSOR",         "LOGIN_DENIED",
    "NOT_LOGGED_ON",       "PROGRAM_ERROR",          "STORAGE_ERROR",
    "TIMEOUT_ON_RESOURCE", "ROWTYPE_MISMATCH",       "CASE_NOT_FOUND",
    "COLLECTION_IS_NULL",  "SUBSCRIPT_BEYOND_COUNT", "SUBSCRIPT_OUTSIDE_LIMIT",
    "SYS_INVALID_ROWID",   "ACCESS_INTO_NULL",       "OTHERS"};

// Rebuilds the dotted name as written, e.g. parts A, B, C give "A.B.C"; used for the PLS-00201
// message of a name nothing resolved.
std::string joined(const std::vector<NamePart>& parts)
{
    std::string text;
    for (const auto& part : parts)
        text += (text.empty() ? "" : ".") + part.name;
    return text;
}

} // namespace

bool isBuiltinName(const std::string& name)
{
    // Exact, case-sensitive lookup in kBuiltins, whose entries are upper case, so a name matches
    // only in that form.
    return kBuiltins.count(name) > 0;
}

bool NameChecker::builtinUsable(const std::string& package)
{
    // Without a builtinAccess_ callback every native package is usable; otherwise each package's
    // answer is cached in builtinAllowed_, which errors_.clear() does not reset, so the callback
    // is asked at most once per package name for the life of this checker.
    if (!builtinAccess_)
        return true;
    auto it = builtinAllowed_.find(package);
    if (it == builtinAllowed_.end())
        it = builtinAllowed_.emplace(package, builtinAccess_(package)).first;
    return it->second;
}

const NameChecker::Kind* NameChecker::find(const std::string& name, Scope& scope) const
{
    // Walks from the innermost scope outward and returns the nearest declaration's kind, so an
    // inner name hides an outer one of any kind; the pointer is valid only while the owning scope
    // lives.
    for (Scope* s = &scope; s; s = s->parent) {
        auto it = s->names.find(name);
        if (it != s->names.end())
            return &it->second;
    }
    return nullptr;
}

void NameChecker::error(int line, int column, const std::string& text)
{
    // The error is always marked statementIgnored; its context is the current statement, or else
    // the current declaration with itemIgnored set. With neither, contextLine stays 0 and
    // compileFailure falls back to the error's own position.
    CompileError e{line, column, text, true};
    if (statement_) {
        e.contextLine = statement_->line;
        e.contextColumn = statement_->column;
    } else if (decl_) {
        e.contextLine = decl_->line;
        e.contextColumn = decl_->column;
        e.itemIgnored = true;
    }
    errors_.push_back(e);
}

std::vector<CompileError> NameChecker::checkBlock(const Block& b, const std::vector<std::string>& outer)
{
    // errors_ is cleared so one checker can check several units in turn; outer names enter a top
    // scope as variables, and block() puts the block's own declarations one level below, where
    // they may hide them.
    errors_.clear();
    Scope top;
    for (const auto& n : outer)
        top.names[n] = Kind::Variable;
    block(b, top);
    return errors_;
}

std::vector<CompileError> NameChecker::checkDecls(const std::vector<DeclP>& list,
                                                  std::vector<std::string>& declared,
                                                  const std::vector<std::string>& outer)
{
    // The declarations get a scope of their own below the outer names so that only what the list
    // itself declares is copied into `declared`, appended in the map's sorted order rather than
    // declaration order.
    errors_.clear();
    Scope top;
    for (const auto& n : outer)
        top.names[n] = Kind::Variable;
    Scope scope;
    scope.parent = &top;
    decls(list, scope);
    for (const auto& [n, kind] : scope.names)
        declared.push_back(n);
    return errors_;
}

void NameChecker::block(const Block& b, Scope& parent)
{
    // Declarations are checked before the body, and the handlers later share this scope, so both
    // body and handlers see the block's locals.
    Scope scope;
    scope.parent = &parent;
    decls(b.decls, scope);
    statements(b.body, scope);
    for (const auto& handler : b.handlers) {
        // A handler name passes when it is a visible exception, a predefined one (also written
        // STANDARD.X, with the 9-character prefix stripped) or an exception of a native package;
        // anything else is PLS-00201 at that name's own position.
        for (size_t i = 0; i < handler.names.size(); ++i) {
            const std::string& n = handler.names[i];
            const Kind* kind = find(n, scope);
            if ((kind && *kind == Kind::Exception) || kPredefinedExceptions.count(n) ||
                kPredefinedExceptions.count(n.rfind("STANDARD.", 0) == 0 ? n.substr(9) : n) ||
                nativeException(n))
                continue;
            const Stmt* saved = statement_;
            statement_ = nullptr;
            // Built directly rather than through error(), so this error carries no "Statement
            // ignored" line and no context position.
            errors_.push_back(CompileError{handler.positions[i].first, handler.positions[i].second,
                                           "PLS-00201: identifier '" + n + "' must be declared", false});
            statement_ = saved;
        }
        // Each handler body is checked in the block's scope after its names, in handler order.
        statements(handler.body, scope);
    }
}

void NameChecker::sql(const SqlText& text, Scope& scope)
{
    // Nothing is inspected without an inspector or when the text covers no tokens (first >= last).
    if (!inspectSql_ || text.first >= text.last)
        return;
    // Only names of kind Variable count as local, so cursors, types, exceptions and subprograms in
    // scope are not reported as PL/SQL items to the inspector.
    auto isLocal = [&](const std::string& name) {
        const Kind* kind = find(name, scope);
        return kind && *kind == Kind::Variable;
    };
    for (auto& e : inspectSql_(text, isLocal))
        errors_.push_back(e);
}

void NameChecker::decls(const std::vector<DeclP>& list, Scope& scope)
{
    for (const auto& d : list)
        decl(*d, scope);
}

void NameChecker::type(const TypeRef& t, Scope& scope)
{
    // For a plain type only a native-package qualifier is checked; other type names are not
    // checked here. The last qualifier part is the type, so the parts before it name the package,
    // e.g. UTL_FILE.FILE_TYPE looks up package UTL_FILE.
    if (t.attr == TypeRef::Attr::None) {
        // An empty qualifier gives an empty package list instead of taking end() - 1 of an empty
        // vector.
        std::vector<std::string> package(t.qualifier.begin(),
                                         t.qualifier.empty() ? t.qualifier.end() : t.qualifier.end() - 1);
        if (const NativePackage* native = nativePackageOf(package))
            if (!builtinUsable(native->name()))
                error(t.line, t.column, "PLS-00201: identifier '" + native->name() + "' must be declared");
        return;
    }
    // %TYPE and %ROWTYPE of a local item; tables are the engine's to know.
    if (t.qualifier.size() == 1 && !find(t.qualifier[0], scope) && t.attr == TypeRef::Attr::Type)
        error(t.line, t.column, "PLS-00201: identifier '" + t.qualifier[0] + "' must be declared");
}

void NameChecker::decl(const Decl& d, Scope& scope)
{
    // While a declaration is checked, decl_ points at it and statement_ is cleared so error()
    // reports "Item ignored"; both are restored at the end, so a declaration inside a nested block
    // does not disturb the enclosing statement's context.
    const Decl* savedDecl = decl_;
    const Stmt* savedStmt = statement_;
    decl_ = &d;
    statement_ = nullptr;
    switch (d.kind) {
    case Decl::Kind::Variable:
        type(d.type, scope);
        if (d.init)
            expr(*d.init, scope);
        // The name is entered after its type and initializer are checked, so an initializer that
        // names the variable itself does not find it.
        scope.names[d.name] = d.isSubtype ? Kind::Type : Kind::Variable;
        break;
    case Decl::Kind::Cursor: {
        // Parameter types and defaults are checked in the enclosing scope, but the query sees the
        // parameters through a child scope that is discarded afterwards.
        Scope params;
        params.parent = &scope;
        for (const auto& p : d.params) {
            type(p.type, scope);
            if (p.defaultValue)
                expr(*p.defaultValue, scope);
            params.names[p.name] = Kind::Variable;
        }
        sql(d.query, params);
        // The cursor name is entered only after its query is checked.
        scope.names[d.name] = Kind::Cursor;
        break;
    }
    case Decl::Kind::Exception:
        scope.names[d.name] = Kind::Exception;
        break;
    case Decl::Kind::Pragma:
        if (!d.name.empty()) {
            const Kind* kind = find(d.name, scope);
            if (!kind || *kind != Kind::Exception)
                error(d.line, d.column, "PLS-00201: identifier '" + d.name + "' must be declared");
        }
        break;
    case Decl::Kind::RecordType:
        for (const auto& [n, t] : d.fields)
            type(t, scope);
        scope.names[d.name] = Kind::Type;
        break;
    case Decl::Kind::TableType:
        type(d.element, scope);
        scope.names[d.name] = Kind::Type;
        break;
    case Decl::Kind::RefCursorType:
        scope.names[d.name] = Kind::Type;
        break;
    case Decl::Kind::Subprogram: {
        // The subprogram is entered before its body is checked, so the body may call it
        // recursively.
        scope.names[d.name] = Kind::Subprogram;
        const Subprogram& sub = *d.subprogram;
        Scope params;
        params.parent = &scope;
        for (const auto& p : sub.params) {
            type(p.type, scope);
            if (p.defaultValue)
                expr(*p.defaultValue, scope);
            params.names[p.name] = Kind::Variable;
        }
        // decl_ is cleared for the body, so errors in its statements report "Statement ignored"
        // rather than "Item ignored"; errors in the parameter list above still count against the
        // declaration.
        decl_ = nullptr;
        if (sub.body)
            block(*sub.body, params);
        break;
    }
    }
    decl_ = savedDecl;
    statement_ = savedStmt;
}

void NameChecker::statements(const StmtList& list, Scope& scope)
{
    for (const auto& s : list)
        statement(*s, scope);
}

void NameChecker::statement(const Stmt& s, Scope& scope)
{
    // statement_ is set for the duration and restored at the end, so a nested statement reports
    // its own position and the outer one takes over again afterwards.
    const Stmt* saved = statement_;
    statement_ = &s;
    auto all = [&](const std::vector<ExprP>& list) {
        for (const auto& e : list)
            expr(*e, scope);
    };
    switch (s.kind) {
    case StmtKind::Assign:
        expr(*s.target, scope);
        expr(*s.value, scope);
        break;
    case StmtKind::Call:
        // A procedure call is resolved like any name, with its arguments checked as expressions.
        name(*s.target, scope, true);
        break;
    case StmtKind::If:
    case StmtKind::Case:
        if (s.value)
            expr(*s.value, scope);
        all(s.conds);
        for (const auto& b : s.blocks)
            statements(b, scope);
        statements(s.elseBody, scope);
        break;
    case StmtKind::Loop:
        statements(s.body, scope);
        break;
    case StmtKind::While:
        expr(*s.value, scope);
        statements(s.body, scope);
        break;
    case StmtKind::ForRange: {
        expr(*s.low, scope);
        expr(*s.high, scope);
        // The loop index lives only in a child scope, visible to the body but not to the bounds or
        // after the loop.
        Scope loop;
        loop.parent = &scope;
        loop.names[s.name] = Kind::Variable;
        statements(s.body, loop);
        break;
    }
    case StmtKind::ForCursor: {
        if (s.hasQuery)
            sql(s.sql, scope);
        // A loop over a named cursor needs the first part to be a visible cursor (any other kind
        // or nothing is PLS-00201); the cursor's arguments are checked as expressions either way.
        if (!s.hasQuery && s.target) {
            const Kind* kind = find(s.target->parts[0].name, scope);
            if (!kind || *kind != Kind::Cursor)
                error(s.target->line, s.target->column,
                      "PLS-00201: identifier '" + s.target->parts[0].name + "' must be declared");
            for (const auto& arg : s.target->parts[0].args)
                expr(*arg.value, scope);
        }
        Scope loop;
        loop.parent = &scope;
        loop.names[s.name] = Kind::Variable;
        statements(s.body, loop);
        break;
    }
    case StmtKind::Exit:
    case StmtKind::Continue:
    case StmtKind::Return:
        if (s.value)
            expr(*s.value, scope);
        break;
    case StmtKind::Raise:
        if (!s.name.empty()) {
            const Kind* kind = find(s.name, scope);
            // STANDARD.X is stripped before the predefined and native lookups; the error column is
            // offset by the six characters of "RAISE " so it points at the name.
            std::string bare = s.name.rfind("STANDARD.", 0) == 0 ? s.name.substr(9) : s.name;
            if (!(kind && *kind == Kind::Exception) && !kPredefinedExceptions.count(bare) &&
                !nativeException(bare))
                error(s.line, s.column + 6, "PLS-00201: identifier '" + s.name + "' must be declared");
        }
        break;
    case StmtKind::Block:
        block(*s.block, scope);
        break;
    case StmtKind::Sql:
        // INTO targets are checked as PL/SQL expressions before the statement text goes to the
        // inspector.
        all(s.sql.into);
        sql(s.sql, scope);
        break;
    case StmtKind::Open:
    case StmtKind::Fetch:
    case StmtKind::Close:
        // Any visible kind is accepted as the target here (explicit cursor or cursor variable);
        // binds and other expression kinds are not looked up.
        if (s.target && s.target->kind == ExprKind::Name) {
            const Kind* kind = find(s.target->parts[0].name, scope);
            if (!kind)
                error(s.target->line, s.target->column,
                      "PLS-00201: identifier '" + s.target->parts[0].name + "' must be declared");
            for (const auto& arg : s.target->parts[0].args)
                expr(*arg.value, scope);
        }
        if (s.value)
            expr(*s.value, scope);
        if (s.kind == StmtKind::Open && s.hasQuery)
            sql(s.sql, scope);
        all(s.into);
        break;
    // Only the expression that yields the dynamic text, the INTO targets and the USING arguments
    // are checked; the text itself is not inspected.
    case StmtKind::ExecuteImmediate:
        expr(*s.value, scope);
        all(s.into);
        for (const auto& [mode, e] : s.usingArgs)
            expr(*e, scope);
        break;
    default:
        break;
    }
    statement_ = saved;
}

void NameChecker::expr(const Expr& e, Scope& scope)
{
    // Names go to name(); cursor attributes need a visible prefix unless it is SQL, the implicit
    // cursor.
    switch (e.kind) {
    case ExprKind::Name:
        name(e, scope, false);
        return;
    case ExprKind::CursorAttr:
        if (e.text != "SQL" && !find(e.text, scope))
            error(e.line, e.column, "PLS-00201: identifier '" + e.text + "' must be declared");
        return;
    case ExprKind::Case:
        if (e.operand)
            expr(*e.operand, scope);
        for (const auto& [w, t] : e.whens) {
            expr(*w, scope);
            expr(*t, scope);
        }
        if (e.elseValue)
            expr(*e.elseValue, scope);
        return;
    default:
        // Every other kind is walked through its up to three operands and its list, so a kind with
        // children held elsewhere needs its own case.
        for (const ExprP* sub : {&e.a, &e.b, &e.c})
            if (*sub)
                expr(**sub, scope);
        for (const auto& item : e.list)
            expr(*item, scope);
        return;
    }
}

void NameChecker::name(const Expr& e, Scope& scope, bool isCall)
{
    // Arguments of every part are checked first, so their errors are reported even when the name
    // itself then fails.
    for (const auto& part : e.parts)
        for (const auto& arg : part.args)
            expr(*arg.value, scope);
    // Only the first part is looked up locally, so rec.field and other dotted uses of a local item
    // pass here; then come single-part built-ins, native packages, SYS/STANDARD qualifiers and the
    // outside callbacks, and whatever remains is PLS-00201.
    const std::string& first = e.parts[0].name;
    if (find(first, scope))
        return;
    if (e.parts.size() == 1 && isBuiltinName(first))
        return;
    // Built-in packages: PKG.MEMBER or SYS.PKG.MEMBER.
    size_t at = first == "SYS" && e.parts.size() >= 3 ? 1 : 0;
    if (e.parts.size() >= at + 2) {
        if (const NativePackage* native = NativePackageRegistry::builtin().find(e.parts[at].name)) {
            if (!builtinUsable(native->name())) {
                error(e.parts[at].line, e.parts[at].column,
                      "PLS-00201: identifier '" + native->name() + "' must be declared");
                return;
            }
            const NamePart& member = e.parts[at + 1];
            // A known package with an unknown member gives PLS-00302 at the member's position.
            if (!native->declares(member.name))
                error(member.line, member.column,
                      "PLS-00302: component '" + member.name + "' must be declared");
            return;
        }
    }
    // A name qualified by SYS or STANDARD that is no native package is accepted without further
    // checks.
    if (e.parts.size() >= 2 && kPackages.count(first))
        return;
    std::vector<std::string> parts;
    for (const auto& part : e.parts)
        parts.push_back(part.name);
    // knownOutside_ receives the parts as written; when it accepts them, invalidOutside_ may still
    // report the target invalid, with the owner-qualified name it returns, as PLS-00905.
    if (knownOutside_ && knownOutside_(parts)) {
        if (invalidOutside_)
            if (auto invalid = invalidOutside_(parts))
                error(e.line, e.column, "PLS-00905: object " + *invalid + " is invalid");
        return;
    }
    (void)isCall;
    error(e.line, e.column, "PLS-00201: identifier '" + joined(e.parts) + "' must be declared");
}

} // namespace vesk::emu::plsql
