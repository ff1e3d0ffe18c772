// Live sessions of a real instance in V$SESSION, and the end of a killed one.
#include "emulator/catalog/dynamic_views_commands.h"
#include "emulator/ora_error.h"
#include "emulator/sqlite_util.h"
#include "engine_fixture.h"

#include <functional>
#include <gtest/gtest.h>

namespace vesk::test {
namespace {

std::vector<std::string> sessionRows(emu::Session& session)
{
    emu::Session::CallScope call(session);
    emu::SqliteStatement query(
        session.connection(),
        R"(SELECT SID || '|' || USERNAME || '|' || STATUS || '|' || COALESCE(OSUSER, '~') ||
                                  '|' || COALESCE(PROGRAM, '~') || '|' || (LOGON_TIME IS NOT NULL)
                                  FROM "SYS.V_$SESSION")");
    std::vector<std::string> rows;
    while (query.step())
        rows.push_back(query.text(0));
    return rows;
}

TEST(DynamicViewSessionTest, EveryLiveSessionIsListedWithItsClientTexts)
{
    EngineTest engine;
    auto first = engine.logon();
    first->setClientInfo({"vesk_sql.exe", "Main", "PC-17", "PC-17", "ana"});
    std::string firstSid = std::to_string(first->sid());
    {
        auto second = engine.logon();
        std::string secondSid = std::to_string(second->sid());
        EXPECT_EQ(sessionRows(*first), (std::vector<std::string>{firstSid + "|TRAL|ACTIVE|ana|vesk_sql.exe|1",
                                                                 secondSid + "|TRAL|INACTIVE|~|~|1"}));
    }
    EXPECT_EQ(sessionRows(*first), (std::vector<std::string>{firstSid + "|TRAL|ACTIVE|ana|vesk_sql.exe|1"}));
}

TEST(DynamicViewSessionTest, AKilledSessionLearnsItOnItsNextCall)
{
    EngineTest engine;
    auto victim = engine.logon();
    auto admin = engine.logon();
    ASSERT_TRUE(engine.instance->sessionRegistry().kill(victim->sid(), victim->serial()));
    EXPECT_EQ(sessionRows(*admin).size(), 2u);
    try {
        emu::Session::CallScope call(*victim);
        FAIL() << "killed session ran a call";
    } catch (const emu::OraError& e) {
        EXPECT_EQ(e.code(), 28);
    }
    try {
        emu::Session::CallScope call(*victim);
        FAIL() << "killed session ran a second call";
    } catch (const emu::OraError& e) {
        EXPECT_EQ(e.code(), 1012);
    }
    // The admin's calls are untouched.
    EXPECT_NO_THROW(sessionRows(*admin));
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

TEST(DynamicViewSessionTest, KillSessionCommandNeedsAlterSystemAndAnExistingSession)
{
    EngineTest engine;
    auto victim = engine.logon();
    auto plain = engine.logon();
    auto admin = engine.instance->logon("SYSTEM", testSystemPassword);
    std::string id = "'" + std::to_string(victim->sid()) + "," + std::to_string(victim->serial()) + "'";
    EXPECT_EQ(oraCode([&] { emu::runAlterSystemCommand(*plain, "KILL SESSION " + id); }), 1031);
    EXPECT_EQ(oraCode([&] { emu::runAlterSystemCommand(*admin, "kill session '12'"); }), 26);
    EXPECT_EQ(oraCode([&] { emu::runAlterSystemCommand(*admin, "KILL SESSION '999,1'"); }), 30);
    std::string own = "'" + std::to_string(admin->sid()) + "," + std::to_string(admin->serial()) + "'";
    EXPECT_EQ(oraCode([&] { emu::runAlterSystemCommand(*admin, "KILL SESSION " + own); }), 27);
    EXPECT_FALSE(emu::runAlterSystemCommand(*admin, "FLUSH SHARED_POOL"));
    EXPECT_TRUE(emu::runAlterSystemCommand(*admin, "kill session " + id + " immediate"));
    EXPECT_EQ(oraCode([&] { emu::Session::CallScope call(*victim); }), 28);
}

TEST(DynamicViewSessionTest, RollbackSegmentsGoOnlineAndOffline)
{
    EngineTest engine;
    auto sys = engine.instance->logonLocalSysdba();
    auto online = [&] {
        emu::SqliteStatement query(sys->connection(),
                                   R"(SELECT COUNT(*) FROM "SYS.V_$ROLLSTAT" s JOIN "SYS.V_$ROLLNAME" n
                                      ON n.USN = s.USN WHERE n.NAME = 'LARGERB' AND s.STATUS = 'ONLINE')");
        query.step();
        return query.integer(0);
    };
    EXPECT_EQ(online(), 0);
    sys->beginWriteTransaction();
    emu::alterRollbackSegment(sys->connection(), "LARGERB", true);
    sys->commit();
    EXPECT_EQ(online(), 1);
    sys->beginWriteTransaction();
    EXPECT_EQ(oraCode([&] { emu::alterRollbackSegment(sys->connection(), "NOSUCH", false); }), 1534);
    emu::alterRollbackSegment(sys->connection(), "LARGERB", false);
    sys->commit();
    EXPECT_EQ(online(), 0);
}

} // namespace
} // namespace vesk::test
