#include "emulator/plsql/stored_code.h"

#include "emulator/plsql/plsql_checker.h"
#include "emulator/plsql/plsql_parser.h"
#include "emulator/plsql/plsql_runner.h"
#include "emulator/plsql/plsql_session_state.h"

#include <algorithm>
#include <map>
#include <set>

namespace vesk::emu::plsql {

namespace {

// Units being compiled by this thread: code that refers back to a unit in
// the middle of its compile finds it as it is, instead of compiling it again.
thread_local std::set<std::string> compiling;

std::string unitKey(const std::string& owner, const std::string& name, const std::string& type)
{
    return owner + "." + name + " " + type;
}

ObjectRef refOf(const StoredUnitRecord& unit)
{
    return ObjectRef{unit.objectId, unit.owner, unit.name, unit.type};
}

// ------------------------------------------------------------ embedded SQL

// The SQL of a statement as the engine would get it when it runs, PL/SQL
// names turned into binds; `tokenAt` maps each character back to the token
// it came from, for error positions.
struct CompileText
{
    std::string sql;
    std::vector<size_t> tokenAt;
};

CompileText compileText(const Unit& unit, const SqlText& sql, const NameChecker::IsLocal& isLocal)
{
    const auto& t = unit.tokens;
    CompileText out;
    auto skipped = [&](size_t i) {
        for (const auto& [from, to] : sql.cut)
            if (i >= from && i < to)
                return true;
        return false;
    };
    auto append = [&](const std::string& text, size_t token) {
        out.sql += text;
        out.tokenAt.resize(out.sql.size(), token);
    };
    int binds = 0;
    const Tok* prev = nullptr;
    for (size_t i = sql.first; i < sql.last; ++i) {
        if (skipped(i))
            continue;
        const Tok& tok = t[i];
        if (prev)
            append(" ", i);
        bool afterDot = prev && prev->sym(".");
        bool tableSlot = prev && (prev->is("FROM") || prev->is("JOIN") || prev->is("INTO") ||
                                  prev->is("UPDATE") || prev->is("TABLE"));
        bool call = i + 1 < sql.last && t[i + 1].sym("(");
        prev = &tok;
        if (tok.is("CURRENT") && i + 2 < sql.last && t[i + 1].is("OF") && t[i + 2].isName()) {
            append("ROWID = :PLSQL_C" + std::to_string(++binds), i);
            i += 2;
            prev = &t[i];
            continue;
        }
        if (tok.isName() && !afterDot && !tableSlot && !call && isLocal(tok.text)) {
            append(":PLSQL_C" + std::to_string(++binds), i);
            // rec.field is one value
            if (i + 2 < sql.last && t[i + 1].sym(".") && t[i + 2].isName()) {
                i += 2;
                prev = &t[i];
            }
            continue;
        }
        append(unit.text.substr(tok.offset, tok.length), i);
    }
    return out;
}

// Checks the SQL of one statement against the catalog: what it names becomes
// a reference of the unit, a table or view that does not exist an error.
std::vector<CompileError> inspectSql(PlsqlHost& host, const Unit& unit, const SqlText& sql,
                                     const NameChecker::IsLocal& isLocal, std::vector<ObjectRef>& references)
{
    static const std::set<std::string> checked = {"SELECT", "WITH", "INSERT", "UPDATE", "DELETE"};
    if (!checked.count(sql.verb))
        return {};
    const Unit& owner = sql.unit ? *sql.unit : unit;
    CompileText text = compileText(owner, sql, isLocal);
    auto failure = host.checkSql(text.sql, references);
    if (!failure || (failure->code() != 942 && failure->code() != 2289 && failure->code() != 4063))
        return {};
    // The statement is one line: the column is the character.
    size_t at = failure->column() > 0 ? size_t(failure->column() - 1) : 0;
    const Tok& tok =
        owner.tokens[text.tokenAt.empty() ? sql.first : text.tokenAt[std::min(at, text.tokenAt.size() - 1)]];
    const Tok& start = owner.tokens[sql.first];
    CompileError error;
    error.line = tok.line;
    error.column = tok.column;
    error.text = "PL/SQL: " + failure->message().substr(0, failure->message().find('\n'));
    error.statementIgnored = true;
    error.sqlIgnored = true;
    error.contextLine = start.line;
    error.contextColumn = start.column;
    return {error};
}

// ------------------------------------------------------------ arguments

struct TypeDescription
{
    std::string dataType;
    std::string plsType;
    std::optional<int> length;
    std::optional<int> precision;
    std::optional<int> scale;
};

TypeDescription describeType(PlsqlHost& host, const TypeRef& type, const std::vector<DeclP>* declared)
{
    TypeDescription d;
    if (type.attr == TypeRef::Attr::RowType) {
        d.dataType = "PL/SQL RECORD";
        return d;
    }
    if (type.attr == TypeRef::Attr::Type) {
        if (type.qualifier.size() >= 2) {
            std::string table;
            for (size_t i = 0; i + 1 < type.qualifier.size(); ++i)
                table += (i ? "." : "") + type.qualifier[i];
            if (auto columns = host.describeTable(table))
                for (const auto& column : *columns)
                    if (column.name == type.qualifier.back()) {
                        d.dataType = d.plsType = column.type;
                        d.length = column.length;
                        d.precision = column.precision;
                        d.scale = column.scale;
                        return d;
                    }
        }
        return d;
    }
    const std::string& n = type.name;
    if (declared)
        for (const auto& decl : *declared)
            if (decl->name == n) {
                switch (decl->kind) {
                case Decl::Kind::RecordType:
                    d.dataType = "PL/SQL RECORD";
                    return d;
                case Decl::Kind::TableType:
                    d.dataType = "PL/SQL TABLE";
                    return d;
                case Decl::Kind::RefCursorType:
                    d.dataType = "REF CURSOR";
                    return d;
                case Decl::Kind::Variable:
                    if (decl->isSubtype)
                        return describeType(host, decl->type, declared);
                    break;
                default:
                    break;
                }
            }
    d.plsType = n;
    if (n == "VARCHAR2" || n == "VARCHAR" || n == "STRING")
        d.dataType = "VARCHAR2";
    else if (n == "NUMBER" || n == "INTEGER" || n == "INT" || n == "SMALLINT" || n == "DECIMAL" ||
             n == "NUMERIC" || n == "FLOAT" || n == "REAL" || n == "NATURAL" || n == "POSITIVE")
        d.dataType = n == "FLOAT" ? "FLOAT" : "NUMBER";
    else if (n == "PLS_INTEGER" || n == "BINARY_INTEGER")
        d.dataType = n;
    else if (n == "BOOLEAN")
        d.dataType = "PL/SQL BOOLEAN";
    else if (n == "REF" || n == "SYS_REFCURSOR")
        d.dataType = "REF CURSOR";
    else
        d.dataType = n; // DATE, CHAR, LONG, CLOB, BLOB, RAW, ROWID
    if (n == "INTEGER" || n == "INT" || n == "SMALLINT") {
        d.precision = 38;
        d.scale = 0;
    }
    return d;
}

// The text of a default value as written: from its first token to the ',' or
// ')' that ends the parameter.
std::string defaultText(const Unit& unit, const Expr& value)
{
    const auto& t = unit.tokens;
    size_t i = 0;
    while (i < t.size() && !(t[i].line == value.line && t[i].column == value.column))
        ++i;
    if (i == t.size())
        return {};
    size_t from = t[i].offset;
    size_t end = from;
    int depth = 0;
    for (; i < t.size() && t[i].kind != TokKind::End; ++i) {
        if (t[i].sym("("))
            ++depth;
        else if (t[i].sym(")") && depth-- == 0)
            break;
        else if (t[i].sym(",") && depth == 0)
            break;
        end = t[i].offset + t[i].length;
    }
    return unit.text.substr(from, end - from);
}

void addArguments(PlsqlHost& host, const Unit& unit, const Subprogram& sub, const std::string& packaged,
                  int overload, int subprogramId, const std::vector<DeclP>* declared,
                  std::vector<ArgumentRow>& out)
{
    int sequence = 0;
    auto base = [&]() {
        ArgumentRow row;
        row.subprogram = packaged;
        row.overload = overload;
        row.subprogramId = subprogramId;
        row.isFunction = sub.isFunction;
        return row;
    };
    if (sub.isFunction) {
        ArgumentRow row = base();
        TypeDescription d = describeType(host, sub.returnType, declared);
        row.position = 0;
        row.sequence = ++sequence;
        row.dataType = d.dataType;
        row.plsType = d.plsType;
        row.length = d.length;
        row.precision = d.precision;
        row.scale = d.scale;
        row.inOut = "OUT";
        out.push_back(row);
    } else if (sub.params.empty()) {
        // A procedure without arguments still has its row, with neither name nor type.
        ArgumentRow row = base();
        row.position = 1;
        row.sequence = 0;
        row.inOut = "IN";
        out.push_back(row);
    }
    int position = 0;
    for (const auto& p : sub.params) {
        ArgumentRow row = base();
        TypeDescription d = describeType(host, p.type, declared);
        row.name = p.name;
        row.position = ++position;
        row.sequence = ++sequence;
        row.dataType = d.dataType;
        row.plsType = d.plsType;
        row.length = d.length;
        row.precision = d.precision;
        row.scale = d.scale;
        row.inOut = p.mode == ParamMode::In ? "IN" : p.mode == ParamMode::Out ? "OUT" : "IN/OUT";
        row.defaulted = p.defaultValue != nullptr;
        if (p.defaultValue)
            row.defaultValue = defaultText(sub.unit ? *sub.unit : unit, *p.defaultValue);
        out.push_back(row);
    }
}

std::vector<ArgumentRow> argumentsOf(PlsqlHost& host, const Unit& unit)
{
    std::vector<ArgumentRow> out;
    if (unit.kind == Unit::Kind::Subprogram) {
        addArguments(host, unit, *unit.subprogram, "", 0, 1, nullptr, out);
    } else if (unit.kind == Unit::Kind::PackageSpec) {
        const auto& decls = unit.block->decls;
        std::map<std::string, int> count;
        for (const auto& decl : decls)
            if (decl->kind == Decl::Kind::Subprogram)
                ++count[decl->name];
        std::map<std::string, int> seen;
        int id = 0;
        for (const auto& decl : decls) {
            if (decl->kind != Decl::Kind::Subprogram)
                continue;
            int overload = count[decl->name] > 1 ? ++seen[decl->name] : 0;
            addArguments(host, unit, *decl->subprogram, decl->name, overload, ++id, &decls, out);
        }
    }
    return out;
}

// ------------------------------------------------------------ names of other code

class ReferenceCollector
{
public:
    ReferenceCollector(PlsqlHost& host, std::vector<ObjectRef>& references)
        : host_(host), references_(references)
    {
    }

    // Whether stored code answers to a dotted name: [schema.]unit or
    // [schema.]package.member. What it finds becomes a reference.
    // The unit the last successful lookup found, when it stays invalid.
    std::optional<std::string> lastInvalid() const { return invalid_; }

    bool operator()(const std::vector<std::string>& parts)
    {
        invalid_.reset();
        if (parts.size() == 1)
            return unit("", parts[0]);
        if (parts.size() == 2)
            return unit("", parts[0]) || unit(parts[0], parts[1]);
        if (parts.size() == 3)
            return unit(parts[0], parts[1]);
        return false;
    }

    // A table named by %TYPE / %ROWTYPE.
    void typeReference(const TypeRef& type)
    {
        if (type.attr == TypeRef::Attr::None || type.qualifier.empty())
            return;
        size_t parts = type.attr == TypeRef::Attr::Type ? type.qualifier.size() - 1 : type.qualifier.size();
        if (parts == 1)
            add(host_.resolveObject("", type.qualifier[0]));
        else if (parts == 2)
            add(host_.resolveObject(type.qualifier[0], type.qualifier[1]));
    }

private:
    bool unit(const std::string& owner, const std::string& name)
    {
        for (const char* type : {"PACKAGE", "PROCEDURE", "FUNCTION"}) {
            auto found = loadUnitForUse(host_, owner, name, type, false);
            if (found) {
                references_.push_back(refOf(*found));
                invalid_ = found->valid ? std::nullopt
                                        : std::optional<std::string>(found->owner + "." + found->name);
                return true;
            }
        }
        return false;
    }
    void add(const std::vector<ObjectRef>& refs)
    {
        references_.insert(references_.end(), refs.begin(), refs.end());
    }

    PlsqlHost& host_;
    std::vector<ObjectRef>& references_;
    std::optional<std::string> invalid_;
};

void typeReferences(ReferenceCollector& collector, const std::vector<DeclP>& decls);

void typeReferences(ReferenceCollector& collector, const Subprogram& sub)
{
    for (const auto& p : sub.params)
        collector.typeReference(p.type);
    if (sub.isFunction)
        collector.typeReference(sub.returnType);
    if (sub.body)
        typeReferences(collector, sub.body->decls);
}

void typeReferences(ReferenceCollector& collector, const std::vector<DeclP>& decls)
{
    for (const auto& decl : decls) {
        collector.typeReference(decl->type);
        collector.typeReference(decl->element);
        for (const auto& [name, type] : decl->fields)
            collector.typeReference(type);
        if (decl->subprogram)
            typeReferences(collector, *decl->subprogram);
    }
}

std::vector<CompileError> checkStoredUnit(PlsqlHost& host, const Unit& unit, const StoredUnitRecord* spec,
                                          std::vector<ObjectRef>& references)
{
    ReferenceCollector collector(host, references);
    NameChecker checker([&collector](const std::vector<std::string>& parts) { return collector(parts); });
    checker.reportInvalid([&collector](const std::vector<std::string>&) { return collector.lastInvalid(); });
    checker.inspectSql([&](const SqlText& sql, const NameChecker::IsLocal& isLocal) {
        return inspectSql(host, unit, sql, isLocal, references);
    });
    std::vector<std::string> declared;
    switch (unit.kind) {
    case Unit::Kind::Subprogram: {
        typeReferences(collector, *unit.subprogram);
        std::vector<DeclP> decls;
        auto decl = std::make_unique<Decl>();
        decl->kind = Decl::Kind::Subprogram;
        decl->name = unit.subprogram->name;
        decl->subprogram = unit.subprogram;
        decls.push_back(std::move(decl));
        return checker.checkDecls(decls, declared);
    }
    case Unit::Kind::PackageSpec:
        typeReferences(collector, unit.block->decls);
        return checker.checkDecls(unit.block->decls, declared);
    case Unit::Kind::PackageBody: {
        typeReferences(collector, unit.block->decls);
        std::vector<std::string> outer;
        if (spec) {
            try {
                auto specUnit = parseStoredUnit(spec->source);
                for (const auto& decl : specUnit->block->decls)
                    outer.push_back(decl->name);
            } catch (const CompileError&) {
            }
        }
        if (unit.block->body.empty())
            return checker.checkDecls(unit.block->decls, declared, outer);
        return checker.checkBlock(*unit.block, outer);
    }
    case Unit::Kind::Anonymous:
        break;
    }
    return {};
}

void compileLocked(PlsqlHost& host, StoredUnitRecord& unit)
{
    unit.errors.clear();
    unit.references.clear();
    unit.arguments.clear();
    try {
        auto parsed = parseStoredUnit(unit.source);
        std::optional<StoredUnitRecord> spec;
        if (unit.type == "PACKAGE BODY") {
            spec = loadUnitForUse(host, unit.owner, unit.name, "PACKAGE");
            if (!spec)
                unit.errors.push_back(
                    CompileError{1, 1, "PLS-00201: identifier '" + unit.name + "' must be declared", false});
            else if (!spec->valid)
                unit.errors.push_back(CompileError{
                    1, 1, "PLS-00905: object " + spec->owner + "." + spec->name + " is invalid", false});
            else
                unit.references.push_back(refOf(*spec));
        }
        if (unit.errors.empty())
            unit.errors = checkStoredUnit(host, *parsed, spec ? &*spec : nullptr, unit.references);
        if (unit.errors.empty())
            unit.arguments = argumentsOf(host, *parsed);
    } catch (const CompileError& error) {
        unit.errors.push_back(error);
    }
    unit.errors = listCompileErrors(unit.errors);
    unit.valid = unit.errors.empty();
}

} // namespace

void compileUnit(PlsqlHost& host, StoredUnitRecord& unit)
{
    std::string key = unitKey(unit.owner, unit.name, unit.type);
    bool outermost = compiling.insert(key).second;
    // A unit's names resolve in its owner's schema, with the owner's rights.
    auto rights = host.runAsOwner(unit.owner);
    try {
        compileLocked(host, unit);
    } catch (...) {
        if (outermost)
            compiling.erase(key);
        throw;
    }
    if (outermost)
        compiling.erase(key);
}

std::optional<StoredUnitRecord> loadUnitForUse(PlsqlHost& host, const std::string& owner,
                                               const std::string& name, const std::string& type,
                                               bool withSource)
{
    auto unit =
        withSource ? host.loadStoredUnit(owner, name, type) : host.loadStoredUnitHeader(owner, name, type);
    if (!unit || unit->valid || compiling.count(unitKey(unit->owner, unit->name, unit->type)))
        return unit;
    if (!withSource)
        unit = host.loadStoredUnit(unit->owner, unit->name, unit->type);
    compileUnit(host, *unit);
    host.saveCompiledUnit(*unit, true);
    return withSource ? host.loadStoredUnit(unit->owner, unit->name, unit->type)
                      : host.loadStoredUnitHeader(unit->owner, unit->name, unit->type);
}

bool alterCompile(PlsqlHost& host, const std::string& owner, const std::string& name, const std::string& type,
                  bool bodyOnly, bool specOnly)
{
    std::string schema = owner.empty() ? host.currentSchema() : owner;
    std::vector<std::string> types;
    if (type == "PACKAGE") {
        if (!bodyOnly)
            types.push_back("PACKAGE");
        if (!specOnly)
            types.push_back("PACKAGE BODY");
    } else {
        types.push_back(type);
    }
    auto first = host.loadStoredUnit(schema, name, bodyOnly ? "PACKAGE BODY" : type);
    if (!first)
        throw oraError(4043, "object " + name + " does not exist");
    bool errors = false;
    for (const auto& t : types) {
        auto unit = host.loadStoredUnit(schema, name, t);
        if (!unit)
            continue; // a package without a body
        compileUnit(host, *unit);
        host.saveCompiledUnit(*unit, false);
        errors = errors || !unit->valid;
    }
    host.plsqlState().discard(schema, name);
    return errors;
}

StoredUnitOutcome createStoredUnit(PlsqlHost& host, std::string_view statementText)
{
    std::vector<Tok> tokens;
    try {
        tokens = tokenizePlsql(statementText);
    } catch (const CompileError& error) {
        throw compileFailure({error});
    }
    size_t i = 0;
    bool orReplace = false;
    if (tokens[i].is("CREATE"))
        ++i;
    if (tokens[i].is("OR") && tokens[i + 1].is("REPLACE")) {
        orReplace = true;
        i += 2;
    }
    while (tokens[i].is("EDITIONABLE") || tokens[i].is("NONEDITIONABLE"))
        ++i;
    StoredUnitOutcome outcome;
    size_t keyword = i;
    if (tokens[i].is("PROCEDURE") || tokens[i].is("FUNCTION")) {
        outcome.type = tokens[i].text;
    } else if (tokens[i].is("PACKAGE")) {
        outcome.type = tokens[i + 1].is("BODY") ? "PACKAGE BODY" : "PACKAGE";
        if (tokens[i + 1].is("BODY"))
            ++i;
    } else {
        throw oraError(900, "invalid SQL statement", tokens[i].line, tokens[i].column);
    }
    ++i;
    if (!tokens[i].isName())
        throw oraError(900, "invalid SQL statement", tokens[i].line, tokens[i].column);
    outcome.name = tokens[i].text;
    if (tokens[i + 1].sym(".") && tokens[i + 2].isName()) {
        outcome.owner = outcome.name;
        outcome.name = tokens[i + 2].text;
    }
    if (outcome.owner.empty())
        outcome.owner = host.currentSchema();

    StoredUnitRecord record;
    record.owner = outcome.owner;
    record.name = outcome.name;
    record.type = outcome.type;
    // The source starts at the unit's keyword, as ALL_SOURCE keeps it.
    record.source = withoutStatementEnd(std::string(statementText.substr(tokens[keyword].offset)));
    compileUnit(host, record);
    outcome.hasErrors = !record.valid;
    host.saveStoredUnit(record, orReplace);
    host.plsqlState().discard(record.owner, record.name);
    return outcome;
}

} // namespace vesk::emu::plsql
