#include "emulator/plsql/plsql_runner.h"
#include "plsql_sqlite_host.h"

#include <gtest/gtest.h>

namespace vesk::emu::plsql {
namespace {

using testing::MapBinds;
using testing::SqliteHost;

struct BlockCase
{
    const char* what;
    const char* block;
    std::vector<std::string> output; // DBMS_OUTPUT lines
    const char* error;               // full error text; nullptr when the block succeeds
};

// The cases run in order on one table: each sees what the earlier ones changed.
class PlsqlBlockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.dbmsOutput().enable(100000);
        host.run(
            "CREATE TABLE EMP (ID NUMBER(6) PRIMARY KEY, NAME VARCHAR2(20), SAL NUMBER(8,2), DEPT NUMBER)");
        host.run(
            "INSERT INTO EMP VALUES (1, 'ANA', 1000, 10), (2, 'BOR', 1500.5, 10), (3, 'CIRIL', NULL, 20)");
    }

    void check(const BlockCase& c)
    {
        SCOPED_TRACE(c.what);
        std::string error;
        try {
            runAnonymousBlock(host, c.block, &binds);
        } catch (const OraError& e) {
            error = e.message();
        }
        EXPECT_EQ(error, c.error ? c.error : "");
        EXPECT_EQ(host.outputLines(), c.output);
    }

    SqliteHost host;
    MapBinds binds;
};

TEST_F(PlsqlBlockTest, BlocksPrintAndFailAsOracleDoes)
{
    const BlockCase cases[] = {
        {"declarations, defaults and arithmetic",
         "DECLARE\n  n NUMBER := 7;\n  i INTEGER := 2.6;\n  s VARCHAR2(10) DEFAULT 'ab';\n  c CONSTANT "
         "NUMBER := 0.5;\n"
         "BEGIN\n  dbms_output.put_line(n / 2 || ' ' || i || ' ' || s || c || ' ' || (n * -1));\nEND;",
         {"3.5 3 ab.5 -7"},
         nullptr},
        {"'' is NULL and || ignores NULL",
         "begin if '' is null then dbms_output.put_line('null' || null || '!'); end if; end;",
         {"null!"},
         nullptr},
        {"IF, ELSIF, ELSE and three-valued logic",
         "declare x number; begin\n"
         " if x > 1 then dbms_output.put_line('a'); elsif not (x > 1) then dbms_output.put_line('b');\n"
         " else dbms_output.put_line('neither'); end if;\n"
         " if null or true then dbms_output.put_line('or'); end if;\n"
         " if not (null and false) then dbms_output.put_line('and'); end if;\nend;",
         {"neither", "or", "and"},
         nullptr},
        {"loops: LOOP/EXIT WHEN, WHILE, FOR, REVERSE, labels",
         "declare i pls_integer := 0; s varchar2(100); begin\n"
         " loop i := i + 1; exit when i >= 3; end loop; s := i;\n"
         " while i > 0 loop i := i - 1; s := s || i; end loop;\n"
         " for k in 1..3 loop s := s || '-' || k; end loop;\n"
         " for k in reverse 1..2 loop s := s || '+' || k; end loop;\n"
         " <<outer>> for a in 1..3 loop for b in 1..3 loop exit outer when b = 2; s := s || a || b; end "
         "loop; end loop;\n"
         " dbms_output.put_line(s);\nend;",
         {"3210-1-2-3+2+111"},
         nullptr},
        {"CASE statement and expression",
         "declare g char := 'B'; begin\n"
         " case g when 'A' then dbms_output.put_line('a'); when 'B' then dbms_output.put_line('b'); end "
         "case;\n"
         " dbms_output.put_line(case when 1 = 2 then 'x' else 'y' end);\n"
         " case g when 'Z' then null; end case;\nend;",
         {"b", "y"},
         "ORA-06592: CASE not found while executing CASE statement\nORA-06512: at line 4"},
        {"VARCHAR2 length is enforced",
         "declare s varchar2(3); begin\n  s := 'abcd';\nend;",
         {},
         "ORA-06502: PL/SQL: numeric or value error: character string buffer too small\nORA-06512: at line "
         "2"},
        {"text that is no number",
         "declare n number; begin n := 'x1'; end;",
         {},
         "ORA-06502: PL/SQL: numeric or value error: character to number conversion error\nORA-06512: at "
         "line 1"},
        {"NUMBER precision",
         "declare n number(3); begin n := 999.4; dbms_output.put_line(n); n := 1000; end;",
         {"999"},
         "ORA-06502: PL/SQL: numeric or value error: number precision too large\nORA-06512: at line 1"},
        {"SELECT INTO and its errors",
         "declare v emp.name%type; r emp%rowtype; begin\n"
         "  select name into v from emp where id = 2; dbms_output.put_line(v);\n"
         "  select * into r from emp where id = 1; dbms_output.put_line(r.name || ' ' || r.sal);\n"
         "  begin select name into v from emp; exception when too_many_rows then "
         "dbms_output.put_line(sqlcode || ' ' || sqlerrm); end;\n"
         "  select name into v from emp where id = 99;\nend;",
         {"BOR", "ANA 1000", "-1422 ORA-01422: exact fetch returns more than requested number of rows"},
         "ORA-01403: no data found\nORA-06512: at line 5"},
        {"explicit cursor with parameters and attributes",
         "declare cursor c(d number) is select id, name from emp where dept = d order by id;\n"
         "  r c%rowtype; begin\n"
         "  open c(10); dbms_output.put_line(case when c%isopen then 'open' end);\n"
         "  loop fetch c into r; exit when c%notfound; dbms_output.put_line(c%rowcount || ':' || r.name); "
         "end loop;\n"
         "  close c; if not c%isopen then dbms_output.put_line('closed'); end if;\nend;",
         {"open", "1:ANA", "2:BOR", "closed"},
         nullptr},
        {"cursor FOR loops over a cursor and an inline query",
         "declare cursor c is select name from emp order by id; begin\n"
         "  for r in c loop dbms_output.put(r.name || ','); end loop; dbms_output.new_line;\n"
         "  for r in (select id, sal from emp where sal is not null order by id desc) loop\n"
         "    dbms_output.put_line(r.id || '=' || r.sal); end loop;\nend;",
         {"ANA,BOR,CIRIL,", "2=1500.5", "1=1000"},
         nullptr},
        {"fetch from a closed cursor",
         "declare cursor c is select 1 from dual; x number; begin\n  fetch c into x;\nend;",
         {},
         "ORA-01001: invalid cursor\nORA-06512: at line 2"},
        {"DML, SQL%ROWCOUNT and PL/SQL names as binds",
         "declare d number := 10; begin\n"
         "  update emp set sal = sal + 1 where dept = d; dbms_output.put_line(sql%rowcount);\n"
         "  insert into emp (id, name) values (4, 'D' || d);\n"
         "  delete from emp where id = 3; dbms_output.put_line(sql%rowcount || ' ' || case when sql%found "
         "then 'y' end);\n"
         "  for r in (select name, sal from emp order by id) loop dbms_output.put_line(r.name || ' ' || "
         "r.sal); end loop;\nend;",
         {"2", "1 y", "ANA 1001", "BOR 1501.5", "D10 "},
         nullptr},
        {"user exceptions, EXCEPTION_INIT, RAISE_APPLICATION_ERROR, WHEN OTHERS",
         "declare e exception; f exception; pragma exception_init(f, -20042); begin\n"
         "  begin raise e; exception when e then dbms_output.put_line(sqlcode || ' ' || sqlerrm); end;\n"
         "  begin raise_application_error(-20042, 'own text'); exception when f then "
         "dbms_output.put_line(sqlerrm); end;\n"
         "  begin raise zero_divide; exception when others then dbms_output.put_line(sqlcode || ' ' || "
         "sqlerrm); end;\n"
         "  begin dbms_output.put_line(1/0); exception when zero_divide then dbms_output.put_line('zd'); "
         "end;\n"
         "  dbms_output.put_line(sqlcode || sqlerrm);\n"
         "  raise e;\nend;",
         {"1 User-Defined Exception", "ORA-20042: own text", "-1476 ORA-01476: divisor is equal to zero",
          "zd", "0ORA-0000: normal, successful completion"},
         "ORA-06510: PL/SQL: unhandled user-defined exception\nORA-06512: at line 7"},
        {"an exception raised in a handler and re-raised",
         "begin\n  begin\n    raise no_data_found;\n  exception when no_data_found then\n    "
         "dbms_output.put_line('h');\n    raise;\n  end;\nend;",
         {"h"},
         "ORA-01403: no data found\nORA-06512: at line 6"},
        {"RAISE_APPLICATION_ERROR unhandled",
         "begin\n  raise_application_error(-20001, 'Napaka ' || 5);\nend;",
         {},
         "ORA-20001: Napaka 5\nORA-06512: at line 2"},
        {"error stack through local subprograms",
         "declare\n  procedure inner is\n  begin\n    raise value_error;\n  end;\n  procedure outer is\n  "
         "begin\n"
         "    inner;\n  end;\nbegin\n  outer;\nend;",
         {},
         "ORA-06502: PL/SQL: numeric or value error\nORA-06512: at line 4\nORA-06512: at line 8\nORA-06512: "
         "at line 11"},
        {"local functions, named and positional arguments, defaults, OUT and IN OUT",
         "declare\n  total number := 0;\n"
         "  function add(a number, b number default 10) return number is begin return a + b; end;\n"
         "  function positive(x integer) return boolean is begin return x > 0; end;\n"
         "  procedure f_error(type char, cont char) is begin dbms_output.put_line(type || '  ' || cont); "
         "end;\n"
         "  procedure bump(x in out number, doubled out number) is begin x := x + 1; doubled := x * 2; end;\n"
         "  d number;\nbegin\n"
         "  dbms_output.put_line(add(1) || ' ' || add(b => 2, a => 3) || ' ' || add(4, 5));\n"
         "  if positive(3) and not positive(-1) then dbms_output.put_line('bool'); end if;\n"
         "  f_error('UNIQUE+', 'x');\n"
         "  bump(total, d); bump(total, d); dbms_output.put_line(total || ' ' || d);\nend;",
         {"11 5 9", "bool", "UNIQUE+  x", "2 4"},
         nullptr},
        {"function without RETURN",
         "declare function f return number is begin null; end; begin dbms_output.put_line(f); end;",
         {},
         "ORA-06503: PL/SQL: Function returned without value\nORA-06512: at line 1\nORA-06512: at line 1"},
        {"RETURN ends an anonymous block",
         "begin dbms_output.put_line('a'); if 1 = 1 then return; end if; dbms_output.put_line('b'); end;",
         {"a"},
         nullptr},
        {"records and index-by tables",
         "declare type t_rec is record (ime varchar2(30), n number);\n"
         "  type t_tab is table of t_rec index by binary_integer; a t_tab; r t_rec; i binary_integer;\n"
         "  type t_names is table of varchar2(10) index by varchar2(10); m t_names;\nbegin\n"
         "  r.ime := 'x'; r.n := 1; a(5) := r; a(2).ime := 'y'; a(9).n := 3;\n"
         "  i := a.first; while i is not null loop dbms_output.put(i || a(i).ime || a(i).n || ';'); i := "
         "a.next(i); end loop;\n"
         "  dbms_output.new_line; dbms_output.put_line(a.count || case when a.exists(5) then 'e' end);\n"
         "  a.delete(5); m('b') := 'B'; m('a') := 'A'; dbms_output.put_line(a.count || m.first || "
         "m(m.last));\n"
         "  dbms_output.put_line(a(7).ime);\nend;",
         {"2y;5x1;93;", "3e", "2aB"},
         "ORA-01403: no data found\nORA-06512: at line 9"},
        {"host binds in and out; an unassigned out bind keeps its value",
         "declare s varchar2(20) := :vin; begin :vout := s || '!'; :inout := :inout || '+'; end;",
         {},
         nullptr},
        {"EXECUTE IMMEDIATE with INTO and USING, and of a block",
         "declare n number; s varchar2(20); begin\n"
         "  execute immediate 'select count(*) from emp where dept = :d' into n using 10; "
         "dbms_output.put_line(n);\n"
         "  execute immediate 'create table t2 (a number)';\n"
         "  execute immediate 'insert into t2 values (:1)' using 5;\n"
         "  execute immediate 'begin :x := :y || ''z''; end;' using out s, in 'y'; dbms_output.put_line(s);\n"
         "  execute immediate 'select a from t2' into n; dbms_output.put_line(n);\nend;",
         {"2", "yz", "5"},
         nullptr},
        {"FOR UPDATE cursor with WHERE CURRENT OF",
         "declare cursor c is select * from emp where dept = 10 for update; r emp%rowtype; begin\n"
         "  open c; loop fetch c into r; exit when c%notfound;\n"
         "    if r.id = 1 then update emp set name = 'X' || r.name where current of c; else delete emp where "
         "current of c; end if;\n"
         "  end loop; close c;\n"
         "  for q in (select id, name from emp order by id) loop dbms_output.put_line(q.id || q.name); end "
         "loop;\nend;",
         {"1XANA", "4D10"},
         nullptr},
        {"inside SQL a column wins over a variable of the same name",
         "declare name varchar2(10) := 'nobody'; id number := 99; n number; begin\n"
         "  select count(*) into n from emp e where e.id = id and name = name; "
         "dbms_output.put_line(n);\nend;",
         {"2"},
         nullptr},
        {"UPDATE and DELETE with RETURNING INTO",
         "declare s number; n varchar2(20); type t_ids is table of number index by binary_integer; ids "
         "t_ids; begin\n"
         "  update emp set sal = 7 where id = 1 returning sal, name into s, n; dbms_output.put_line(s || "
         "n);\n"
         "  update emp set sal = sal + 1 returning id bulk collect into ids; "
         "dbms_output.put_line(ids.count);\n"
         "  delete from emp where id = 4 returning name into n; dbms_output.put_line(n || "
         "sql%rowcount);\nend;",
         {"7XANA", "2", "D101"},
         nullptr},
        {"COMMIT, SAVEPOINT and ROLLBACK TO",
         "begin insert into emp (id) values (10); savepoint a; insert into emp (id) values (11);\n"
         "  rollback to a; commit; for r in (select count(*) n from emp) loop dbms_output.put_line(r.n); end "
         "loop; end;",
         {"2"},
         nullptr},
        {"a failing statement inside a handled block and the error of the engine",
         "begin\n  insert into emp (id) values (1);\nexception when dup_val_on_index then "
         "dbms_output.put_line(sqlerrm);\nend;",
         {"ORA-00001: unique constraint (TEST.PK) violated"},
         nullptr},
        {"an unknown name does not compile",
         "declare\n  a number;\nbegin\n  a := b + 1;\nend;",
         {},
         "ORA-06550: line 4, column 8:\nPLS-00201: identifier 'B' must be declared\nORA-06550: line 4, "
         "column 3:\n"
         "PL/SQL: Statement ignored"},
        {"names are resolved before anything runs: nothing is printed",
         "begin\n  dbms_output.put_line('first');\n  scott.dodeliPravice('x');\nend;",
         {},
         "ORA-06550: line 3, column 3:\nPLS-00201: identifier 'SCOTT.DODELIPRAVICE' must be declared\n"
         "ORA-06550: line 3, column 3:\nPL/SQL: Statement ignored"},
        {"a syntax error",
         "begin\n  dbms_output.put_line('x')\nend;",
         {},
         "ORA-06550: line 3, column 1:\nPLS-00103: Encountered the symbol \"END\" when expecting one of the "
         "following:\n\n   ;"},
        {"identifiers in any letter case, CR LF and non-ASCII literals",
         "DECLARE\r\n  intST INTEGER := 1;\r\nBEGIN\r\n  intst := INTst + 1;\r\n  Dbms_Output.Put_Line(' VEČ "
         "KOT ' || length('ČŠŽ') || intSt);\r\nEND;\r\n",
         {" VEČ KOT 32"},
         nullptr},
    };
    binds.values["VIN"] = PlValue::fromText("in");
    binds.values["VOUT"] = PlValue::fromText("old");
    binds.values["INOUT"] = PlValue::fromText("a");
    for (const auto& c : cases)
        check(c);
    EXPECT_EQ(binds.values["VOUT"].text, "in!");
    EXPECT_EQ(binds.values["INOUT"].text, "a+");
}

TEST_F(PlsqlBlockTest, OutBindTheBlockDoesNotAssignKeepsItsValue)
{
    binds.values["REZ"] = PlValue::fromText("keep");
    binds.values["RET"] = PlValue();
    runAnonymousBlock(host,
                      "declare ret integer; begin select count(*) into ret from emp; if ret > 5 then :rez := "
                      "'NOK'; end if; :ret := ret; end;",
                      &binds);
    EXPECT_EQ(binds.values["REZ"].text, "keep");
    EXPECT_EQ(binds.values["RET"].integer, 3);
}

TEST_F(PlsqlBlockTest, CursorOutBindIsFetchedByTheClient)
{
    binds.values["CURS"] = PlValue();
    runAnonymousBlock(
        host,
        "declare d number := 10; begin open :curs for select name from emp where dept = d order by id; end;",
        &binds);
    ASSERT_TRUE(binds.cursors["CURS"]);
    std::vector<PlValue> row;
    std::vector<std::string> names;
    while (binds.cursors["CURS"]->next(row))
        names.push_back(row[0].text);
    EXPECT_EQ(names, (std::vector<std::string>{"ANA", "BOR"}));
}

TEST_F(PlsqlBlockTest, AnUndeclaredBindFails)
{
    try {
        runAnonymousBlock(host, "begin :nobody := 1; end;", &binds);
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.code(), 1008);
    }
}

TEST_F(PlsqlBlockTest, LinesWrittenBeforeAFailureStayReadable)
{
    EXPECT_THROW(
        runAnonymousBlock(host, "begin dbms_output.put_line('before'); raise program_error; end;", &binds),
        OraError);
    EXPECT_EQ(host.outputLines(), std::vector<std::string>{"before"});
}

} // namespace
} // namespace vesk::emu::plsql

namespace vesk::emu::plsql {
namespace {

TEST_F(PlsqlBlockTest, RunawayRecursionEndsInAStorageError)
{
    try {
        runAnonymousBlock(host,
                          "declare function f(n number) return number is begin return f(n + 1); end;\n"
                          "begin dbms_output.put_line(f(1)); end;",
                          &binds);
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.code(), 6500);
    }
}

TEST_F(PlsqlBlockTest, AnOversizedLengthIsASyntaxError)
{
    try {
        runAnonymousBlock(host, "declare s varchar2(99999999999); begin null; end;", &binds);
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.code(), 6550);
        EXPECT_EQ(e.line(), 1);
        EXPECT_EQ(e.column(), 20);
    }
}

} // namespace
} // namespace vesk::emu::plsql
