#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "emulator/packages/dbms_output.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using emu::BindDirection;
using emu::BindSet;
using emu::OraError;
using emu::SqlValue;

class PlsqlSession : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override { session = logon(); }

    std::string error(const std::string& sql)
    {
        try {
            session->execute(sql);
        } catch (const OraError& e) {
            return e.message();
        }
        return "";
    }
    std::string scalar(const std::string& sql)
    {
        auto cursor = session->execute(sql);
        EXPECT_TRUE(cursor->next()) << sql;
        const auto& v = cursor->value(0);
        return v.kind == SqlValue::Kind::Integer ? std::to_string(v.integer) : v.isNull() ? "<null>" : v.text;
    }

    std::unique_ptr<emu::Session> session;
};

TEST_F(PlsqlSession, BlockWritesDbmsOutputToTheSessionBuffer)
{
    session->execute("BEGIN DBMS_OUTPUT.ENABLE(NULL); DBMS_OUTPUT.PUT_LINE('one'); "
                     "DBMS_OUTPUT.PUT_LINE('two'); END;");
    auto& output = session->dbmsOutput();
    EXPECT_EQ(output.getLine(), std::optional<std::string>("one"));
    EXPECT_EQ(output.getLine(), std::optional<std::string>("two"));
    EXPECT_EQ(output.getLine(), std::nullopt);
}

TEST_F(PlsqlSession, OutBindReachesTheCaller)
{
    BindSet binds;
    binds.set(":n", SqlValue::fromInteger(20));
    binds.set(":result", SqlValue::null(), BindDirection::Out);
    session->execute("DECLARE x NUMBER := :n; BEGIN :result := 'got ' || (x + 1); END;", &binds);
    ASSERT_NE(binds.find("RESULT"), nullptr);
    EXPECT_EQ(binds.find("RESULT")->value.text, "got 21");
}

TEST_F(PlsqlSession, UnhandledNoDataFoundNamesTheLine)
{
    std::string message =
        error("DECLARE x VARCHAR2(10);\nBEGIN\n  SELECT DUMMY INTO x FROM DUAL WHERE 1 = 0;\nEND;");
    EXPECT_NE(message.find("ORA-01403"), std::string::npos) << message;
    EXPECT_NE(message.find("ORA-06512"), std::string::npos) << message;
}

TEST_F(PlsqlSession, StoredProcedureIsCalledFromABlock)
{
    session->execute("CREATE TABLE LOG_T (MSG VARCHAR2(40))");
    auto created = session->execute("CREATE OR REPLACE PROCEDURE ADD_LOG(p VARCHAR2) IS\n"
                                    "BEGIN\n  INSERT INTO LOG_T VALUES (p);\nEND;");
    EXPECT_FALSE(created->compiledWithErrors());
    session->execute("BEGIN ADD_LOG('hello'); END;");
    EXPECT_EQ(scalar("SELECT MSG FROM LOG_T"), "hello");
    EXPECT_EQ(scalar("SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'ADD_LOG'"), "VALID");
}

TEST_F(PlsqlSession, PackageBodyWithErrorsIsStoredInvalidWithAWarning)
{
    session->execute("CREATE PACKAGE PK IS PROCEDURE P; END;");
    std::unique_ptr<emu::Cursor> created;
    ASSERT_NO_THROW(created = session->execute("CREATE PACKAGE BODY PK IS\n"
                                               "  PROCEDURE P IS BEGIN NO_SUCH_THING := 1; END;\nEND;"));
    EXPECT_TRUE(created->compiledWithErrors());
    EXPECT_EQ(
        scalar("SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'PK' AND OBJECT_TYPE = 'PACKAGE BODY'"),
        "INVALID");
    EXPECT_EQ(scalar("SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'PK' AND OBJECT_TYPE = 'PACKAGE'"),
              "VALID");
}

TEST_F(PlsqlSession, StoredFunctionIsUsedInASelect)
{
    session->execute("CREATE FUNCTION TWICE(n NUMBER) RETURN NUMBER IS BEGIN RETURN n * 2; END;");
    EXPECT_EQ(scalar("SELECT TWICE(21) FROM DUAL"), "42");
    session->execute("CREATE PACKAGE TXT IS FUNCTION HI(n VARCHAR2) RETURN VARCHAR2; END;");
    session->execute("CREATE PACKAGE BODY TXT IS FUNCTION HI(n VARCHAR2) RETURN VARCHAR2 IS "
                     "BEGIN RETURN 'hi ' || n; END; END;");
    EXPECT_EQ(scalar("SELECT TXT.HI(DUMMY) FROM DUAL"), "hi X");
    EXPECT_EQ(scalar("SELECT TRAL.TXT.HI('you') FROM DUAL"), "hi you");
}

} // namespace
} // namespace vesk::test
