#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using emu::OraError;
using emu::SqlValue;

// APP_A owns a table, a view over it, a procedure, a package, a trigger and an
// AUTHID CURRENT_USER procedure; APP_B may only execute them.
class DefinerRights : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override
    {
        createTestUser(*instance, "APP_A");
        createTestUser(*instance, "APP_B");
        instance->logonLocalSysdba()->execute("GRANT CREATE VIEW TO APP_A");
        owner = logon("APP_A");
        for (const char* sql :
             {"CREATE TABLE T (N NUMBER, WHO VARCHAR2(30), SCH VARCHAR2(30))",
              "CREATE TABLE AUDIT_T (N NUMBER, SCH VARCHAR2(30))",
              "CREATE VIEW V AS SELECT COUNT(*) C FROM T",
              "CREATE PROCEDURE P(p_n NUMBER) IS\n  c NUMBER;\nBEGIN\n"
              "  INSERT INTO T VALUES (p_n, USER, SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA'));\n"
              "  FOR r IN (SELECT C FROM V) LOOP c := r.C; END LOOP;\n"
              "  IF p_n < 0 THEN RAISE_APPLICATION_ERROR(-20001, 'negative'); END IF;\nEND;",
              "CREATE PACKAGE PK IS FUNCTION CNT(x NUMBER) RETURN NUMBER; END;",
              "CREATE PACKAGE BODY PK IS\n  FUNCTION CNT(x NUMBER) RETURN NUMBER IS c NUMBER;\n"
              "  BEGIN SELECT COUNT(*) + x INTO c FROM T; RETURN c; END;\nEND;",
              "CREATE PROCEDURE IR(p_n NUMBER) AUTHID CURRENT_USER IS\nBEGIN\n"
              "  INSERT INTO T VALUES (p_n, USER, SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA'));\nEND;",
              "CREATE TRIGGER T_AI AFTER INSERT ON T FOR EACH ROW\n"
              "BEGIN INSERT INTO AUDIT_T VALUES (:NEW.N, SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA')); END;",
              "GRANT EXECUTE ON P TO APP_B", "GRANT EXECUTE ON PK TO APP_B",
              "GRANT EXECUTE ON IR TO APP_B"}) {
            std::unique_ptr<emu::Cursor> cursor;
            try {
                cursor = owner->execute(sql);
            } catch (const OraError& e) {
                FAIL() << sql << ": " << e.message();
            }
            ASSERT_FALSE(cursor->compiledWithErrors()) << sql;
        }
        caller = logon("APP_B");
    }

    static std::string error(emu::Session& session, const std::string& sql)
    {
        try {
            session.execute(sql);
        } catch (const OraError& e) {
            return e.message();
        }
        return "";
    }
    static std::string rows(emu::Session& session, const std::string& sql)
    {
        auto cursor = session.execute(sql);
        std::string out;
        while (cursor->next()) {
            for (size_t i = 0; i < cursor->columns().size(); ++i) {
                const SqlValue& v = cursor->value(i);
                out += (i ? "|" : "") + (v.kind == SqlValue::Kind::Integer ? std::to_string(v.integer)
                                         : v.isNull()                      ? std::string("<null>")
                                                                           : v.text);
            }
            out += ";";
        }
        return out;
    }

    std::unique_ptr<emu::Session> owner;
    std::unique_ptr<emu::Session> caller;
};

TEST_F(DefinerRights, CodeWithoutAnExecuteGrantIsNotThereForOthers)
{
    createTestUser(*instance, "APP_C");
    auto other = logon("APP_C");
    const std::string undeclared = "PLS-00201: identifier 'APP_A.P' must be declared";
    EXPECT_NE(error(*other, "BEGIN APP_A.P(1); END;").find(undeclared), std::string::npos);
    EXPECT_NE(error(*other, "DECLARE n NUMBER; BEGIN n := APP_A.PK.CNT(1); END;").find("PLS-00201"),
              std::string::npos);
    // The grant opens it; a revoke closes it again.
    owner->execute("GRANT EXECUTE ON P TO APP_C");
    EXPECT_EQ(error(*other, "BEGIN APP_A.P(1); END;"), "");
    other->commit();
    owner->execute("REVOKE EXECUTE ON P FROM APP_C");
    EXPECT_NE(error(*other, "BEGIN APP_A.P(1); END;").find(undeclared), std::string::npos);
}

TEST_F(DefinerRights, ProcedureRunsWithItsOwnersRightsAndSchema)
{
    caller->execute("BEGIN APP_A.P(1); END;");
    caller->commit();
    // USER stays the caller; the schema and the rights were the owner's.
    EXPECT_EQ(rows(*owner, "SELECT N, WHO, SCH FROM T"), "1|APP_B|APP_A;");
    // The trigger ran as its owner too.
    EXPECT_EQ(rows(*owner, "SELECT N, SCH FROM AUDIT_T"), "1|APP_A;");
    // The caller itself still may not touch the owner's objects, also not by
    // the texts the procedure ran.
    EXPECT_NE(error(*caller, "SELECT * FROM APP_A.T").find("ORA-00942"), std::string::npos);
    EXPECT_NE(error(*caller, "INSERT INTO APP_A.T (N) VALUES (2)").find("ORA-00942"), std::string::npos);
    EXPECT_NE(error(*caller, "SELECT C FROM V").find("ORA-00942"), std::string::npos);
    EXPECT_EQ(rows(*caller, "SELECT USER, SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL"),
              "APP_B|APP_B;");
}

TEST_F(DefinerRights, PackagedFunctionCalledFromSqlReadsItsOwnersTable)
{
    owner->execute("INSERT INTO T (N) VALUES (7)");
    owner->commit();
    EXPECT_EQ(rows(*caller, "SELECT APP_A.PK.CNT(10) FROM DUAL"), "11;");
    EXPECT_EQ(rows(*caller, "SELECT SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA') FROM DUAL"), "APP_B;");
}

TEST_F(DefinerRights, ExceptionLeavesTheCallerBackInItsOwnRights)
{
    EXPECT_NE(error(*caller, "BEGIN APP_A.P(-1); END;").find("ORA-20001"), std::string::npos);
    EXPECT_EQ(rows(*caller, "SELECT SYS_CONTEXT('USERENV', 'CURRENT_SCHEMA'), USERENV('SCHEMAID') - UID "
                            "FROM DUAL"),
              "APP_B|0;");
    EXPECT_NE(error(*caller, "SELECT * FROM APP_A.T").find("ORA-00942"), std::string::npos);
    // A handler in the caller's block also runs with the caller's rights.
    EXPECT_NE(error(*caller, "BEGIN APP_A.P(-1); EXCEPTION WHEN OTHERS THEN "
                             "INSERT INTO APP_A.T (N) VALUES (3); END;")
                  .find("ORA-00942"),
              std::string::npos);
}

TEST_F(DefinerRights, CurrentUserProcedureResolvesInTheCallersSchema)
{
    caller->execute("CREATE TABLE T (N NUMBER, WHO VARCHAR2(30), SCH VARCHAR2(30))");
    caller->execute("BEGIN APP_A.IR(5); END;");
    caller->commit();
    EXPECT_EQ(rows(*caller, "SELECT N, WHO, SCH FROM T"), "5|APP_B|APP_B;");
    EXPECT_EQ(rows(*owner, "SELECT COUNT(*) FROM T"), "0;");
}

} // namespace
} // namespace vesk::test
