// Privilege checks: ORA-00942 while an object is invisible, ORA-01031 once it
// is visible but the operation is not granted, system privileges for DDL and
// the account errors of GRANT, REVOKE, CREATE and DROP.
#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using emu::OraError;
using emu::Session;

int codeOf(Session& session, const std::string& sql)
{
    try {
        auto cursor = session.execute(sql);
        while (cursor->next()) {
        }
    } catch (const OraError& e) {
        return e.code();
    }
    return 0;
}

class PrivilegeChecks : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override
    {
        owner = logon();
        owner->execute("create table t (id number primary key, v varchar2(10))");
        owner->execute("insert into t values (1, 'a')");
        owner->execute("commit");
        owner->execute("create sequence s");
        owner->execute("create function f(n number) return number is begin return n + 1; end;");
        createTestUser(*instance, "SCOTT");
        system = instance->logon("SYSTEM", testSystemPassword);
        // SCOTT keeps CONNECT only: no RESOURCE, so no CREATE TABLE and the like.
        system->execute("revoke resource from scott");
        scott = logon("SCOTT");
    }
    std::unique_ptr<Session> owner;
    std::unique_ptr<Session> system;
    std::unique_ptr<Session> scott;
};

struct AccessCase
{
    const char* statement; // run by SCOTT
    const char* grant;     // given to SCOTT by SYSTEM first (and taken back after), or ""
    int expected;
};

TEST_F(PrivilegeChecks, UserWithoutAndWithGrants)
{
    const AccessCase cases[] = {
        {"select * from tral.t", "", 942},
        {"select * from tral.t", "select on tral.t", 0},
        {"select * from tral.t", "insert on tral.t", 1031},
        {"update tral.t set v = 'x'", "", 942},
        {"update tral.t set v = 'x'", "select on tral.t", 1031},
        {"update tral.t set v = 'x'", "update on tral.t", 0},
        {"insert into tral.t values (2, 'b')", "select on tral.t", 1031},
        {"insert into tral.t values (3, 'c')", "insert on tral.t", 0},
        {"delete from tral.t where 1 = 0", "insert on tral.t", 1031},
        {"delete from tral.t where 1 = 0", "delete on tral.t", 0},
        {"delete from tral.t where 1 = 0", "delete any table", 0},
        {"update tral.t set v = 'y'", "select any table", 1031},
        {"select tral.s.nextval from dual", "", 2289},
        {"select tral.s.nextval from dual", "select on tral.s", 0},
        {"select tral.f(1) from dual", "debug on tral.f", 1031},
        {"select tral.f(1) from dual", "execute on tral.f", 0},
        {"select tral.f(1) from dual", "execute any procedure", 0},
        {"select count(*) from dba_users", "", 942},
        {"select count(*) from dba_users", "select any dictionary", 0},
        {"create table st (a number)", "", 1031},
        {"create table st (a number)", "create table", 0},
        {"create table tral.st (a number)", "create table", 1031},
        {"create view sv as select * from dual", "", 1031},
        {"create view sv as select * from dual", "create view", 0},
        {"create sequence sq", "", 1031},
        {"create sequence sq", "create sequence", 0},
        {"create synonym sy for tral.t", "", 1031},
        {"create synonym sy for tral.t", "create synonym", 0},
        {"create procedure sp is begin null; end;", "", 1031},
        {"create procedure sp is begin null; end;", "create procedure", 0},
        {"create procedure tral.sp is begin null; end;", "create procedure", 1031},
        {"create user u2 identified by Pw_u2x", "", 1031},
        {"create user u2 identified by Pw_u2x", "create user", 0},
        {"alter user tral identified by Other_pw1", "", 1031},
        {"alter user u2 identified by Other_pw1", "alter user", 0},
        {"drop user u2", "", 1031},
        {"drop user u2", "drop user", 0},
        {"create role r_scott", "", 1031},
        {"create role r_scott", "create role", 0},
        {"alter system set job_queue_processes = 2", "", 1031},
        {"alter system set job_queue_processes = 2", "alter system", 0},
        {"alter system enable restricted session", "", 1031},
        {"grant select on tral.t to system", "select on tral.t", 1031},
        {"grant select on tral.t to system", "select on tral.t with grant option", 0},
        {"grant create session to system", "", 1031},
        {"grant create table to system", "create table with admin option", 0},
        {"grant connect to system", "", 1031},
        {"grant select on tral.t to scott", "select on tral.t with grant option", 1749},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.statement) + " / " + c.grant);
        std::string grant = c.grant;
        auto with = grant.find(" with ");
        std::string granted = grant.substr(0, with);
        std::string option = with == std::string::npos ? "" : grant.substr(with);
        if (!grant.empty())
            system->execute("grant " + granted + " to scott" + option);
        EXPECT_EQ(codeOf(*scott, c.statement), c.expected);
        scott->execute("rollback");
        if (!grant.empty())
            system->execute("revoke " + granted + " from scott");
    }
}

TEST_F(PrivilegeChecks, AccountErrorsOfGrantRevokeCreateAndDrop)
{
    const std::pair<const char*, int> cases[] = {
        {"grant connect to nobody", 1917},
        {"grant select on tral.t to nobody", 1917},
        {"drop user nobody", 1918},
        {"alter user nobody identified by Pw_nobody1", 1918},
        {"drop role nobody", 1919},
        {"grant nobody to tral", 1919},
        {"revoke nobody from tral", 1919},
        {"create user tral identified by Pw_tral2", 1920},
        {"create user dba identified by Pw_tral2", 1920},
        {"create role dba", 1921},
        {"create role scott", 1921},
        {"drop user tral", 1922},
        {"revoke dba from tral", 1951},
        {"revoke create table from tral", 1952},
        {"revoke select on tral.t from scott", 1927},
        {"grant execute on tral.t to scott", 2224},
        {"grant select on tral.f to scott", 2225},
        {"grant execute on tral.f to scott", 0},
        {"revoke execute on tral.f from scott", 0},
    };
    for (const auto& [sql, expected] : cases) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(codeOf(*system, sql), expected);
    }
}

TEST_F(PrivilegeChecks, ARevokeTakesBackOnlyOwnGrants)
{
    owner->execute("grant select on t to scott with grant option");
    createTestUser(*instance, "ADAMS");
    scott->execute("grant select on tral.t to adams");
    auto adams = logon("ADAMS");
    EXPECT_EQ(codeOf(*adams, "select * from tral.t"), 0);
    // ADAMS did not grant anything; SCOTT's grant stands until SCOTT or the owner takes it back.
    EXPECT_EQ(codeOf(*adams, "revoke select on tral.t from scott"), 1927);
    owner->execute("revoke select on t from adams");
    EXPECT_EQ(codeOf(*adams, "select * from tral.t"), 942);
}

} // namespace
} // namespace vesk::test
