#include "emulator/plsql/plsql_runner.h"

#include "emulator/packages/native_package.h"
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
            if (host.loadStoredUnitHeader(owner, name, type))
                return true;
        return false;
    };
    if (parts.size() == 1)
        return unit("", parts[0]);
    if (parts.size() == 2)
        return unit("", parts[0]) || unit(parts[0], parts[1]);
    if (parts.size() == 3)
        return bool(host.loadStoredUnitHeader(parts[0], parts[1], "PACKAGE"));
    return false;
}

NameChecker checkerFor(PlsqlHost& host)
{
    return NameChecker([&host](const std::vector<std::string>& parts) { return storedExists(host, parts); },
                       [&host](const std::string& package) { return mayExecuteBuiltin(host, package); });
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

std::vector<CompileError> checkNames(PlsqlHost& host, const Block& block,
                                     const std::vector<std::string>& outer)
{
    return checkerFor(host).checkBlock(block, outer);
}

std::vector<CompileError> listCompileErrors(const std::vector<CompileError>& errors)
{
    // Oracle lists a statement that was ignored as an error of its own.
    std::vector<CompileError> listed;
    for (const auto& error : errors) {
        listed.push_back(error);
        if (error.statementIgnored) {
            CompileError ignored;
            ignored.line = error.contextLine ? error.contextLine : error.line;
            ignored.column = error.contextLine ? error.contextColumn : error.column;
            ignored.text = error.itemIgnored  ? "PL/SQL: Item ignored"
                           : error.sqlIgnored ? "PL/SQL: SQL Statement ignored"
                                              : "PL/SQL: Statement ignored";
            listed.push_back(ignored);
        }
    }
    return listed;
}

std::string withoutStatementEnd(std::string source)
{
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
    return source;
}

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
        // A cancel that a wait answered with a return code (DBMS_PIPE's 3)
        // still ends the call.
        host.checkCancel();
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

void checkAnonymousBlock(PlsqlHost& host, std::string_view text)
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
}

} // namespace vesk::emu::plsql
