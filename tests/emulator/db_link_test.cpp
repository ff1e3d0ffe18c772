#include "emulator/catalog/user_admin.h"
#include "emulator/cursor.h"
#include "emulator/link_secret.h"
#include "emulator/ora_error.h"
#include "emulator/packages/dbms_output.h"
#include "engine_fixture.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sys/stat.h>

namespace vesk::test {
namespace {

using emu::OraError;
using emu::Session;

constexpr const char* remotePassword = "Aud_Pw1";

std::string rowsOf(Session& session, const std::string& sql)
{
    auto cursor = session.execute(sql);
    std::string out;
    while (cursor->next()) {
        if (!out.empty())
            out += ";";
        for (size_t i = 0; i < cursor->columns().size(); ++i) {
            const auto& v = cursor->value(i);
            out += (i ? "," : "") + (v.isNull()                               ? std::string("<null>")
                                     : v.kind == emu::SqlValue::Kind::Integer ? std::to_string(v.integer)
                                                                              : v.text);
        }
    }
    return out;
}

int errorCode(const std::function<void()>& action)
{
    try {
        action();
    } catch (const OraError& e) {
        return e.code();
    }
    return 0;
}

std::string fileText(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// TESTDB (user TRAL, table LOC) and a second instance REMOTE (user AUD, table
// ZG), with TRAL's link AUDLINK to AUD on REMOTE.
class DbLinkTest : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override
    {
        remote = makeTestInstance("REMOTE");
        createTestUser(*remote, "AUD", remotePassword);
        auditor = remote->logon("AUD", remotePassword);
        auditor->execute("create table zg (id number primary key, txt varchar2(20), datum date)");
        auditor->execute("insert into zg values (1, 'one', to_date('2024-05-01', 'YYYY-MM-DD'))");
        auditor->execute("insert into zg values (2, 'two', null)");
        auditor->execute("commit");
        grant("CREATE DATABASE LINK");
        local = logon();
        local->execute("create table loc (id number, name varchar2(10))");
        local->execute("insert into loc values (1, 'first')");
        local->execute("insert into loc values (2, 'second')");
        local->execute("commit");
        local->execute(std::string("create database link audlink connect to aud identified by \"") +
                       remotePassword + "\" using 'remote'");
    }
    void grant(const std::string& privilege, const std::string& grantee = "TRAL")
    {
        auto admin = instance->logonLocalSysdba();
        admin->runDdl(
            [&] { emu::catalog::grantPrivilegeOrRole(admin->connection(), privilege, grantee, false); });
    }
    std::string remoteRows(const std::string& sql) { return rowsOf(*auditor, sql); }

    std::shared_ptr<emu::Instance> remote;
    std::unique_ptr<Session> auditor;
    std::unique_ptr<Session> local;
};

TEST_F(DbLinkTest, QueryAndJoinRunAsTheLinkUserAndOpenATransaction)
{
    EXPECT_EQ(rowsOf(*local, "select id, txt, to_char(datum, 'DD.MM.YYYY') from aud.zg@audlink order by id"),
              "1,one,01.05.2024;2,two,<null>");
    // The query alone puts the local session in a transaction, as Oracle's does.
    EXPECT_TRUE(local->inTransaction());
    local->execute("commit");
    EXPECT_FALSE(local->inTransaction());
    // Unqualified names resolve in the remote user's schema; joined with a local table.
    EXPECT_EQ(rowsOf(*local, "select l.name, z.txt from loc l, zg@AUDLINK z where l.id = z.id order by l.id"),
              "first,one;second,two");
    EXPECT_EQ(rowsOf(*local, "select count(*) from loc where id in (select id from zg@audlink)"), "2");
    // The remote dictionary answers for the link's user.
    EXPECT_EQ(rowsOf(*local, "select table_name from all_tables@audlink where owner = 'AUD'"), "ZG");
    EXPECT_EQ(rowsOf(*local, "select user from dual@audlink"), "AUD");
    EXPECT_TRUE(local->inTransaction());
}

TEST_F(DbLinkTest, RemoteChangesEndWithTheLocalCommitOrRollback)
{
    local->execute("insert into zg@audlink (id, txt) values (3, 'three')");
    emu::BindSet binds;
    binds.set(":t", emu::SqlValue::fromText("TWO"));
    binds.set(":id", emu::SqlValue::fromInteger(2));
    EXPECT_EQ(local->execute("update aud.zg@audlink set txt = :t where id = :id", &binds)->rowsProcessed(),
              1);
    local->execute("insert into loc select id, txt from zg@audlink where id = 3");
    EXPECT_EQ(rowsOf(*local, "select txt from zg@audlink order by id"), "one;TWO;three");
    // Nobody else sees them before the commit.
    EXPECT_EQ(remoteRows("select txt from zg order by id"), "one;two");
    local->execute("commit");
    EXPECT_EQ(remoteRows("select txt from zg order by id"), "one;TWO;three");
    EXPECT_EQ(rowsOf(*local, "select name from loc where id = 3"), "three");

    local->execute("delete from zg@audlink where id = 3");
    local->execute("update zg@audlink set txt = 'gone' where id = 1");
    local->execute("rollback");
    EXPECT_FALSE(local->inTransaction());
    EXPECT_EQ(remoteRows("select txt from zg order by id"), "one;TWO;three");
}

TEST_F(DbLinkTest, ErrorsComeAsTheRemoteGivesThem)
{
    local->execute("create database link badpw connect to aud identified by wrong using 'REMOTE'");
    local->execute("create database link nowhere connect to aud identified by x using 'NO_SUCH_DB'");
    struct Case
    {
        const char* sql;
        int code;
    } cases[] = {
        {"select * from zg@nolink", 2019},       {"select * from missing@audlink", 942},
        {"select * from tral.loc@audlink", 942}, // REMOTE has no TRAL: AUD sees nothing by that name
        {"select * from zg@badpw", 1017},        {"select * from zg@nowhere", 12154},
        {"update zg@audlink set nope = 1", 904},
    };
    for (const auto& c : cases)
        EXPECT_EQ(errorCode([&] { local->execute(c.sql); }), c.code) << c.sql;
    EXPECT_EQ(errorCode([&] { local->execute("drop database link nolink"); }), 2024);
    EXPECT_EQ(errorCode([&] {
                  local->execute("create database link audlink connect to a identified by b using 'x'");
              }),
              2011);
    // The failed attempts left the remote untouched and the link usable.
    EXPECT_EQ(rowsOf(*local, "select count(*) from zg@audlink"), "2");
}

TEST_F(DbLinkTest, LinkToTheSameInstanceAndThroughANetAlias)
{
    {
        std::ofstream aliases(emu::Instance::root() / "aliases.ini");
        aliases << "[Aliases]\nveskaudt = remote\n";
    }
    local->execute(std::string("create database link veskaudt.world connect to aud identified by \"") +
                   remotePassword + "\" using 'VESKAUDT'");
    EXPECT_EQ(rowsOf(*local, "select count(*) from zg@veskaudt"), "2");
    EXPECT_EQ(rowsOf(*local, "select count(*) from zg@veskaudt.world"), "2");

    local->execute(std::string("create database link self connect to tral identified by \"") +
                   testUserPassword + "\" using 'TESTDB'");
    local->execute("insert into loc@self values (9, 'nine')");
    EXPECT_EQ(rowsOf(*local, "select count(*) from loc"), "3");
    EXPECT_EQ(rowsOf(*local, "select l.name from loc l, loc@self s where l.id = s.id and s.id = 9"), "nine");
    local->execute("rollback");
    EXPECT_EQ(rowsOf(*local, "select count(*) from loc@self"), "2");
    local->execute("update loc@self set name = 'FIRST' where id = 1");
    local->execute("commit");
    EXPECT_EQ(rowsOf(*local, "select name from loc where id = 1"), "FIRST");
}

TEST_F(DbLinkTest, DictionaryShowsLinksButNeverThePassword)
{
    EXPECT_EQ(rowsOf(*local, "select owner, db_link, username, host from all_db_links"),
              "TRAL,AUDLINK,AUD,remote");
    EXPECT_EQ(rowsOf(*local, "select db_link, password from user_db_links"), "AUDLINK,<null>");
    const auto file = instance->file();
    for (const auto& part : {file, std::filesystem::path(file.string() + "-wal")})
        EXPECT_EQ(fileText(part).find(remotePassword), std::string::npos) << part;
    const auto key = emu::LinkSecret::keyFileOf(file);
    struct stat info
    {
    };
    ASSERT_EQ(stat(key.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600);

    local->execute("drop database link audlink");
    EXPECT_EQ(rowsOf(*local, "select count(*) from all_db_links"), "0");
    EXPECT_EQ(errorCode([&] { local->execute("select * from zg@audlink"); }), 2019);
}

TEST_F(DbLinkTest, PublicLinksServeEveryUserPrivateOnesOnlyTheirOwner)
{
    grant("CREATE PUBLIC DATABASE LINK");
    grant("DROP PUBLIC DATABASE LINK");
    local->execute(std::string("create public database link pubaud connect to aud identified by \"") +
                   remotePassword + "\" using 'REMOTE'");
    createTestUser(*instance, "OTHER");
    grant("CREATE DATABASE LINK", "OTHER");
    auto other = instance->logon("OTHER", testUserPassword);
    EXPECT_EQ(rowsOf(*other, "select count(*) from aud.zg@pubaud"), "2");
    EXPECT_EQ(errorCode([&] { other->execute("select count(*) from aud.zg@audlink"); }), 2019);
    EXPECT_EQ(rowsOf(*other, "select owner, db_link from all_db_links"), "PUBLIC,PUBAUD");
    EXPECT_EQ(errorCode([&] { local->execute("drop database link pubaud"); }), 2024);
    local->execute("drop public database link pubaud");
    EXPECT_EQ(errorCode([&] { other->execute("select count(*) from aud.zg@pubaud"); }), 2019);
    // A private link goes with its owner.
    other->execute(std::string("create database link mine connect to aud identified by \"") + remotePassword +
                   "\" using 'REMOTE'");
    other.reset();
    auto admin = instance->logonLocalSysdba();
    EXPECT_EQ(errorCode([&] { admin->execute("drop user other"); }), 1922);
    admin->execute("drop user other cascade");
    EXPECT_EQ(rowsOf(*admin, "select count(*) from dba_db_links where owner = 'OTHER'"), "0");
}

TEST_F(DbLinkTest, PlsqlReadsRemoteRowsIntoRowtypeRecords)
{
    local->execute(R"(DECLARE
  r aud.zg@audlink%ROWTYPE;
  t zg.txt@audlink%TYPE;
  CURSOR c IS SELECT * FROM aud.zg@audlink ORDER BY id;
BEGIN
  DBMS_OUTPUT.ENABLE(NULL);
  SELECT * INTO r FROM aud.zg@audlink WHERE id = 1;
  DBMS_OUTPUT.PUT_LINE(r.id || ' ' || r.txt || ' ' || TO_CHAR(r.datum, 'YYYY'));
  FOR z IN c LOOP
    t := z.txt;
    DBMS_OUTPUT.PUT_LINE(t);
  END LOOP;
  FOR z IN (SELECT l.name, g.txt FROM loc l, zg@audlink g WHERE l.id = g.id ORDER BY l.id) LOOP
    DBMS_OUTPUT.PUT_LINE(z.name || '=' || z.txt);
  END LOOP;
  UPDATE zg@audlink SET txt = 'ONE' WHERE id = r.id;
END;)");
    auto& output = local->dbmsOutput();
    for (const char* line : {"1 one 2024", "one", "two", "first=one", "second=two"})
        EXPECT_EQ(output.getLine(), std::optional<std::string>(line));
    EXPECT_TRUE(local->inTransaction());
    local->execute("commit");
    EXPECT_EQ(remoteRows("select txt from zg where id = 1"), "ONE");
}

TEST_F(DbLinkTest, StoredCodeAndForUpdateCursorsReachTheLink)
{
    local->execute(R"(CREATE OR REPLACE PROCEDURE copy_zg IS
BEGIN
  UPDATE zg@audlink SET txt = UPPER(txt);
  INSERT INTO loc SELECT id + 10, txt FROM zg@audlink;
END;)");
    EXPECT_EQ(rowsOf(*local, "select status from user_objects where object_name = 'COPY_ZG'"), "VALID");
    local->execute(R"(DECLARE
  CURSOR cPravaDelete(k NUMBER) IS SELECT * FROM aud.zg@audlink WHERE id = k FOR UPDATE;
  rS aud.zg@audlink%ROWTYPE;
BEGIN
  DBMS_OUTPUT.ENABLE(NULL);
  copy_zg;
  OPEN cPravaDelete(2);
  FETCH cPravaDelete INTO rS;
  IF cPravaDelete%FOUND THEN
    DBMS_OUTPUT.PUT_LINE('found ' || rS.txt);
  END IF;
  CLOSE cPravaDelete;
END;)");
    EXPECT_EQ(local->dbmsOutput().getLine(), std::optional<std::string>("found TWO"));
    local->execute("commit");
    EXPECT_EQ(remoteRows("select txt from zg order by id"), "ONE;TWO");
    EXPECT_EQ(rowsOf(*local, "select name from loc where id > 10 order by id"), "ONE;TWO");
}

} // namespace
} // namespace vesk::test
