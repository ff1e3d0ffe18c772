// Constraint state: ENABLE/DISABLE [VALIDATE|NOVALIDATE] with Oracle's errors
// for the rows that break a key, and drops of keys other tables refer to.
#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using emu::OraError;
using emu::Session;

class ConstraintState : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override
    {
        session = logon();
        run("create table dept (deptno number(2) constraint pk_dept primary key, dname varchar2(14))");
        run("create table emp (empno number(4) constraint pk_emp primary key, ename varchar2(10) "
            "constraint nn_ename not null, sal number(7,2) constraint ck_sal check (sal > 0), "
            "deptno number(2) constraint fk_emp_dept references dept on delete cascade, "
            "constraint uk_ename unique (ename))");
        run("insert into dept values (10, 'ACCOUNTING')");
        run("insert into emp values (1, 'KING', 5000, 10)");
        run("commit");
    }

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
    std::string state(const std::string& constraint)
    {
        auto cursor = session->execute("select status || ' ' || validated from user_constraints "
                                       "where constraint_name = '" +
                                       constraint + "'");
        return cursor->next() ? cursor->value(0).text : std::string("<none>");
    }
    std::string single(const std::string& sql)
    {
        auto cursor = session->execute(sql);
        if (!cursor->next())
            return "<none>";
        const auto& v = cursor->value(0);
        return v.kind == emu::SqlValue::Kind::Integer ? std::to_string(v.integer) : v.text;
    }
    std::unique_ptr<Session> session;
};

TEST_F(ConstraintState, DisabledForeignKeyLetsOrphansInAndEnableRefusesThem)
{
    run("alter table emp disable constraint fk_emp_dept");
    EXPECT_EQ(state("FK_EMP_DEPT"), "DISABLED NOT VALIDATED");
    run("insert into emp values (2, 'SCOTT', 3000, 99)");
    EXPECT_EQ(error("alter table emp enable constraint fk_emp_dept"),
              "ORA-02298: cannot validate (TRAL.FK_EMP_DEPT) - parent keys not found");
    EXPECT_EQ(state("FK_EMP_DEPT"), "DISABLED NOT VALIDATED");
    // The tools' listing of disabled foreign keys sees it.
    emu::BindSet binds;
    binds.set(":upor", emu::SqlValue::fromText(""));
    auto disabled = session->execute("select constraint_name from all_constraints where (:upor is null or "
                                     "owner=:upor) and status='DISABLED' and constraint_type='R'",
                                     &binds);
    ASSERT_TRUE(disabled->next());
    EXPECT_EQ(disabled->value(0).text, "FK_EMP_DEPT");
    disabled.reset();

    // NOVALIDATE keeps the orphan but checks new rows.
    run("alter table emp enable novalidate constraint fk_emp_dept");
    EXPECT_EQ(state("FK_EMP_DEPT"), "ENABLED NOT VALIDATED");
    EXPECT_EQ(error("insert into emp values (3, 'ADAMS', 1100, 98)"),
              "ORA-02291: integrity constraint (TRAL.FK_EMP_DEPT) violated - parent key not found");

    run("delete from emp where deptno = 99");
    run("alter table emp enable constraint fk_emp_dept");
    EXPECT_EQ(state("FK_EMP_DEPT"), "ENABLED VALIDATED");
    // Cascade works again once enabled.
    run("delete from dept where deptno = 10");
    EXPECT_EQ(single("select count(*) from emp"), "0");
}

TEST_F(ConstraintState, CheckAndNotNullFollowTheirState)
{
    run("alter table emp disable constraint ck_sal");
    run("alter table emp modify constraint nn_ename disable");
    EXPECT_EQ(
        single("select nullable from user_tab_columns where table_name = 'EMP' and column_name = 'ENAME'"),
        "Y");
    run("insert into emp values (2, null, -1, 10)");
    EXPECT_EQ(error("alter table emp enable constraint ck_sal"),
              "ORA-02293: cannot validate (TRAL.CK_SAL) - check constraint violated");
    EXPECT_EQ(error("alter table emp enable constraint nn_ename"),
              "ORA-02296: cannot enable (TRAL.NN_ENAME) - null values found");
    EXPECT_EQ(state("CK_SAL"), "DISABLED NOT VALIDATED");

    run("alter table emp enable novalidate constraint ck_sal");
    run("alter table emp enable novalidate constraint nn_ename");
    EXPECT_EQ(state("CK_SAL"), "ENABLED NOT VALIDATED");
    EXPECT_EQ(error("insert into emp values (3, 'ADAMS', -5, 10)"),
              "ORA-02290: check constraint (TRAL.CK_SAL) violated");
    EXPECT_EQ(error("insert into emp values (3, null, 5, 10)"),
              "ORA-01400: cannot insert NULL into (\"TRAL\".\"EMP\".\"ENAME\")");
    EXPECT_EQ(error("update emp set sal = -2 where empno = 1"),
              "ORA-02290: check constraint (TRAL.CK_SAL) violated");

    run("update emp set sal = 1, ename = 'SMITH' where empno = 2");
    run("alter table emp enable validate constraint ck_sal");
    run("alter table emp enable constraint nn_ename");
    EXPECT_EQ(state("CK_SAL"), "ENABLED VALIDATED");
    EXPECT_EQ(
        single("select nullable from user_tab_columns where table_name = 'EMP' and column_name = 'ENAME'"),
        "N");
    EXPECT_EQ(error("insert into emp values (3, 'ADAMS', -5, 10)"),
              "ORA-02290: check constraint (TRAL.CK_SAL) violated");
}

TEST_F(ConstraintState, KeysDropTheirIndexWhenDisabledAndRefuseDuplicatesOnEnable)
{
    EXPECT_EQ(error("alter table dept disable primary key"),
              "ORA-02297: cannot disable constraint (TRAL.PK_DEPT) - dependencies exist");
    run("alter table dept disable primary key cascade");
    EXPECT_EQ(state("PK_DEPT"), "DISABLED NOT VALIDATED");
    EXPECT_EQ(state("FK_EMP_DEPT"), "DISABLED NOT VALIDATED");
    EXPECT_EQ(single("select count(*) from user_indexes where index_name = 'PK_DEPT'"), "0");
    run("insert into dept values (10, 'DUPLICATE')");
    EXPECT_EQ(error("alter table dept enable primary key"),
              "ORA-02437: cannot validate (TRAL.PK_DEPT) - primary key violated");
    EXPECT_EQ(state("PK_DEPT"), "DISABLED NOT VALIDATED");
    run("delete from dept where dname = 'DUPLICATE'");
    run("alter table dept enable primary key");
    EXPECT_EQ(state("PK_DEPT"), "ENABLED VALIDATED");
    EXPECT_EQ(single("select uniqueness from user_indexes where index_name = 'PK_DEPT'"), "UNIQUE");
    EXPECT_EQ(error("insert into dept values (10, 'AGAIN')"),
              "ORA-00001: unique constraint (TRAL.PK_DEPT) violated");
    // The foreign key stays disabled until enabled on its own.
    EXPECT_EQ(state("FK_EMP_DEPT"), "DISABLED NOT VALIDATED");

    run("alter table emp disable unique (ename)");
    run("insert into emp values (2, 'KING', 100, 10)");
    EXPECT_EQ(error("alter table emp enable constraint uk_ename"),
              "ORA-02299: cannot validate (TRAL.UK_ENAME) - duplicate keys found");
    // KEEP INDEX leaves the key's index in place.
    run("delete from emp where empno = 2");
    run("alter table emp enable constraint uk_ename");
    run("alter table emp disable constraint uk_ename keep index");
    EXPECT_EQ(single("select count(*) from user_indexes where index_name = 'UK_ENAME'"), "1");
    EXPECT_EQ(error("alter table emp enable constraint no_such"),
              "ORA-02430: cannot enable constraint (NO_SUCH) - no such constraint");
}

TEST_F(ConstraintState, ReferencedKeysAndTablesAreNotDroppedWithoutCascade)
{
    EXPECT_EQ(error("alter table dept drop primary key"),
              "ORA-02273: this unique/primary key is referenced by some foreign keys");
    EXPECT_EQ(error("alter table dept drop constraint pk_dept"),
              "ORA-02273: this unique/primary key is referenced by some foreign keys");
    EXPECT_EQ(error("drop table dept"), "ORA-02449: unique/primary keys in table referenced by foreign keys");
    // Disabled references count as well.
    run("alter table emp disable constraint fk_emp_dept");
    EXPECT_EQ(error("alter table dept drop primary key"),
              "ORA-02273: this unique/primary key is referenced by some foreign keys");
    run("alter table dept drop primary key cascade");
    EXPECT_EQ(state("FK_EMP_DEPT"), "<none>");
    EXPECT_EQ(state("PK_DEPT"), "<none>");
    run("alter table dept add constraint pk_dept primary key (deptno)");
    run("alter table emp add constraint fk_emp_dept foreign key (deptno) references dept");
    run("drop table dept cascade constraints");
    EXPECT_EQ(state("FK_EMP_DEPT"), "<none>");
    EXPECT_EQ(single("select count(*) from emp"), "1");
}

TEST_F(ConstraintState, CompositeUniqueKeysClashOnTheirNonNullParts)
{
    run("create table pair (a number, b varchar2(5), constraint uk_pair unique (a, b))");
    run("insert into pair values (1, null)");
    EXPECT_EQ(error("insert into pair values (1, null)"),
              "ORA-00001: unique constraint (TRAL.UK_PAIR) violated");
    run("insert into pair values (null, null)");
    run("insert into pair values (null, null)");
    run("insert into pair values (null, 'x')");
    EXPECT_EQ(error("insert into pair values (null, 'x')"),
              "ORA-00001: unique constraint (TRAL.UK_PAIR) violated");
    run("insert into pair values (1, 'x')");
    run("insert into pair values (2, null)");
    EXPECT_EQ(error("update pair set a = 1 where a = 2"),
              "ORA-00001: unique constraint (TRAL.UK_PAIR) violated");
    // A unique index behaves the same, and refuses such rows when built.
    run("create table twin (a number, b number)");
    run("insert into twin values (1, null)");
    run("insert into twin values (1, null)");
    EXPECT_EQ(error("create unique index twin_ux on twin (a, b)"),
              "ORA-01452: cannot CREATE UNIQUE INDEX; duplicate keys found");
    EXPECT_EQ(error("alter table twin add constraint uk_twin unique (a, b)"),
              "ORA-02299: cannot validate (TRAL.UK_TWIN) - duplicate keys found");
}

} // namespace
} // namespace vesk::test
