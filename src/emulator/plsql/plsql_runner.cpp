#include "emulator/plsql/plsql_runner.h"

#include "emulator/plsql/plsql_checker.h"
#include "emulator/plsql/plsql_interpreter.h"
#include "emulator/plsql/plsql_parser.h"
#include "emulator/plsql/plsql_session_state.h"

namespace vesk::emu::plsql {

namespace {

// Whether stored code answers to a dotted name: [schema.]unit or [schema.]package.member.
bool storedExists(PlsqlHost& host, const std::vector<std::string>& parts)
{
    auto unit = [&](const std::string& owner, const std::string& name) {
        for (const char* type : {"PROCEDURE", "FUNCTION", "PACKAGE"})
            if (host.loadStoredUnit(owner, name, type))
                return true;
        return false;
    };
    if (parts.size() == 1)
        return unit("", parts[0]);
    if (parts.size() == 2)
        return unit("", parts[0]) || unit(parts[0], parts[1]);
    if (parts.size() == 3)
        return bool(host.loadStoredUnit(parts[0], parts[1], "PACKAGE"));
    return false;
}

NameChecker checkerFor(PlsqlHost& host)
{
    return NameChecker([&host](const std::vector<std::string>& parts) { return storedExists(host, parts); });
}

std::vector<CompileError> checkUnit(PlsqlHost& host, const Unit& unit, const StoredUnitRecord* spec)
{
    NameChecker checker = checkerFor(host);
    switch (unit.kind) {
    case Unit::Kind::Anonymous:
        return checker.checkBlock(*unit.block);
    case Unit::Kind::Subprogram: {
        std::vector<DeclP> decls;
        auto decl = std::make_unique<Decl>();
        decl->kind = Decl::Kind::Subprogram;
        decl->name = unit.subprogram->name;
        decl->subprogram = unit.subprogram;
        decls.push_back(std::move(decl));
        std::vector<std::string> declared;
        return checker.checkDecls(decls, declared);
    }
    case Unit::Kind::PackageSpec: {
        std::vector<std::string> declared;
        return checker.checkDecls(unit.block->decls, declared);
    }
    case Unit::Kind::PackageBody: {
        std::vector<std::string> outer;
        if (spec) {
            try {
                auto specUnit = parseStoredUnit(spec->source);
                for (const auto& decl : specUnit->block->decls)
                    outer.push_back(decl->name);
            } catch (const CompileError&) {
            }
        }
        if (unit.block->body.empty()) {
            std::vector<std::string> declared;
            return checker.checkDecls(unit.block->decls, declared, outer);
        }
        return checker.checkBlock(*unit.block, outer);
    }
    }
    return {};
}

} // namespace

void runAnonymousBlock(PlsqlHost& host, std::string_view text, HostBinds* binds)
{
    std::shared_ptr<Unit> unit;
    try {
        unit = parseAnonymousBlock(text);
    } catch (const CompileError& error) {
        throw compileFailure({error});
    }
    auto errors = checkUnit(host, *unit, nullptr);
    if (!errors.empty())
        throw compileFailure(errors);
    Interpreter interpreter(host, *unit, binds);
    try {
        interpreter.runAnonymous();
    } catch (const CompileError& error) {
        throw compileFailure({error});
    } catch (const PlException& e) {
        if (e.user && e.code == 0) {
            PlException unhandled = e;
            unhandled.message = oraMessage(6510, "PL/SQL: unhandled user-defined exception");
            throw OraError(6510, unhandled.fullText());
        }
        throw OraError(e.code, e.fullText());
    }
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

    // The source starts at the unit's keyword, as ALL_SOURCE keeps it.
    std::string source(statementText.substr(tokens[keyword].offset));
    while (!source.empty() &&
           (source.back() == ' ' || source.back() == '\n' || source.back() == '\r' || source.back() == '\t'))
        source.pop_back();
    if (!source.empty() && source.back() == '/') {
        auto lineStart = source.find_last_of('\n');
        if (lineStart != std::string::npos &&
            source.find_first_not_of(" \t\r/", lineStart + 1) == std::string::npos) {
            source.erase(lineStart);
            while (!source.empty() && (source.back() == '\r' || source.back() == ' '))
                source.pop_back();
        }
    }

    StoredUnitRecord record;
    record.owner = outcome.owner;
    record.name = outcome.name;
    record.type = outcome.type;
    record.source = source;
    try {
        auto unit = parseStoredUnit(source);
        std::optional<StoredUnitRecord> spec;
        if (outcome.type == "PACKAGE BODY") {
            spec = host.loadStoredUnit(outcome.owner, outcome.name, "PACKAGE");
            if (!spec)
                record.errors.push_back(CompileError{
                    1, 1, "PLS-00201: identifier '" + outcome.name + "' must be declared", false});
        }
        if (record.errors.empty())
            record.errors = checkUnit(host, *unit, spec ? &*spec : nullptr);
    } catch (const CompileError& error) {
        record.errors.push_back(error);
    }
    // Oracle lists a statement that was ignored as an error of its own.
    std::vector<CompileError> listed;
    for (const auto& error : record.errors) {
        listed.push_back(error);
        if (error.statementIgnored) {
            CompileError ignored;
            ignored.line = error.contextLine ? error.contextLine : error.line;
            ignored.column = error.contextLine ? error.contextColumn : error.column;
            ignored.text = error.itemIgnored ? "PL/SQL: Item ignored" : "PL/SQL: Statement ignored";
            listed.push_back(ignored);
        }
    }
    record.errors = listed;
    record.valid = record.errors.empty();
    outcome.hasErrors = !record.valid;
    host.saveStoredUnit(record, orReplace);
    host.plsqlState().discard(record.owner, record.name);
    return outcome;
}

} // namespace vesk::emu::plsql
