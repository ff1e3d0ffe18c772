/*
 * Builds the exceptions and errors the interpreter raises: the SQLCODE of an exception, the client
 * text with its ORA-06512 stack lines, and one ORA-06550 error gathering every compile error of a
 * unit.
 */
#include "emulator/plsql/plsql_errors.h"

#include <cstdio>

namespace vesk::emu::plsql {

int PlException::sqlcode() const
{
    // A user exception without a code gives 1 and NO_DATA_FOUND (1403) gives 100; every other code
    // is negated, e.g. 6502 gives -6502.
    if (user && code == 0)
        return 1;
    if (code == 1403)
        return 100;
    return -code;
}

std::string PlException::fullText() const
{
    std::string text = message;
    for (const auto& line : stack)
        text += "\n" + line;
    return text;
}

PlException makeException(int code, const std::string& text)
{
    PlException e;
    e.code = code;
    e.message = oraMessage(code, text);
    return e;
}

PlException fromOraError(const OraError& error)
{
    PlException e;
    e.code = error.code();
    e.message = error.message();
    return e;
}

OraError compileFailure(const std::vector<CompileError>& errors)
{
    std::string text;
    for (const auto& error : errors) {
        char head[80];
        std::snprintf(head, sizeof head, "line %d, column %d:\n", error.line, error.column);
        if (!text.empty())
            text += "\n";
        text += oraMessage(6550, head) + error.text;
        // Each statementIgnored error is followed by a second ORA-06550 line naming what was
        // skipped, at the context position when one is set.
        if (error.statementIgnored) {
            char context[80];
            std::snprintf(context, sizeof context, "line %d, column %d:\n",
                          error.contextLine ? error.contextLine : error.line,
                          error.contextLine ? error.contextColumn : error.column);
            text += "\n" + oraMessage(6550, context) +
                    (error.itemIgnored  ? "PL/SQL: Item ignored"
                     : error.sqlIgnored ? "PL/SQL: SQL Statement ignored"
                                        : "PL/SQL: Statement ignored");
        }
    }
    // The error takes the first compile error's position, or 0, 0 for an empty list.
    int line = errors.empty() ? 0 : errors.front().line;
    int column = errors.empty() ? 0 : errors.front().column;
    return OraError(6550, text, line, column);
}

} // namespace vesk::emu::plsql
