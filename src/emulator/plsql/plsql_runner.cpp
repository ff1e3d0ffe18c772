#include "emulator/plsql/plsql_runner.h"

#include "emulator/plsql/plsql_interpreter.h"
#include "emulator/plsql/plsql_parser.h"

namespace vesk::emu::plsql {

void runAnonymousBlock(PlsqlHost& host, std::string_view text, HostBinds* binds)
{
    Unit unit;
    try {
        unit = parseAnonymousBlock(text);
    } catch (const CompileError& error) {
        throw compileFailure({error});
    }
    Interpreter interpreter(host, unit, binds);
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

} // namespace vesk::emu::plsql
