// The dictionary and V$ views read through SQL in a real session, as a client
// of the instance reads them.
#include "emulator/catalog/dictionary.h"
#include "emulator/engine.h"
#include "emulator/sqlite_util.h"
#include "engine_fixture.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using emu::BindSet;
using emu::Session;
using emu::SqlValue;

// Every row of a query, its columns joined by '|'.
std::vector<std::string> rows(Session& session, const std::string& sql, BindSet* binds = nullptr)
{
    auto cursor = session.execute(sql, binds);
    std::vector<std::string> result;
    while (cursor->next()) {
        std::string row;
        for (size_t i = 0; i < cursor->columns().size(); ++i) {
            const SqlValue value = cursor->value(i);
            row += i ? "|" : "";
            row += value.kind == SqlValue::Kind::Integer ? std::to_string(value.integer) : value.text;
        }
        result.push_back(row);
    }
    return result;
}

int oraCode(const std::function<void()>& call)
{
    try {
        call();
    } catch (const emu::OraError& e) {
        return e.code();
    }
    return 0;
}

class DictionarySql : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override
    {
        user = logon();
        user->execute("create table orders (id number constraint orders_pk primary key, "
                      "note varchar2(40) not null, placed date)");
        user->execute("create table accounts (id number)");
        system = instance->logon("SYSTEM", testSystemPassword);
    }
    std::unique_ptr<Session> user;
    std::unique_ptr<Session> system;
};

TEST_F(DictionarySql, UserTablesListTheOwnTables)
{
    EXPECT_EQ(rows(*user, "select table_name from user_tables order by 1"),
              (std::vector<std::string>{"ACCOUNTS", "ORDERS"}));
}

TEST_F(DictionarySql, ConstraintsAndColumnsAreFoundByBoundNames)
{
    BindSet binds;
    binds.set(":t", SqlValue::fromText("ORDERS"));
    auto constraints = rows(*user,
                            "select constraint_name, constraint_type, status from user_constraints "
                            "where table_name = :t order by constraint_type desc",
                            &binds);
    ASSERT_EQ(constraints.size(), 2u);
    EXPECT_EQ(constraints[0], "ORDERS_PK|P|ENABLED");
    EXPECT_EQ(constraints[1].substr(constraints[1].find('|')), "|C|ENABLED");

    binds.set(":o", SqlValue::fromText("TRAL"));
    EXPECT_EQ(rows(*system,
                   "select column_name, data_type, nullable from all_tab_columns "
                   "where owner = :o and table_name = :t order by column_id",
                   &binds),
              (std::vector<std::string>{"ID|NUMBER|N", "NOTE|VARCHAR2|N", "PLACED|DATE|Y"}));
}

TEST_F(DictionarySql, DynamicViewsShowTheInstanceAndTheOwnSession)
{
    // V$VERSION is not granted to PUBLIC here: read as SYSTEM.
    auto banner = rows(*system, "select banner from v$version");
    ASSERT_FALSE(banner.empty());
    EXPECT_FALSE(banner[0].empty());
    EXPECT_EQ(rows(*system, "select username from v$session where sid = sys_context('USERENV','SID')"),
              (std::vector<std::string>{"SYSTEM"}));
    EXPECT_EQ(rows(*system, "select logins from v$instance"), (std::vector<std::string>{"ALLOWED"}));
    system->execute("alter system enable restricted session");
    EXPECT_EQ(rows(*system, "select logins from v$instance"), (std::vector<std::string>{"RESTRICTED"}));
    system->execute("alter system disable restricted session");
}

TEST_F(DictionarySql, DbaViewsNeedDictionaryRights)
{
    EXPECT_EQ(oraCode([&] { user->execute("select * from dba_users"); }), 942);
    auto users = rows(*system, "select username from dba_users order by 1");
    EXPECT_NE(std::find(users.begin(), users.end(), "TRAL"), users.end());
}

TEST_F(DictionarySql, AlterSystemKillsAnotherSession)
{
    auto ids = rows(*system, "select sid, serial# from v$session where username = 'TRAL'");
    ASSERT_EQ(ids.size(), 1u);
    std::string id = ids[0];
    id[id.find('|')] = ',';
    system->execute("alter system kill session '" + id + "' immediate");
    EXPECT_EQ(oraCode([&] { user->execute("select * from dual"); }), 28);
}

TEST(DictionarySqlUpgrade, OpeningAnOlderFileInstallsTheCurrentViews)
{
    TempProgramDir dir;
    {
        auto instance = makeTestInstance("OLDDB");
        sqlite3* db = instance->openConnection();
        emu::execSql(db, R"(UPDATE "SYS.PROPS$" SET VALUE$ = '1' WHERE NAME = 'DICTIONARY_VERSION')");
        sqlite3_close_v2(db);
    }
    auto instance = emu::Instance::open("OLDDB");
    sqlite3* db = instance->openConnection();
    emu::SqliteStatement version(db, R"(SELECT VALUE$ FROM "SYS.PROPS$" WHERE NAME = 'DICTIONARY_VERSION')");
    ASSERT_TRUE(version.step());
    EXPECT_EQ(version.text(0), std::to_string(emu::catalog::dictionaryVersion));
    version.reset();
    sqlite3_close_v2(db);
    auto system = instance->logon("SYSTEM", testSystemPassword);
    EXPECT_FALSE(rows(*system, "select banner from v$version").empty());
}

} // namespace
} // namespace vesk::test
