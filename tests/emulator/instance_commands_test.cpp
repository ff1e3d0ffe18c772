// Instance commands: rollback segments, ALTER SYSTEM SET, SET TRANSACTION,
// restricted session and KILL SESSION, as the tools and administrators use them.
#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "engine_fixture.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using emu::OraError;
using emu::Session;

int codeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OraError& e) {
        return e.code();
    }
    return 0;
}

class InstanceCommands : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override
    {
        system = instance->logon("SYSTEM", testSystemPassword);
        user = logon();
    }
    int code(Session& session, const std::string& sql)
    {
        return codeOf([&] {
            auto cursor = session.execute(sql);
            while (cursor->next()) {
            }
        });
    }
    std::vector<std::string> column(Session& session, const std::string& sql)
    {
        std::vector<std::string> out;
        auto cursor = session.execute(sql);
        while (cursor->next()) {
            const auto& v = cursor->value(0);
            out.push_back(v.kind == emu::SqlValue::Kind::Integer ? std::to_string(v.integer)
                          : v.isNull()                           ? std::string("<null>")
                                                                 : v.text);
        }
        return out;
    }
    // The large-segment status query of the tools.
    std::vector<std::string> largeSegmentStatus()
    {
        return column(*system, "select s.status from v$rollstat s, v$rollname n "
                               "where s.usn = n.usn and n.name = 'LARGERB'");
    }
    std::unique_ptr<Session> system;
    std::unique_ptr<Session> user;
};

TEST_F(InstanceCommands, RollbackSegmentsGoOnlineAndOffline)
{
    EXPECT_TRUE(largeSegmentStatus().empty());
    EXPECT_EQ(column(*system, "select status from dba_rollback_segs where segment_name = 'LARGERB'"),
              std::vector<std::string>{"OFFLINE"});
    system->execute("alter rollback segment largerb online");
    EXPECT_EQ(largeSegmentStatus(), std::vector<std::string>{"ONLINE"});
    EXPECT_EQ(column(*system, "select status from dba_rollback_segs where segment_name = 'LARGERB'"),
              std::vector<std::string>{"ONLINE"});
    system->execute("ALTER ROLLBACK SEGMENT RBS01 OFFLINE");
    EXPECT_EQ(column(*system, "select name from v$rollname order by usn"),
              (std::vector<std::string>{"SYSTEM", "RBS02", "RBS03", "RBS04", "LARGERB"}));
    system->execute("alter rollback segment largerb offline");
    EXPECT_TRUE(largeSegmentStatus().empty());
    EXPECT_EQ(code(*system, "alter rollback segment nosuch online"), 1534);
    EXPECT_EQ(code(*user, "alter rollback segment largerb online"), 1031);
    EXPECT_EQ(code(*system, "alter rollback segment largerb"), 922);
}

TEST_F(InstanceCommands, SetTransactionMustComeFirstAndNameAnOnlineSegment)
{
    user->execute("create table t (a number)");
    EXPECT_EQ(code(*user, "SET TRANSACTION USE ROLLBACK SEGMENT LARGERB"), 1598);
    EXPECT_EQ(code(*user, "set transaction use rollback segment nosuch"), 1534);
    system->execute("alter rollback segment largerb online");
    EXPECT_EQ(code(*user, "SET TRANSACTION USE ROLLBACK SEGMENT LARGERB"), 0);
    user->execute("insert into t values (1)");
    EXPECT_EQ(code(*user, "SET TRANSACTION USE ROLLBACK SEGMENT LARGERB"), 1453);
    EXPECT_EQ(code(*user, "set transaction read only"), 1453);
    user->execute("commit");
    EXPECT_EQ(code(*user, "set transaction use rollback segment rbs01"), 0);
}

TEST_F(InstanceCommands, AlterSystemSetKnowsItsParameters)
{
    EXPECT_EQ(code(*system, "alter system set no_such_parameter = 1"), 2065);
    EXPECT_EQ(code(*system, "alter system set job_queue_processes=0"), 0);
    EXPECT_EQ(column(*system, "select value from v$parameter where upper(name)='JOB_QUEUE_PROCESSES'"),
              std::vector<std::string>{"0"});
    // Oracle: ORA-02017 "integer value required" for a word, ORA-02097 for a number out of range.
    EXPECT_EQ(code(*system, "alter system set job_queue_processes = many"), 2017);
    EXPECT_EQ(code(*system, "alter system set job_queue_processes = 5000"), 2097);
    EXPECT_EQ(column(*system, "select value from v$parameter where name='job_queue_processes'"),
              std::vector<std::string>{"0"});
    // Static parameters change only in the server parameter file.
    EXPECT_EQ(code(*system, "alter system set processes = 500"), 2095);
    EXPECT_EQ(code(*system, "alter system set processes = 500 scope = spfile"), 0);
    EXPECT_EQ(column(*system, "select value from v$parameter where name='processes'"),
              std::vector<std::string>{"300"});
    EXPECT_EQ(code(*system, "alter system set open_cursors = 1000 scope = both"), 0);
    EXPECT_EQ(column(*system, "select value from v$parameter where name='open_cursors'"),
              std::vector<std::string>{"1000"});
    EXPECT_TRUE(column(*system, "select value from v$parameter where name='log_archive_start'").empty());
    EXPECT_EQ(code(*user, "alter system set job_queue_processes=1"), 1031);
}

TEST_F(InstanceCommands, RestrictedSessionRefusesNewPlainLogonsOnly)
{
    system->execute("alter system enable restricted session");
    EXPECT_EQ(codeOf([&] { logon(); }), 1035);
    EXPECT_EQ(code(*user, "select * from dual"), 0);
    EXPECT_EQ(codeOf([&] { instance->logon("SYSTEM", testSystemPassword); }), 0);
    system->execute("grant restricted session to tral");
    EXPECT_EQ(codeOf([&] { logon(); }), 0);
    system->execute("revoke restricted session from tral");
    system->execute("alter system disable restricted session");
    EXPECT_EQ(codeOf([&] { logon(); }), 0);
}

TEST_F(InstanceCommands, KilledSessionLearnsItOnItsNextCall)
{
    auto ids = column(*system, "select sid || ',' || serial# from v$session where username = 'TRAL'");
    ASSERT_EQ(ids.size(), 1u);
    EXPECT_EQ(code(*user, "alter system kill session '" + ids[0] + "'"), 1031);
    EXPECT_EQ(code(*system, "alter system kill session '99999,1'"), 30);
    system->execute("alter system kill session '" + ids[0] + "' immediate");
    EXPECT_EQ(code(*user, "select * from dual"), 28);
}

} // namespace
} // namespace vesk::test
