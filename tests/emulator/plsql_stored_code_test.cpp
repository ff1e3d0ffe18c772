#include "emulator/plsql/plsql_runner.h"
#include "emulator/plsql/sql_call.h"
#include "plsql_sqlite_host.h"

#include <gtest/gtest.h>

namespace vesk::emu::plsql {
namespace {

using testing::MapBinds;
using testing::SqliteHost;

class PlsqlStoredCodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host.dbmsOutput().enable(std::nullopt);
        host.run("CREATE TABLE LOG (MSG VARCHAR2(100))");
    }

    std::string runBlock(const std::string& block)
    {
        try {
            runAnonymousBlock(host, block, &binds);
            return "";
        } catch (const OraError& e) {
            return e.message();
        }
    }

    const StoredUnitRecord& unit(const std::string& key) { return host.stored.at(key); }

    SqliteHost host;
    MapBinds binds;
};

TEST_F(PlsqlStoredCodeTest, ProcedureAndFunctionCalledFromABlock)
{
    auto proc = createStoredUnit(
        host, "CREATE OR REPLACE PROCEDURE add_log(p_msg VARCHAR2, p_times INTEGER := 1) IS\n"
              "BEGIN\n"
              "  FOR i IN 1..p_times LOOP\n"
              "    INSERT INTO log (msg) VALUES (p_msg || i);\n"
              "  END LOOP;\n"
              "END add_log;\n/");
    EXPECT_FALSE(proc.hasErrors);
    EXPECT_EQ(proc.owner, "TEST");
    EXPECT_EQ(proc.type, "PROCEDURE");
    const auto& stored = unit("TEST.ADD_LOG PROCEDURE");
    EXPECT_TRUE(stored.valid);
    EXPECT_EQ(stored.source.substr(0, 17), "PROCEDURE add_log");
    EXPECT_EQ(stored.source.substr(stored.source.size() - 12), "END add_log;");

    auto func = createStoredUnit(host, "create function log_count(p_prefix varchar2) return number is\n"
                                       "  n number;\nbegin\n"
                                       "  select count(*) into n from log where msg like p_prefix || '%';\n"
                                       "  return n;\nend;");
    EXPECT_FALSE(func.hasErrors);
    EXPECT_EQ(runBlock("begin add_log('a', 2); test.add_log(p_msg => 'b'); "
                       "dbms_output.put_line(log_count('a') || ' ' || test.log_count('b')); end;"),
              "");
    EXPECT_EQ(host.outputLines(), std::vector<std::string>{"2 1"});
}

TEST_F(PlsqlStoredCodeTest, FunctionCalledFromSql)
{
    registerPlsqlCall(host.db(), &host);
    createStoredUnit(host, "create function twice(n number) return number is begin return n * 2; end;");
    createStoredUnit(host, "create package util is function greet(who varchar2) return varchar2; end;");
    createStoredUnit(
        host, "create package body util is\n  function greet(who varchar2) return varchar2 is\n  begin\n"
              "    if who is null then raise_application_error(-20010, 'nobody'); end if;\n"
              "    return 'Hi ' || who;\n  end;\nend;");
    EXPECT_EQ(host.scalar("SELECT ora_plsql_call('TEST', '', 'TWICE', 21) FROM DUAL"), "42");
    EXPECT_EQ(host.scalar("SELECT ora_plsql_call('TEST', 'UTIL', 'GREET', 'Ana') FROM DUAL"), "Hi Ana");
    try {
        host.scalar("SELECT ora_plsql_call('TEST', 'UTIL', 'GREET', NULL) FROM DUAL");
        FAIL();
    } catch (const OraError& e) {
        EXPECT_NE(e.message().find("ORA-20010: nobody\nORA-06512: at \"TEST.UTIL\", line 4"),
                  std::string::npos)
            << e.message();
    }
}

TEST_F(PlsqlStoredCodeTest, RuntimeErrorNamesTheStoredUnitInTheStack)
{
    createStoredUnit(
        host,
        "create or replace procedure fail_now is\nbegin\n  raise_application_error(-20005, 'stop');\nend;");
    EXPECT_EQ(runBlock("begin\n  fail_now;\nend;"),
              "ORA-20005: stop\nORA-06512: at \"TEST.FAIL_NOW\", line 3\nORA-06512: at line 2");
}

TEST_F(PlsqlStoredCodeTest, PackageWithAnErrorIsInvalidUntilFixed)
{
    auto spec = createStoredUnit(host, "create or replace package counter is\n"
                                       "  total number := 0;\n"
                                       "  procedure bump(by_n number default 1);\n"
                                       "  function current return number;\n"
                                       "end counter;");
    EXPECT_FALSE(spec.hasErrors);
    auto body = createStoredUnit(host, "create or replace package body counter is\n"
                                       "  procedure bump(by_n number default 1) is\n"
                                       "  begin\n"
                                       "    total := total + by_nn;\n"
                                       "  end;\n"
                                       "  function current return number is begin return total; end;\n"
                                       "end counter;");
    EXPECT_TRUE(body.hasErrors);
    const auto& invalid = unit("TEST.COUNTER PACKAGE BODY");
    EXPECT_FALSE(invalid.valid);
    ASSERT_EQ(invalid.errors.size(), 2u);
    EXPECT_EQ(invalid.errors[0].line, 4);
    EXPECT_EQ(invalid.errors[0].column, 22);
    EXPECT_EQ(invalid.errors[0].text, "PLS-00201: identifier 'BY_NN' must be declared");
    EXPECT_EQ(invalid.errors[1].line, 4);
    EXPECT_EQ(invalid.errors[1].column, 5);
    EXPECT_EQ(invalid.errors[1].text, "PL/SQL: Statement ignored");
    // The block compiles against the valid spec; the call finds no body to run.
    EXPECT_EQ(runBlock("begin\n  counter.bump;\nend;"),
              "ORA-04063: package body \"TEST.COUNTER\" has errors\n"
              "ORA-06508: PL/SQL: could not find program unit being called: \"TEST.COUNTER\"\n"
              "ORA-06512: at line 2");

    body = createStoredUnit(host, "create or replace package body counter is\n"
                                  "  procedure bump(by_n number default 1) is\n"
                                  "  begin\n"
                                  "    total := total + by_n;\n"
                                  "  end;\n"
                                  "  function current return number is begin return total; end;\n"
                                  "end counter;");
    EXPECT_FALSE(body.hasErrors);
    EXPECT_TRUE(unit("TEST.COUNTER PACKAGE BODY").valid);
    // Package state lasts between calls of the session.
    EXPECT_EQ(runBlock("begin counter.bump; counter.bump(5); end;"), "");
    EXPECT_EQ(runBlock("begin counter.total := counter.total + 10; "
                       "dbms_output.put_line(counter.current || ' ' || test.counter.total); end;"),
              "");
    EXPECT_EQ(host.outputLines(), std::vector<std::string>{"16 16"});
}

TEST_F(PlsqlStoredCodeTest, SyntaxErrorIsStoredWithItsPosition)
{
    auto outcome = createStoredUnit(host, "CREATE OR REPLACE\nPROCEDURE broken IS\nBEGIN\n  x := ;\nEND;");
    EXPECT_TRUE(outcome.hasErrors);
    const auto& stored = unit("TEST.BROKEN PROCEDURE");
    ASSERT_FALSE(stored.errors.empty());
    // Lines count from the unit's keyword, as ALL_SOURCE numbers them.
    EXPECT_EQ(stored.errors[0].line, 3);
    EXPECT_EQ(stored.errors[0].column, 8);
    EXPECT_EQ(stored.errors[0].text.substr(0, 40), "PLS-00103: Encountered the symbol \";\" wh");
    EXPECT_THROW(createStoredUnit(host, "CREATE PROCEDURE broken IS BEGIN NULL; END;"), OraError);
}

} // namespace
} // namespace vesk::emu::plsql
