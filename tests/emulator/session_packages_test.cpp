// DBMS_PIPE, DBMS_LOCK, DBMS_APPLICATION_INFO and DBMS_UTILITY across sessions.
#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "emulator/packages/dbms_output.h"
#include "emulator/packages/dbms_pipe.h"
#include "engine_fixture.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <optional>
#include <thread>

namespace vesk::test {
namespace {

using emu::BindDirection;
using emu::BindSet;
using emu::OraError;
using emu::SqlValue;

class SessionPackagesTest : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override
    {
        first = logon();
        second = logon();
    }

    static std::string text(const SqlValue& v)
    {
        return v.kind == SqlValue::Kind::Integer ? std::to_string(v.integer) : v.isNull() ? "<null>" : v.text;
    }
    static std::string scalar(emu::Session& session, const std::string& sql)
    {
        auto cursor = session.execute(sql);
        EXPECT_TRUE(cursor->next()) << sql;
        return text(cursor->value(0));
    }
    static std::vector<std::string> rows(emu::Session& session, const std::string& sql)
    {
        auto cursor = session.execute(sql);
        std::vector<std::string> out;
        while (cursor->next()) {
            std::string row;
            for (size_t i = 0; i < cursor->columns().size(); ++i)
                row += (i ? "|" : "") + text(cursor->value(i));
            out.push_back(row);
        }
        return out;
    }
    // Runs a block with one out bind :r and gives its value.
    static std::string block(emu::Session& session, const std::string& sql)
    {
        BindSet binds;
        binds.set(":r", SqlValue::null(), BindDirection::Out);
        session.execute(sql, &binds);
        return text(binds.find("R")->value);
    }
    static std::string error(emu::Session& session, const std::string& sql)
    {
        try {
            BindSet binds;
            binds.set(":r", SqlValue::null(), BindDirection::Out);
            session.execute(sql, &binds);
        } catch (const OraError& e) {
            return e.message();
        }
        return "";
    }
    bool inCall(emu::Session& session)
    {
        auto live = instance->sessionRegistry().find(session.sid());
        return live && live->active;
    }
    bool pipeListed(const std::string& name)
    {
        for (const auto& pipe : instance->services().get<emu::PipeRegistry>().list())
            if (pipe.name == name)
                return true;
        return false;
    }

    std::unique_ptr<emu::Session> first;
    std::unique_ptr<emu::Session> second;
};

TEST_F(SessionPackagesTest, PipeCarriesTypedItemsBetweenSessions)
{
    EXPECT_EQ(
        block(*first,
              "begin dbms_pipe.reset_buffer; dbms_pipe.pack_message('hello'); "
              "dbms_pipe.pack_message(42); dbms_pipe.pack_message(to_date('2024-05-06', 'YYYY-MM-DD')); "
              ":r := dbms_pipe.send_message('Refresh'); end;"),
        "0");
    // Nothing waiting on a pipe nobody wrote to: 1 at once with timeout 0, and after a fraction of a second.
    EXPECT_EQ(block(*second, "begin :r := dbms_pipe.receive_message('EMPTY', 0); end;"), "1");
    EXPECT_EQ(
        block(*second, "begin :r := dbms_pipe.receive_message(pipename => 'EMPTY', timeout => 0.05); end;"),
        "1");
    EXPECT_EQ(block(*second, R"(declare rc integer; t varchar2(20); n number; d date; types varchar2(40);
begin
  rc := dbms_pipe.receive_message('REFRESH', 0);
  types := dbms_pipe.next_item_type;
  dbms_pipe.unpack_message(t);
  types := types || ',' || dbms_pipe.next_item_type;
  dbms_pipe.unpack_message(n);
  types := types || ',' || dbms_pipe.next_item_type;
  dbms_pipe.unpack_message(d);
  types := types || ',' || dbms_pipe.next_item_type;
  :r := rc || ':' || types || ':' || t || '/' || (n + 1) || '/' || to_char(d, 'DD.MM.YYYY');
end;)"),
              "0:9,6,12,0:hello/43/06.05.2024");
    // Each message is read once; an empty implicit pipe is gone.
    EXPECT_EQ(block(*second, "begin :r := dbms_pipe.receive_message('REFRESH', 0); end;"), "1");
    EXPECT_FALSE(pipeListed("REFRESH"));
    // Unpacking past the end and with the wrong type fail as Oracle does.
    block(*first, "begin dbms_pipe.pack_message('x'); :r := dbms_pipe.send_message('T2'); end;");
    EXPECT_EQ(error(*second, "declare n number; begin :r := dbms_pipe.receive_message('T2', 0); "
                             "dbms_pipe.unpack_message(n); end;")
                  .substr(0, 55),
              "ORA-06559: wrong datatype requested, 6, actual datatype");
    EXPECT_EQ(error(*first, "declare t varchar2(10); begin dbms_pipe.unpack_message(t); end;").substr(0, 62),
              "ORA-06556: the pipe is empty, cannot fulfill the unpack_messag");
    EXPECT_EQ(block(*first, "begin :r := dbms_pipe.unique_session_name; end;").substr(0, 9), "ORA$PIPE$");
}

TEST_F(SessionPackagesTest, PrivatePipesBelongToTheirUserAndShowInVDbPipes)
{
    createTestUser(*instance, "SCOTT");
    auto scott = logon("SCOTT");
    EXPECT_EQ(block(*first, "begin :r := dbms_pipe.create_pipe('LOCK7', 20000); end;"), "0");
    EXPECT_EQ(block(*first, "begin :r := dbms_pipe.create_pipe('LOCK7'); end;"), "0");
    block(*second, "begin dbms_pipe.pack_message('abc'); :r := dbms_pipe.send_message('AUDIT'); end;");
    EXPECT_EQ(error(*scott, "begin :r := dbms_pipe.remove_pipe('LOCK7'); end;").substr(0, 41),
              "ORA-23322: Privilege error accessing pipe");
    EXPECT_EQ(error(*scott, "begin :r := dbms_pipe.receive_message('LOCK7', 0); end;").substr(0, 9),
              "ORA-23322");

    auto admin = instance->logonLocalSysdba();
    std::string tral = scalar(*admin, "select user_id from all_users where username = 'TRAL'");
    EXPECT_EQ(rows(*admin, "select pi.ownerid, us.username, pi.type, pi.pipe_size, pi.name "
                           "from V$DB_PIPES pi, all_USERS us where us.user_id(+) = pi.ownerid "
                           "and (name like 'LOCK%' or name = 'AUDIT') order by pi.name"),
              (std::vector<std::string>{"<null>|<null>|PUBLIC|6|AUDIT", tral + "|TRAL|PRIVATE|0|LOCK7"}));

    EXPECT_EQ(block(*first, "begin :r := dbms_pipe.remove_pipe('LOCK7'); end;"), "0");
    EXPECT_EQ(block(*first, "begin :r := dbms_pipe.remove_pipe('NO_SUCH_PIPE'); end;"), "0");
    block(*first, "begin dbms_pipe.purge('AUDIT'); :r := 0; end;");
    EXPECT_EQ(rows(*admin, "select name from v$db_pipes where name in ('LOCK7', 'AUDIT')"),
              std::vector<std::string>{});
}

TEST_F(SessionPackagesTest, ReceiverWakesWhenAnotherSessionSends)
{
    std::string received;
    std::thread reader([&] {
        received = block(*second, R"(declare rc integer; t varchar2(100);
begin rc := dbms_pipe.receive_message('VESK_KOCKA_MESS', 60); dbms_pipe.unpack_message(t); :r := rc || t; end;)");
    });
    ASSERT_TRUE(waitUntil([&] { return pipeListed("VESK_KOCKA_MESS"); }));
    block(*first,
          "begin dbms_pipe.pack_message('step 1'); :r := dbms_pipe.send_message('VESK_KOCKA_MESS'); end;");
    reader.join();
    EXPECT_EQ(received, "0step 1");
}

TEST_F(SessionPackagesTest, CancelEndsPipeWaitAndSleepAndTheSessionGoesOn)
{
    struct Case
    {
        const char* block;
        const char* waitingPipe; // the receive is waiting once this pipe is listed
        const char* returnCode;  // what :r holds after the cancel; null: not looked at
    };
    const Case cases[] = {
        {"begin :r := dbms_pipe.receive_message('WAITER', 600); end;", "WAITER", "3"},
        {"begin dbms_lock.sleep(600); :r := 'woke'; end;", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        BindSet binds;
        binds.set(":r", SqlValue::null(), BindDirection::Out);
        std::optional<std::string> failure;
        std::thread worker([&] {
            try {
                second->execute(c.block, &binds);
            } catch (const OraError& e) {
                failure = e.message();
            }
        });
        if (c.waitingPipe)
            ASSERT_TRUE(waitUntil([&] { return pipeListed(c.waitingPipe); })) << c.block;
        else
            ASSERT_TRUE(waitUntil([&] { return inCall(*second); })) << c.block;
        second->cancel();
        worker.join();
        ASSERT_TRUE(failure.has_value()) << c.block;
        EXPECT_EQ(failure->substr(0, 9), "ORA-01013") << c.block;
        if (c.returnCode)
            EXPECT_EQ(text(binds.find("R")->value), c.returnCode) << c.block;
        else
            EXPECT_EQ(text(binds.find("R")->value), "<null>") << c.block;
        EXPECT_EQ(scalar(*second, "select 1 from dual"), "1");
    }
    EXPECT_FALSE(pipeListed("WAITER"));
    EXPECT_EQ(block(*second, "begin dbms_lock.sleep(0); :r := 'done'; end;"), "done");
}

TEST_F(SessionPackagesTest, ApplicationInfoShowsInVSessionOfAnotherSession)
{
    block(*first, "begin dbms_application_info.set_module('Refresh', 'load'); "
                  "dbms_application_info.set_client_info('ws 12'); :r := 0; end;");
    EXPECT_EQ(block(*first, "declare m varchar2(48); a varchar2(32); begin "
                            "dbms_application_info.read_module(m, a); :r := m || '/' || a; end;"),
              "Refresh/load");
    block(*first, "begin dbms_application_info.set_action(action_name => 'commit'); :r := 0; end;");
    auto admin = instance->logonLocalSysdba();
    EXPECT_EQ(rows(*admin, "select module, action, client_info from v$session where sid = " +
                               std::to_string(first->sid())),
              std::vector<std::string>{"Refresh|commit|ws 12"});
}

TEST_F(SessionPackagesTest, UtilityFormatsTheHandledErrorAndMeasuresTime)
{
    EXPECT_EQ(block(*first, R"(declare n number;
begin
  select 1 into n from dual where 1 = 0;
exception when others then
  :r := dbms_utility.format_error_stack || dbms_utility.format_error_backtrace;
end;)"),
              "ORA-01403: no data found\nORA-06512: at line 3\n");
    EXPECT_EQ(block(*first, "begin :r := nvl(dbms_utility.format_error_stack, 'none'); end;"), "none");
    EXPECT_EQ(block(*first, "declare t integer := dbms_utility.get_time; begin "
                            ":r := case when dbms_utility.get_time - t >= 0 then 'ok' end; end;"),
              "ok");
    // Unknown members are compile errors, as for any package.
    EXPECT_EQ(error(*first, "begin dbms_pipe.no_such_call; end;").substr(0, 78),
              "ORA-06550: line 1, column 17:\nPLS-00302: component 'NO_SUCH_CALL' must be decl");
}

TEST_F(SessionPackagesTest, CompileSchemaRecompilesInvalidCode)
{
    first->execute("create procedure caller is begin callee; end;");
    first->execute("create procedure callee is begin null; end;");
    EXPECT_EQ(scalar(*first, "select status from user_objects where object_name = 'CALLER'"), "INVALID");
    block(*first, "begin dbms_utility.compile_schema('TRAL', false); :r := 0; end;");
    EXPECT_EQ(scalar(*first, "select status from user_objects where object_name = 'CALLER'"), "VALID");
    EXPECT_EQ(error(*first, "begin dbms_utility.compile_schema('NOBODY'); end;").substr(0, 9), "ORA-20000");
}

} // namespace
} // namespace vesk::test
