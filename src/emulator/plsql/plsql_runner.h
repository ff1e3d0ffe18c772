#pragma once

#include "emulator/plsql/plsql_ast.h"
#include "emulator/plsql/plsql_host.h"

#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu::plsql {

// Runs an anonymous PL/SQL block as the client sent it, in the session behind
// `host`. Host binds (:x) are read and written through `binds` (may be null
// when the block uses none). Names are resolved before anything runs. Throws
// OraError: ORA-06550 with line and column when the block does not compile;
// the raised error with its ORA-06512 lines when it fails at run time (lines
// written to DBMS_OUTPUT before stay readable).
void runAnonymousBlock(PlsqlHost& host, std::string_view text, HostBinds* binds);

// Compiles an anonymous block without running it: ORA-06550 as
// runAnonymousBlock raises it when the block does not compile.
void checkAnonymousBlock(PlsqlHost& host, std::string_view text);

struct StoredUnitOutcome
{
    std::string owner;
    std::string name;
    std::string type; // PROCEDURE, FUNCTION, PACKAGE, PACKAGE BODY
    bool hasErrors = false;
};

// CREATE [OR REPLACE] PROCEDURE | FUNCTION | PACKAGE | PACKAGE BODY: compiles
// the unit and stores it through the host with its source and errors. A unit
// that does not compile is still stored, INVALID, with its errors: that is
// Oracle's "success with compilation error" (ORA-24344), which the caller
// reports as a warning, not as a failure. Throws OraError only when the
// statement itself is unusable (no name) or the unit cannot be stored
// (ORA-00955 without OR REPLACE).
StoredUnitOutcome createStoredUnit(PlsqlHost& host, std::string_view statementText);

// Names a block uses but never declares (PLS-00201), as a stored unit's
// compile finds them; `outer` names are visible in the block.
std::vector<CompileError> checkNames(PlsqlHost& host, const Block& block,
                                     const std::vector<std::string>& outer);
// Compile errors as ALL_ERRORS lists them: a statement or declaration that was
// ignored follows its error as an entry of its own.
std::vector<CompileError> listCompileErrors(const std::vector<CompileError>& errors);
// Stored code's text without the blanks and the "/" line that end the statement.
std::string withoutStatementEnd(std::string source);

// The warning text of a unit stored with errors.
inline constexpr const char* kCompiledWithErrors = "ORA-24344: success with compilation error";

} // namespace vesk::emu::plsql
