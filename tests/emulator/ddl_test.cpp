#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "emulator/sqlite_util.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using emu::OraError;
using emu::Session;

class DdlTest : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override { session = logon(); }

    void run(const std::string& sql) { session->execute(sql); }
    std::string error(const std::string& sql)
    {
        try {
            session->execute(sql);
        } catch (const OraError& e) {
            return e.message();
        }
        return "";
    }
    // The first column of every row, as text.
    std::vector<std::string> column(const std::string& sql)
    {
        std::vector<std::string> out;
        auto cursor = session->execute(sql);
        while (cursor->next()) {
            const auto& v = cursor->value(0);
            out.push_back(v.kind == emu::SqlValue::Kind::Integer ? std::to_string(v.integer)
                          : v.isNull()                           ? std::string("<null>")
                                                                 : v.text);
        }
        return out;
    }
    std::unique_ptr<Session> session;
};

struct ErrorCase
{
    const char* sql;
    const char* expected;
};

TEST_F(DdlTest, ConstraintsAreEnforcedWithOracleErrors)
{
    run("create table dept (deptno number(2) constraint pk_dept primary key, dname varchar2(14) not null, "
        "loc varchar2(13) constraint ck_loc check (loc <> 'NOWHERE'), unique (dname))");
    run("create table emp (empno number(4) primary key, ename varchar2(10), "
        "deptno number(2) constraint fk_deptno references dept, mgr number(4), "
        "constraint fk_mgr foreign key (mgr) references emp (empno) on delete set null)");
    run("insert into dept values (10, 'ACCOUNTING', 'NEW YORK')");
    run("insert into dept values (20, 'RESEARCH', 'DALLAS')");
    run("insert into emp values (7839, 'KING', 10, null)");
    run("insert into emp values (7566, 'JONES', 20, 7839)");
    const ErrorCase cases[] = {
        {"insert into dept values (10, 'X', 'Y')", "ORA-00001: unique constraint (TRAL.PK_DEPT) violated"},
        {"insert into dept (deptno, loc) values (30, 'Y')",
         "ORA-01400: cannot insert NULL into (\"TRAL\".\"DEPT\".\"DNAME\")"},
        {"update dept set dname = null", "ORA-01407: cannot update (\"TRAL\".\"DEPT\".\"DNAME\") to NULL"},
        {"insert into dept values (30, 'S', 'NOWHERE')",
         "ORA-02290: check constraint (TRAL.CK_LOC) violated"},
        {"insert into emp values (1, 'A', 99, null)",
         "ORA-02291: integrity constraint (TRAL.FK_DEPTNO) violated - parent key not found"},
        {"delete from dept where deptno = 10",
         "ORA-02292: integrity constraint (TRAL.FK_DEPTNO) violated - child record found"},
        {"update dept set deptno = 11 where deptno = 10",
         "ORA-02292: integrity constraint (TRAL.FK_DEPTNO) violated - child record found"},
        {"drop table dept", "ORA-02449: unique/primary keys in table referenced by foreign keys"},
        {"create table dept (x number)", "ORA-00955: name is already used by an existing object"},
        {"create table t2 (a number, a number)", "ORA-00957: duplicate column name"},
        {"create table t2 (a number primary key, b number primary key)",
         "ORA-02260: table can have only one primary key"},
        {"drop table nosuch", "ORA-00942: table or view does not exist"},
        {"drop index nosuch", "ORA-01418: specified index does not exist"},
        {"drop index pk_dept", "ORA-02429: cannot drop index used for enforcement of unique/primary key"},
        {"create index ix on dept (deptno)", "ORA-01408: such column list already indexed"},
        {"create index pk_dept on dept (deptno)", "ORA-00955: name is already used by an existing object"},
        {"create index pk_dept on dept (loc)", "ORA-00955: name is already used by an existing object"},
        {"alter table emp add constraint fk2 foreign key (ename) references dept (dname)",
         "ORA-02298: cannot validate (TRAL.FK2) - parent keys not found"},
        {"truncate table dept", "ORA-02266: unique/primary keys in table referenced by enabled foreign keys"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error(c.sql), c.expected) << c.sql;
    // ON DELETE SET NULL follows the manager's row.
    run("delete from emp where empno = 7839");
    EXPECT_EQ(column("select mgr from emp"), std::vector<std::string>{"<null>"});
}

TEST_F(DdlTest, GeneratedConstraintNamesAppearInErrors)
{
    run("create table g (a number unique)");
    run("insert into g values (1)");
    std::string message = error("insert into g values (1)");
    EXPECT_TRUE(message.starts_with("ORA-00001: unique constraint (TRAL.SYS_C")) << message;
}

TEST_F(DdlTest, AlterTableKeepsRowsAndValidatesNewConstraints)
{
    run("create table a (id number, name varchar2(5))");
    run("insert into a values (1, 'x')");
    run("insert into a values (1, 'y')");
    run("commit");
    auto rowids = column("select rowid from a order by name");
    run("alter table a add (flag char(1) default 'N' not null)");
    EXPECT_EQ(column("select flag from a"), (std::vector<std::string>{"N", "N"}));
    EXPECT_EQ(error("alter table a add constraint pk_a primary key (id)"),
              "ORA-02437: cannot validate (TRAL.PK_A) - primary key violated");
    run("update a set id = 2 where name = 'y'");
    run("alter table a add constraint pk_a primary key (id)");
    EXPECT_EQ(error("insert into a (id, name) values (2, 'z')"),
              "ORA-00001: unique constraint (TRAL.PK_A) violated");
    EXPECT_EQ(error("alter table a add constraint ck_a check (name = 'x')"),
              "ORA-02293: cannot validate (TRAL.CK_A) - check constraint violated");
    run("alter table a drop column flag");
    EXPECT_EQ(column("select rowid from a order by name"), rowids);
    EXPECT_EQ(column("select count(*) from a"), std::vector<std::string>{"2"});
    run("alter table a modify (name varchar2(10) not null)");
    EXPECT_EQ(error("insert into a (id) values (3)"),
              "ORA-01400: cannot insert NULL into (\"TRAL\".\"A\".\"NAME\")");
    run("alter table a drop primary key");
    run("insert into a (id, name) values (2, 'w')");
    run("rename a to b");
    EXPECT_EQ(column("select count(*) from b"), std::vector<std::string>{"3"});
}

TEST_F(DdlTest, ViewsSynonymsSequencesAndCommentsLandInTheCatalog)
{
    // As in Oracle, RESOURCE gives neither views nor synonyms.
    EXPECT_EQ(error("create view v as select * from dual"), "ORA-01031: insufficient privileges");
    instance->logon("SYSTEM", testSystemPassword)->execute("grant create view, create synonym to tral");
    run("create table t (id number, txt varchar2(20))");
    run("insert into t values (1, 'one')");
    run("create or replace view v as select id, txt from t where id > 0");
    run("create or replace view v as select id * 2 as twice from t");
    EXPECT_EQ(column("select twice from v"), std::vector<std::string>{"2"});
    run("create synonym s for t");
    EXPECT_EQ(column("select txt from s"), std::vector<std::string>{"one"});
    run("comment on table t is 'Table T'");
    run("comment on column t.txt is 'Text'");
    // No dictionary views yet: read the catalog table itself.
    std::vector<std::string> comments;
    emu::SqliteStatement read(session->connection(), R"(SELECT "COMMENT$" FROM "SYS.COM$" ORDER BY "COL#")");
    while (read.step())
        comments.push_back(read.text(0));
    EXPECT_EQ(comments, (std::vector<std::string>{"Table T", "Text"}));
    run("drop synonym s");
    EXPECT_EQ(error("select * from s"), "ORA-00942: table or view does not exist");
    run("drop view v");
    EXPECT_EQ(error("drop view v"), "ORA-00942: table or view does not exist");
    EXPECT_EQ(error("drop sequence nosuch"), "ORA-02289: sequence does not exist");
    EXPECT_EQ(error("create sequence q increment by 0"), "ORA-04002: INCREMENT must be a nonzero integer");
    run("truncate table t");
    EXPECT_EQ(column("select count(*) from t"), std::vector<std::string>{"0"});
}

TEST_F(DdlTest, SequencesGiveOneNumberPerRowAndFollowAlter)
{
    run("create table src (n number)");
    run("insert into src select level from dual connect by level <= 3");
    run("create table dst (id number, same number, cur number, n number)");
    run("create sequence q");
    // One NEXTVAL per row, the same for every reference in the row, CURRVAL sees it.
    run("insert into dst select q.nextval, q.nextval, q.currval, n from src");
    EXPECT_EQ(column("select id || '/' || same || '/' || cur from dst order by n"),
              (std::vector<std::string>{"1/1/1", "2/2/2", "3/3/3"}));
    run("insert into dst (n, cur, id) values (9, q.currval, q.nextval)");
    EXPECT_EQ(column("select id || '/' || cur from dst where n = 9"), std::vector<std::string>{"4/4"});
    run("update dst set same = q.nextval, id = q.nextval where n < 3");
    EXPECT_EQ(column("select id - same from dst where n < 3"), (std::vector<std::string>{"0", "0"}));
    EXPECT_EQ(column("select q.currval from dual"), std::vector<std::string>{"6"});
    run("alter sequence q increment by 10 maxvalue 30 nocycle nocache");
    EXPECT_EQ(column("select q.nextval from dual"), std::vector<std::string>{"16"});
    EXPECT_EQ(column("select q.nextval from dual"), std::vector<std::string>{"26"});
    auto fetchError = [&](const std::string& sql) {
        try {
            column(sql);
        } catch (const OraError& e) {
            return e.message();
        }
        return std::string();
    };
    EXPECT_EQ(fetchError("select q.nextval from dual"),
              "ORA-08004: sequence Q.NEXTVAL exceeds MAXVALUE and cannot be instantiated");
    run("alter sequence q increment by 1 minvalue 1 maxvalue 27 cycle cache 2");
    EXPECT_EQ(column("select q.nextval from dual"), std::vector<std::string>{"27"});
    EXPECT_EQ(column("select q.nextval from dual"), std::vector<std::string>{"1"});
    EXPECT_EQ(error("alter sequence q increment by 0"), "ORA-04002: INCREMENT must be a nonzero integer");
    EXPECT_EQ(error("alter sequence q minvalue 5 maxvalue 5"),
              "ORA-04004: MINVALUE must be less than MAXVALUE");
    EXPECT_EQ(error("alter sequence nosuch nocache"), "ORA-02289: sequence does not exist");
}

TEST_F(DdlTest, UsersRolesAndGrants)
{
    EXPECT_EQ(error("create user bob identified by Pw1"), "ORA-01031: insufficient privileges");
    auto system = instance->logon("SYSTEM", testSystemPassword);
    system->execute("create user bob identified by Pw1");
    EXPECT_THROW(instance->logon("bob", "Pw1"), OraError); // no CREATE SESSION yet
    system->execute("create role clerks");
    system->execute("grant create session to clerks");
    system->execute("grant clerks to bob");
    auto bob = instance->logon("BOB", "Pw1");
    EXPECT_EQ(bob->userName(), "BOB");
    try {
        system->execute("create user bob identified by x");
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.message(), "ORA-01920: user name 'BOB' conflicts with another user or role name");
    }
    // Another schema's table exists for bob only once it is granted to him.
    run("create table secret (x number)");
    try {
        bob->execute("select * from tral.secret");
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.code(), 942);
    }
    run("grant select on secret to clerks");
    EXPECT_NO_THROW(bob->execute("select * from tral.secret"));
    bob->execute("alter user bob identified by Pw2");
    EXPECT_NO_THROW(instance->logon("bob", "Pw2"));
    system->execute("alter user bob account lock");
    try {
        instance->logon("bob", "Pw2");
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.code(), 28000);
    }
    system->execute("drop user tral cascade");
    EXPECT_THROW(instance->logon("TRAL", testUserPassword), OraError);
    try {
        system->execute("drop user nobody");
        FAIL();
    } catch (const OraError& e) {
        EXPECT_EQ(e.message(), "ORA-01918: user 'NOBODY' does not exist");
    }
}

TEST_F(DdlTest, SessionSettings)
{
    run("alter session set nls_date_format = \"DD.MM.YYYY\"");
    EXPECT_EQ(session->nlsDateFormat(), "DD.MM.YYYY");
    EXPECT_EQ(error("alter session set nls_date_format = 'XX-YY'").substr(0, 9), "ORA-01821");
    EXPECT_EQ(session->nlsDateFormat(), "DD.MM.YYYY");
    run("alter session set current_schema = system");
    EXPECT_EQ(session->currentSchema(), "SYSTEM");
    EXPECT_EQ(error("alter session set current_schema = nobody"), "ORA-01435: user does not exist");
}

} // namespace
} // namespace vesk::test
