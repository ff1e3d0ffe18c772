#include "emulator/catalog/user_admin.h"
#include "emulator/ora_error.h"
#include "engine_fixture.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using emu::Instance;
using emu::LogonMode;

TEST(InstanceTest, CreateListDropAndRefuseDuplicates)
{
    TempProgramDir dir;
    Instance::create("alpha", "a1", "b1");
    Instance::create("BETA", "a1", "b1");
    EXPECT_EQ(Instance::list(), (std::vector<std::string>{"ALPHA", "BETA"}));
    auto perms = std::filesystem::status(Instance::fileOf("ALPHA")).permissions();
    EXPECT_EQ(perms & std::filesystem::perms::group_read, std::filesystem::perms::none);

    try {
        Instance::create("Alpha", "a1", "b1");
        FAIL() << "duplicate instance accepted";
    } catch (const emu::OraError& e) {
        EXPECT_EQ(e.code(), 1501);
    }
    Instance::drop("alpha");
    EXPECT_EQ(Instance::list(), (std::vector<std::string>{"BETA"}));
    EXPECT_THROW(Instance::create("1bad", "a", "b"), emu::OraError);
}

TEST(InstanceTest, SysAndSystemHaveTheGivenPasswordsAndTheInstanceClockCanBePinned)
{
    TempProgramDir dir;
    auto instance = makeTestInstance("ORCL");
    auto sys = instance->logon("sys", testSysPassword, LogonMode::SysDba);
    EXPECT_EQ(sys->userName(), "SYS");
    EXPECT_TRUE(sys->isSysDba());
    auto system = instance->logon("System", testSystemPassword);
    EXPECT_EQ(system->userName(), "SYSTEM");
    EXPECT_TRUE(system->hasSystemPrivilege("CREATE USER")); // through DBA
    EXPECT_NE(sys->sid(), system->sid());
    EXPECT_EQ(system->nlsDateFormat(), "DD-MON-RR");

    instance->setClock(std::chrono::system_clock::from_time_t(0));
    std::string pinned = instance->now();
    instance->advanceClock(std::chrono::seconds(3600));
    EXPECT_NE(instance->now(), pinned);
    EXPECT_EQ(system->sysdate(), instance->now());
}

struct LogonCase
{
    const char* instance;
    const char* user;
    const char* password;
    LogonMode mode;
    int expectedCode; // 0: logon succeeds
    const char* expectedText;
};

TEST(LogonTest, AnswersAsOracleDoes)
{
    EngineTest env;
    createTestUser(*env.instance, "LOCKY");
    createTestUser(*env.instance, "NOCONN");
    {
        auto admin = env.instance->logonLocalSysdba();
        admin->runDdl([&] {
            emu::catalog::setAccountLocked(admin->connection(), "LOCKY", true, env.instance->now());
            emu::catalog::revokePrivilegeOrRole(admin->connection(), "CONNECT", "NOCONN");
        });
    }
    const LogonCase cases[] = {
        {"TESTDB", "tral", testUserPassword, LogonMode::Normal, 0, ""},
        {"testdb", "TRAL", testUserPassword, LogonMode::Normal, 0, ""},
        {"TESTDB", "TRAL", "tral_pw1", LogonMode::Normal, 1017,
         "ORA-01017: invalid username/password; logon denied"},
        {"TESTDB", "NOBODY", testUserPassword, LogonMode::Normal, 1017, ""},
        {"TESTDB", "\"tral\"", testUserPassword, LogonMode::Normal, 1017, ""},
        {"NOSUCH", "TRAL", testUserPassword, LogonMode::Normal, 12154,
         "ORA-12154: TNS:could not resolve the connect identifier specified"},
        {"TESTDB", "LOCKY", testUserPassword, LogonMode::Normal, 28000, "ORA-28000: the account is locked"},
        {"TESTDB", "LOCKY", "wrong", LogonMode::Normal, 1017, ""},
        {"TESTDB", "NOCONN", testUserPassword, LogonMode::Normal, 1045,
         "ORA-01045: user NOCONN lacks CREATE SESSION privilege; logon denied"},
        {"TESTDB", "SYS", testSysPassword, LogonMode::Normal, 28009, ""},
        {"TESTDB", "TRAL", testUserPassword, LogonMode::SysDba, 1031, ""},
        {"TESTDB", "SYS", testSysPassword, LogonMode::SysDba, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.instance) + " " + c.user + " " + c.password);
        try {
            auto session = Instance::open(c.instance)->logon(c.user, c.password, c.mode);
            EXPECT_EQ(c.expectedCode, 0);
        } catch (const emu::OraError& e) {
            EXPECT_EQ(e.code(), c.expectedCode) << e.message();
            if (*c.expectedText) {
                EXPECT_EQ(e.message(), c.expectedText);
            }
        }
    }
}

} // namespace
} // namespace vesk::test
