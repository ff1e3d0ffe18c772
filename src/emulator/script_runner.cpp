/*
 * Splits a SQL*Plus-style script into statements and runs them on a session, printing what
 * SQL*Plus prints. splitScript reads the script line by line: blank, comment and lone '/' lines
 * between statements are dropped; SQL*Plus command lines become one-line command statements; SQL
 * gathers until a ';' outside quotes and comments; PL/SQL and stored code gather until a '/' line.
 * run hands each statement to runStatement, which sends SQL to the session and prints rows, row
 * counts, feedback or an error with a caret, and passes commands to runCommand. serverOutput_
 * decides whether DBMS_OUTPUT lines follow each statement, and exited_ stops run.
 */
#include "emulator/script_runner.h"

#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "emulator/packages/dbms_output.h"
#include "emulator/session.h"
#include "emulator/values/date_format.h"
#include "emulator/values/oracle_date.h"
#include "emulator/values/oracle_number.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <iterator>
#include <sstream>

namespace vesk::emu {
namespace {

// Skips whitespace from pos, then reads a run of letters, digits and '_' in upper case and leaves
// pos just after it. For example, "  create or" from 0 gives "CREATE" with pos 8. It returns empty
// at the end of the text or on punctuation, and pos then stays on that character.
std::string upperWord(std::string_view text, size_t& pos)
{
    while (pos < text.size() && std::isspace(static_cast<unsigned char>(text[pos])))
        ++pos;
    std::string word;
    while (pos < text.size() && (std::isalnum(static_cast<unsigned char>(text[pos])) || text[pos] == '_'))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[pos++])));
    return word;
}

// Blocks and stored code end only at a '/' line: their bodies hold ';'.
bool startsPlSql(std::string_view text)
{
    size_t pos = 0;
    std::string first = upperWord(text, pos);
    if (first == "DECLARE" || first == "BEGIN")
        return true;
    if (first != "CREATE")
        return false;
    std::string word = upperWord(text, pos);
    // The word after OR is taken as REPLACE and skipped, so "CREATE OR REPLACE EDITIONABLE
    // PACKAGE" still reaches the kind word.
    if (word == "OR") {
        upperWord(text, pos); // REPLACE
        word = upperWord(text, pos);
    }
    if (word == "EDITIONABLE" || word == "NONEDITIONABLE")
        word = upperWord(text, pos);
    // CREATE TABLE or VIEW gives false, so those end at ';'. A first line that stops before the
    // kind word, such as "CREATE OR REPLACE", also gives false; splitScript asks again as the
    // buffer grows.
    return word == "PROCEDURE" || word == "FUNCTION" || word == "PACKAGE" || word == "TRIGGER" ||
           word == "TYPE" || word == "LIBRARY" || word == "JAVA";
}

bool isBlank(std::string_view line)
{
    return std::all_of(line.begin(), line.end(),
                       [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
}

// A '/' with only spaces, tabs or CR around it; "/ x" and "//" do not count.
bool isSlashLine(std::string_view line)
{
    size_t pos = line.find_first_not_of(" \t\r");
    return pos != std::string_view::npos && line[pos] == '/' && isBlank(line.substr(pos + 1));
}

bool isCommentLine(std::string_view line)
{
    size_t pos = line.find_first_not_of(" \t\r");
    if (pos == std::string_view::npos)
        return false;
    std::string_view rest = line.substr(pos);
    if (rest.starts_with("--"))
        return true;
    std::string word;
    for (char c : rest.substr(0, 6))
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return word.starts_with("REM ") || word == "REM" || word.starts_with("REMARK");
}

// SQL*Plus's own commands end at the end of their line.
bool isSqlPlusCommand(std::string_view line)
{
    size_t pos = 0;
    std::string word = upperWord(line, pos);
    static const char* const commands[] = {"SET",   "SHOW",    "PROMPT",   "SPOOL",  "WHENEVER", "EXIT",
                                           "QUIT",  "DEFINE",  "UNDEFINE", "COLUMN", "TTITLE",   "BTITLE",
                                           "BREAK", "COMPUTE", "CLEAR",    "PAUSE",  "ACCEPT",   "VARIABLE",
                                           "PRINT", "HOST",    "TIMING"};
    // SET begins a SQL*Plus command unless the next word makes it SQL.
    if (word == "SET") {
        // SET TRANSACTION and SET ROLE are SQL.
        std::string next = upperWord(line, pos);
        return next != "TRANSACTION" && next != "ROLE" && next != "CONSTRAINT" && next != "CONSTRAINTS";
    }
    return std::find(std::begin(commands), std::end(commands), word) != std::end(commands);
}

// Where a ';' ends the SQL statement on this line, given the state carried
// over from earlier lines (inside a quote or a block comment).
struct ScanState
{
    // The opening quote character (' or ") while inside a literal or quoted identifier, 0
    // otherwise. It is carried across lines so that a ';' inside a multi-line literal does not end
    // the statement.
    char quote = 0;
    bool blockComment = false;
};

// A "--" outside quotes and comments ends the scan with npos, so a ';' after it is ignored. A
// doubled '' closes and reopens the literal, so 'it''s' still scans right. Example: in "SELECT
// 'a;b' FROM dual; -- c" the quoted ';' is skipped and 22 is returned.
std::string_view::size_type findTerminator(std::string_view line, ScanState& state)
{
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (state.blockComment) {
            if (c == '*' && i + 1 < line.size() && line[i + 1] == '/') {
                state.blockComment = false;
                ++i;
            }
        } else if (state.quote) {
            if (c == state.quote)
                state.quote = 0;
        } else if (c == '\'' || c == '"') {
            state.quote = c;
        } else if (c == '-' && i + 1 < line.size() && line[i + 1] == '-') {
            return std::string_view::npos;
        } else if (c == '/' && i + 1 < line.size() && line[i + 1] == '*') {
            state.blockComment = true;
            ++i;
        } else if (c == ';') {
            return i;
        }
    }
    return std::string_view::npos;
}

std::string trimRight(std::string text)
{
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back())))
        text.pop_back();
    return text;
}

// Kinds not listed here, including queries and DML, give an empty string. runStatement words DML
// and stored code itself before it falls back to this.
const char* feedback(StatementKind kind)
{
    switch (kind) {
    case StatementKind::CreateTable:
        return "Table created.";
    case StatementKind::AlterTable:
        return "Table altered.";
    case StatementKind::DropTable:
        return "Table dropped.";
    case StatementKind::Truncate:
        return "Table truncated.";
    case StatementKind::CreateIndex:
        return "Index created.";
    case StatementKind::DropIndex:
        return "Index dropped.";
    case StatementKind::CreateView:
        return "View created.";
    case StatementKind::DropView:
        return "View dropped.";
    case StatementKind::CreateSequence:
        return "Sequence created.";
    case StatementKind::AlterSequence:
        return "Sequence altered.";
    case StatementKind::DropSequence:
        return "Sequence dropped.";
    case StatementKind::CreateSynonym:
        return "Synonym created.";
    case StatementKind::DropSynonym:
        return "Synonym dropped.";
    case StatementKind::CreateDatabaseLink:
        return "Database link created.";
    case StatementKind::DropDatabaseLink:
        return "Database link dropped.";
    case StatementKind::Comment:
        return "Comment created.";
    case StatementKind::Rename:
        return "Table renamed.";
    case StatementKind::CreateUser:
        return "User created.";
    case StatementKind::AlterUser:
        return "User altered.";
    case StatementKind::DropUser:
        return "User dropped.";
    case StatementKind::CreateRole:
        return "Role created.";
    case StatementKind::DropRole:
        return "Role dropped.";
    case StatementKind::Grant:
        return "Grant succeeded.";
    case StatementKind::Revoke:
        return "Revoke succeeded.";
    case StatementKind::AlterSession:
        return "Session altered.";
    case StatementKind::AlterSystem:
        return "System altered.";
    case StatementKind::SetTransaction:
        return "Transaction set.";
    case StatementKind::Commit:
        return "Commit complete.";
    case StatementKind::Rollback:
        return "Rollback complete.";
    case StatementKind::Savepoint:
        return "Savepoint created.";
    case StatementKind::LockTable:
        return "Table(s) Locked.";
    case StatementKind::PlSqlBlock:
        return "PL/SQL procedure successfully completed.";
    case StatementKind::CreateStoredCode:
        return "Procedure created.";
    case StatementKind::AlterCompile:
    case StatementKind::AlterTriggerState:
        return "Procedure altered.";
    case StatementKind::Analyze:
        return "Table analyzed.";
    case StatementKind::ExplainPlan:
        return "Explained.";
    default:
        return "";
    }
}

// SQL*Plus names stored code by its kind: "Package body created.",
// "Warning: Package Body created with compilation errors."
struct StoredUnitWords
{
    // Wording for the normal feedback line; warning holds the capitalised form used in the
    // compilation-error warning.
    std::string feedback; // "Package body"
    std::string warning;  // "Package Body"
};

// Only the first six words are read, upper-cased, and the first kind keyword wins. For example,
// "create or replace package body p as" gives "Package body". With no keyword, or with PROCEDURE
// first, the result is "Procedure".
StoredUnitWords storedUnitWords(std::string_view text)
{
    std::istringstream words{std::string(text)};
    std::string word;
    std::vector<std::string> upper;
    while (upper.size() < 6 && words >> word) {
        for (auto& c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        upper.push_back(word);
    }
    for (size_t i = 0; i < upper.size(); ++i) {
        const std::string& w = upper[i];
        if (w == "PACKAGE") {
            if (i + 1 < upper.size() && upper[i + 1] == "BODY")
                return {"Package body", "Package Body"};
            return {"Package", "Package"};
        }
        if (w == "FUNCTION")
            return {"Function", "Function"};
        if (w == "TRIGGER")
            return {"Trigger", "Trigger"};
        if (w == "TYPE") {
            if (i + 1 < upper.size() && upper[i + 1] == "BODY")
                return {"Type body", "Type Body"};
            return {"Type", "Type"};
        }
        if (w == "VIEW")
            return {"View", "View"};
        if (w == "PROCEDURE")
            break;
    }
    return {"Procedure", "Procedure"};
}

// For example, 1 gives "1 row created." and 0 gives "0 rows created.".
std::string rowsWord(int64_t rows, const char* verb)
{
    return std::to_string(rows) + (rows == 1 ? " row " : " rows ") + verb + ".";
}

} // namespace

std::vector<ScriptStatement> splitScript(std::string_view script)
{
    std::vector<ScriptStatement> statements;
    std::string buffer;
    int startLine = 0;
    bool plsql = false;
    ScanState state;
    int lineNumber = 0;
    size_t pos = 0;
    // Resets the quote and comment state and the PL/SQL flag, so the next statement starts clean;
    // text that is blank after trimming is dropped.
    auto flush = [&](std::string text) {
        text = trimRight(std::move(text));
        if (!isBlank(text))
            statements.push_back({std::move(text), startLine});
        buffer.clear();
        state = {};
        plsql = false;
    };
    // The '<=' lets a last line without '\n' be read; each line checks whether it was the last and
    // breaks.
    while (pos <= script.size()) {
        size_t end = script.find('\n', pos);
        if (end == std::string_view::npos)
            end = script.size();
        std::string_view line = script.substr(pos, end - pos);
        // Handles CRLF scripts.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        ++lineNumber;
        pos = end + 1;
        // Blank, comment and '/' lines are skipped only between statements; inside one they are
        // kept in its text.
        if (buffer.empty()) {
            if (isBlank(line) || isCommentLine(line) || isSlashLine(line)) {
                if (end == script.size())
                    break;
                continue;
            }
            startLine = lineNumber;
            // A command takes just this line, with any trailing ';' removed.
            if (isSqlPlusCommand(line)) {
                std::string text = trimRight(std::string(line));
                while (!text.empty() && text.back() == ';')
                    text.pop_back();
                statements.push_back({text, startLine, true});
                if (end == script.size())
                    break;
                continue;
            }
            plsql = startsPlSql(line);
        }
        // A '/' line ends whatever is buffered, so SQL without a ';' also runs here.
        if (isSlashLine(line)) {
            flush(buffer);
        } else if (plsql) {
            // PL/SQL lines are kept whole, ';' included, until the '/' line.
            buffer.append(line).append("\n");
            if (!startsPlSql(buffer))
                plsql = false; // only a prefix looked like a block after all
        } else {
            // Only the text before the ';' is kept; the rest of that line is not added to any
            // statement.
            auto at = findTerminator(line, state);
            if (at != std::string_view::npos) {
                buffer.append(line.substr(0, at));
                flush(buffer);
            } else {
                buffer.append(line).append("\n");
                // Covers headers split across lines: "CREATE OR REPLACE" followed by "PROCEDURE p"
                // becomes PL/SQL once the buffer shows the kind word.
                if (startsPlSql(buffer))
                    plsql = true;
            }
        }
        if (end == script.size())
            break;
    }
    // A statement left without ';' or '/' at the end of the script still runs.
    flush(buffer);
    return statements;
}

std::string ScriptRunner::displayText(const SqlValue& value) const
{
    switch (value.kind) {
    case SqlValue::Kind::Null:
        return "";
    case SqlValue::Kind::Integer:
        return formatNumber(value.integer);
    case SqlValue::Kind::Real:
        return formatNumber(value.real);
    // The canonical text is shown in the session's NLS_DATE_FORMAT. If it does not parse, or
    // formatting throws OraError, the raw text is shown.
    case SqlValue::Kind::Date: {
        OraDate date;
        if (parseCanonicalDate(value.text, date)) {
            try {
                return formatDate(date, session_.nlsDateFormat());
            } catch (const OraError&) {
            }
        }
        return value.text;
    }
    case SqlValue::Kind::Blob: {
        // Each byte becomes two upper-case hex digits; bytes 0x0A 0xFF give "0AFF".
        static const char digits[] = "0123456789ABCDEF";
        std::string hex;
        for (unsigned char c : value.text) {
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        return hex;
    }
    case SqlValue::Kind::Text:
        return value.text;
    }
    return value.text;
}

void ScriptRunner::printRows(Cursor& cursor)
{
    const auto& columns = cursor.columns();
    // All rows are fetched first because each column's width depends on its longest value.
    std::vector<std::vector<std::string>> rows;
    while (cursor.next()) {
        std::vector<std::string> row;
        for (size_t i = 0; i < columns.size(); ++i)
            row.push_back(displayText(cursor.value(i)));
        rows.push_back(std::move(row));
    }
    if (rows.empty()) {
        out_ << "\nno rows selected\n\n";
        return;
    }
    std::vector<size_t> widths;
    std::vector<bool> right;
    for (size_t i = 0; i < columns.size(); ++i) {
        // Numbers take SQL*Plus's NUMWIDTH (10) at least.
        size_t width = std::max(columns[i].name.size(), size_t(columns[i].type.isNumeric() ? 10 : 0));
        for (const auto& row : rows)
            width = std::max(width, row[i].size());
        widths.push_back(width);
        right.push_back(columns[i].type.isNumeric());
    }
    // Text columns are left-aligned, and the last one is not padded; numeric columns are padded on
    // the left.
    auto cell = [&](const std::string& text, size_t i, bool last) {
        std::string padding(widths[i] > text.size() ? widths[i] - text.size() : 0, ' ');
        if (right[i])
            return padding + text;
        return last ? text : text + padding;
    };
    out_ << "\n";
    for (size_t i = 0; i < columns.size(); ++i)
        out_ << (i ? " " : "") << cell(columns[i].name, i, i + 1 == columns.size());
    out_ << "\n";
    for (size_t i = 0; i < columns.size(); ++i)
        out_ << (i ? " " : "") << std::string(widths[i], '-');
    out_ << "\n";
    for (const auto& row : rows) {
        std::string line;
        for (size_t i = 0; i < columns.size(); ++i)
            line += (i ? " " : "") + cell(row[i], i, i + 1 == columns.size());
        // Trimming removes the trailing blanks left by padding.
        out_ << trimRight(line) << "\n";
    }
    out_ << "\n" << rowsWord(static_cast<int64_t>(rows.size()), "selected") << "\n\n";
}

// Prints the error's line of the statement, a '*' under its column (column 5 gives four spaces),
// then "ERROR at line n:" and the message. A line or column of 0 or less becomes 1.
void ScriptRunner::printError(const ScriptStatement& statement, const OraError& error)
{
    int line = error.line() > 0 ? error.line() : 1;
    int column = error.column() > 0 ? error.column() : 1;
    std::istringstream lines(statement.text);
    std::string text;
    for (int i = 0; i < line && std::getline(lines, text); ++i) {
    }
    out_ << text << "\n" << std::string(static_cast<size_t>(column - 1), ' ') << "*\n";
    out_ << "ERROR at line " << line << ":\n" << error.message() << "\n\n";
}

// Returns false only for SET SERVEROUTPUT with neither ON nor OFF. EXIT and QUIT set exited_ and
// return true; run then stops. Any other command is accepted and has no effect.
bool ScriptRunner::runCommand(const ScriptStatement& statement)
{
    size_t pos = 0;
    std::string word = upperWord(statement.text, pos);
    if (word == "EXIT" || word == "QUIT") {
        exited_ = true;
        return true;
    }
    if (word == "PROMPT") {
        // The rest of the line is echoed as typed, with its case kept and only one separating
        // space removed.
        std::string_view rest = std::string_view(statement.text).substr(pos);
        if (!rest.empty() && rest.front() == ' ')
            rest.remove_prefix(1);
        out_ << rest << "\n";
        return true;
    }
    if (word != "SET")
        return true;
    std::string setting = upperWord(statement.text, pos);
    if (setting != "SERVEROUTPUT" && setting != "SERVEROUT")
        return true;
    std::string state = upperWord(statement.text, pos);
    if (state == "OFF") {
        serverOutput_ = false;
        session_.dbmsOutput().disable();
        return true;
    }
    if (state != "ON") {
        out_ << "SP2-0265: serveroutput must be set to ON or OFF\n";
        return false;
    }
    // With no SIZE, the limit is 1000000. SIZE UNLIMITED means no limit, and a value that is not
    // all digits keeps the default.
    std::optional<int64_t> size = 1000000;
    if (upperWord(statement.text, pos) == "SIZE") {
        std::string value = upperWord(statement.text, pos);
        if (value == "UNLIMITED")
            size = std::nullopt;
        else if (!value.empty() && std::all_of(value.begin(), value.end(),
                                               [](unsigned char c) { return std::isdigit(c) != 0; }))
            size = std::stoll(value);
    }
    serverOutput_ = true;
    session_.dbmsOutput().enable(size);
    return true;
}

void ScriptRunner::printServerOutput()
{
    if (!serverOutput_)
        return;
    // Drains every buffered line. It runs after each statement, and after a failed one too, before
    // the error.
    for (const auto& line : session_.dbmsOutput().getLines(INT64_MAX))
        out_ << line << "\n";
}

bool ScriptRunner::runStatement(const ScriptStatement& statement)
{
    if (statement.command)
        return runCommand(statement);
    try {
        auto cursor = session_.execute(statement.text);
        // For a query, the rows come before any DBMS_OUTPUT lines; for other statements, the
        // output comes before the feedback.
        if (cursor->isQuery()) {
            printRows(*cursor);
            printServerOutput();
            return true;
        }
        printServerOutput();
        switch (cursor->kind()) {
        case StatementKind::Insert:
            out_ << "\n" << rowsWord(cursor->rowsProcessed(), "created") << "\n\n";
            break;
        case StatementKind::Update:
            out_ << "\n" << rowsWord(cursor->rowsProcessed(), "updated") << "\n\n";
            break;
        case StatementKind::Delete:
            out_ << "\n" << rowsWord(cursor->rowsProcessed(), "deleted") << "\n\n";
            break;
        case StatementKind::CreateStoredCode: {
            auto words = storedUnitWords(statement.text);
            if (cursor->compiledWithErrors())
                out_ << "\nWarning: " << words.warning << " created with compilation errors.\n\n";
            else
                out_ << "\n" << words.feedback << " created.\n\n";
            break;
        }
        // storedUnitWords sees "Package" for "ALTER PACKAGE p COMPILE BODY", because BODY does not
        // follow PACKAGE there. The COMPILE BODY check below turns that into "Package body
        // altered.".
        case StatementKind::AlterCompile:
        case StatementKind::DropStoredCode: {
            auto words = storedUnitWords(statement.text);
            const bool altered = cursor->kind() == StatementKind::AlterCompile;
            std::string upper(statement.text);
            for (auto& c : upper)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            if (altered && words.feedback == "Package" && upper.find("COMPILE BODY") != std::string::npos)
                words = {"Package body", "Package Body"};
            const char* verb = altered ? "altered" : "dropped";
            if (cursor->compiledWithErrors())
                out_ << "\nWarning: " << words.warning << " " << verb << " with compilation errors.\n\n";
            else
                out_ << "\n" << words.feedback << " " << verb << ".\n\n";
            break;
        }
        default:
            // Other kinds compiled with errors are worded as a view or else as a procedure;
            // without errors, the feedback table is used.
            if (cursor->compiledWithErrors() && cursor->kind() == StatementKind::CreateView)
                out_ << "\nWarning: View created with compilation errors.\n\n";
            else if (cursor->compiledWithErrors())
                out_ << "\nWarning: Procedure created with compilation errors.\n\n";
            else
                out_ << "\n" << feedback(cursor->kind()) << "\n\n";
            break;
        }
        return true;
    } catch (const OraError& error) {
        printServerOutput();
        printError(statement, error);
        return false;
    }
}

bool ScriptRunner::run(std::string_view script)
{
    bool ok = true;
    for (const auto& statement : splitScript(script)) {
        // runStatement is written first so that '&&' still runs it after an earlier failure; the
        // other order would skip every statement after the first error.
        ok = runStatement(statement) && ok;
        if (exited_)
            break;
    }
    return ok;
}

} // namespace vesk::emu
