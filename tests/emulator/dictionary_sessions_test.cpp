// Live sessions of a real instance in V$SESSION, and the end of a killed one.
#include "emulator/ora_error.h"
#include "emulator/sqlite_util.h"
#include "engine_fixture.h"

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

} // namespace
} // namespace vesk::test
