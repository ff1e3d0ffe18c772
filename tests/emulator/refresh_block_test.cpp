// A refresh block as the refresh tool generates it: a cursor loop over the
// source, the destination's row found FOR UPDATE and changed WHERE CURRENT
// OF, progress on a pipe every 100 rows, failures recorded in a table.

#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

int64_t count(emu::Session& session, const std::string& query)
{
    auto cursor = session.execute(query);
    EXPECT_TRUE(cursor->next()) << query;
    return cursor->value(0).integer;
}

TEST(RefreshBlockTest, CopiesChangesReportsProgressAndRecordsFailures)
{
    EngineTest env;
    auto tral = env.logon();
    tral->execute("CREATE TABLE SRC (ID NUMBER PRIMARY KEY, CODE VARCHAR2(10), NAME VARCHAR2(30))");
    tral->execute("CREATE TABLE DST (ID NUMBER PRIMARY KEY, CODE VARCHAR2(10) UNIQUE, NAME VARCHAR2(30))");
    tral->execute("CREATE TABLE ERR_T (ERROR_TYPE VARCHAR2(100), ERROR_CONT VARCHAR2(200))");
    tral->execute(
        "INSERT INTO SRC SELECT LEVEL, 'C' || LEVEL, 'new ' || LEVEL FROM DUAL CONNECT BY LEVEL <= 250");
    // Rows 1-100 exist with old names; row 250's code is taken by a destination row the source lacks.
    tral->execute("INSERT INTO DST SELECT ID, CODE, 'old ' || ID FROM SRC WHERE ID <= 100");
    tral->execute("INSERT INTO DST VALUES (999, 'C250', 'stale')");
    tral->commit();
    auto listener = env.logon();

    tral->execute(R"(declare
  cursor cDst (p_id number) is select name from dst where id = p_id for update;
  st integer := 0;
  upd integer := 0;
  ins integer := 0;
  err integer := 0;
  ret integer;
  msg varchar2(200);
begin
  for r in (select id, code, name from src order by id) loop
    begin
      open cDst(r.id);
      declare
        old_name dst.name%type;
      begin
        fetch cDst into old_name;
        if cDst%found then
          update dst set name = r.name where current of cDst;
          upd := upd + 1;
        else
          insert into dst (id, code, name) values (r.id, r.code, r.name);
          ins := ins + 1;
        end if;
      end;
      close cDst;
    exception
      when dup_val_on_index then
        if cDst%isopen then close cDst; end if;
        err := err + 1;
        msg := to_char(r.id) || ': ' || substr(sqlerrm, 1, 150);
        insert into err_t values ('UNIQUE+', msg);
    end;
    st := st + 1;
    if mod(st, 100) = 0 then
      dbms_pipe.pack_message(' ?S' || to_char(st) || '?');
      ret := dbms_pipe.send_message('REFRESH', 0);
    end if;
  end loop;
  insert into err_t values ('D', 'ALL:' || st || '  UPDATED:' || upd || '  INSERTED:' || ins || '  ERRORS:' || err);
  commit;
end;)");

    EXPECT_EQ(count(*listener, "SELECT COUNT(*) FROM DST WHERE NAME LIKE 'new %'"), 249);
    EXPECT_EQ(count(*listener, "SELECT COUNT(*) FROM DST WHERE NAME LIKE 'old %'"), 0);
    EXPECT_EQ(count(*listener, "SELECT COUNT(*) FROM ERR_T WHERE ERROR_TYPE = 'UNIQUE+' AND "
                               "ERROR_CONT LIKE '250: ORA-00001: unique constraint (TRAL.%) violated'"),
              1);
    EXPECT_EQ(count(*listener, "SELECT COUNT(*) FROM ERR_T WHERE ERROR_TYPE = 'D' AND "
                               "ERROR_CONT = 'ALL:250  UPDATED:100  INSERTED:149  ERRORS:1'"),
              1);
    // Two progress messages wait on the pipe, in order.
    for (const char* expected : {" ?S100?", " ?S200?"}) {
        emu::BindSet binds;
        binds.set("MSG", emu::SqlValue::null(), emu::BindDirection::Out);
        listener->execute("begin if dbms_pipe.receive_message('REFRESH', 0) = 0 then "
                          "dbms_pipe.unpack_message(:msg); end if; end;",
                          &binds);
        EXPECT_EQ(binds.find("MSG")->value.text, expected);
    }
}

} // namespace
} // namespace vesk::test
