/*
 * Runs a parsed PL/SQL unit by walking its tree: runBlock declares into a Scope, execList runs
 * statements, and exec and eval dispatch on statement and expression kinds. Exceptions travel as
 * C++ throws of PlException, with note() adding one ORA-06512 line per call depth; RETURN, EXIT
 * and CONTINUE are ReturnSignal and ExitSignal throws caught by invoke and the loops, and name
 * errors found only at run time are thrown as CompileError. Embedded SQL is rebuilt token by token
 * with PL/SQL values as named binds and sent through host_, which also describes tables and
 * supplies stored code and session state. Package instances live in that state and are checked
 * against their compile stamps.
 */
#include "emulator/plsql/plsql_interpreter.h"

#include "emulator/packages/dbms_output.h"
#include "emulator/packages/native_package.h"
#include "emulator/plsql/plsql_checker.h"
#include "emulator/plsql/plsql_parser.h"
#include "emulator/plsql/plsql_runner.h"
#include "emulator/plsql/plsql_session_state.h"
#include "emulator/plsql/stored_code.h"
#include "emulator/plsql/trigger_body.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>

namespace vesk::emu::plsql {

namespace {

// Oracle's predefined exceptions and the ORA codes they stand for.
const std::map<std::string, int, std::less<>> kPredefined = {
    {"NO_DATA_FOUND", 1403},       {"TOO_MANY_ROWS", 1422},          {"ZERO_DIVIDE", 1476},
    {"VALUE_ERROR", 6502},         {"INVALID_NUMBER", 1722},         {"DUP_VAL_ON_INDEX", 1},
    {"CURSOR_ALREADY_OPEN", 6511}, {"INVALID_CURSOR", 1001},         {"LOGIN_DENIED", 1017},
    {"NOT_LOGGED_ON", 1012},       {"PROGRAM_ERROR", 6501},          {"STORAGE_ERROR", 6500},
    {"TIMEOUT_ON_RESOURCE", 51},   {"ROWTYPE_MISMATCH", 6504},       {"CASE_NOT_FOUND", 6592},
    {"COLLECTION_IS_NULL", 6531},  {"SUBSCRIPT_BEYOND_COUNT", 6533}, {"SUBSCRIPT_OUTSIDE_LIMIT", 6532},
    {"SYS_INVALID_ROWID", 1410},   {"ACCESS_INTO_NULL", 6530},
};

// Message texts keyed by the same codes as kPredefined; predefined() and SQLERRM(n) look a code up
// here, using an empty text when it is missing.
const std::map<int, std::string> kPredefinedText = {
    {1403, "no data found"},
    {1422, "exact fetch returns more than requested number of rows"},
    {1476, "divisor is equal to zero"},
    {6502, "PL/SQL: numeric or value error"},
    {1722, "invalid number"},
    {1, "unique constraint violated"},
    {6511, "PL/SQL: cursor already open"},
    {1001, "invalid cursor"},
    {1017, "invalid username/password; logon denied"},
    {1012, "not logged on"},
    {6501, "PL/SQL: program error"},
    {6500, "PL/SQL: storage error"},
    {51, "timeout occurred while waiting for a resource"},
    {6504, "PL/SQL: Return types of Result Set variables or query do not match"},
    {6592, "CASE not found while executing CASE statement"},
    {6531, "Reference to uninitialized collection"},
    {6533, "Subscript beyond count"},
    {6532, "Subscript outside of limit"},
    {1410, "invalid ROWID"},
    {6530, "Reference to uninitialized composite"},
};

// Compared with depth_, which invoke and package initialisation raise; a call at this depth raises
// ORA-06500 instead of going deeper.
constexpr int kMaxCallDepth = 200;

PlException predefined(int code)
{
    auto it = kPredefinedText.find(code);
    // A code missing from kPredefinedText still yields an exception, with an empty text passed to
    // oraMessage.
    return makeException(code, it == kPredefinedText.end() ? std::string() : it->second);
}

PlException valueError(const std::string& detail)
{
    // A detail is appended after a colon, e.g. valueError("number precision too large") passes
    // "PL/SQL: numeric or value error: number precision too large" to oraMessage.
    return makeException(6502, "PL/SQL: numeric or value error" + (detail.empty() ? "" : ": " + detail));
}

[[noreturn]] void notDeclared(const std::string& name, int line, int column)
{
    // Thrown as a CompileError marked statementIgnored; execList fills in the enclosing
    // statement's position as its context when none is set.
    CompileError error{line, column, "PLS-00201: identifier '" + name + "' must be declared", true};
    throw error;
}

bool isTextBase(TypeInfo::Base base)
{
    // Used by invoke to drop the length of CHAR and VARCHAR2 formal parameters.
    return base == TypeInfo::Base::Varchar2 || base == TypeInfo::Base::Char;
}

// Functions the SQL engine evaluates for PL/SQL (SELECT f(...) FROM DUAL).
const std::set<std::string, std::less<>> kSqlFunctions = {
    "TO_CHAR",     "TO_DATE",     "TO_NUMBER",  "ADD_MONTHS",   "MONTHS_BETWEEN",
    "LAST_DAY",    "NEXT_DAY",    "INITCAP",    "TRANSLATE",    "DECODE",
    "ROUND",       "TRUNC",       "SYSDATE",    "USER",         "UID",
    "USERENV",     "SYS_CONTEXT", "LPAD",       "RPAD",         "INSTR",
    "SUBSTR",      "REPLACE",     "LTRIM",      "RTRIM",        "TRIM",
    "CHR",         "ASCII",       "NVL2",       "SIGN",         "SQRT",
    "POWER",       "EXP",         "LN",         "LOG",          "SIN",
    "COS",         "TAN",         "CEIL",       "FLOOR",        "GREATEST",
    "LEAST",       "LENGTHB",     "SUBSTRB",    "INSTRB",       "SOUNDEX",
    "ROWIDTOCHAR", "CHARTOROWID", "RAWTOHEX",   "HEXTORAW",     "NEW_TIME",
    "TO_CLOB",     "EMPTY_CLOB",  "EMPTY_BLOB", "SYSTIMESTAMP", "CURRENT_DATE",
};

} // namespace

// ================================================================ entry

void Interpreter::runAnonymous()
{
    // RETURN at the top level ends the block normally; an EXIT or CONTINUE that no loop caught
    // reaches here and becomes PLS-00376 at the block's position.
    try {
        runBlock(*unit_.block, nullptr);
    } catch (const ReturnSignal&) {
        // RETURN ends an anonymous block normally.
    } catch (const ExitSignal&) {
        throw CompileError{unit_.block->line, unit_.block->column,
                           "PLS-00376: illegal EXIT/CONTINUE statement; it must appear inside a loop"};
    }
}

void Interpreter::note(PlException& e, int line)
{
    if (e.lastFrame == depth_)
        return;
    e.lastFrame = depth_;
    if (frameUnit_ && !frameUnit_->displayName.empty())
        e.stack.push_back(
            oraMessage(6512, "at \"" + frameUnit_->displayName + "\", line " + std::to_string(line)));
    else
        e.stack.push_back(oraMessage(6512, "at line " + std::to_string(line)));
}

void Interpreter::runBlock(const Block& block, Scope* parent)
{
    // Declarations run before the body and outside the handler try, so an exception raised while
    // declaring is never handled by this block's own handlers; it gets the declaration's line and
    // moves up. A host OraError is converted so handlers above can match it.
    Scope scope(parent);
    for (const auto& decl : block.decls) {
        try {
            declare(*decl, scope);
        } catch (PlException& e) {
            note(e, decl->line);
            throw;
        } catch (const OraError& error) {
            PlException e = fromOraError(error);
            note(e, decl->line);
            throw e;
        }
    }
    try {
        execList(block.body, scope);
    } catch (PlException& e) {
        // Handlers are tried in order and the first that matches runs; the exception sits on
        // handling_ while it runs so SQLCODE, SQLERRM and a bare RAISE see it, and the Pop guard
        // removes it even when the handler throws.
        for (const auto& handler : block.handlers) {
            if (!handles(handler, e, scope))
                continue;
            handling_.push_back(e);
            struct Pop
            {
                std::vector<PlException>& list;
                ~Pop() { list.pop_back(); }
            } pop{handling_};
            execList(handler.body, scope);
            return;
        }
        // No handler matched: the same exception object is rethrown with its stack kept.
        // CompileError, ReturnSignal and ExitSignal are not caught here at all.
        throw;
    }
}

bool Interpreter::handles(const Handler& handler, const PlException& e, Scope& scope)
{
    for (size_t i = 0; i < handler.names.size(); ++i) {
        const std::string& name = handler.names[i];
        if (name == "OTHERS")
            return true;
        std::string bare = name.rfind("STANDARD.", 0) == 0 ? name.substr(9) : name;
        if (auto declared = findException(bare, scope)) {
            if (declared->code ? (e.code == *declared->code) : (e.user == declared.get()))
                return true;
            continue;
        }
        auto it = kPredefined.find(bare);
        if (it != kPredefined.end()) {
            if (!e.user && e.code == it->second)
                return true;
            continue;
        }
        if (const NativeException* native = nativeException(name)) {
            if (!e.user && e.code == native->code)
                return true;
            continue;
        }
        notDeclared(name, handler.positions[i].first, handler.positions[i].second);
    }
    return false;
}

void Interpreter::execList(const StmtList& list, Scope& scope)
{
    for (const auto& stmt : list) {
        // Checked before every statement, so a long loop can be cancelled between statements.
        host_.checkCancel();
        try {
            exec(*stmt, scope);
        } catch (CompileError& error) {
            // A CompileError gets the innermost statement's position as its context; outer levels
            // find contextLine already set and leave it.
            if (!error.contextLine) {
                error.contextLine = stmt->line;
                error.contextColumn = stmt->column;
            }
            throw;
        } catch (PlException& e) {
            note(e, stmt->line);
            throw;
        } catch (const OraError& error) {
            // Host errors become PlException at the statement that caused them, so PL/SQL handlers
            // can catch them and the stack gets this statement's line.
            PlException e = fromOraError(error);
            note(e, stmt->line);
            throw e;
        }
    }
}

// ================================================================ declarations

TypeP Interpreter::scalarType(TypeInfo::Base base)
{
    // A fresh type with no length, precision or scale.
    auto type = std::make_shared<TypeInfo>();
    type->base = base;
    return type;
}

TypeP Interpreter::resolveType(const TypeRef& ref, Scope& scope)
{
    // %TYPE looks first at a local variable (x%TYPE) or a field of a local record (r.f%TYPE,
    // giving Any when r is no record or has no such field), then at a table column through
    // host_.describeTable; a name found nowhere is PLS-00201 with the full dotted text.
    if (ref.attr == TypeRef::Attr::Type) {
        const auto& q = ref.qualifier;
        if (q.size() == 1) {
            if (auto* var = findVariable(q[0], scope))
                return var->type;
        } else if (q.size() == 2) {
            if (auto* var = findVariable(q[0], scope)) {
                if (var->type->base == TypeInfo::Base::Record)
                    for (const auto& [n, t] : var->type->fields)
                        if (n == q[1])
                            return t;
                return scalarType(TypeInfo::Base::Any);
            }
        }
        if (q.size() >= 2) {
            // All parts but the last name the table, e.g. HR.EMP.SAL gives table HR.EMP and column
            // SAL; a link suffix on the column (SAL@L) moves to the table, giving HR.EMP@L and
            // SAL.
            std::string table = q[0];
            for (size_t i = 1; i + 1 < q.size(); ++i)
                table += "." + q[i];
            // t.c@link%TYPE: the link belongs to the table.
            std::string columnName = q.back();
            if (auto at = columnName.find('@'); at != std::string::npos) {
                table += columnName.substr(at);
                columnName.resize(at);
            }
            if (auto columns = host_.describeTable(table)) {
                for (const auto& column : *columns) {
                    if (column.name != columnName)
                        continue;
                    TypeRef scalar;
                    scalar.name = column.type;
                    scalar.length = column.length;
                    scalar.precision = column.precision;
                    scalar.scale = column.scale;
                    // The column is resolved as if it were written with its declared type, so a
                    // NUMBER(8,2) column gets scale rounding and precision checks.
                    return resolveType(scalar, scope);
                }
            }
        }
        std::string full = q[0];
        for (size_t i = 1; i < q.size(); ++i)
            full += "." + q[i];
        notDeclared(full, ref.line, ref.column);
    }
    if (ref.attr == TypeRef::Attr::RowType) {
        auto type = std::make_shared<TypeInfo>();
        type->base = TypeInfo::Base::Record;
        const auto& q = ref.qualifier;
        // A cursor's %ROWTYPE has dynamic fields filled in from whatever a fetch returns; a
        // table's gets one field per described column, in column order.
        if (q.size() == 1 && findCursor(q[0], scope)) {
            type->dynamicFields = true;
            return type;
        }
        std::string table = q[0];
        for (size_t i = 1; i < q.size(); ++i)
            table += "." + q[i];
        auto columns = host_.describeTable(table);
        if (!columns)
            notDeclared(table, ref.line, ref.column);
        for (const auto& column : *columns) {
            TypeRef scalar;
            scalar.name = column.type;
            scalar.length = column.length;
            scalar.precision = column.precision;
            scalar.scale = column.scale;
            type->fields.emplace_back(column.name, resolveType(scalar, scope));
        }
        return type;
    }
    if (!ref.qualifier.empty()) {
        // Types of the built-in packages (utl_file.file_type, dbms_output.chararr).
        std::vector<std::string> package(ref.qualifier.begin(), ref.qualifier.end() - 1);
        if (const NativePackage* native = nativePackageOf(package))
            if (TypeP type = native->findType(ref.qualifier.back()))
                return type;
        return scalarType(TypeInfo::Base::Any);
    }
    const std::string& n = ref.name;
    auto type = std::make_shared<TypeInfo>();
    type->length = ref.length;
    type->precision = ref.precision;
    type->scale = ref.scale;
    if (n == "NUMBER" || n == "DECIMAL" || n == "NUMERIC" || n == "FLOAT" || n == "REAL" ||
        n == "BINARY_DOUBLE" || n == "BINARY_FLOAT" || n == "DEC") {
        // NUMBER with scale 0, or with precision but no scale, becomes Integer: NUMBER(12) and
        // NUMBER(10,0) give Integer, NUMBER(8,2) and plain NUMBER give Number; FLOAT always stays
        // Number.
        type->base = (type->scale.value_or(-1) == 0 && n != "FLOAT") ? TypeInfo::Base::Integer
                                                                     : TypeInfo::Base::Number;
        if (type->base == TypeInfo::Base::Number && type->precision && !type->scale && n != "FLOAT")
            type->base = TypeInfo::Base::Integer; // NUMBER(12) holds whole numbers
    } else if (n == "INTEGER" || n == "INT" || n == "SMALLINT" || n == "PLS_INTEGER" ||
               n == "BINARY_INTEGER" || n == "NATURAL" || n == "POSITIVE" || n == "NATURALN" ||
               n == "POSITIVEN" || n == "SIMPLE_INTEGER") {
        type->base = TypeInfo::Base::Integer;
    } else if (n == "VARCHAR2" || n == "VARCHAR" || n == "STRING" || n == "NVARCHAR2" || n == "LONG" ||
               n == "CLOB" || n == "NCLOB" || n == "RAW" || n == "BLOB" || n == "ROWID" || n == "UROWID") {
        type->base = TypeInfo::Base::Varchar2;
        // LONG without a length gets 32760 as its character limit.
        if (n == "LONG" && !type->length)
            type->length = 32760;
    } else if (n == "CHAR" || n == "NCHAR" || n == "CHARACTER") {
        type->base = TypeInfo::Base::Char;
    } else if (n == "DATE" || n == "TIMESTAMP") {
        type->base = TypeInfo::Base::Date;
    } else if (n == "BOOLEAN") {
        type->base = TypeInfo::Base::Boolean;
    } else if (n == "SYS_REFCURSOR") {
        type->base = TypeInfo::Base::RefCursor;
    } else if (auto declared = findType(n, scope)) {
        return declared;
    } else {
        notDeclared(n, ref.line, ref.column);
    }
    return type;
}

PlValue Interpreter::initialValue(const TypeP& type)
{
    // Records get a fresh RecordValue with one field per declared field, built recursively; tables
    // an empty TableValue; any other type a default-constructed PlValue.
    PlValue value;
    if (type->base == TypeInfo::Base::Record) {
        value.kind = PlValue::Kind::Record;
        value.record = std::make_shared<RecordValue>();
        for (const auto& [name, fieldType] : type->fields) {
            value.record->names.push_back(name);
            value.record->values.push_back(initialValue(fieldType));
        }
    } else if (type->base == TypeInfo::Base::Table) {
        value.kind = PlValue::Kind::Table;
        value.table = std::make_shared<TableValue>();
    }
    return value;
}

void Interpreter::declare(const Decl& decl, Scope& scope)
{
    switch (decl.kind) {
    case Decl::Kind::Variable: {
        // A subtype declaration stores its resolved type under the name instead of creating a
        // variable.
        if (decl.isSubtype) {
            scope.types[decl.name] = resolveType(decl.type, scope);
            return;
        }
        auto var = std::make_unique<Variable>();
        var->type = resolveType(decl.type, scope);
        var->constant = decl.constant;
        var->notNull = decl.notNull;
        var->value = initialValue(var->type);
        // The initializer is evaluated before the variable is added to the scope, and coerce
        // applies the declared length, precision and scale to it.
        if (decl.init) {
            PlValue v = eval(*decl.init, scope);
            var->value = coerce(v, *var->type);
        }
        // NOT NULL and CONSTANT both need an initializer (PLS-00218); a NOT NULL variable
        // initialized to NULL raises ORA-06502 at run time.
        if ((var->notNull || var->constant) && !decl.init) {
            throw CompileError{
                decl.line, decl.column,
                "PLS-00218: a variable declared NOT NULL must have an initialization assignment"};
        }
        if (var->notNull && var->value.isNull())
            throw valueError("");
        scope.vars[decl.name] = std::move(var);
        return;
    }
    case Decl::Kind::Cursor:
        // The cursor keeps pointers to its declaration and to the declaring scope, so its query
        // later sees the names visible where it was declared; one shared CursorState serves every
        // OPEN of it.
        scope.cursors[decl.name] = CursorEntry{&decl, &scope, std::make_shared<CursorState>()};
        return;
    case Decl::Kind::Exception:
        scope.exceptions[decl.name] = decl.exception;
        return;
    case Decl::Kind::Pragma: {
        if (decl.name.empty())
            return;
        auto e = findException(decl.name, scope);
        if (!e)
            notDeclared(decl.name, decl.line, decl.column);
        e->code = -decl.pragmaCode;
        return;
    }
    case Decl::Kind::RecordType: {
        auto type = std::make_shared<TypeInfo>();
        type->base = TypeInfo::Base::Record;
        for (const auto& [name, ref] : decl.fields)
            type->fields.emplace_back(name, resolveType(ref, scope));
        scope.types[decl.name] = type;
        return;
    }
    case Decl::Kind::TableType: {
        auto type = std::make_shared<TypeInfo>();
        type->base = TypeInfo::Base::Table;
        type->element = resolveType(decl.element, scope);
        type->keyIsText = decl.keyIsText;
        scope.types[decl.name] = type;
        return;
    }
    case Decl::Kind::RefCursorType:
        scope.types[decl.name] = scalarType(TypeInfo::Base::RefCursor);
        return;
    case Decl::Kind::Subprogram: {
        auto& list = scope.subprograms[decl.name];
        // A body completes an earlier forward declaration of the same shape.
        for (auto& entry : list) {
            // Matching is by parameter count only: the first bodiless entry with the same count
            // takes the body, otherwise a new overload is added.
            if (!entry.sub->body && entry.sub->params.size() == decl.subprogram->params.size()) {
                entry.sub = decl.subprogram;
                return;
            }
        }
        list.push_back(SubprogramEntry{decl.subprogram, &scope});
        return;
    }
    }
}

// ================================================================ lookups

Variable* Interpreter::findVariable(const std::string& name, Scope& scope)
{
    // Each lookup walks the parent chain outward; variables, cursors, exceptions, types and
    // subprograms live in separate maps, so a variable and a cursor may share a name and the
    // caller's order of lookups decides which wins.
    for (Scope* s = &scope; s; s = s->parent) {
        auto it = s->vars.find(name);
        if (it != s->vars.end())
            return it->second.get();
    }
    return nullptr;
}

CursorEntry* Interpreter::findCursor(const std::string& name, Scope& scope)
{
    for (Scope* s = &scope; s; s = s->parent) {
        auto it = s->cursors.find(name);
        if (it != s->cursors.end())
            return &it->second;
    }
    return nullptr;
}

std::shared_ptr<ExceptionDecl> Interpreter::findException(const std::string& name, Scope& scope)
{
    for (Scope* s = &scope; s; s = s->parent) {
        auto it = s->exceptions.find(name);
        if (it != s->exceptions.end())
            return it->second;
    }
    return nullptr;
}

TypeP Interpreter::findType(const std::string& name, Scope& scope)
{
    for (Scope* s = &scope; s; s = s->parent) {
        auto it = s->types.find(name);
        if (it != s->types.end())
            return it->second;
    }
    return nullptr;
}

std::vector<SubprogramEntry>* Interpreter::findSubprograms(const std::string& name, Scope& scope)
{
    for (Scope* s = &scope; s; s = s->parent) {
        auto it = s->subprograms.find(name);
        if (it != s->subprograms.end())
            return &it->second;
    }
    return nullptr;
}

CursorState* Interpreter::cursorOf(const Expr& target, Scope& scope, bool forOpen)
{
    // Explicit cursors come first, then variables of type REF CURSOR or Any; any other single name
    // is PLS-00201 and a complex expression PLS-00456.
    if (target.kind == ExprKind::Name && target.parts.size() == 1) {
        const std::string& name = target.parts[0].name;
        if (auto* entry = findCursor(name, scope))
            return entry->state.get();
        if (auto* var = findVariable(name, scope)) {
            if (var->type->base == TypeInfo::Base::RefCursor || var->type->base == TypeInfo::Base::Any) {
                // For OPEN a cursor variable always gets a new CursorState, so a state handed out
                // earlier keeps its own rows; otherwise a state is created only when the variable
                // has none yet.
                if (forOpen || !var->value.cursor) {
                    var->value.kind = PlValue::Kind::Cursor;
                    if (!var->value.cursor || forOpen)
                        var->value.cursor = std::make_shared<CursorState>();
                }
                return var->value.cursor.get();
            }
        }
        notDeclared(name, target.line, target.column);
    }
    throw CompileError{target.line, target.column, "PLS-00456: item is not a cursor", true};
}

// ================================================================ values

std::optional<bool> Interpreter::truth(const PlValue& value)
{
    // NULL gives nullopt, which callers turn into false with value_or(false); a non-boolean is
    // PLS-00382 with position 0, which eval later replaces with the expression's position.
    if (value.isNull())
        return std::nullopt;
    if (value.kind != PlValue::Kind::Boolean)
        throw CompileError{0, 0, "PLS-00382: expression is of wrong type", true};
    return value.boolean;
}

PlValue Interpreter::toNumber(const PlValue& value)
{
    // Text is parsed with parseNumber; text that does not parse raises ORA-06502 "character to
    // number conversion error", and other kinds such as dates or booleans a plain ORA-06502.
    switch (value.kind) {
    case PlValue::Kind::Null:
    case PlValue::Kind::Number:
        return value;
    case PlValue::Kind::Text: {
        auto number = parseNumber(value.text);
        if (!number)
            throw valueError("character to number conversion error");
        return *number;
    }
    default:
        throw valueError("");
    }
}

PlValue Interpreter::toDate(const PlValue& value)
{
    if (value.isNull() || value.kind == PlValue::Kind::Date)
        return value;
    if (value.kind == PlValue::Kind::Text) {
        int64_t seconds;
        // A 19-character text that dateToSeconds accepts is taken as a date directly; other text
        // goes to the engine's TO_DATE so the session's date format applies, and no row gives
        // NULL.
        if (value.text.size() == 19 && dateToSeconds(value.text, seconds))
            return PlValue::fromDate(value.text);
        // Implicit conversion follows the session's NLS_DATE_FORMAT: the engine knows it.
        auto rows = host_.query("SELECT TO_DATE(:PLSQL_B0) FROM DUAL", {{"PLSQL_B0", value}});
        std::vector<PlValue> row;
        if (rows->next(row) && !row.empty())
            return row[0].kind == PlValue::Kind::Text ? PlValue::fromDate(row[0].text) : row[0];
        return {};
    }
    throw valueError("");
}

std::optional<std::string> Interpreter::textOf(const PlValue& value)
{
    // Dates are formatted by the engine's TO_CHAR, falling back to the stored text when it gives
    // NULL; records, tables and cursors cannot become text.
    if (value.kind == PlValue::Kind::Date) {
        auto rows = host_.query("SELECT TO_CHAR(:PLSQL_B0) FROM DUAL", {{"PLSQL_B0", value}});
        std::vector<PlValue> row;
        if (rows->next(row) && !row.empty() && !row[0].isNull())
            return toText(row[0]);
        return value.text;
    }
    if (value.kind == PlValue::Kind::Record || value.kind == PlValue::Kind::Table ||
        value.kind == PlValue::Kind::Cursor)
        throw CompileError{0, 0, "PLS-00306: wrong number or types of arguments in call to '||'", true};
    return toText(value);
}

PlValue Interpreter::coerce(const PlValue& value, const TypeInfo& type)
{
    // NULL stays NULL, with records and tables keeping their own null value; everything else is
    // converted to the target's base type and checked against its limits.
    if (value.isNull()) {
        if (type.base == TypeInfo::Base::Record || type.base == TypeInfo::Base::Table)
            return value;
        return {};
    }
    switch (type.base) {
    case TypeInfo::Base::Any:
        return copyOf(value);
    case TypeInfo::Base::Number:
    case TypeInfo::Base::Integer: {
        PlValue number = toNumber(value);
        // Integer targets round to the nearest whole number, halves away from zero, e.g. 2.5 gives
        // 3 and -2.5 gives -3.
        if (type.base == TypeInfo::Base::Integer && !number.isInteger)
            number = PlValue::fromDouble(std::round(number.real));
        // A scale rounds to that many decimal places, e.g. NUMBER(8,2) turns 3.14159 into 3.14.
        if (type.base == TypeInfo::Base::Number && type.scale && !number.isInteger) {
            double factor = std::pow(10.0, *type.scale);
            number = PlValue::fromDouble(std::round(number.real * factor) / factor);
        }
        // Precision bounds the whole-number digits: NUMBER(5,2) allows 5 - 2 = 3 of them, so
        // 999.99 passes and 1000 raises ORA-06502.
        if (type.precision) {
            int intDigits = *type.precision - type.scale.value_or(0);
            double limit = std::pow(10.0, intDigits);
            if (std::fabs(number.asDouble()) >= limit)
                throw valueError("number precision too large");
        }
        return number;
    }
    case TypeInfo::Base::Varchar2:
    case TypeInfo::Base::Char: {
        auto text = textOf(value);
        if (!text)
            return {};
        // Length is counted in characters via charLength, not bytes; a CHAR with a length is
        // blank-padded, e.g. CHAR(5) turns 'ab' into 'ab   '.
        int64_t length = charLength(*text);
        int limit = type.length.value_or(type.base == TypeInfo::Base::Char ? -1 : -1);
        if (limit >= 0 && length > limit)
            throw valueError("character string buffer too small");
        if (type.base == TypeInfo::Base::Char && type.length && length < *type.length)
            text->append(size_t(*type.length - length), ' ');
        return PlValue::fromText(*text);
    }
    case TypeInfo::Base::Date:
        return toDate(value);
    case TypeInfo::Base::Boolean:
        if (value.kind != PlValue::Kind::Boolean)
            throw CompileError{0, 0, "PLS-00382: expression is of wrong type", true};
        return value;
    case TypeInfo::Base::Record:
        if (value.kind != PlValue::Kind::Record)
            throw CompileError{0, 0, "PLS-00382: expression is of wrong type", true};
        // A record whose field count matches the declared type is rebuilt field by field through
        // coerce, so each field takes its declared type; otherwise it is copied as it is.
        if (!type.dynamicFields && !type.fields.empty() && value.record &&
            value.record->values.size() == type.fields.size()) {
            PlValue copy = initialValue(std::make_shared<TypeInfo>(type));
            for (size_t i = 0; i < type.fields.size(); ++i)
                copy.record->values[i] = coerce(value.record->values[i], *type.fields[i].second);
            return copy;
        }
        return copyOf(value);
    case TypeInfo::Base::Table:
        if (value.kind != PlValue::Kind::Table)
            throw CompileError{0, 0, "PLS-00382: expression is of wrong type", true};
        return copyOf(value);
    case TypeInfo::Base::RefCursor:
        // A cursor value is passed on as it is, so both holders share one cursor state.
        return value;
    }
    return value;
}

int Interpreter::compare(const PlValue& a, const PlValue& b)
{
    using K = PlValue::Kind;
    // When either side is a number both are converted, so '10' = 10 compares numerically and
    // non-numeric text raises ORA-06502; dates compare by the text each holds after toDate.
    if (a.kind == K::Number || b.kind == K::Number) {
        PlValue x = toNumber(a);
        PlValue y = toNumber(b);
        if (x.isInteger && y.isInteger)
            return x.integer < y.integer ? -1 : x.integer > y.integer ? 1 : 0;
        double dx = x.asDouble(), dy = y.asDouble();
        return dx < dy ? -1 : dx > dy ? 1 : 0;
    }
    if (a.kind == K::Date || b.kind == K::Date) {
        PlValue x = toDate(a);
        PlValue y = toDate(b);
        return x.text < y.text ? -1 : x.text > y.text ? 1 : 0;
    }
    // Booleans order FALSE before TRUE and texts by byte order; any other pair of kinds is
    // PLS-00306.
    if (a.kind == K::Boolean && b.kind == K::Boolean)
        return a.boolean == b.boolean ? 0 : (a.boolean ? 1 : -1);
    if (a.kind == K::Text && b.kind == K::Text)
        return a.text < b.text ? -1 : a.text > b.text ? 1 : 0;
    throw CompileError{0, 0, "PLS-00306: wrong number or types of arguments in call to '='", true};
}

// ================================================================ statements

void Interpreter::exec(const Stmt& stmt, Scope& scope)
{
    switch (stmt.kind) {
    case StmtKind::Null:
        return;
    case StmtKind::Assign:
        assign(*stmt.target, eval(*stmt.value, scope), scope);
        return;
    case StmtKind::Call: {
        const Expr& call = *stmt.target;
        // A procedure call tries, in order: a local subprogram by single name,
        // RAISE_APPLICATION_ERROR, a native package member (PKG.M or SYS.PKG.M), a collection
        // method on a table variable, then stored code; a variable by that name gives PLS-00221
        // and anything left PLS-00201.
        const NamePart& first = call.parts[0];
        if (call.parts.size() == 1) {
            if (auto* subs = findSubprograms(first.name, scope)) {
                invoke(*subs, first, scope);
                return;
            }
            if (first.name == "RAISE_APPLICATION_ERROR") {
                bool known = true;
                callBuiltin(first.name, first, scope, known);
                return;
            }
        }
        if (call.parts.size() >= 2) {
            size_t at = call.parts[0].name == "SYS" && call.parts.size() == 3 ? 1 : 0;
            if (call.parts.size() == at + 2 &&
                callPackage(call.parts[at].name, call.parts[at + 1], scope, nullptr))
                return;
            // A method of a collection: t.DELETE, t.DELETE(i).
            if (auto* var = findVariable(first.name, scope); var && var->value.kind == PlValue::Kind::Table) {
                // The method runs through eval, where evalName hands table variables to
                // collectionMethod; the value it returns is dropped.
                eval(call, scope);
                return;
            }
        }
        if (findVariable(first.name, scope))
            throw CompileError{stmt.line, stmt.column,
                               "PLS-00221: '" + first.name + "' is not a procedure or is undefined", true};
        if (callStored(call.parts, scope, nullptr, call.line, call.column))
            return;
        std::string full = first.name;
        for (size_t i = 1; i < call.parts.size(); ++i)
            full += "." + call.parts[i].name;
        notDeclared(full, stmt.line, stmt.column);
    }
    case StmtKind::If: {
        for (size_t i = 0; i < stmt.conds.size(); ++i) {
            // Conditions are tried in order; a NULL condition counts as false, so the ELSE branch
            // runs when every condition is FALSE or NULL.
            if (truth(eval(*stmt.conds[i], scope)).value_or(false)) {
                execList(stmt.blocks[i], scope);
                return;
            }
        }
        execList(stmt.elseBody, scope);
        return;
    }
    case StmtKind::Case: {
        PlValue operand;
        if (stmt.value)
            operand = eval(*stmt.value, scope);
        for (size_t i = 0; i < stmt.conds.size(); ++i) {
            PlValue when = eval(*stmt.conds[i], scope);
            // A simple CASE never matches when either the operand or the WHEN value is NULL; a
            // searched CASE takes the first TRUE condition. No match and no ELSE raises
            // CASE_NOT_FOUND (6592).
            bool match = stmt.value ? (!operand.isNull() && !when.isNull() && compare(operand, when) == 0)
                                    : truth(when).value_or(false);
            if (match) {
                execList(stmt.blocks[i], scope);
                return;
            }
        }
        if (!stmt.hasElse)
            throw predefined(6592);
        execList(stmt.elseBody, scope);
        return;
    }
    case StmtKind::Loop:
    case StmtKind::While: {
        for (;;) {
            // WHILE evaluates its condition before each pass and stops on FALSE or NULL; both
            // kinds otherwise end only through EXIT, RETURN or an exception.
            if (stmt.kind == StmtKind::While && !truth(eval(*stmt.value, scope)).value_or(false))
                return;
            bool stop = false;
            execLoopBody(stmt, scope, stop);
            if (stop)
                return;
        }
    }
    case StmtKind::ForRange: {
        // The bounds are evaluated once, before the first pass, and rounded to whole numbers, e.g.
        // 1.5 .. 3.4 runs 2 and 3; NULL bounds raise ORA-06502, and low > high runs no pass in
        // either direction.
        PlValue low = toNumber(eval(*stmt.low, scope));
        PlValue high = toNumber(eval(*stmt.high, scope));
        if (low.isNull() || high.isNull())
            throw valueError("");
        int64_t lo = int64_t(std::llround(low.asDouble()));
        int64_t hi = int64_t(std::llround(high.asDouble()));
        Scope loopScope(&scope);
        auto var = std::make_unique<Variable>();
        var->type = scalarType(TypeInfo::Base::Integer);
        // The counter is constant so target() rejects assignments to it, and it lives in a scope
        // of its own that ends with the loop.
        var->constant = true;
        Variable* counter = var.get();
        loopScope.vars[stmt.name] = std::move(var);
        for (int64_t i = stmt.reverse ? hi : lo; stmt.reverse ? i >= lo : i <= hi; stmt.reverse ? --i : ++i) {
            counter->value = PlValue::fromInteger(i);
            bool stop = false;
            execLoopBody(stmt, loopScope, stop);
            if (stop)
                return;
        }
        return;
    }
    case StmtKind::ForCursor:
        execForCursor(stmt, scope);
        return;
    case StmtKind::Exit:
    case StmtKind::Continue:
        // EXIT WHEN with a FALSE or NULL condition does nothing; otherwise an ExitSignal carrying
        // the label, empty when none, unwinds to the nearest loop that accepts it.
        if (!stmt.value || truth(eval(*stmt.value, scope)).value_or(false))
            throw ExitSignal{stmt.name, stmt.kind == StmtKind::Continue};
        return;
    case StmtKind::Return:
        // The value is kept in returnValue_ and ReturnSignal unwinds to invoke or runAnonymous;
        // hasReturnValue_ lets invoke tell a function's RETURN with a value from one without.
        if (stmt.value)
            returnValue_ = eval(*stmt.value, scope);
        hasReturnValue_ = stmt.value != nullptr;
        throw ReturnSignal{};
    case StmtKind::Raise:
        raiseNamed(stmt, scope);
        return;
    case StmtKind::Block:
        runBlock(*stmt.block, &scope);
        return;
    case StmtKind::Sql:
        execSql(stmt, scope);
        return;
    case StmtKind::Open:
        execOpen(stmt, scope);
        return;
    case StmtKind::Fetch:
        execFetch(stmt, scope);
        return;
    case StmtKind::Close:
        execClose(stmt, scope);
        return;
    case StmtKind::Commit:
        host_.commit();
        return;
    case StmtKind::Rollback:
        // A named ROLLBACK goes back to that savepoint only.
        if (stmt.name.empty())
            host_.rollback();
        else
            host_.rollbackToSavepoint(stmt.name);
        return;
    case StmtKind::Savepoint:
        host_.savepoint(stmt.name);
        return;
    case StmtKind::ExecuteImmediate:
        execDynamic(stmt, scope);
        return;
    case StmtKind::Goto:
        // Any GOTO raises PLS-00375; labels are not jumped to.
        throw CompileError{stmt.line, stmt.column,
                           "PLS-00375: illegal GOTO statement; this GOTO cannot branch to label '" +
                               stmt.name + "'"};
    }
}

void Interpreter::execLoopBody(const Stmt& stmt, Scope& scope, bool& stop)
{
    // An EXIT or CONTINUE without a label, or naming this loop's label, is consumed here; one
    // naming another label goes on to the outer loop. CONTINUE leaves stop false so the caller
    // starts the next pass.
    try {
        execList(stmt.body, scope);
    } catch (const ExitSignal& signal) {
        if (!signal.label.empty() && signal.label != stmt.label)
            throw;
        stop = !signal.isContinue;
    }
}

void Interpreter::raiseNamed(const Stmt& stmt, Scope& scope)
{
    // A bare RAISE rethrows the exception being handled with its stack and lastFrame reset, so the
    // new ORA-06512 lines start at this RAISE.
    if (stmt.name.empty()) {
        if (handling_.empty())
            throw CompileError{
                stmt.line, stmt.column,
                "PLS-00367: a RAISE statement with no exception name must be inside an exception "
                "handler"};
        PlException again = handling_.back();
        again.stack.clear();
        again.lastFrame = -1;
        throw again;
    }
    if (auto declared = findException(stmt.name, scope)) {
        PlException e;
        e.user = declared.get();
        if (declared->code) {
            e.code = *declared->code;
            e.message = oraMessage(e.code, "");
        } else {
            e.message = "User-Defined Exception";
        }
        throw e;
    }
    std::string bare = stmt.name.rfind("STANDARD.", 0) == 0 ? stmt.name.substr(9) : stmt.name;
    if (const NativeException* native = nativeException(bare))
        throw raised(*native);
    auto it = kPredefined.find(bare);
    if (it == kPredefined.end())
        notDeclared(stmt.name, stmt.line, stmt.column);
    throw predefined(it->second);
}

// ================================================================ cursors and SQL

std::string Interpreter::buildSql(const SqlText& sql, Scope& scope, std::vector<NamedValue>& binds,
                                  const CursorState* currentOf)
{
    // Rebuilds the statement text from its tokens, leaving out the ranges in sql.cut. PL/SQL
    // scalar variables become :PLSQL_Bn binds holding their current values, record fields r.f
    // become binds of the field, host binds keep their own names, and WHERE CURRENT OF c becomes a
    // ROWID test against the cursor's last fetched row.
    const Unit& unit = sql.unit ? *sql.unit : unit_;
    const auto& t = unit.tokens;
    std::string out;
    auto skipped = [&](size_t i) {
        for (const auto& [from, to] : sql.cut)
            if (i >= from && i < to)
                return true;
        return false;
    };
    auto bindValue = [&](const PlValue& value) {
        // bindCounter_ is a member and is not reset here, so bind names stay unique across all SQL
        // built during the run, e.g. the second bound value overall is PLSQL_B2.
        std::string name = "PLSQL_B" + std::to_string(++bindCounter_);
        binds.push_back({name, value});
        return ":" + name;
    };
    std::set<std::string> hostBindsUsed;
    // Columns of the tables the statement names, cached by columnsOf, so a column always wins over
    // a PL/SQL name.
    const std::set<std::string>& columns = columnsOf(sql);
    // depth and the three flags track where a token stands: inside an INSERT column list or on the
    // left of an UPDATE SET assignment a name is a column target and is never replaced by a
    // variable.
    int depth = 0;
    bool inInsertColumns = false;
    bool insertColumnsDone = false;
    bool inUpdateSet = false;
    size_t prevEnd = std::string::npos;
    for (size_t i = sql.first; i < sql.last; ++i) {
        if (skipped(i))
            continue;
        const Tok& tok = t[i];
        // Only whether tokens were apart is kept: any gap between them becomes one space.
        if (prevEnd != std::string::npos && tok.offset > prevEnd)
            out += ' ';
        prevEnd = tok.offset + tok.length;
        const Tok* prev = nullptr;
        // prev is the nearest earlier token that was not cut out, found again for each token.
        for (size_t j = i; j-- > sql.first;)
            if (!skipped(j)) {
                prev = &t[j];
                break;
            }
        if (tok.sym("(")) {
            ++depth;
            // A parenthesis at depth 1 right after a name, before VALUES or SELECT, opens the
            // INSERT column list, e.g. in INSERT INTO t (a) VALUES (a) the first a stays a column
            // and the second may become a bind.
            if (sql.verb == "INSERT" && !insertColumnsDone && depth == 1 && prev && prev->isName() &&
                !prev->is("VALUES"))
                inInsertColumns = true;
        } else if (tok.sym(")")) {
            --depth;
            if (inInsertColumns && depth == 0) {
                inInsertColumns = false;
                insertColumnsDone = true;
            }
        } else if (tok.is("VALUES") || tok.is("SELECT")) {
            insertColumnsDone = true;
        } else if (tok.is("SET") && sql.verb == "UPDATE" && depth == 0) {
            inUpdateSet = true;
        } else if (tok.is("WHERE") && depth == 0) {
            inUpdateSet = false;
        }
        // The cursor is looked up by name; when it is no explicit cursor, the caller's currentOf
        // state is used. An unknown or closed cursor raises INVALID_CURSOR (1001).
        if (tok.is("CURRENT") && i + 2 < sql.last && t[i + 1].is("OF") && t[i + 2].isName()) {
            CursorEntry* entry = findCursor(t[i + 2].text, scope);
            const CursorState* state = entry ? entry->state.get() : currentOf;
            if (!state || !state->open)
                throw predefined(1001);
            out += "ROWID = " + bindValue(state->currentRowid);
            i += 2;
            prevEnd = t[i].offset + t[i].length;
            continue;
        }
        // A host bind whose name has anything but upper-case letters, digits, _, $ or # is quoted;
        // each name is bound once, its value read through hostBind.
        if (tok.kind == TokKind::Bind) {
            out += ":" +
                   (tok.text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$#") == std::string::npos
                        ? tok.text
                        : "\"" + tok.text + "\"");
            if (hostBindsUsed.insert(tok.text).second)
                binds.push_back({tok.text, hostBind(tok.text)});
            continue;
        }
        bool afterDot = prev && prev->sym(".");
        // A name stays as written after a dot (a qualified column), as a column target, before "("
        // (a function call) or when it is a column of one of the statement's tables.
        bool columnPosition = inInsertColumns || (inUpdateSet && i + 1 < sql.last && t[i + 1].sym("=") &&
                                                  prev && (prev->is("SET") || prev->sym(",")));
        bool call = i + 1 < sql.last && t[i + 1].sym("(");
        // Inside SQL a column of the statement's tables wins over a PL/SQL name.
        if (tok.isName() && !afterDot && !columnPosition && !call && !columns.count(tok.text)) {
            if (Variable* var = findVariable(tok.text, scope)) {
                if (var->value.kind == PlValue::Kind::Record && i + 2 < sql.last && t[i + 1].sym(".") &&
                    t[i + 2].isName()) {
                    PlValue* field = var->value.record ? var->value.record->field(t[i + 2].text) : nullptr;
                    out += bindValue(field ? *field : PlValue());
                    i += 2;
                    prevEnd = t[i].offset + t[i].length;
                    continue;
                }
                // Whole records and tables are not bound; their names are copied into the text
                // unchanged.
                if (var->value.kind != PlValue::Kind::Record && var->value.kind != PlValue::Kind::Table) {
                    out += bindValue(var->value);
                    continue;
                }
            }
        }
        out.append(unit.text, tok.offset, tok.length);
    }
    return out;
}

const std::set<std::string>& Interpreter::columnsOf(const SqlText& sql)
{
    // Collects the columns of every table named after FROM, JOIN, UPDATE, INTO or DELETE,
    // including comma-separated FROM lists. Results are cached per unit and first token in
    // statementColumns_ and per table name in tableColumns_; an unknown table caches an empty
    // list, so each table is described at most once.
    const Unit& unit = sql.unit ? *sql.unit : unit_;
    auto key = std::make_pair(&unit, sql.first);
    auto cached = statementColumns_.find(key);
    if (cached != statementColumns_.end())
        return cached->second;
    std::set<std::string> names;
    const auto& t = unit.tokens;
    // Reads a dotted name starting at i, e.g. tokens HR . EMP give "HR.EMP", and sets end to the
    // token after it; a non-name at i gives an empty string.
    auto tableAt = [&](size_t i, size_t& end) {
        std::string name;
        end = i;
        while (end < sql.last && t[end].isName()) {
            name += t[end].text;
            if (end + 2 < sql.last && t[end + 1].sym(".") && t[end + 2].isName()) {
                name += ".";
                end += 2;
                continue;
            }
            ++end;
            break;
        }
        return name;
    };
    for (size_t i = sql.first; i < sql.last; ++i) {
        const Tok& tok = t[i];
        if (!(tok.is("FROM") || tok.is("JOIN") || tok.is("UPDATE") || tok.is("INTO") || tok.is("DELETE")))
            continue;
        size_t at = i + 1;
        for (;;) {
            size_t end;
            std::string table = tableAt(at, end);
            if (table.empty())
                break;
            auto& described = tableColumns_[table];
            if (!described) {
                auto columns = host_.describeTable(table);
                described = std::make_shared<std::vector<std::string>>();
                if (columns)
                    for (const auto& column : *columns)
                        described->push_back(column.name);
            }
            names.insert(described->begin(), described->end());
            at = end;
            // One following word that is no clause keyword is taken as the table's alias and
            // skipped.
            if (at < sql.last && t[at].kind == TokKind::Word && !t[at].is("WHERE") && !t[at].is("SET") &&
                !t[at].is("VALUES") && !t[at].is("ORDER") && !t[at].is("GROUP") && !t[at].is("FOR") &&
                !t[at].is("CONNECT") && !t[at].is("START") && !t[at].is("JOIN") && !t[at].is("ON") &&
                !t[at].is("LEFT") && !t[at].is("RIGHT") && !t[at].is("INNER") && !t[at].is("FULL") &&
                !t[at].is("SELECT") && !t[at].is("UNION") && !t[at].is("MINUS") && !t[at].is("INTERSECT"))
                ++at; // alias
            // Only a FROM list goes on to another table after a comma.
            if (!(at < sql.last && t[at].sym(",") && tok.is("FROM")))
                break;
            ++at;
        }
    }
    return statementColumns_.emplace(key, std::move(names)).first->second;
}

PlValue Interpreter::hostBind(const std::string& name)
{
    // With no bind object, or no bind of that name, ORA-01008 is raised.
    std::optional<PlValue> value = binds_ ? binds_->get(name) : std::nullopt;
    if (!value)
        throw makeException(1008, "not all variables bound");
    return *value;
}

namespace {

// FOR UPDATE cursors fetch the ROWID of each row beside its columns, for
// WHERE CURRENT OF: "select * from T where ..." becomes "select T.*, T.ROWID from T ...".
std::string withRowid(const std::vector<Tok>& t, const std::string& text, size_t first, size_t last,
                      const std::string& sql)
{
    // Returns the qualifier for ROWID, or an empty string when the query has no top-level FOR
    // UPDATE or no FROM. The qualifier is the first table after FROM without its @link part, or
    // its alias when a non-keyword word follows, e.g. FROM HR.EMP E ... FOR UPDATE gives E and
    // FROM EMP@L gives EMP.
    int depth = 0;
    size_t fromTok = 0;
    bool forUpdate = false;
    for (size_t i = first; i < last; ++i) {
        if (t[i].sym("("))
            ++depth;
        else if (t[i].sym(")"))
            --depth;
        else if (depth == 0 && t[i].is("FROM") && !fromTok)
            fromTok = i;
        else if (depth == 0 && t[i].is("FOR") && i + 1 < last && t[i + 1].is("UPDATE"))
            forUpdate = true;
    }
    if (!forUpdate || !fromTok)
        return {};
    size_t i = fromTok + 1;
    std::string table;
    bool inLink = false; // T@L is qualified as T
    while (i < last && (t[i].isName() || t[i].sym(".") || t[i].sym("@"))) {
        if (t[i].isName() && !table.empty() && !t[i - 1].sym(".") && !t[i - 1].sym("@"))
            break;
        inLink = inLink || t[i].sym("@");
        if (!inLink)
            table.append(text, t[i].offset, t[i].length);
        ++i;
    }
    std::string qualifier = table;
    if (i < last && t[i].kind == TokKind::Word && !t[i].is("WHERE") && !t[i].is("FOR") && !t[i].is("ORDER") &&
        !t[i].is("GROUP") && !t[i].is("CONNECT") && !t[i].is("START"))
        qualifier = t[i].text;
    (void)sql;
    return qualifier;
}

} // namespace

std::unique_ptr<HostRows> Interpreter::openQuery(const SqlText& sql, Scope& scope, CursorState& state)
{
    std::vector<NamedValue> binds;
    std::string text = buildSql(sql, scope, binds);
    const Unit& unit = sql.unit ? *sql.unit : unit_;
    // With FOR UPDATE the query gets qualifier.ROWID as its last column; state.withRowid tells
    // fetches to take it off each row and keep it as currentRowid.
    std::string qualifier = withRowid(unit.tokens, unit.text, sql.first, sql.last, text);
    state.withRowid = false;
    if (!qualifier.empty()) {
        // Rebuild with the ROWID column: after SELECT [*], before the first FROM at depth 0.
        std::string upper = text;
        std::transform(upper.begin(), upper.end(), upper.begin(),
                       [](unsigned char c) { return std::toupper(c); });
        size_t selectAt = upper.find("SELECT");
        int depth = 0;
        size_t fromAt = std::string::npos;
        bool inString = false;
        for (size_t i = selectAt + 6; i + 4 <= upper.size(); ++i) {
            char c = upper[i];
            if (c == '\'')
                inString = !inString;
            if (inString)
                continue;
            if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
            else if (depth == 0 && upper.compare(i, 4, "FROM") == 0 &&
                     (i == 0 || !std::isalnum((unsigned char)upper[i - 1])) &&
                     (i + 4 == upper.size() || !std::isalnum((unsigned char)upper[i + 4]))) {
                fromAt = i;
                break;
            }
        }
        if (selectAt != std::string::npos && fromAt != std::string::npos) {
            std::string list = text.substr(selectAt + 6, fromAt - selectAt - 6);
            std::string trimmed = list;
            trimmed.erase(0, trimmed.find_first_not_of(" \t\r\n"));
            trimmed.erase(trimmed.find_last_not_of(" \t\r\n") + 1);
            // A bare * cannot be followed by another column, so it is written as qualifier.*; e.g.
            // SELECT * FROM emp e ... FOR UPDATE becomes SELECT e.*, e.ROWID FROM emp e ... FOR
            // UPDATE.
            if (trimmed == "*")
                list = " " + qualifier + ".*";
            text = text.substr(0, selectAt + 6) + list + ", " + qualifier + ".ROWID " + text.substr(fromAt);
            state.withRowid = true;
        }
    }
    return host_.query(text, binds);
}

void Interpreter::assignRow(const std::vector<ExprP>& targets, const std::vector<HostColumn>& columns,
                            const std::vector<PlValue>& row, Scope& scope, const Expr* where)
{
    // One target with several columns must be a record and receives a new record named after the
    // columns; one target with one column takes the value, or a one-field record when it is a
    // declared record.
    if (targets.size() == 1 && columns.size() != 1) {
        Target dest = target(*targets[0], scope);
        if (!dest.slot || dest.slot->kind != PlValue::Kind::Record)
            throw CompileError{targets[0]->line, targets[0]->column,
                               "PLS-00394: wrong number of values in the INTO list of a FETCH statement",
                               true};
        PlValue record;
        record.kind = PlValue::Kind::Record;
        record.record = std::make_shared<RecordValue>();
        for (size_t i = 0; i < columns.size(); ++i) {
            record.record->names.push_back(columns[i].name);
            record.record->values.push_back(row[i]);
        }
        store(dest, record, *targets[0]);
        return;
    }
    if (targets.size() == 1 && columns.size() == 1) {
        Target dest = target(*targets[0], scope);
        if (dest.slot && dest.slot->kind == PlValue::Kind::Record && dest.type &&
            dest.type->base == TypeInfo::Base::Record) {
            PlValue record;
            record.kind = PlValue::Kind::Record;
            record.record = std::make_shared<RecordValue>();
            record.record->names.push_back(columns[0].name);
            record.record->values.push_back(row[0]);
            store(dest, record, *targets[0]);
        } else {
            store(dest, row[0], *targets[0]);
        }
        return;
    }
    // Otherwise targets and columns pair by position and must agree in count: too few targets are
    // PLS-00394, too many PLS-00395, reported at the cursor name when one is given.
    if (targets.size() != columns.size()) {
        const Expr& at = where ? *where : *targets[0];
        throw CompileError{at.line, at.column,
                           std::string("PLS-00") + (targets.size() < columns.size() ? "394" : "395") +
                               ": wrong number of values in the INTO list of a FETCH statement",
                           true};
    }
    for (size_t i = 0; i < targets.size(); ++i)
        assign(*targets[i], row[i], scope);
}

void Interpreter::execSql(const Stmt& stmt, Scope& scope)
{
    const SqlText& sql = stmt.sql;
    std::vector<NamedValue> binds;
    // SELECT without INTO is PLS-00428. implicit_ is replaced after each statement so SQL%FOUND
    // and SQL%ROWCOUNT describe the last one.
    if (sql.verb == "SELECT" || sql.verb == "WITH") {
        if (sql.into.empty())
            throw CompileError{stmt.line, stmt.column,
                               "PLS-00428: an INTO clause is expected in this SELECT statement"};
        std::string text = buildSql(sql, scope, binds);
        auto rows = host_.query(text, binds);
        const auto columns = rows->columns();
        // Each INTO collection is emptied, then row n, counted from 1, goes to key n of the
        // collection for its column; a single collection with several columns takes whole rows as
        // records. Targets that are no collection are skipped.
        if (sql.bulk) {
            // BULK COLLECT INTO one collection per column.
            std::vector<Target> dests;
            for (const auto& e : sql.into)
                dests.push_back(target(*e, scope));
            for (auto& d : dests)
                if (d.slot && d.slot->table)
                    d.slot->table->elements.clear();
            std::vector<PlValue> row;
            int64_t n = 0;
            while (rows->next(row)) {
                ++n;
                for (size_t i = 0; i < dests.size() && i < row.size(); ++i) {
                    if (!dests[i].slot || dests[i].slot->kind != PlValue::Kind::Table)
                        continue;
                    TableKey key;
                    key.number = double(n);
                    PlValue element = row[i];
                    if (dests.size() == 1 && row.size() > 1) {
                        element = PlValue();
                        element.kind = PlValue::Kind::Record;
                        element.record = std::make_shared<RecordValue>();
                        for (size_t c = 0; c < row.size(); ++c) {
                            element.record->names.push_back(columns[c].name);
                            element.record->values.push_back(row[c]);
                        }
                    }
                    dests[i].slot->table->elements[key] = element;
                }
            }
            implicit_ = CursorState();
            implicit_.found = n > 0;
            implicit_.rowcount = n;
            return;
        }
        std::vector<PlValue> row;
        // Exactly one row is required: none raises NO_DATA_FOUND (1403) with SQL%FOUND false, a
        // second raises TOO_MANY_ROWS (1422) with SQL%ROWCOUNT 2, and in both cases nothing is
        // assigned.
        if (!rows->next(row)) {
            implicit_ = CursorState();
            implicit_.found = false;
            throw predefined(1403);
        }
        std::vector<PlValue> extra;
        if (rows->next(extra)) {
            implicit_ = CursorState();
            implicit_.found = true;
            implicit_.rowcount = 2;
            throw predefined(1422);
        }
        assignRow(sql.into, columns, row, scope, nullptr);
        implicit_ = CursorState();
        implicit_.found = true;
        implicit_.rowcount = 1;
        return;
    }
    // DML with RETURNING goes to execReturning; the rest runs through host_.execute, whose row
    // count sets SQL%FOUND and SQL%ROWCOUNT.
    if (sql.returning.second > sql.returning.first) {
        execReturning(stmt, scope);
        return;
    }
    std::string text = buildSql(sql, scope, binds);
    int64_t count = host_.execute(text, binds);
    implicit_ = CursorState();
    implicit_.found = count > 0;
    implicit_.rowcount = count;
}

// UPDATE/DELETE ... RETURNING ... INTO: the rows are found by ROWID first, so
// that the values read are those of exactly the rows the statement changes
// (after an UPDATE, before a DELETE).
void Interpreter::execReturning(const Stmt& stmt, Scope& scope)
{
    const SqlText& sql = stmt.sql;
    const Unit& unit = sql.unit ? *sql.unit : unit_;
    const auto& t = unit.tokens;
    if (sql.verb != "UPDATE" && sql.verb != "DELETE" && sql.verb != "INSERT")
        throw makeException(3001, "unimplemented feature");
    // Skips the verb and an optional FROM or INTO, then reads the table name with dots and @link
    // kept, and an optional alias; the alias, or the table name when there is none, qualifies
    // ROWID in every query below.
    size_t i = sql.first + 1;
    if ((sql.verb == "DELETE" && t[i].is("FROM")) || (sql.verb == "INSERT" && t[i].is("INTO")))
        ++i;
    std::string table;
    while (i < sql.last && (t[i].isName() || t[i].sym(".") || t[i].sym("@"))) {
        if (t[i].isName() && !table.empty() && !t[i - 1].sym(".") && !t[i - 1].sym("@"))
            break;
        table.append(unit.text, t[i].offset, t[i].length);
        ++i;
    }
    std::string qualifier = table;
    if (i < sql.last && t[i].isName() && !t[i].is("SET") && !t[i].is("WHERE") && !t[i].is("RETURNING") &&
        !t[i].is("VALUES") && !t[i].is("SELECT"))
        qualifier = t[i++].text;
    size_t where = 0;
    int depth = 0;
    // The first top-level WHERE before returning.first - 1, the token taken as RETURNING, starts
    // the condition, which ends just before that token.
    for (size_t k = i; k < sql.returning.first - 1; ++k) {
        if (t[k].sym("("))
            ++depth;
        else if (t[k].sym(")"))
            --depth;
        else if (depth == 0 && t[k].is("WHERE") && !where)
            where = k;
    }
    std::vector<NamedValue> binds;
    std::string whereText;
    // The condition is rebuilt by buildSql as a piece of its own, so its PL/SQL names become binds
    // in `binds`, which only the ROWID query uses.
    if (where) {
        SqlText part;
        part.unit = &unit;
        part.verb = "SELECT";
        part.first = where;
        part.last = sql.returning.first - 1;
        whereText = " " + buildSql(part, scope, binds);
    }
    SqlText returning;
    returning.unit = &unit;
    returning.verb = "SELECT";
    returning.first = sql.returning.first;
    returning.last = sql.returning.second;
    std::vector<NamedValue> returningBinds;
    std::string expressions = buildSql(returning, scope, returningBinds);
    std::string from = " FROM " + table + (qualifier != table ? " " + qualifier : "");

    std::vector<PlValue> rowids;
    // For UPDATE and DELETE the ROWIDs of the rows matched are read before the change; more than
    // one without BULK COLLECT raises TOO_MANY_ROWS before anything is changed.
    if (sql.verb != "INSERT") {
        auto rows = host_.query("SELECT " + qualifier + ".ROWID" + from + whereText, binds);
        std::vector<PlValue> row;
        while (rows->next(row))
            rowids.push_back(row[0]);
        // Scalar targets take one row: more fail before anything is changed.
        if (rowids.size() > 1 && !sql.bulk)
            throw predefined(1422);
    }
    // Reads the RETURNING expressions for each collected ROWID with one query per row; a row no
    // longer found is left out, and columns keep the last query's description, empty when there
    // were no ROWIDs.
    auto readRows = [&]() {
        std::vector<std::vector<PlValue>> result;
        std::vector<HostColumn> columns;
        for (const auto& rowid : rowids) {
            auto b = returningBinds;
            b.push_back({"PLSQL_RID", rowid});
            auto rows = host_.query(
                "SELECT " + expressions + from + " WHERE " + qualifier + ".ROWID = :PLSQL_RID", b);
            columns = rows->columns();
            std::vector<PlValue> row;
            if (rows->next(row))
                result.push_back(row);
        }
        return std::make_pair(columns, result);
    };
    std::pair<std::vector<HostColumn>, std::vector<std::vector<PlValue>>> values;
    // DELETE reads before the statement runs and UPDATE and INSERT after it, so the values are
    // those deleted or those the rows now hold.
    if (sql.verb == "DELETE")
        values = readRows();
    std::vector<NamedValue> dmlBinds;
    int64_t count = host_.execute(buildSql(sql, scope, dmlBinds), dmlBinds);
    implicit_ = CursorState();
    implicit_.found = count > 0;
    implicit_.rowcount = count;
    // INSERT finds no rows beforehand; the new row's ROWID comes from the host after the insert,
    // when it knows one.
    if (sql.verb == "INSERT" && count > 0)
        if (auto rowid = host_.lastInsertedRowid())
            rowids.push_back(*rowid);
    if (sql.verb == "UPDATE" || sql.verb == "INSERT")
        values = readRows();
    auto& [columns, rows] = values;
    // Each INTO collection gets column c of row r at key r + 1; targets that are no collection are
    // skipped.
    if (sql.bulk) {
        for (size_t c = 0; c < sql.into.size(); ++c) {
            Target dest = target(*sql.into[c], scope);
            if (!dest.slot || dest.slot->kind != PlValue::Kind::Table)
                continue;
            dest.slot->table->elements.clear();
            for (size_t r = 0; r < rows.size(); ++r) {
                TableKey key;
                key.number = double(r + 1);
                dest.slot->table->elements[key] = c < rows[r].size() ? rows[r][c] : PlValue();
            }
        }
        return;
    }
    if (rows.size() > 1)
        throw predefined(1422);
    // No affected row sets every INTO target to NULL rather than raising NO_DATA_FOUND.
    if (rows.empty()) {
        for (const auto& e : sql.into)
            assign(*e, PlValue(), scope);
        return;
    }
    if (columns.empty())
        return;
    assignRow(sql.into, columns, rows[0], scope, nullptr);
}

void Interpreter::execOpen(const Stmt& stmt, Scope& scope)
{
    const Expr& target = *stmt.target;
    CursorState bindCursor;
    // OPEN ... FOR a query or dynamic text needs a cursor variable or a host bind; the bind case
    // fills a local state whose rows are then handed to the client.
    if (stmt.hasQuery || stmt.value) {
        CursorState* state = target.kind == ExprKind::Bind ? &bindCursor : cursorOf(target, scope, true);
        if (stmt.hasQuery) {
            state->rows = openQuery(stmt.sql, scope, *state);
        } else {
            auto text = textOf(eval(*stmt.value, scope));
            std::vector<NamedValue> binds;
            std::string sql = text.value_or("");
            // OPEN FOR 'text' USING ...: placeholders by position.
            auto tokens = tokenizePlsql(sql);
            std::string rewritten;
            size_t last = 0;
            size_t n = 0;
            for (const auto& tok : tokens) {
                if (tok.kind != TokKind::Bind)
                    continue;
                if (n >= stmt.usingArgs.size())
                    throw makeException(1008, "not all variables bound");
                std::string name = "PLSQL_U" + std::to_string(++n);
                rewritten += sql.substr(last, tok.offset - last) + ":" + name;
                last = tok.offset + tok.length;
                binds.push_back({name, eval(*stmt.usingArgs[n - 1].second, scope)});
            }
            rewritten += sql.substr(last);
            state->rows = host_.query(rewritten, binds);
        }
        // The rows move to the client's cursor bind; a client without such a bind gets ORA-01008.
        if (target.kind == ExprKind::Bind) {
            if (!binds_ || !binds_->setCursor(target.text, std::move(state->rows)))
                throw makeException(1008, "not all variables bound");
            return;
        }
        state->columns = state->rows->columns();
        // The ROWID column added for FOR UPDATE is dropped from the described columns so it never
        // reaches records.
        if (state->withRowid && !state->columns.empty())
            state->columns.pop_back();
        state->open = true;
        // found is reset to unknown so %FOUND is NULL until the first fetch, and %ROWCOUNT starts
        // at 0.
        state->found.reset();
        state->rowcount = 0;
        return;
    }
    // A plain OPEN needs an explicit cursor named by a single name; opening one already open
    // raises CURSOR_ALREADY_OPEN (6511).
    if (target.kind != ExprKind::Name || target.parts.size() != 1)
        throw CompileError{target.line, target.column, "PLS-00456: item is not a cursor", true};
    const NamePart& part = target.parts[0];
    CursorEntry* entry = findCursor(part.name, scope);
    if (!entry)
        notDeclared(part.name, target.line, target.column);
    CursorState& state = *entry->state;
    if (state.open)
        throw predefined(6511);
    // Parameters live in a scope whose parent is the cursor's declaring scope, so the query sees
    // what was visible at the declaration plus its parameters; the argument expressions are
    // evaluated in the caller's scope.
    Scope params(entry->scope);
    const auto& declared = entry->decl->params;
    size_t positional = 0;
    std::map<std::string, const Expr*> given;
    // Positional arguments fill parameters in order and named ones by name, a later one for the
    // same parameter replacing an earlier one; too many positional arguments, or a parameter with
    // neither argument nor default, is PLS-00306.
    for (const auto& arg : part.args) {
        if (arg.name.empty()) {
            if (positional >= declared.size())
                throw CompileError{
                    target.line, target.column,
                    "PLS-00306: wrong number or types of arguments in call to '" + part.name + "'", true};
            given[declared[positional++].name] = arg.value.get();
        } else {
            given[arg.name] = arg.value.get();
        }
    }
    for (const auto& param : declared) {
        auto var = std::make_unique<Variable>();
        // Parameter types are resolved in the scope of the OPEN, and each parameter is a constant.
        var->type = resolveType(param.type, scope);
        var->constant = true;
        auto it = given.find(param.name);
        if (it != given.end())
            var->value = coerce(eval(*it->second, scope), *var->type);
        else if (param.defaultValue)
            var->value = coerce(eval(*param.defaultValue, scope), *var->type);
        else
            throw CompileError{target.line, target.column,
                               "PLS-00306: wrong number or types of arguments in call to '" + part.name + "'",
                               true};
        params.vars[param.name] = std::move(var);
    }
    state.rows = openQuery(entry->decl->query, params, state);
    state.columns = state.rows->columns();
    if (state.withRowid && !state.columns.empty())
        state.columns.pop_back();
    state.open = true;
    state.found.reset();
    state.rowcount = 0;
}

void Interpreter::execFetch(const Stmt& stmt, Scope& scope)
{
    CursorState* state = cursorOf(*stmt.target, scope, false);
    if (!state->open)
        throw predefined(1001);
    // Fetches one row and, for FOR UPDATE cursors, moves its trailing ROWID into currentRowid for
    // WHERE CURRENT OF.
    auto fetchOne = [&](std::vector<PlValue>& row) {
        if (!state->rows->next(row))
            return false;
        if (state->withRowid && !row.empty()) {
            state->currentRowid = row.back();
            row.pop_back();
        }
        return true;
    };
    // LIMIT n stops after n rows, a fraction truncated; without it every remaining row is read.
    // The collection is emptied and refilled from key 1 on each fetch, while %ROWCOUNT keeps
    // growing across fetches.
    if (stmt.bulk) {
        std::optional<int64_t> limit;
        if (stmt.value) {
            PlValue l = toNumber(eval(*stmt.value, scope));
            limit = l.isInteger ? l.integer : int64_t(l.real);
        }
        Target dest = target(*stmt.into[0], scope);
        if (!dest.slot || dest.slot->kind != PlValue::Kind::Table)
            throw CompileError{stmt.line, stmt.column,
                               "PLS-00497: cannot mix between single row and multi-row (BULK) in INTO list",
                               true};
        dest.slot->table->elements.clear();
        std::vector<PlValue> row;
        int64_t n = 0;
        while ((!limit || n < *limit) && fetchOne(row)) {
            ++n;
            ++state->rowcount;
            PlValue element = row.empty() ? PlValue() : row[0];
            if (row.size() > 1) {
                element = PlValue();
                element.kind = PlValue::Kind::Record;
                element.record = std::make_shared<RecordValue>();
                for (size_t c = 0; c < row.size(); ++c) {
                    element.record->names.push_back(state->columns[c].name);
                    element.record->values.push_back(row[c]);
                }
            }
            TableKey key;
            key.number = double(n);
            dest.slot->table->elements[key] = element;
        }
        state->found = n > 0;
        return;
    }
    std::vector<PlValue> row;
    // Past the last row a FETCH only sets %NOTFOUND; the INTO targets keep their values.
    if (!fetchOne(row)) {
        state->found = false;
        return;
    }
    state->found = true;
    ++state->rowcount;
    // INTO count errors are reported at the cursor name's position.
    assignRow(stmt.into, state->columns, row, scope, stmt.target.get());
}

void Interpreter::execClose(const Stmt& stmt, Scope& scope)
{
    CursorState* state = cursorOf(*stmt.target, scope, false);
    if (!state->open)
        throw predefined(1001);
    // Dropping rows releases the host query; closing a cursor that is not open raises
    // INVALID_CURSOR.
    state->rows.reset();
    state->open = false;
}

void Interpreter::execForCursor(const Stmt& stmt, Scope& scope)
{
    CursorState local;
    CursorState* state = &local;
    // An inline query uses a state local to the loop; a named cursor is opened through execOpen,
    // so parameters, defaults and the already-open check apply as for OPEN.
    if (stmt.hasQuery) {
        local.rows = openQuery(stmt.sql, scope, local);
        local.columns = local.rows->columns();
        if (local.withRowid && !local.columns.empty())
            local.columns.pop_back();
        local.open = true;
    } else {
        const Expr& target = *stmt.target;
        if (target.kind != ExprKind::Name || target.parts.size() != 1)
            throw CompileError{target.line, target.column, "PLS-00456: item is not a cursor", true};
        CursorEntry* entry = findCursor(target.parts[0].name, scope);
        if (!entry)
            notDeclared(target.parts[0].name, target.line, target.column);
        Stmt open;
        open.kind = StmtKind::Open;
        open.line = stmt.line;
        open.column = stmt.column;
        // The OPEN reads the cursor's name and arguments from the loop's target.
        open.target.reset(const_cast<Expr*>(&target));
        struct Release
        {
            Stmt& s;
            ~Release() { (void)s.target.release(); }
        } release{open};
        execOpen(open, scope);
        state = entry->state.get();
    }
    // The cursor is closed however the loop ends: rows exhausted, EXIT, RETURN or an exception.
    struct CloseAtEnd
    {
        CursorState* s;
        ~CloseAtEnd()
        {
            s->rows.reset();
            s->open = false;
        }
    } closeAtEnd{state};

    Scope loopScope(&scope);
    // The loop record has dynamic fields and is rebuilt for every row from the cursor's column
    // names, so each pass sees a fresh record.
    auto var = std::make_unique<Variable>();
    auto type = std::make_shared<TypeInfo>();
    type->base = TypeInfo::Base::Record;
    type->dynamicFields = true;
    var->type = type;
    var->value = initialValue(var->type);
    Variable* record = var.get();
    loopScope.vars[stmt.name] = std::move(var);
    std::vector<PlValue> row;
    for (;;) {
        if (!state->rows->next(row)) {
            state->found = false;
            return;
        }
        if (state->withRowid && !row.empty()) {
            state->currentRowid = row.back();
            row.pop_back();
        }
        state->found = true;
        ++state->rowcount;
        record->value = PlValue();
        record->value.kind = PlValue::Kind::Record;
        record->value.record = std::make_shared<RecordValue>();
        for (size_t i = 0; i < row.size() && i < state->columns.size(); ++i) {
            record->value.record->names.push_back(state->columns[i].name);
            record->value.record->values.push_back(row[i]);
        }
        bool stop = false;
        execLoopBody(stmt, loopScope, stop);
        if (stop)
            return;
    }
}

namespace {

// Dynamic SQL given as a PL/SQL block runs with the USING arguments as its binds.
class UsingBinds : public HostBinds
{
public:
    // One value per placeholder name of the dynamic block; set() only changes names already
    // present, so the block cannot add binds.
    std::map<std::string, PlValue> values;
    std::optional<PlValue> get(const std::string& name) const override
    {
        auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    bool set(const std::string& name, const PlValue& value) override
    {
        auto it = values.find(name);
        if (it == values.end())
            return false;
        it->second = value;
        return true;
    }
};

} // namespace

void Interpreter::execDynamic(const Stmt& stmt, Scope& scope)
{
    auto text = textOf(eval(*stmt.value, scope));
    // A NULL statement text, or one with no tokens, raises ORA-00900.
    if (!text)
        throw makeException(900, "invalid SQL statement");
    std::string sql = *text;
    auto tokens = tokenizePlsql(sql);
    if (tokens.empty() || tokens[0].kind == TokKind::End)
        throw makeException(900, "invalid SQL statement");
    const std::string verb = tokens[0].text;
    // A BEGIN or DECLARE text runs as an anonymous block with USING values bound in order of each
    // distinct name's first appearance, e.g. ':a :b :a' takes two values. OUT arguments start
    // NULL.
    if (verb == "BEGIN" || verb == "DECLARE") {
        UsingBinds using_;
        std::vector<std::string> order;
        for (const auto& tok : tokens)
            if (tok.kind == TokKind::Bind && std::find(order.begin(), order.end(), tok.text) == order.end())
                order.push_back(tok.text);
        if (order.size() > stmt.usingArgs.size())
            throw makeException(1008, "not all variables bound");
        for (size_t i = 0; i < order.size(); ++i)
            using_.values[order[i]] = stmt.usingArgs[i].first == ParamMode::Out
                                          ? PlValue()
                                          : eval(*stmt.usingArgs[i].second, scope);
        // The block reads and writes its binds through using_; afterwards OUT and IN OUT values
        // are assigned back to their USING arguments in order.
        runAnonymousBlock(host_, sql, &using_);
        for (size_t i = 0; i < order.size(); ++i)
            if (stmt.usingArgs[i].first != ParamMode::In)
                assign(*stmt.usingArgs[i].second, using_.values[order[i]], scope);
        return;
    }
    // SQL: placeholders bind by position.
    std::vector<NamedValue> binds;
    std::string rewritten;
    size_t last = 0;
    size_t n = 0;
    // Other SQL binds by placeholder occurrence, as OPEN ... FOR with dynamic text does.
    for (const auto& tok : tokens) {
        if (tok.kind != TokKind::Bind)
            continue;
        if (n >= stmt.usingArgs.size())
            throw makeException(1008, "not all variables bound");
        std::string name = "PLSQL_U" + std::to_string(++n);
        rewritten += sql.substr(last, tok.offset - last) + ":" + name;
        last = tok.offset + tok.length;
        binds.push_back({name, eval(*stmt.usingArgs[n - 1].second, scope)});
    }
    rewritten += sql.substr(last);
    if (verb == "SELECT" || verb == "WITH") {
        auto rows = host_.query(rewritten, binds);
        // A query without INTO runs and its rows are dropped; with INTO it needs exactly one row,
        // as a static SELECT INTO does.
        if (stmt.into.empty())
            return;
        std::vector<PlValue> row;
        if (!rows->next(row))
            throw predefined(1403);
        std::vector<PlValue> extra;
        if (rows->next(extra))
            throw predefined(1422);
        assignRow(stmt.into, rows->columns(), row, scope, nullptr);
        implicit_ = CursorState();
        implicit_.found = true;
        implicit_.rowcount = 1;
        return;
    }
    int64_t count = host_.execute(rewritten, binds);
    implicit_ = CursorState();
    implicit_.found = count > 0;
    implicit_.rowcount = count;
}

// ================================================================ assignment

Interpreter::Target Interpreter::target(const Expr& expr, Scope& scope)
{
    Target result;
    // A bind target is only recorded here; store() writes it to the client.
    if (expr.kind == ExprKind::Bind) {
        result.bind = expr.text;
        return result;
    }
    if (expr.kind != ExprKind::Name)
        throw CompileError{expr.line, expr.column,
                           "PLS-00363: expression cannot be used as an assignment target", true};
    const NamePart& first = expr.parts[0];
    Variable* var = findVariable(first.name, scope);
    size_t firstPart = 0;
    // When no local variable has the first name, pkg.var and owner.pkg.var are tried: an existing
    // package is instantiated, running its initialisation on first use, and its variable is taken
    // only when the spec declares it.
    if (!var && expr.parts.size() >= 2) {
        // pkg.variable or schema.pkg.variable: the package's state in this session.
        for (size_t n : {size_t(2), size_t(3)}) {
            if (expr.parts.size() < n)
                break;
            std::string owner = n == 3 ? expr.parts[0].name : "";
            std::string pkgName = expr.parts[n - 2].name;
            if (!host_.loadStoredUnitHeader(owner, pkgName, "PACKAGE"))
                continue;
            auto pkg = instantiate(owner, pkgName, expr.line, expr.column);
            auto it = pkg->scope->vars.find(expr.parts[n - 1].name);
            if (it != pkg->scope->vars.end() && pkg->publicNames.count(expr.parts[n - 1].name)) {
                var = it->second.get();
                firstPart = n - 1;
                break;
            }
        }
    }
    if (!var) {
        // Cursors, subprograms and constants cannot be assigned (PLS-00363).
        if (findCursor(first.name, scope) || findSubprograms(first.name, scope))
            throw CompileError{
                expr.line, expr.column,
                "PLS-00363: expression '" + first.name + "' cannot be used as an assignment target", true};
        notDeclared(first.name, expr.line, expr.column);
    }
    if (var->constant)
        throw CompileError{
            expr.line, expr.column,
            "PLS-00363: expression '" + first.name + "' cannot be used as an assignment target", true};
    result.variable = var;
    result.slot = &var->value;
    result.type = var->type;
    // Each later part steps into a record field: a field missing from a record with dynamic fields
    // is appended, so r.new_col := x creates it, otherwise PLS-00302. A part with one argument
    // indexes a collection, creating a missing element with its initial value, so t(5) := x adds
    // key 5.
    auto descend = [&](const NamePart& part, bool isFirst) {
        if (!isFirst) {
            if (result.slot->kind != PlValue::Kind::Record || !result.slot->record)
                throw CompileError{part.line, part.column,
                                   "PLS-00302: component '" + part.name + "' must be declared", true};
            PlValue* field = result.slot->record->field(part.name);
            TypeP fieldType;
            if (result.type && result.type->base == TypeInfo::Base::Record) {
                for (const auto& [n, t] : result.type->fields)
                    if (n == part.name)
                        fieldType = t;
            }
            if (!field) {
                if (!result.type || !result.type->dynamicFields)
                    throw CompileError{part.line, part.column,
                                       "PLS-00302: component '" + part.name + "' must be declared", true};
                result.slot->record->names.push_back(part.name);
                result.slot->record->values.push_back(PlValue());
                field = &result.slot->record->values.back();
            }
            result.slot = field;
            result.type = fieldType ? fieldType : scalarType(TypeInfo::Base::Any);
        }
        if (part.hasArgs) {
            if (result.slot->kind != PlValue::Kind::Table || part.args.size() != 1)
                throw CompileError{part.line, part.column,
                                   "PLS-00308: this construct is not allowed as the origin of an assignment",
                                   true};
            PlValue index = eval(*part.args[0].value, scope);
            if (index.isNull())
                throw valueError("NULL index table key value");
            TableKey key;
            bool textKey = result.type && result.type->keyIsText;
            // Collections indexed by text take the index's text form as the key; all others take
            // it as a number.
            if (textKey) {
                key.numeric = false;
                key.text = textOf(index).value_or("");
            } else {
                PlValue number = toNumber(index);
                key.number = number.asDouble();
            }
            TypeP element =
                result.type && result.type->element ? result.type->element : scalarType(TypeInfo::Base::Any);
            auto& elements = result.slot->table->elements;
            auto it = elements.find(key);
            if (it == elements.end())
                it = elements.emplace(key, initialValue(element)).first;
            result.slot = &it->second;
            result.type = element;
        }
    };
    for (size_t i = firstPart; i < expr.parts.size(); ++i)
        descend(expr.parts[i], i == firstPart);
    return result;
}

void Interpreter::store(Target& dest, const PlValue& value, const Expr& where)
{
    // Bind targets go to the client without coercion. Other targets are coerced to their type; NOT
    // NULL refuses NULL only when the whole variable, not a field or element, is the target. A
    // CompileError without a position takes the target's position.
    if (!dest.bind.empty()) {
        if (!binds_ || !binds_->set(dest.bind, value.kind == PlValue::Kind::Date ? value : value))
            throw makeException(1008, "not all variables bound");
        return;
    }
    try {
        PlValue coerced = dest.type ? coerce(value, *dest.type) : copyOf(value);
        if (dest.variable && dest.variable->notNull && coerced.isNull() && dest.slot == &dest.variable->value)
            throw valueError("");
        *dest.slot = std::move(coerced);
    } catch (CompileError& error) {
        if (error.line == 0) {
            error.line = where.line;
            error.column = where.column;
        }
        throw;
    }
}

void Interpreter::assign(const Expr& expr, const PlValue& value, Scope& scope)
{
    // The target is resolved after the caller has computed the value, so index expressions on the
    // left run after the right-hand side.
    Target dest = target(expr, scope);
    store(dest, value, expr);
}

// ================================================================ expressions

PlValue Interpreter::eval(const Expr& expr, Scope& scope)
{
    try {
        switch (expr.kind) {
        case ExprKind::Literal:
            return expr.value;
        case ExprKind::Bind:
            return hostBind(expr.text);
        case ExprKind::Name:
            return evalName(expr, scope);
        case ExprKind::CursorAttr:
            return evalCursorAttr(expr, scope);
        case ExprKind::Unary: {
            PlValue a = eval(*expr.a, scope);
            // NOT NULL is NULL; any other unary operator is numeric, where + only converts to a
            // number.
            if (expr.op == "NOT") {
                auto t = truth(a);
                return t ? PlValue::fromBoolean(!*t) : PlValue();
            }
            PlValue n = toNumber(a);
            if (n.isNull() || expr.op == "+")
                return n;
            return n.isInteger ? PlValue::fromInteger(-n.integer) : PlValue::fromDouble(-n.real);
        }
        case ExprKind::Binary:
            return evalBinary(expr, scope);
        case ExprKind::IsNull: {
            bool isNull = eval(*expr.a, scope).isNull();
            return PlValue::fromBoolean(expr.negated ? !isNull : isNull);
        }
        // Value and pattern are decoded from UTF-8 to code points so that _ matches one character,
        // not one byte; a NULL value or pattern gives NULL. The escape is the first byte of the
        // ESCAPE text.
        case ExprKind::Like: {
            auto value = textOf(eval(*expr.a, scope));
            auto pattern = textOf(eval(*expr.b, scope));
            std::optional<std::string> escape;
            if (expr.c)
                escape = textOf(eval(*expr.c, scope));
            if (!value || !pattern)
                return {};
            std::u32string v, p;
            auto decode = [](const std::string& s, std::u32string& out) {
                for (size_t i = 0; i < s.size();) {
                    unsigned char c = s[i];
                    char32_t cp = c;
                    // A lead byte of 0xF0 or more takes 3 continuation bytes, 0xE0 2 and 0xC0 1;
                    // the lead byte's payload bits are masked and each continuation byte adds 6
                    // bits.
                    int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
                    if (extra)
                        cp = c & (0x3F >> extra);
                    ++i;
                    for (int k = 0; k < extra && i < s.size(); ++k, ++i)
                        cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
                    out.push_back(cp);
                }
            };
            decode(*value, v);
            decode(*pattern, p);
            char32_t esc = escape && !escape->empty() ? char32_t((*escape)[0]) : 0;
            // Iterative wildcard match with backtracking on the last %.
            std::function<bool(size_t, size_t)> match = [&](size_t vi, size_t pi) -> bool {
                while (pi < p.size()) {
                    char32_t pc = p[pi];
                    if (esc && pc == esc && pi + 1 < p.size()) {
                        if (vi >= v.size() || v[vi] != p[pi + 1])
                            return false;
                        ++vi;
                        pi += 2;
                    } else if (pc == '%') {
                        while (pi < p.size() && p[pi] == '%')
                            ++pi;
                        if (pi == p.size())
                            return true;
                        for (size_t k = vi; k <= v.size(); ++k)
                            if (match(k, pi))
                                return true;
                        return false;
                    } else if (pc == '_') {
                        if (vi >= v.size())
                            return false;
                        ++vi;
                        ++pi;
                    } else {
                        if (vi >= v.size() || v[vi] != pc)
                            return false;
                        ++vi;
                        ++pi;
                    }
                }
                return vi == v.size();
            };
            bool result = match(0, 0);
            return PlValue::fromBoolean(expr.negated ? !result : result);
        }
        // Each half is three-valued: one known FALSE half makes the result FALSE even when the
        // other is NULL, two TRUE halves make it TRUE, anything else is NULL; NOT BETWEEN negates
        // only a known result.
        case ExprKind::Between: {
            PlValue a = eval(*expr.a, scope);
            PlValue lo = eval(*expr.b, scope);
            PlValue hi = eval(*expr.c, scope);
            std::optional<bool> ge =
                (a.isNull() || lo.isNull()) ? std::nullopt : std::optional<bool>(compare(a, lo) >= 0);
            std::optional<bool> le =
                (a.isNull() || hi.isNull()) ? std::nullopt : std::optional<bool>(compare(a, hi) <= 0);
            std::optional<bool> result;
            if ((ge && !*ge) || (le && !*le))
                result = false;
            else if (ge && le)
                result = true;
            if (!result)
                return {};
            return PlValue::fromBoolean(expr.negated ? !*result : *result);
        }
        // A match gives TRUE, or FALSE under NOT IN; without a match any NULL on either side gives
        // NULL, e.g. 3 NOT IN (1, NULL) is NULL, not TRUE.
        case ExprKind::In: {
            PlValue a = eval(*expr.a, scope);
            bool sawNull = a.isNull();
            bool found = false;
            for (const auto& item : expr.list) {
                PlValue v = eval(*item, scope);
                if (v.isNull() || a.isNull()) {
                    sawNull = true;
                    continue;
                }
                if (compare(a, v) == 0) {
                    found = true;
                    break;
                }
            }
            if (found)
                return PlValue::fromBoolean(!expr.negated);
            if (sawNull)
                return {};
            return PlValue::fromBoolean(expr.negated);
        }
        // Matches as the CASE statement does, but no match and no ELSE gives NULL instead of
        // raising.
        case ExprKind::Case: {
            PlValue operand;
            if (expr.operand)
                operand = eval(*expr.operand, scope);
            for (const auto& [when, then] : expr.whens) {
                PlValue w = eval(*when, scope);
                bool match = expr.operand ? (!operand.isNull() && !w.isNull() && compare(operand, w) == 0)
                                          : truth(w).value_or(false);
                if (match)
                    return eval(*then, scope);
            }
            return expr.elseValue ? eval(*expr.elseValue, scope) : PlValue();
        }
        }
    } catch (CompileError& error) {
        if (error.line == 0) {
            error.line = expr.line;
            error.column = expr.column;
        }
        throw;
    }
    // Expression kinds without a case above evaluate to NULL.
    return {};
}

PlValue Interpreter::evalBinary(const Expr& expr, Scope& scope)
{
    const std::string& op = expr.op;
    // AND and OR follow three-valued logic and short-circuit: FALSE AND x and TRUE OR x leave x
    // unevaluated; NULL AND FALSE gives FALSE, NULL AND TRUE gives NULL.
    if (op == "AND" || op == "OR") {
        auto a = truth(eval(*expr.a, scope));
        bool isAnd = op == "AND";
        if (a && *a != isAnd)
            return PlValue::fromBoolean(*a); // FALSE AND x, TRUE OR x
        auto b = truth(eval(*expr.b, scope));
        if (b && *b != isAnd)
            return PlValue::fromBoolean(*b);
        if (a && b)
            return PlValue::fromBoolean(isAnd);
        return {};
    }
    PlValue a = eval(*expr.a, scope);
    PlValue b = eval(*expr.b, scope);
    // A NULL operand of || adds nothing, so 'a' || NULL gives 'a'.
    if (op == "||") {
        auto x = textOf(a);
        auto y = textOf(b);
        return PlValue::fromText(x.value_or("") + y.value_or(""));
    }
    // A comparison with NULL on either side gives NULL.
    if (op == "=" || op == "<>" || op == "<" || op == "<=" || op == ">" || op == ">=") {
        if (a.isNull() || b.isNull())
            return {};
        int c = compare(a, b);
        bool r = op == "="    ? c == 0
                 : op == "<>" ? c != 0
                 : op == "<"  ? c < 0
                 : op == "<=" ? c <= 0
                 : op == ">"  ? c > 0
                              : c >= 0;
        return PlValue::fromBoolean(r);
    }
    if (a.isNull() || b.isNull())
        return {};
    using K = PlValue::Kind;
    if (op == "+" || op == "-") {
        // date - date gives days as a fraction, e.g. 36 hours apart gives 1.5; date + n and date -
        // n move by n days rounded to whole seconds; n - date is PLS-00306, while n + date is
        // allowed.
        if (a.kind == K::Date || b.kind == K::Date) {
            if (a.kind == K::Date && b.kind == K::Date && op == "-") {
                int64_t x, y;
                dateToSeconds(a.text, x);
                dateToSeconds(b.text, y);
                return PlValue::fromDouble(double(x - y) / 86400.0);
            }
            const PlValue& date = a.kind == K::Date ? a : b;
            PlValue days = toNumber(a.kind == K::Date ? b : a);
            if (op == "-" && a.kind != K::Date)
                throw CompileError{expr.line, expr.column,
                                   "PLS-00306: wrong number or types of arguments in call to '-'", true};
            int64_t seconds;
            dateToSeconds(date.text, seconds);
            double delta = days.asDouble() * 86400.0 * (op == "-" ? -1 : 1);
            return PlValue::fromDate(secondsToDate(seconds + int64_t(std::llround(delta))));
        }
    }
    PlValue x = toNumber(a);
    PlValue y = toNumber(b);
    // Whole-number +, - and * stay integers unless the 64-bit result would overflow, and then fall
    // through to doubles; / and ** always give doubles, e.g. 7 / 2 gives 3.5.
    if (x.isInteger && y.isInteger && op != "/" && op != "**") {
        int64_t r;
        bool overflow = op == "+"   ? __builtin_add_overflow(x.integer, y.integer, &r)
                        : op == "-" ? __builtin_sub_overflow(x.integer, y.integer, &r)
                                    : __builtin_mul_overflow(x.integer, y.integer, &r);
        if (!overflow)
            return PlValue::fromInteger(r);
    }
    double dx = x.asDouble(), dy = y.asDouble();
    if (op == "+")
        return PlValue::fromDouble(dx + dy);
    if (op == "-")
        return PlValue::fromDouble(dx - dy);
    if (op == "*")
        return PlValue::fromDouble(dx * dy);
    if (op == "/") {
        // Division by zero raises ZERO_DIVIDE (1476).
        if (dy == 0)
            throw makeException(1476, "divisor is equal to zero");
        return PlValue::fromDouble(dx / dy);
    }
    if (op == "**")
        return PlValue::fromDouble(std::pow(dx, dy));
    return {};
}

PlValue Interpreter::evalCursorAttr(const Expr& expr, Scope& scope)
{
    // SQL% attributes read implicit_; a named cursor is found through cursorOf. %ISOPEN is always
    // FALSE for SQL and never raises; other attributes of a closed explicit cursor raise
    // INVALID_CURSOR. Before a fetch found is unset, so %FOUND and %NOTFOUND are NULL, and
    // SQL%ROWCOUNT is NULL until a statement sets found.
    const CursorState* state = &implicit_;
    bool implicit = expr.text == "SQL";
    if (!implicit) {
        Expr name;
        name.kind = ExprKind::Name;
        name.line = expr.line;
        name.column = expr.column;
        NamePart part;
        part.name = expr.text;
        name.parts.push_back(std::move(part));
        state = cursorOf(name, scope, false);
    }
    const std::string& attr = expr.op;
    if (attr == "ISOPEN")
        return PlValue::fromBoolean(!implicit && state->open);
    if (!implicit && !state->open)
        throw predefined(1001);
    if (attr == "ROWCOUNT")
        return implicit && !state->found ? PlValue() : PlValue::fromInteger(state->rowcount);
    if (!state->found)
        return {};
    if (attr == "FOUND")
        return PlValue::fromBoolean(*state->found);
    if (attr == "NOTFOUND")
        return PlValue::fromBoolean(!*state->found);
    throw CompileError{expr.line, expr.column,
                       "PLS-00208: identifier '" + attr + "' is not a legal cursor attribute", true};
}

PlValue Interpreter::collectionMethod(Variable& var, PlValue& table, const NamePart& part, Scope& scope)
{
    (void)var;
    // Elements sit in an ordered map, so FIRST, LAST, NEXT and PRIOR follow key order. An argument
    // that is text not parsing as a number is a text key, anything else a numeric one; keys are
    // returned as numbers through fromDouble, or as text.
    auto& elements = table.table->elements;
    auto keyOf = [&](const PlValue& v) {
        TableKey key;
        if (v.kind == PlValue::Kind::Text && !parseNumber(v.text)) {
            key.numeric = false;
            key.text = v.text;
        } else {
            key.number = toNumber(v).asDouble();
        }
        return key;
    };
    auto keyValue = [](const TableKey& key) {
        return key.numeric ? PlValue::fromDouble(key.number) : PlValue::fromText(key.text);
    };
    const std::string& m = part.name;
    if (m == "COUNT")
        return PlValue::fromInteger(int64_t(elements.size()));
    if (m == "FIRST")
        return elements.empty() ? PlValue() : keyValue(elements.begin()->first);
    if (m == "LAST")
        return elements.empty() ? PlValue() : keyValue(elements.rbegin()->first);
    // NEXT is the first key above the argument and PRIOR the last one below it, whether or not the
    // argument exists; a NULL argument gives FALSE for EXISTS and NULL for the others.
    if ((m == "NEXT" || m == "PRIOR" || m == "EXISTS") && part.args.size() == 1) {
        PlValue arg = eval(*part.args[0].value, scope);
        if (arg.isNull())
            return m == "EXISTS" ? PlValue::fromBoolean(false) : PlValue();
        TableKey key = keyOf(arg);
        if (m == "EXISTS")
            return PlValue::fromBoolean(elements.count(key) > 0);
        if (m == "NEXT") {
            auto it = elements.upper_bound(key);
            return it == elements.end() ? PlValue() : keyValue(it->first);
        }
        auto it = elements.lower_bound(key);
        if (it == elements.begin())
            return {};
        return keyValue(std::prev(it)->first);
    }
    // DELETE with two arguments removes the inclusive range, e.g. DELETE(2, 4) on keys 1 to 5
    // leaves 1 and 5.
    if (m == "DELETE") {
        if (part.args.empty()) {
            elements.clear();
        } else if (part.args.size() == 1) {
            elements.erase(keyOf(eval(*part.args[0].value, scope)));
        } else {
            TableKey lo = keyOf(eval(*part.args[0].value, scope));
            TableKey hi = keyOf(eval(*part.args[1].value, scope));
            elements.erase(elements.lower_bound(lo), elements.upper_bound(hi));
        }
        return {};
    }
    throw CompileError{part.line, part.column, "PLS-00302: component '" + m + "' must be declared", true};
}

PlValue Interpreter::evalName(const Expr& expr, Scope& scope)
{
    // A name that starts with a variable walks its parts: collection methods on tables, record
    // fields, and one index per part on collections. Otherwise a single name is a function call
    // and a dotted one a native package member or stored code.
    const NamePart& first = expr.parts[0];
    if (Variable* var = findVariable(first.name, scope)) {
        PlValue* current = &var->value;
        PlValue temp;
        TypeP type = var->type;
        for (size_t i = 0; i < expr.parts.size(); ++i) {
            const NamePart& part = expr.parts[i];
            if (i > 0) {
                // After a table the next part is a method (COUNT, FIRST, ...), whose result
                // replaces the current value for any parts that follow.
                if (current->kind == PlValue::Kind::Table) {
                    temp = collectionMethod(*var, *current, part, scope);
                    current = &temp;
                    continue;
                }
                if (current->kind != PlValue::Kind::Record || !current->record)
                    throw CompileError{part.line, part.column,
                                       "PLS-00302: component '" + part.name + "' must be declared", true};
                PlValue* field = current->record->field(part.name);
                if (!field) {
                    // A field missing from a record with dynamic fields reads as NULL; in any
                    // other record it is PLS-00302.
                    if (type && type->dynamicFields) {
                        temp = PlValue();
                        current = &temp;
                        continue;
                    }
                    throw CompileError{part.line, part.column,
                                       "PLS-00302: component '" + part.name + "' must be declared", true};
                }
                current = field;
                TypeP fieldType;
                if (type)
                    for (const auto& [n, t] : type->fields)
                        if (n == part.name)
                            fieldType = t;
                type = fieldType;
            }
            if (part.hasArgs) {
                if (current->kind != PlValue::Kind::Table || part.args.size() != 1)
                    throw CompileError{
                        part.line, part.column,
                        "PLS-00222: no function with name '" + part.name + "' exists in this scope", true};
                PlValue index = eval(*part.args[0].value, scope);
                if (index.isNull())
                    throw valueError("NULL index table key value");
                TableKey key;
                if (type && type->keyIsText) {
                    key.numeric = false;
                    key.text = textOf(index).value_or("");
                } else {
                    key.number = toNumber(index).asDouble();
                }
                // Reading a missing element raises NO_DATA_FOUND, unlike assignment, which creates
                // it.
                auto it = current->table->elements.find(key);
                if (it == current->table->elements.end())
                    throw predefined(1403);
                current = &it->second;
                type = type ? type->element : nullptr;
            }
        }
        return *current;
    }
    if (expr.parts.size() == 1)
        return callFunction(first, scope, expr);
    size_t at = expr.parts[0].name == "SYS" && expr.parts.size() == 3 ? 1 : 0;
    PlValue result;
    if (expr.parts.size() == at + 2 && callPackage(expr.parts[at].name, expr.parts[at + 1], scope, &result))
        return result;
    if (callStored(expr.parts, scope, &result, expr.line, expr.column))
        return result;
    std::string full = first.name;
    for (size_t i = 1; i < expr.parts.size(); ++i)
        full += "." + expr.parts[i].name;
    notDeclared(full, expr.line, expr.column);
}

PlValue Interpreter::callFunction(const NamePart& part, Scope& scope, const Expr& expr)
{
    // A single-part function resolves to a local subprogram, then an interpreter built-in, then a
    // function the engine evaluates, then a stored function; anything else is PLS-00201.
    if (auto* subs = findSubprograms(part.name, scope)) {
        PlValue value = invoke(*subs, part, scope);
        return value;
    }
    bool known = true;
    PlValue value = callBuiltin(part.name, part, scope, known);
    if (known)
        return value;
    if (kSqlFunctions.count(part.name))
        return callSqlFunction(part.name, part, scope);
    PlValue result;
    if (callStored(expr.parts, scope, &result, expr.line, expr.column))
        return result;
    notDeclared(part.name, expr.line, expr.column);
}

PlValue Interpreter::callSqlFunction(const std::string& name, const NamePart& part, Scope& scope)
{
    // Each argument becomes :PLSQL_Fn, e.g. LPAD with three arguments runs SELECT LPAD(:PLSQL_F1,
    // :PLSQL_F2, :PLSQL_F3) FROM DUAL; without parentheses, as for SYSDATE, the name stands alone.
    // No row gives NULL.
    std::vector<NamedValue> binds;
    std::string sql = "SELECT " + name;
    if (part.hasArgs) {
        sql += "(";
        for (size_t i = 0; i < part.args.size(); ++i) {
            std::string bind = "PLSQL_F" + std::to_string(i + 1);
            binds.push_back({bind, eval(*part.args[i].value, scope)});
            sql += (i ? ", :" : ":") + bind;
        }
        sql += ")";
    }
    sql += " FROM DUAL";
    auto rows = host_.query(sql, binds);
    std::vector<PlValue> row;
    if (!rows->next(row) || row.empty())
        return {};
    return row[0];
}

PlValue Interpreter::callBuiltin(const std::string& name, const NamePart& part, Scope& scope, bool& known)
{
    // known becomes false only at the end, when no case matched both name and argument count, so
    // callFunction can try the next source; most cases give NULL for a NULL argument.
    known = true;
    auto arg = [&](size_t i) { return i < part.args.size() ? eval(*part.args[i].value, scope) : PlValue(); };
    size_t n = part.args.size();
    // SQLCODE is that of the exception being handled, 0 outside any handler.
    if (name == "SQLCODE" && !part.hasArgs)
        return PlValue::fromInteger(handling_.empty() ? 0 : handling_.back().sqlcode());
    // SQLERRM(n) maps an SQLCODE back: 0 gives the normal-completion text, 100 the text for 1403,
    // a positive SQLCODE "User-Defined Exception", e.g. -1476 the ORA-01476 text. Without an
    // argument it is the handled exception's message.
    if (name == "SQLERRM") {
        if (n == 1) {
            PlValue code = toNumber(arg(0));
            int64_t c = code.isNull() ? 0 : -int64_t(code.asDouble());
            if (c == 0)
                return PlValue::fromText("ORA-0000: normal, successful completion");
            if (c == -100)
                c = 1403;
            auto it = kPredefinedText.find(int(c));
            if (c < 0)
                return PlValue::fromText("User-Defined Exception");
            return PlValue::fromText(oraMessage(int(c), it == kPredefinedText.end() ? "" : it->second));
        }
        if (handling_.empty())
            return PlValue::fromText("ORA-0000: normal, successful completion");
        return PlValue::fromText(handling_.back().message);
    }
    // Inside a trigger INSERTING, UPDATING and DELETING test the firing event; UPDATING('col') is
    // true only for an update touching that column, compared in upper case.
    if (trigger_ && (name == "INSERTING" || name == "UPDATING" || name == "DELETING")) {
        bool updating = triggerEventIs(*trigger_, "UPDATING");
        if (name == "UPDATING" && n == 1 && updating) {
            auto column = textOf(arg(0));
            std::string upper = column.value_or("");
            std::transform(upper.begin(), upper.end(), upper.begin(),
                           [](unsigned char c) { return char(std::toupper(c)); });
            return PlValue::fromBoolean(updatedColumnIs(*trigger_, upper));
        }
        return PlValue::fromBoolean(triggerEventIs(*trigger_, name));
    }
    // The number must lie in -20999 .. -20000, e.g. -20001 raises ORA-20001 with the given text;
    // anything else raises ORA-21000, and a NULL number counts as 0, which is out of range.
    if (name == "RAISE_APPLICATION_ERROR") {
        if (n < 2)
            throw CompileError{
                part.line, part.column,
                "PLS-00306: wrong number or types of arguments in call to 'RAISE_APPLICATION_ERROR'", true};
        PlValue code = toNumber(arg(0));
        int64_t c = code.isNull() ? 0 : int64_t(code.asDouble());
        if (c > -20000 || c < -20999)
            throw makeException(21000, "error number argument to raise_application_error of " +
                                           std::to_string(c) + " is out of range");
        auto text = textOf(arg(1)).value_or("");
        throw makeException(int(-c), text);
    }
    if (name == "NVL" && n == 2) {
        PlValue a = arg(0);
        return a.isNull() ? arg(1) : a;
    }
    if (name == "COALESCE" && n >= 1) {
        for (size_t i = 0; i < n; ++i) {
            PlValue v = arg(i);
            if (!v.isNull())
                return v;
        }
        return {};
    }
    if (name == "NULLIF" && n == 2) {
        PlValue a = arg(0), b = arg(1);
        if (!a.isNull() && !b.isNull() && compare(a, b) == 0)
            return {};
        return a;
    }
    if ((name == "UPPER" || name == "LOWER") && n == 1) {
        auto text = textOf(arg(0));
        if (!text)
            return {};
        // ASCII case here; other scripts go through the engine's functions.
        bool ascii = std::all_of(text->begin(), text->end(), [](char c) { return !(c & 0x80); });
        if (!ascii)
            return callSqlFunction(name, part, scope);
        for (char& c : *text)
            c = char(name == "UPPER" ? std::toupper((unsigned char)c) : std::tolower((unsigned char)c));
        return PlValue::fromText(*text);
    }
    if (name == "LENGTH" && n == 1) {
        auto text = textOf(arg(0));
        return text ? PlValue::fromInteger(charLength(*text)) : PlValue();
    }
    // Positions count characters: a start of 0 acts as 1 and a negative start counts from the end,
    // e.g. SUBSTR('abcdef', -3, 2) gives 'de'; a start outside the text or a length below 1 gives
    // NULL.
    if (name == "SUBSTR" && (n == 2 || n == 3)) {
        auto text = textOf(arg(0));
        PlValue start = toNumber(arg(1));
        PlValue count = n == 3 ? toNumber(arg(2)) : PlValue::fromInteger(INT32_MAX);
        if (!text || start.isNull() || count.isNull())
            return {};
        int64_t len = charLength(*text);
        int64_t s = int64_t(std::trunc(start.asDouble()));
        int64_t c = int64_t(std::trunc(count.asDouble()));
        if (c < 1)
            return {};
        if (s == 0)
            s = 1;
        if (s < 0)
            s = len + s + 1;
        if (s < 1 || s > len)
            return {};
        size_t from = byteOffsetOfChar(*text, s - 1);
        size_t to = byteOffsetOfChar(*text, std::min(len, s - 1 + c));
        return PlValue::fromText(text->substr(from, to - from));
    }
    // The search runs on bytes but the position returned counts characters, 0 when not found.
    if (name == "INSTR" && n == 2) {
        auto text = textOf(arg(0));
        auto search = textOf(arg(1));
        if (!text || !search)
            return {};
        size_t at = text->find(*search);
        return PlValue::fromInteger(at == std::string::npos ? 0 : charLength(text->substr(0, at)) + 1);
    }
    // Without a replacement every occurrence is removed; a NULL search string gives the text
    // unchanged.
    if (name == "REPLACE" && (n == 2 || n == 3)) {
        auto text = textOf(arg(0));
        auto from = textOf(arg(1));
        auto to = n == 3 ? textOf(arg(2)) : std::nullopt;
        if (!text)
            return {};
        if (!from)
            return PlValue::fromText(*text);
        std::string out;
        size_t pos = 0;
        for (size_t at; (at = text->find(*from, pos)) != std::string::npos; pos = at + from->size())
            out += text->substr(pos, at - pos) + to.value_or("");
        out += text->substr(pos);
        return PlValue::fromText(out);
    }
    // Only spaces are removed; TRIM or LTRIM of a text holding nothing but spaces gives NULL.
    if ((name == "TRIM" || name == "LTRIM" || name == "RTRIM") && n == 1) {
        auto text = textOf(arg(0));
        if (!text)
            return {};
        size_t b = name == "RTRIM" ? 0 : text->find_first_not_of(' ');
        if (b == std::string::npos)
            return {};
        size_t e = name == "LTRIM" ? text->size() : text->find_last_not_of(' ') + 1;
        return PlValue::fromText(text->substr(b, e - b));
    }
    // Codes below 128 give one byte here; larger codes go to the engine's CHR.
    if (name == "CHR" && n == 1) {
        PlValue code = toNumber(arg(0));
        if (code.isNull())
            return {};
        int64_t c = int64_t(code.asDouble());
        if (c >= 0 && c < 128)
            return PlValue::fromText(std::string(1, char(c)));
        return callSqlFunction(name, part, scope);
    }
    if (name == "TO_CHAR" && n == 1) {
        PlValue v = arg(0);
        if (v.kind == PlValue::Kind::Number || v.kind == PlValue::Kind::Text || v.isNull())
            return v.isNull() ? v : PlValue::fromText(*toText(v));
        if (v.kind == PlValue::Kind::Date)
            return PlValue::fromText(textOf(v).value_or(""));
        throw CompileError{part.line, part.column,
                           "PLS-00306: wrong number or types of arguments in call to 'TO_CHAR'", true};
    }
    if (name == "TO_NUMBER" && n == 1)
        return toNumber(arg(0));
    if ((name == "ABS" || name == "FLOOR" || name == "CEIL" || name == "SIGN") && n == 1) {
        PlValue v = toNumber(arg(0));
        if (v.isNull())
            return v;
        double d = v.asDouble();
        if (name == "ABS")
            return v.isInteger ? PlValue::fromInteger(v.integer < 0 ? -v.integer : v.integer)
                               : PlValue::fromDouble(std::fabs(d));
        if (name == "FLOOR")
            return PlValue::fromDouble(std::floor(d));
        if (name == "CEIL")
            return PlValue::fromDouble(std::ceil(d));
        return PlValue::fromInteger(d > 0 ? 1 : d < 0 ? -1 : 0);
    }
    // MOD(a, 0) gives a; otherwise the sign follows the dividend as with C++ % and fmod, e.g.
    // MOD(-7, 3) gives -1.
    if (name == "MOD" && n == 2) {
        PlValue a = toNumber(arg(0)), b = toNumber(arg(1));
        if (a.isNull() || b.isNull())
            return {};
        if (b.asDouble() == 0)
            return a;
        if (a.isInteger && b.isInteger)
            return PlValue::fromInteger(a.integer % b.integer);
        return PlValue::fromDouble(std::fmod(a.asDouble(), b.asDouble()));
    }
    // Numbers and numeric text are scaled by 10 to the power of the places, e.g. ROUND(123.456,
    // -1) scales to 12.3456, rounds to 12 and gives 120; other values such as dates go to the
    // engine's function.
    if ((name == "ROUND" || name == "TRUNC") && (n == 1 || n == 2)) {
        PlValue v = arg(0);
        if (v.kind == PlValue::Kind::Number || (v.kind == PlValue::Kind::Text && parseNumber(v.text))) {
            PlValue num = toNumber(v);
            PlValue places = n == 2 ? toNumber(arg(1)) : PlValue::fromInteger(0);
            if (places.isNull())
                return {};
            double factor = std::pow(10.0, std::trunc(places.asDouble()));
            double scaled = num.asDouble() * factor;
            // Nudge away from binary noise (2.675 is really 2.67499...).
            double nudged = scaled + (scaled >= 0 ? 1e-9 : -1e-9);
            double r = name == "ROUND" ? std::round(nudged) : std::trunc(scaled);
            return PlValue::fromDouble(r / factor);
        }
        if (v.isNull())
            return v;
        return callSqlFunction(name, part, scope);
    }
    // Any NULL argument makes the result NULL; comparison goes through compare, so mixed numbers
    // and text compare as numbers.
    if ((name == "GREATEST" || name == "LEAST") && n >= 1) {
        PlValue best = arg(0);
        if (best.isNull())
            return {};
        for (size_t i = 1; i < n; ++i) {
            PlValue v = arg(i);
            if (v.isNull())
                return {};
            int c = compare(v, best);
            if ((name == "GREATEST" && c > 0) || (name == "LEAST" && c < 0))
                best = v;
        }
        return best;
    }
    known = false;
    return {};
}

PlValue Interpreter::invoke(const std::vector<SubprogramEntry>& candidates, const NamePart& part,
                            Scope& scope)
{
    // Overloads are told apart by the number of arguments.
    const SubprogramEntry* chosen = nullptr;
    // The first candidate whose parameter count admits the argument count is taken, e.g. with p(a)
    // and p(a, b DEFAULT 0) declared, p(1) calls whichever was declared first.
    for (const auto& entry : candidates) {
        size_t required = 0;
        for (const auto& p : entry.sub->params)
            if (!p.defaultValue)
                ++required;
        if (part.args.size() >= required && part.args.size() <= entry.sub->params.size()) {
            chosen = &entry;
            break;
        }
    }
    auto wrong = [&]() {
        throw CompileError{part.line, part.column,
                           "PLS-00306: wrong number or types of arguments in call to '" + part.name + "'",
                           true};
    };
    if (!chosen)
        wrong();
    const Subprogram& sub = *chosen->sub;
    // A forward declaration that no body completed cannot be called (PLS-00328).
    if (!sub.body)
        throw CompileError{part.line, part.column,
                           "PLS-00328: A subprogram body must be defined for the forward declaration of " +
                               sub.name + ".",
                           true};
    std::vector<const Expr*> actual(sub.params.size(), nullptr);
    size_t positional = 0;
    // Positional arguments fill parameters in order and named ones by name; too many positional
    // arguments or an unknown name is PLS-00306.
    for (const auto& arg : part.args) {
        if (arg.name.empty()) {
            if (positional >= sub.params.size())
                wrong();
            actual[positional++] = arg.value.get();
            continue;
        }
        bool found = false;
        for (size_t i = 0; i < sub.params.size(); ++i) {
            if (sub.params[i].name == arg.name) {
                actual[i] = arg.value.get();
                found = true;
            }
        }
        if (!found)
            wrong();
    }
    // The frame's parent is the scope where the subprogram was declared, so its body sees the
    // names visible there, not the caller's; arguments are evaluated in the caller's scope and
    // defaults in the declaring scope.
    Scope frame(chosen->scope);
    for (size_t i = 0; i < sub.params.size(); ++i) {
        const Param& param = sub.params[i];
        auto var = std::make_unique<Variable>();
        var->type = resolveType(param.type, *chosen->scope);
        if (isTextBase(var->type->base) && param.type.qualifier.empty() &&
            param.type.attr == TypeRef::Attr::None) {
            // Formal parameters take no length: CHAR and VARCHAR2 hold what they are given.
            auto unconstrained = std::make_shared<TypeInfo>(*var->type);
            unconstrained->length.reset();
            var->type = unconstrained;
        }
        // IN parameters are constants; OUT and IN OUT need a name or bind as their argument, and
        // OUT starts from the type's initial value rather than the argument's.
        var->constant = param.mode == ParamMode::In;
        if (actual[i]) {
            if (param.mode != ParamMode::In && actual[i]->kind != ExprKind::Name &&
                actual[i]->kind != ExprKind::Bind)
                throw CompileError{actual[i]->line, actual[i]->column,
                                   "PLS-00363: expression cannot be used as an assignment target", true};
            if (param.mode != ParamMode::Out)
                var->value = coerce(eval(*actual[i], scope), *var->type);
            else
                var->value = initialValue(var->type);
        } else if (param.defaultValue) {
            var->value = coerce(eval(*param.defaultValue, *chosen->scope), *var->type);
        } else {
            wrong();
        }
        frame.vars[param.name] = std::move(var);
    }
    // Runaway recursion ends as Oracle's storage error instead of exhausting the thread's stack.
    if (depth_ >= kMaxCallDepth)
        throw makeException(6500, "PL/SQL: storage error");
    ++depth_;
    const Unit* callerUnit = frameUnit_;
    if (sub.unit)
        frameUnit_ = sub.unit;
    // Given back also when an exception leaves the call.
    auto rights = sub.unit ? ownerRightsOf(*sub.unit) : nullptr;
    // Restores depth_ and frameUnit_ when the call ends, also through an exception.
    struct Depth
    {
        int& d;
        const Unit*& unit;
        const Unit* saved;
        ~Depth()
        {
            --d;
            unit = saved;
        }
    } restoreDepth{depth_, frameUnit_, callerUnit};
    // returnValue_ and hasReturnValue_ are saved and cleared so a nested call's RETURN cannot
    // carry its value into this call, and restored for the caller afterwards.
    PlValue saved = returnValue_;
    bool savedHas = hasReturnValue_;
    hasReturnValue_ = false;
    returnValue_ = PlValue();
    bool returned = false;
    try {
        runBlock(*sub.body, &frame);
    } catch (const ReturnSignal&) {
        returned = true;
    }
    PlValue result = returnValue_;
    bool hasResult = hasReturnValue_;
    // The caller's frame and rights come back before the checks below; ORA-06503 is still noted
    // against the callee's unit at its body's line.
    frameUnit_ = callerUnit;
    rights.reset();
    returnValue_ = saved;
    hasReturnValue_ = savedHas;
    if (sub.isFunction && (!returned || !hasResult)) {
        PlException e = makeException(6503, "PL/SQL: Function returned without value");
        const Unit* caller = frameUnit_;
        frameUnit_ = sub.unit ? sub.unit : caller;
        note(e, sub.body->line);
        frameUnit_ = caller;
        throw e;
    }
    // OUT and IN OUT values reach the caller only when the call completes.
    for (size_t i = 0; i < sub.params.size(); ++i) {
        if (sub.params[i].mode == ParamMode::In || !actual[i])
            continue;
        // Copied back in parameter order, through the caller's assignment rules.
        assign(*actual[i], frame.vars[sub.params[i].name]->value, scope);
    }
    // The result is coerced to the declared return type, resolved in the declaring scope.
    if (sub.isFunction)
        return coerce(result, *resolveType(sub.returnType, *chosen->scope));
    return {};
}

// ================================================================ stored code

namespace {

// ORA-04068 with the lines Oracle gives under it; the caller's ORA-06512 follows.
PlException stateDiscarded(const std::string& key, const std::string& what)
{
    PlException e = makeException(4068, "existing state of packages has been discarded");
    e.message +=
        "\n" + oraMessage(4061, "existing state of " + what + " \"" + key + "\" has been invalidated");
    e.message += "\n" + oraMessage(4065, "not executed, altered or dropped " + what + " \"" + key + "\"");
    e.message += "\n" + oraMessage(6508, "PL/SQL: could not find program unit being called: \"" + key + "\"");
    return e;
}

} // namespace

std::unique_ptr<RightsScope> Interpreter::ownerRightsOf(const Unit& unit)
{
    // Code with an owner and definer rights runs with its owner's rights; anonymous code and code
    // marked invokerRights keep the caller's, shown by nullptr.
    if (unit.owner.empty() || unit.invokerRights)
        return nullptr;
    return host_.runAsOwner(unit.owner);
}

std::shared_ptr<Unit> Interpreter::loadSubprogram(const StoredUnitRecord& record, int line, int column)
{
    // An invalid unit, or source that no longer parses, is PLS-00905 at the call's position.
    // Parsed units are cached in the session state under owner.name with objectId and stamp, so a
    // recompile gets a new entry; a record without source is loaded in full before parsing.
    if (!record.valid)
        throw CompileError{line, column,
                           "PLS-00905: object " + record.owner + "." + record.name + " is invalid", true};
    auto& cache = host_.plsqlState().units;
    // A compile is known by its stamp; without one (hosts that keep none) by its source.
    std::string key =
        record.owner + "." + record.name +
        (record.stamp ? "#" + std::to_string(record.objectId) + ":" + std::to_string(record.stamp)
                      : "\n" + record.source);
    auto it = cache.find(key);
    if (it != cache.end())
        return it->second;
    std::optional<StoredUnitRecord> full;
    if (record.source.empty())
        full = host_.loadStoredUnit(record.owner, record.name, record.type);
    const std::string& source = full ? full->source : record.source;
    std::shared_ptr<Unit> unit;
    try {
        unit = parseStoredUnit(source);
    } catch (const CompileError&) {
        throw CompileError{line, column,
                           "PLS-00905: object " + record.owner + "." + record.name + " is invalid", true};
    }
    unit->displayName = record.owner + "." + record.name;
    unit->owner = record.owner;
    cache[key] = unit;
    return unit;
}

std::shared_ptr<PackageInstance> Interpreter::instantiate(const std::string& owner, const std::string& name,
                                                          int line, int column)
{
    // Returns nullptr when the package does not exist or may not be executed, so callers can try
    // another reading of the name.
    auto spec = loadUnitForUse(host_, owner, name, "PACKAGE", false);
    if (!spec || !host_.mayExecute(*spec))
        return nullptr;
    std::string key = spec->owner + "." + spec->name;
    auto body =
        spec->valid ? loadUnitForUse(host_, spec->owner, spec->name, "PACKAGE BODY", false) : std::nullopt;
    auto& packages = host_.plsqlState().packages;
    auto it = packages.find(key);
    if (it != packages.end()) {
        std::shared_ptr<PackageInstance> held = it->second;
        // A held instance is reused while spec and body keep their object ids and stamps;
        // otherwise it is dropped, and if it held variables or cursors ORA-04068 is raised once,
        // the next use building a fresh instance.
        bool specSame = spec->valid && held->specId == spec->objectId && held->specStamp == spec->stamp;
        bool bodySame = body ? body->valid && held->bodyId == body->objectId && held->bodyStamp == body->stamp
                             : held->bodyId == 0;
        if (specSame && bodySame)
            return held;
        // Compiled again since this session set it up: what it held is gone.
        packages.erase(it);
        if (!held->scope->vars.empty() || !held->scope->cursors.empty())
            throw stateDiscarded(key, specSame ? "package body" : "package");
    }
    auto invalid = [&]() {
        return CompileError{line, column, "PLS-00905: object " + key + " is invalid", true};
    };
    if (!spec->valid)
        throw invalid();
    // An invalid body raises ORA-04063 with an ORA-06508 line for the package.
    if (body && !body->valid) {
        PlException e = makeException(4063, "package body \"" + key + "\" has errors");
        e.message +=
            "\n" + oraMessage(6508, "PL/SQL: could not find program unit being called: \"" + key + "\"");
        throw e;
    }
    auto instance = std::make_shared<PackageInstance>();
    instance->specId = spec->objectId;
    instance->specStamp = spec->stamp;
    if (body) {
        instance->bodyId = body->objectId;
        instance->bodyStamp = body->stamp;
    }
    // Made afresh: now the sources are needed.
    spec = host_.loadStoredUnit(spec->owner, spec->name, "PACKAGE");
    if (body)
        body = host_.loadStoredUnit(spec->owner, spec->name, "PACKAGE BODY");
    if (!spec || (instance->bodyId && !body))
        throw invalid();
    try {
        instance->spec = parseStoredUnit(spec->source);
    } catch (const CompileError&) {
        throw invalid();
    }
    instance->spec->displayName = key;
    instance->spec->owner = spec->owner;
    if (body) {
        try {
            instance->body = parseStoredUnit(body->source);
        } catch (const CompileError&) {
            throw invalid();
        }
        instance->body->displayName = key;
        instance->body->owner = spec->owner;
        // The spec's AUTHID holds for the whole package.
        instance->body->invokerRights = instance->spec->invokerRights;
    }
    instance->scope = std::make_unique<Scope>(nullptr);
    // Only names declared in the spec are public; body-only items stay reachable from inside the
    // package alone.
    for (const auto& decl : instance->spec->block->decls)
        instance->publicNames.insert(decl->name);
    // The state belongs to the session from here on, even if the initialisation fails half way.
    packages[key] = instance;
    // Initialisation runs with the owner's rights and as a frame of its own, so ORA-06512 lines
    // name the package.
    auto rights = ownerRightsOf(*instance->spec);
    const Unit* caller = frameUnit_;
    ++depth_;
    struct Restore
    {
        int& d;
        const Unit*& unit;
        const Unit* saved;
        ~Restore()
        {
            --d;
            unit = saved;
        }
    } restore{depth_, frameUnit_, caller};
    // Spec and body declarations go into one shared scope, spec first, so the body sees the spec's
    // items; the body's initialisation section then runs in that scope.
    auto declareAll = [&](const Unit& unit) {
        frameUnit_ = &unit;
        for (const auto& decl : unit.block->decls) {
            try {
                declare(*decl, *instance->scope);
            } catch (PlException& e) {
                note(e, decl->line);
                throw;
            } catch (const OraError& error) {
                PlException e = fromOraError(error);
                note(e, decl->line);
                throw e;
            }
        }
    };
    try {
        declareAll(*instance->spec);
        if (instance->body) {
            declareAll(*instance->body);
            execList(instance->body->block->body, *instance->scope);
        }
    } catch (...) {
        // While initialisation runs the instance is already registered, so code it calls can refer
        // back to the package; any failure removes it again, and the next reference builds it
        // afresh.
        packages.erase(key);
        throw;
    }
    return instance;
}

bool Interpreter::callStored(const std::vector<NamePart>& parts, Scope& scope, PlValue* result, int line,
                             int column)
{
    // Returns false only when no stored unit answers to the name, letting callers report
    // PLS-00201.
    auto target = resolveStored(parts, line, column);
    if (!target)
        return false;
    const NamePart& last = parts.back();
    if (target->unit) {
        const Subprogram& sub = *target->unit->subprogram;
        // A procedure used as a function is PLS-00222 and a function called as a statement
        // PLS-00221; a standalone unit runs with globalScope_ as its declaring scope.
        if (result && !sub.isFunction)
            throw CompileError{line, column,
                               "PLS-00222: no function with name '" + last.name + "' exists in this scope",
                               true};
        if (!result && sub.isFunction)
            throw CompileError{line, column,
                               "PLS-00221: '" + last.name + "' is not a procedure or is undefined", true};
        std::vector<SubprogramEntry> candidates{SubprogramEntry{target->unit->subprogram, &globalScope_}};
        PlValue value = invoke(candidates, last, scope);
        if (result)
            *result = value;
        return true;
    }
    PackageInstance& pkg = *target->pkg;
    Scope& pkgScope = *pkg.scope;
    auto subs = pkgScope.subprograms.find(target->member);
    if (subs != pkgScope.subprograms.end()) {
        PlValue value = invoke(subs->second, last, scope);
        if (result)
            *result = value;
        return true;
    }
    // A package variable can only be read, in an expression and without arguments; any other
    // member use is PLS-00302.
    auto var = pkgScope.vars.find(target->member);
    if (var != pkgScope.vars.end() && result && !last.hasArgs) {
        *result = var->second->value;
        return true;
    }
    throw CompileError{line, column, "PLS-00302: component '" + target->member + "' must be declared", true};
}

std::optional<Interpreter::StoredTarget> Interpreter::resolveStored(const std::vector<NamePart>& parts,
                                                                    int line, int column)
{
    // Readings by part count: X is a standalone procedure, then function; A.B a member of package
    // A in the current schema, then a standalone B owned by A; O.P.M only member M of package O.P.
    // Units the caller may not execute count as absent, and more than three parts never resolve.
    auto subprogram = [&](const std::string& owner, const std::string& name) -> std::optional<StoredTarget> {
        for (const char* type : {"PROCEDURE", "FUNCTION"}) {
            if (auto record = loadUnitForUse(host_, owner, name, type, false)) {
                if (!host_.mayExecute(*record))
                    return std::nullopt;
                StoredTarget target;
                target.unit = loadSubprogram(*record, line, column);
                return target;
            }
        }
        return std::nullopt;
    };
    auto member = [&](const std::string& owner, const std::string& pkg,
                      const std::string& name) -> std::optional<StoredTarget> {
        auto instance = instantiate(owner, pkg, line, column);
        if (!instance)
            return std::nullopt;
        if (!instance->publicNames.count(name))
            throw CompileError{line, column, "PLS-00302: component '" + name + "' must be declared", true};
        StoredTarget target;
        target.pkg = instance;
        target.member = name;
        return target;
    };
    if (parts.size() == 1)
        return subprogram("", parts[0].name);
    if (parts.size() == 2) {
        if (auto target = member("", parts[0].name, parts[1].name))
            return target;
        return subprogram(parts[0].name, parts[1].name);
    }
    if (parts.size() == 3)
        return member(parts[0].name, parts[1].name, parts[2].name);
    return std::nullopt;
}

PlValue Interpreter::callStoredFunction(const std::string& owner, const std::string& package,
                                        const std::string& name, const std::vector<PlValue>& args)
{
    std::vector<NamePart> parts;
    for (const std::string* part : {&owner, &package, &name}) {
        if (part->empty())
            continue;
        NamePart p;
        p.name = *part;
        parts.push_back(std::move(p));
    }
    NamePart& call = parts.back();
    call.hasArgs = true;
    for (const auto& value : args) {
        Arg arg;
        arg.value = std::make_unique<Expr>();
        arg.value->kind = ExprKind::Literal;
        arg.value->value = value;
        call.args.push_back(std::move(arg));
    }
    PlValue result;
    if (!callStored(parts, globalScope_, &result, 1, 1))
        throw makeException(904, "\"" + name + "\": invalid identifier");
    return result;
}

} // namespace vesk::emu::plsql
