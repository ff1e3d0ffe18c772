// PL/SQL through the client layer against the embedded instance: out binds,
// cursor variables, DBMS_OUTPUT, compile warnings, packages and breaks.

#if __has_include("emulator/cursor.h")

#include "engine_fixture.h"
#include "oracle/background_call.h"
#include "oracle/oracle_dataset.h"
#include "oracle/oracle_error.h"
#include "oracle/oracle_package.h"
#include "oracle/oracle_query.h"
#include "oracle/oracle_session.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

using namespace vesk::oracle;

namespace {

class EnginePlsql : public vesk::test::EngineClient
{
protected:
    // Runs `query` in a worker, breaks it until it ends, and gives the outcome.
    TCallOutcome breakWhileRunning(TOracleQuery& query)
    {
        session.setThreadSafe(true);
        BackgroundCall call(&session);
        std::optional<TCallOutcome> outcome;
        QObject::connect(&call, &BackgroundCall::finished, [&](const TCallOutcome& o) { outcome = o; });
        EXPECT_TRUE(call.startExecute(&query));
        const bool ended = vesk::test::waitUntil(
            [&] {
                call.breakExecution();
                return outcome.has_value();
            },
            15000);
        EXPECT_TRUE(ended);
        return outcome.value_or(TCallOutcome{});
    }
};

} // namespace

TEST_F(EnginePlsql, OutBindsOfABlockComeBackTyped)
{
    TOracleQuery q;
    q.setSession(&session);
    q.SQL() << "begin"
            << "  :n := 5; :f := :n / 2; :s := 'got ' || :inp;"
            << "  :d := to_date('2026-03-04 05:06:07', 'YYYY-MM-DD HH24:MI:SS');"
            << "  :empty := null;"
            << "end;";
    q.DeclareVariable("n", otInteger);
    q.DeclareVariable("F", otFloat);
    q.DeclareVariable("s", otString);
    q.DeclareVariable("inp", otString);
    q.DeclareVariable("d", otDate);
    q.DeclareVariable("empty", otString);
    q.SetVariable("inp", "text");
    q.SetVariable("empty", "was set");
    q.Execute();
    EXPECT_EQ(q.GetVariable("N").toLongLong(), 5);
    EXPECT_DOUBLE_EQ(q.GetVariable("f").toDouble(), 2.5);
    EXPECT_EQ(q.GetVariable("s").toString(), QStringLiteral("got text"));
    EXPECT_EQ(q.GetVariable("d").toDateTime(), QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7)));
    EXPECT_TRUE(q.GetVariable("empty").isNull());
}

TEST_F(EnginePlsql, CursorOutBindIsFetchedByItsQuery)
{
    run("create or replace package PKLOG is\n"
        "  procedure rows_of(p_from in varchar2, p_curs out sys_refcursor);\n"
        "end;");
    run("create or replace package body PKLOG is\n"
        "  procedure rows_of(p_from in varchar2, p_curs out sys_refcursor) is\n"
        "  begin\n"
        "    open p_curs for select ID, NAME, NOTE from ITEMS where ID >= to_number(p_from) order by ID;\n"
        "  end;\n"
        "end;");
    struct Case
    {
        const char* block;
        int first;
        int rows;
    } cases[] = {
        {"begin open :c for select ID, NAME, NOTE from ITEMS where ID > 27 order by ID; end;", 28, 3},
        {"begin\r\nsystem.pklog.rows_of(:from_id, :c);\r\nend;", 26, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.block);
        TOracleQuery rows;
        TOracleQuery q;
        q.setSession(&session);
        q.SQL() << c.block;
        q.DeclareVariable("from_id", otString);
        q.SetVariable("from_id", "26");
        q.DeclareVariable("c", otCursor);
        q.SetComplexVariable("c", &rows);
        q.Execute();
        ASSERT_TRUE(rows.Active());
        int n = 0;
        for (; !rows.Eof(); rows.Next(), ++n) {
            EXPECT_EQ(rows.FieldAsInteger("id"), c.first + n);
            EXPECT_EQ(rows.FieldAsString("Name"), QStringLiteral("item %1").arg(c.first + n));
            EXPECT_EQ(rows.FieldAsString("NOTE"), QStringLiteral("x")) << "CHAR trimmed";
        }
        EXPECT_EQ(n, c.rows);
    }
    EXPECT_EQ(count(session, "ID = 1"), 1) << "the session goes on after the cursor";
}

TEST_F(EnginePlsql, DbmsOutputLinesOfTwoCallsInOrder)
{
    TOracleQuery q;
    q.setSession(&session);
    q.SQL() << "begin dbms_output.put_line('first ' || :n); dbms_output.put('a'); dbms_output.put_line('b'); "
               "end;";
    q.DeclareVariable("n", otInteger);
    q.SetVariable("n", 1);
    q.Execute();
    EXPECT_TRUE(session.DbmsOutputGetLines().isEmpty()) << "nothing is kept while disabled";

    session.DbmsOutputEnable(100000);
    EXPECT_TRUE(session.DbmsOutputEnabled());
    q.Execute();
    q.SetVariable("n", 2);
    q.Execute();
    EXPECT_EQ(session.DbmsOutputGetLines(), (QStringList{"first 1", "ab", "first 2", "ab"}));
    QString line;
    EXPECT_FALSE(session.DbmsOutputGetLine(line));

    // A buffer that overflows fails the call with the package's error.
    session.DbmsOutputEnable(2000);
    q.SQL() = QStringList{"begin for i in 1 .. 500 loop dbms_output.put_line('0123456789'); end loop; end;"};
    q.DeleteVariables();
    try {
        q.Execute();
        FAIL() << "no overflow";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 20000);
        EXPECT_TRUE(e.Message().contains("ORU-10027")) << e.Message().toStdString();
    }

    session.DbmsOutputDisable();
    EXPECT_FALSE(session.DbmsOutputEnabled());
    EXPECT_TRUE(session.DbmsOutputGetLines().isEmpty());
}

TEST_F(EnginePlsql, StoredCodeWithErrorsIsAWarning)
{
    TOracleQuery q;
    q.setSession(&session);
    q.SQL() << "create or replace procedure BROKEN is"
            << "begin"
            << "  no_such_thing := 1;"
            << "end;";
    ASSERT_NO_THROW(q.Execute());
    EXPECT_TRUE(q.HasWarning());
    EXPECT_TRUE(q.WarningMessage().startsWith("ORA-24344")) << q.WarningMessage().toStdString();

    q.SQL() = QStringList{"create or replace procedure FINE is begin null; end;"};
    q.Execute();
    EXPECT_FALSE(q.HasWarning());
}

TEST_F(EnginePlsql, RowInsertedThroughADataSetCanBeEditedAtOnce)
{
    TOracleDataSet ds;
    ds.setSession(&session);
    ds.SQL() << "select rowid, t.* from ITEMS t order by ID";
    ds.setRefreshAfterInsert(true);
    ds.Open();
    ds.Append();
    ds.FieldByName("ID").setValue(500);
    ds.FieldByName("NAME").setAsString("new");
    ASSERT_TRUE(ds.Post());
    EXPECT_FALSE(ds.FieldByName("ROWID").IsNull()) << "the row knows its ROWID";
    EXPECT_EQ(ds.FieldByName("NOTE").AsString(), QString()) << "refreshed from the table";

    ds.Edit();
    ds.FieldByName("NAME").setAsString("renamed");
    ASSERT_TRUE(ds.Post());
    TOracleSession other;
    other.CopyLogonFrom(session);
    other.LogOn();
    EXPECT_EQ(count(other, "ID = 500 and NAME = 'renamed'"), 1);
    EXPECT_EQ(count(other, "ID = 500"), 1);

    // The engine's ROWID of an insert is that of the row a query sees.
    TOracleQuery q;
    q.setSession(&session);
    q.SQL() << "select count(*) N from ITEMS where rowid = :rid and ID = 500";
    q.DeclareVariable("rid", otString);
    q.SetVariable("rid", ds.FieldByName("ROWID").AsString());
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger("N"), 1);
}

TEST_F(EnginePlsql, PackageFunctionsAndProceduresWithArguments)
{
    run("create or replace package PCKTEST is\n"
        "  procedure add_item(p_id number, p_name varchar2);\n"
        "  function name_of(p_id number) return varchar2;\n"
        "  function twice(p_value number) return number;\n"
        "  function next_line return varchar2;\n"
        "end;");
    run("create or replace package body PCKTEST is\n"
        "  g_line number := 0;\n"
        "  procedure add_item(p_id number, p_name varchar2) is\n"
        "  begin insert into ITEMS (ID, NAME) values (p_id, p_name); end;\n"
        "  function name_of(p_id number) return varchar2 is\n"
        "    v ITEMS.NAME%type;\n"
        "  begin select NAME into v from ITEMS where ID = p_id; return v; end;\n"
        "  function twice(p_value number) return number is begin return p_value * 2; end;\n"
        "  function next_line return varchar2 is\n"
        "  begin g_line := g_line + 1; if g_line > 2 then return 'NULL'; end if; return 'line ' || g_line; "
        "end;\n"
        "end;");
    TOraclePackage pkg;
    pkg.setSession(&session);
    pkg.setPackageName("system.pcktest");
    pkg.CallProcedure("add_item", {700, "seven hundred"});
    EXPECT_EQ(pkg.CallStringFunction("NAME_OF", {700}), QStringLiteral("seven hundred"));
    EXPECT_EQ(pkg.CallIntegerFunction("twice", {21}), 42);
    EXPECT_DOUBLE_EQ(pkg.CallFloatFunction("twice", {1.25}), 2.5);
    QStringList lines;
    for (QString s = pkg.CallStringFunction("next_line"); s != "NULL";
         s = pkg.CallStringFunction("next_line"))
        lines << s;
    EXPECT_EQ(lines, (QStringList{"line 1", "line 2"})) << "package state lasts between calls";
    try {
        pkg.CallStringFunction("name_of", {12345});
        FAIL() << "no error";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 1403);
    }
    try {
        pkg.CallProcedure("no_such_member");
        FAIL() << "no error";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 6550);
    }
}

TEST_F(EnginePlsql, BreakEndsAPlsqlLoopAndTheSessionGoesOn)
{
    TOracleQuery q;
    q.setSession(&session);
    q.SQL() << "declare n number := 0; begin loop n := n + 1; end loop; end;";
    const TCallOutcome outcome = breakWhileRunning(q);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.errorCode, 1013) << outcome.message.toStdString();
    EXPECT_EQ(count(session, "ID = 1"), 1) << "the session stays usable";

    TOracleQuery sqlLoop;
    sqlLoop.setSession(&session);
    sqlLoop.SQL() << "declare n number; begin loop select count(*) into n from ITEMS; end loop; end;";
    const TCallOutcome second = breakWhileRunning(sqlLoop);
    EXPECT_EQ(second.errorCode, 1013) << second.message.toStdString();
    EXPECT_EQ(count(session, "ID = 2"), 1);
}

#endif
