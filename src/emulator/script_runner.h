#pragma once

#include "emulator/sql_value.h"

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace vesk::emu {

class Session;
class Cursor;
class OraError;

// One statement of a script as SQL*Plus cuts it: SQL ends at a ';' outside
// quotes and comments (or at a line holding only '/'); PL/SQL blocks and stored
// code (DECLARE, BEGIN, CREATE PROCEDURE/FUNCTION/PACKAGE/TRIGGER/TYPE) end at
// a line holding only '/'.
struct ScriptStatement
{
    std::string text; // without the terminating ';' (kept for PL/SQL)
    int line = 1;     // first line inside the script
    // A SQL*Plus command (SET, PROMPT, EXIT, ...): one line, no terminator,
    // never sent to the database.
    bool command = false;
};

std::vector<ScriptStatement> splitScript(std::string_view script);

// Runs a script on a session and prints what SQL*Plus prints: query results as
// aligned columns with headings, "n rows selected.", "1 row created.",
// "Table created.", and errors as "ERROR at line n:" with the ORA- text.
// Every statement runs even after a failure; run() tells whether all succeeded.
// SET SERVEROUTPUT ON prints the DBMS_OUTPUT lines of each statement; PROMPT
// prints its text; EXIT and QUIT end the script; other SQL*Plus settings are
// accepted and have no effect here.
class ScriptRunner
{
public:
    ScriptRunner(Session& session, std::ostream& out) : session_(session), out_(out) {}
    bool run(std::string_view script);
    bool runStatement(const ScriptStatement& statement);

    // The text SQL*Plus shows for a value of a column.
    std::string displayText(const SqlValue& value) const;

private:
    void printRows(Cursor& cursor);
    void printError(const ScriptStatement& statement, const OraError& error);
    // False when the script ends here (EXIT, QUIT).
    bool runCommand(const ScriptStatement& statement);
    void printServerOutput();

    Session& session_;
    std::ostream& out_;
    bool serverOutput_ = false;
    bool exited_ = false;
};

} // namespace vesk::emu
