// CREATE FORCE VIEW keeps a view whose query cannot compile yet.

#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

std::string firstText(emu::Session& session, const std::string& query)
{
    auto cursor = session.execute(query);
    EXPECT_TRUE(cursor->next()) << query;
    return cursor->value(0).text;
}

int errorOf(emu::Session& session, const std::string& statement)
{
    try {
        session.execute(statement);
    } catch (const emu::OraError& error) {
        return error.code();
    }
    return 0;
}

TEST(ForceViewTest, StaysInvalidUntilItsTableExists)
{
    EngineTest env;
    env.instance->logonLocalSysdba()->execute("GRANT CREATE VIEW TO TRAL");
    auto tral = env.logon();
    // Without FORCE the view is refused and nothing is kept.
    EXPECT_EQ(errorOf(*tral, "CREATE VIEW V_OLD AS SELECT ID FROM OLD_T"), 942);
    auto created = tral->execute("CREATE OR REPLACE FORCE VIEW V_OLD AS SELECT ID, NAME FROM OLD_T");
    EXPECT_TRUE(created->compiledWithErrors());
    EXPECT_EQ(firstText(*tral, "SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'V_OLD'"), "INVALID");
    EXPECT_EQ(firstText(*tral, "SELECT TEXT FROM USER_ERRORS WHERE NAME = 'V_OLD'"),
              "ORA-00942: table or view does not exist");
    EXPECT_EQ(firstText(*tral, "SELECT TEXT FROM USER_VIEWS WHERE VIEW_NAME = 'V_OLD'"),
              "SELECT ID, NAME FROM OLD_T");
    EXPECT_EQ(errorOf(*tral, "SELECT * FROM V_OLD"), 4063);
    // Once the table is there, the next use compiles it.
    tral->execute("CREATE TABLE OLD_T (ID NUMBER, NAME VARCHAR2(10))");
    tral->execute("INSERT INTO OLD_T VALUES (1, 'a')");
    EXPECT_EQ(firstText(*tral, "SELECT NAME FROM V_OLD"), "a");
    EXPECT_EQ(firstText(*tral, "SELECT STATUS FROM USER_OBJECTS WHERE OBJECT_NAME = 'V_OLD'"), "VALID");
    // Replacing a valid view by one that cannot compile keeps the name.
    EXPECT_TRUE(tral->execute("CREATE OR REPLACE FORCE VIEW V_OLD AS SELECT NOSUCH FROM OLD_T")
                    ->compiledWithErrors());
    EXPECT_EQ(errorOf(*tral, "CREATE FORCE VIEW V_OLD AS SELECT ID FROM OLD_T"), 955);
}

} // namespace
} // namespace vesk::test
