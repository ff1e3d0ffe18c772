// DBMS_SQL: dynamic SQL through numbered cursors of the session.
#include "emulator/ora_error.h"
#include "emulator/packages/native_package.h"
#include "emulator/sql/parser.h"

#include <cctype>
#include <map>
#include <memory>

namespace vesk::emu::plsql {

namespace {

// None is the state of a freshly opened cursor and of one whose PARSE failed. After a successful
// PARSE, the kind decides whether EXECUTE runs the statement, opens rows, or does nothing.
enum class Kind
{
    None,
    Query,
    Dml,  // INSERT, UPDATE, DELETE, LOCK TABLE, COMMIT, ... : run at EXECUTE
    Done, // DDL, GRANT, REVOKE: run at PARSE, as Oracle does
};

// Everything one cursor number holds. PARSE replaces the whole struct, so binds and rows never
// carry over from an earlier statement. `row` is meaningful only while `hasRow` is true.
struct DynamicCursor
{
    std::string sql;
    Kind kind = Kind::None;
    std::vector<NamedValue> binds;
    std::unique_ptr<HostRows> rows;
    std::vector<PlValue> row;
    bool hasRow = false;
    bool exhausted = false;
    // Rows fetched since the last EXECUTE. Each successful fetch copies it into the session's
    // lastRowCount.
    int64_t fetched = 0;
};

// Per-session DBMS_SQL state, default-constructed on first use. Ids start at 1 and only grow, so 0
// never names a cursor and a closed id is never handed out again.
struct SqlCursors
{
    int64_t next = 1;
    std::map<int64_t, DynamicCursor> open;
    // Reset by every PARSE and set only when PARSE throws an OraError.
    int64_t lastErrorPosition = 0;
    int64_t lastRowCount = 0;
};

// Returns the same object on every call in a session, which is how cursors outlive the call that
// opened them.
SqlCursors& cursors(NativeCall& call)
{
    return call.context().sessionState<SqlCursors>();
}

// Argument i is read as a rounded integer. A NULL id, an id never opened and an id already closed
// all end in ORA-01001.
DynamicCursor& cursorOf(NativeCall& call, size_t i = 0)
{
    auto id = call.integer(i);
    auto& all = cursors(call).open;
    auto it = id ? all.find(*id) : all.end();
    if (it == all.end())
        raiseOra(1001, "invalid cursor");
    return it->second;
}

// Statements that DBMS_SQL runs when they are parsed.
bool runsAtParse(StatementKind kind)
{
    // Only the kinds listed here wait for EXECUTE. Every other kind, DDL included, runs inside
    // PARSE.
    switch (kind) {
    case StatementKind::Select:
    case StatementKind::Insert:
    case StatementKind::Update:
    case StatementKind::Delete:
    case StatementKind::LockTable:
    case StatementKind::PlSqlBlock:
    case StatementKind::Commit:
    case StatementKind::Rollback:
    case StatementKind::Savepoint:
    case StatementKind::SetTransaction:
    case StatementKind::ExplainPlan:
        return false;
    default:
        return true;
    }
}

// Byte offset of a 1-based line and column in the text (LAST_ERROR_POSITION).
int64_t offsetOf(const std::string& text, int line, int column)
{
    if (line <= 0)
        return 0;
    size_t at = 0;
    for (int l = 1; l < line; ++l) {
        size_t newline = text.find('\n', at);
        // A line past the end of the text clamps the offset to the text length.
        if (newline == std::string::npos)
            return int64_t(text.size());
        at = newline + 1;
    }
    return int64_t(std::min(text.size(), at + size_t(std::max(column - 1, 0))));
}

std::string upper(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    return text;
}

// A bind name as BIND_VARIABLE takes it: with or without its colon, upper-cased unless quoted.
std::string bindName(const std::string& name)
{
    // For example ":x" becomes "X", "\"x\"" stays "x", and ":\"My\"" keeps "My". A lone quote
    // character is upper-cased like any other name.
    std::string n = name;
    if (!n.empty() && n[0] == ':')
        n.erase(0, 1);
    if (n.size() >= 2 && n.front() == '"' && n.back() == '"')
        return n.substr(1, n.size() - 2);
    return upper(n);
}

// Whether the statement names the bind (":NAME" not followed by a name character).
bool mentions(const std::string& sql, const std::string& name)
{
    // Unquoted names are compared upper-cased. With sql ":ab" and name "A", the hit at ":A" is
    // followed by 'B', so it does not count and the search goes on.
    std::string text = upper(sql);
    std::string wanted = ":" + upper(name);
    for (size_t at = text.find(wanted); at != std::string::npos; at = text.find(wanted, at + 1)) {
        size_t end = at + wanted.size();
        // Letters, digits, '_', '$' and '#' continue a bind name. Any other character, or the end
        // of the text, ends it.
        if (end >= text.size() || !(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' ||
                                    text[end] == '$' || text[end] == '#'))
            return true;
    }
    // Quoted bind names keep their case.
    return sql.find(":\"" + name + "\"") != std::string::npos;
}

// Dispatches on what PARSE decided. Each EXECUTE of a query reopens its rows and resets the fetch
// state, so fetching starts again from the first row. A Done statement is not run a second time.
int64_t execute(NativeCall& call, DynamicCursor& cursor)
{
    PlsqlHost& host = call.context().host();
    switch (cursor.kind) {
    case Kind::None:
        raiseOra(1003, "no statement parsed");
    case Kind::Done:
        return 0;
    case Kind::Query:
        cursor.rows = host.query(cursor.sql, cursor.binds);
        cursor.hasRow = false;
        cursor.exhausted = false;
        cursor.fetched = 0;
        return 0;
    case Kind::Dml:
        // Returns the host's count for the statement as EXECUTE's result.
        return host.execute(cursor.sql, cursor.binds);
    }
    return 0;
}

int64_t fetch(NativeCall& call, DynamicCursor& cursor)
{
    // Fetching needs an executed query that has not yet reported its end. After the end, each
    // further fetch raises ORA-01002 until EXECUTE runs again.
    if (cursor.kind != Kind::Query || !cursor.rows || cursor.exhausted)
        raiseOra(1002, "fetch out of sequence");
    // At the end `hasRow` turns false, so COLUMN_VALUE then yields NULL.
    cursor.hasRow = cursor.rows->next(cursor.row);
    if (!cursor.hasRow) {
        cursor.exhausted = true;
        return 0;
    }
    ++cursor.fetched;
    // The count is session-wide, so LAST_ROW_COUNT reflects whichever cursor fetched last.
    cursors(call).lastRowCount = cursor.fetched;
    return 1;
}

} // namespace

void registerDbmsSql(NativePackageRegistry& registry)
{
    using B = NativeBase;
    NativePackage& p = registry.add("DBMS_SQL");
    // PARSE never reads LANGUAGE_FLAG, so these three values all behave the same.
    p.constant("V6", PlValue::fromInteger(0));
    p.constant("NATIVE", PlValue::fromInteger(1));
    p.constant("V7", PlValue::fromInteger(2));

    p.function("OPEN_CURSOR", {}, B::Integer, [](NativeCall& call) {
        SqlCursors& all = cursors(call);
        // Post-increment: the first cursor is 1, the next 2, and so on.
        int64_t id = all.next++;
        all.open[id] = DynamicCursor();
        return PlValue::fromInteger(id);
    });
    p.function("IS_OPEN", {in("C", B::Integer)}, B::Boolean, [](NativeCall& call) {
        auto id = call.integer(0);
        // A NULL or unknown id gives FALSE rather than an error.
        return PlValue::fromBoolean(id && cursors(call).open.count(*id) > 0);
    });
    p.procedure("CLOSE_CURSOR", {inOut("C", B::Integer)}, [](NativeCall& call) {
        // Validated first, so an unknown id raises ORA-01001 before anything is erased. The IN OUT
        // argument then comes back NULL.
        cursorOf(call);
        cursors(call).open.erase(*call.integer(0));
        call.setOut(0, PlValue());
        return PlValue();
    });
    p.procedure("PARSE", {in("C", B::Integer), in("STATEMENT", B::Varchar2), in("LANGUAGE_FLAG", B::Integer)},
                [](NativeCall& call) {
                    DynamicCursor& cursor = cursorOf(call);
                    // The cursor is reset before parsing, so a failed PARSE leaves it Kind::None
                    // with no binds. Values must be bound again after every PARSE.
                    cursor = DynamicCursor();
                    // A NULL statement is handed to the parser as an empty string.
                    std::string sql = call.text(1).value_or("");
                    SqlCursors& all = cursors(call);
                    all.lastErrorPosition = 0;
                    try {
                        auto statement = parseStatement(sql);
                        bool atParse = runsAtParse(statement->kind);
                        // Statements that run at parse time take no binds and leave the cursor
                        // Done, so a later EXECUTE returns 0.
                        if (atParse)
                            call.context().host().execute(sql, {});
                        cursor.sql = sql;
                        cursor.kind = atParse                                    ? Kind::Done
                                      : statement->kind == StatementKind::Select ? Kind::Query
                                                                                 : Kind::Dml;
                    } catch (const OraError& error) {
                        // Parser errors and errors from running the statement at parse time both
                        // record a position before the error propagates unchanged.
                        all.lastErrorPosition = offsetOf(sql, error.line(), error.column());
                        throw;
                    }
                    return PlValue();
                });
    p.procedure("BIND_VARIABLE",
                {in("C", B::Integer), in("NAME", B::Varchar2), in("VALUE", B::Any),
                 inDefault("OUT_VALUE_SIZE", B::Integer, PlValue())},
                [](NativeCall& call) {
                    DynamicCursor& cursor = cursorOf(call);
                    std::string name = bindName(call.text(1).value_or(""));
                    // The name must occur in the parsed text, so binding before PARSE, or binding
                    // a name the statement lacks, raises ORA-01006.
                    if (name.empty() || !mentions(cursor.sql, name))
                        raiseOra(1006, "bind variable does not exist");
                    // Binding a name again replaces its value and keeps its place in the list.
                    for (auto& bind : cursor.binds)
                        if (bind.name == name) {
                            bind.value = call.value(2);
                            return PlValue();
                        }
                    cursor.binds.push_back(NamedValue{name, call.value(2)});
                    return PlValue();
                });
    p.procedure("DEFINE_COLUMN",
                {in("C", B::Integer), in("POSITION", B::Integer), in("COLUMN", B::Any),
                 inDefault("COLUMN_SIZE", B::Integer, PlValue())},
                [](NativeCall& call) {
                    DynamicCursor& cursor = cursorOf(call);
                    // Only checks that the cursor is a query and the position is at least 1.
                    // Nothing is stored, because COLUMN_VALUE reads straight from the fetched row.
                    if (cursor.kind != Kind::Query || call.integer(1).value_or(0) < 1)
                        raiseOra(1007, "variable not in select list");
                    return PlValue();
                });
    p.function("EXECUTE", {in("C", B::Integer)}, B::Integer,
               [](NativeCall& call) { return PlValue::fromInteger(execute(call, cursorOf(call))); });
    p.function("FETCH_ROWS", {in("C", B::Integer)}, B::Integer,
               [](NativeCall& call) { return PlValue::fromInteger(fetch(call, cursorOf(call))); });
    p.function("EXECUTE_AND_FETCH",
               {in("C", B::Integer), inDefault("EXACT", B::Boolean, PlValue::fromBoolean(false))}, B::Integer,
               [](NativeCall& call) {
                   DynamicCursor& cursor = cursorOf(call);
                   // For a statement that is not a query, the fetch that follows raises ORA-01002.
                   execute(call, cursor);
                   int64_t got = fetch(call, cursor);
                   // With EXACT, no row raises ORA-01403. One extra row is read to detect a second
                   // one, which raises ORA-01422.
                   if (call.boolean(1).value_or(false)) {
                       if (!got)
                           raiseOra(1403, "no data found");
                       std::vector<PlValue> extra;
                       if (cursor.rows->next(extra))
                           raiseOra(1422, "exact fetch returns more than requested number of rows");
                   }
                   return PlValue::fromInteger(got);
               });
    p.procedure("COLUMN_VALUE", {in("C", B::Integer), in("POSITION", B::Integer), out("VALUE", B::Any)},
                [](NativeCall& call) {
                    DynamicCursor& cursor = cursorOf(call);
                    int64_t position = call.integer(1).value_or(0);
                    // The position is checked against the result's columns, so before the first
                    // EXECUTE (rows still null) every position raises ORA-01007.
                    if (cursor.kind != Kind::Query || !cursor.rows || position < 1 ||
                        size_t(position) > cursor.rows->columns().size())
                        raiseOra(1007, "variable not in select list");
                    // Before the first fetch and after the end, the value is NULL.
                    call.setOut(2, cursor.hasRow ? cursor.row[size_t(position - 1)] : PlValue());
                    return PlValue();
                });
    p.procedure("VARIABLE_VALUE", {in("C", B::Integer), in("NAME", B::Varchar2), out("VALUE", B::Any)},
                [](NativeCall& call) {
                    DynamicCursor& cursor = cursorOf(call);
                    // The name is normalised the same way BIND_VARIABLE does it, so ":x" and "X"
                    // find the same bind.
                    std::string name = bindName(call.text(1).value_or(""));
                    for (const auto& bind : cursor.binds)
                        if (bind.name == name) {
                            call.setOut(2, bind.value);
                            return PlValue();
                        }
                    raiseOra(1006, "bind variable does not exist");
                });
    p.function("LAST_ERROR_POSITION", {}, B::Integer,
               [](NativeCall& call) { return PlValue::fromInteger(cursors(call).lastErrorPosition); });
    p.function("LAST_ROW_COUNT", {}, B::Integer,
               [](NativeCall& call) { return PlValue::fromInteger(cursors(call).lastRowCount); });
}

} // namespace vesk::emu::plsql
