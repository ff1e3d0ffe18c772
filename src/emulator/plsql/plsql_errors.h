#pragma once

#include "emulator/ora_error.h"

#include <memory>
#include <string>
#include <vector>

namespace vesk::emu::plsql {

// A compile error of a unit: the PLS (or ORA, for embedded SQL) text and where it is.
struct CompileError
{
    int line = 0;
    int column = 0;
    std::string text;              // "PLS-00201: identifier 'X' must be declared"
    bool statementIgnored = false; // Oracle follows such errors with "PL/SQL: Statement ignored"
    int contextLine = 0;           // the statement (or declaration) ignored; 0: the error's own position
    int contextColumn = 0;
    bool itemIgnored = false; // a declaration: "PL/SQL: Item ignored"
    bool sqlIgnored = false;  // embedded SQL: "PL/SQL: SQL Statement ignored"
};

struct ExceptionDecl; // a user-declared exception (identity for handlers)

// A raised PL/SQL exception while it travels up the call stack.
struct PlException
{
    int code = 0;        // ORA code (1403, 20001); 0 for an unnamed user-defined exception
    std::string message; // "ORA-01403: no data found"
    const ExceptionDecl* user = nullptr;
    std::vector<std::string> stack; // "ORA-06512: at line 5", innermost first
    int lastFrame = -1;             // the call depth that added the last stack line

    int sqlcode() const;
    // The text the client sees when the exception leaves the block unhandled.
    std::string fullText() const;
};

PlException makeException(int code, const std::string& text);
PlException fromOraError(const OraError& error);

// The ORA-06550 error of a block that does not compile.
OraError compileFailure(const std::vector<CompileError>& errors);

} // namespace vesk::emu::plsql
