#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "engine_fixture.h"
#include "support/wait_until.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

namespace vesk::test {
namespace {

using emu::OraError;
using emu::Session;

int64_t countRows(Session& session, const std::string& table = "t")
{
    auto cursor = session.execute("select count(*) from " + table);
    EXPECT_TRUE(cursor->next());
    return cursor->value(0).integer;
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

class TransactionTest : public ::testing::Test, public EngineTest
{
protected:
    void SetUp() override
    {
        first = logon();
        second = logon();
        first->execute("create table t (id number primary key, v varchar2(10))");
    }
    std::unique_ptr<Session> first;
    std::unique_ptr<Session> second;
};

TEST_F(TransactionTest, UncommittedRowsAreSeenOnlyByTheirOwnSession)
{
    first->execute("insert into t values (1, 'a')");
    EXPECT_TRUE(first->inTransaction());
    EXPECT_FALSE(second->inTransaction());
    EXPECT_EQ(countRows(*first), 1);
    int64_t seen = -1;
    std::thread reader([&] { seen = countRows(*second); });
    reader.join();
    EXPECT_EQ(seen, 0);
    first->execute("commit");
    EXPECT_FALSE(first->inTransaction());
    EXPECT_EQ(countRows(*second), 1);
    // A rolled back change is gone for everybody.
    first->execute("delete from t");
    first->rollback();
    EXPECT_EQ(countRows(*second), 1);
}

TEST_F(TransactionTest, SecondWriterWaitsUntilTheFirstCommits)
{
    first->execute("insert into t values (1, 'a')");
    std::atomic<bool> done{false};
    int code = -1;
    std::thread writer([&] {
        code = errorCode([&] { second->execute("insert into t values (2, 'b')"); });
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return second->waitingForLock(); }));
    EXPECT_FALSE(done);
    first->commit();
    EXPECT_TRUE(waitUntil([&] { return done.load(); }));
    writer.join();
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(second->inTransaction());
    second->commit();
    EXPECT_EQ(countRows(*first), 2);
}

TEST_F(TransactionTest, NowaitAndTimeoutGiveOra00054)
{
    first->execute("insert into t values (1, 'a')");
    const char* statements[] = {"lock table t in exclusive mode nowait", "select * from t for update nowait"};
    for (const char* sql : statements) {
        try {
            second->execute(sql);
            FAIL() << sql;
        } catch (const OraError& e) {
            EXPECT_EQ(e.message(),
                      "ORA-00054: resource busy and acquire with NOWAIT specified or timeout expired");
        }
        EXPECT_FALSE(second->inTransaction());
    }
    second->setLockWaitTimeout(std::chrono::milliseconds(30));
    EXPECT_EQ(errorCode([&] { second->execute("update t set v = 'x'"); }), 54);
    first->commit();
    second->execute("lock table t in exclusive mode nowait");
    EXPECT_TRUE(second->inTransaction());
}

TEST_F(TransactionTest, CancelEndsALongQueryAndTheSessionWorksAfterwards)
{
    emu::BindSet binds;
    for (int i = 1; i <= 200; ++i) {
        binds.set("id", emu::SqlValue::fromInteger(i));
        first->execute("insert into t values (:id, 'x')", &binds);
    }
    first->commit();
    int code = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        code = errorCode([&] {
            auto cursor = second->execute("select count(*) from t a, t b, t c, t d");
            cursor->next();
        });
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return second->status() == emu::SessionStatus::Active; }));
    // A break ends the call that runs when it arrives; the user presses it
    // until the long fetch is the one that ends.
    ASSERT_TRUE(waitUntil(
        [&] {
            second->cancel();
            return done.load();
        },
        20000));
    worker.join();
    EXPECT_EQ(code, 1013);
    EXPECT_EQ(countRows(*second), 200);
}

TEST_F(TransactionTest, CancelOfADmlStatementKeepsTheTransactionsEarlierWork)
{
    first->execute("insert into t values (1, 'kept')");
    first->execute("create table big (n number)");
    first->execute("insert into t values (2, 'kept')");
    int code = 0;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        code = errorCode(
            [&] { first->execute("insert into big select level from dual connect by level <= 100000000"); });
        done = true;
    });
    ASSERT_TRUE(waitUntil([&] { return first->status() == emu::SessionStatus::Active; }));
    ASSERT_TRUE(waitUntil(
        [&] {
            first->cancel();
            return done.load();
        },
        20000));
    worker.join();
    EXPECT_EQ(code, 1013);
    // Only the cancelled statement is undone: the row inserted before it stays in
    // the open transaction.
    EXPECT_TRUE(first->inTransaction());
    EXPECT_EQ(countRows(*first), 2);
    EXPECT_EQ(countRows(*first, "big"), 0);
    first->commit();
    EXPECT_EQ(countRows(*second), 2);
}

TEST_F(TransactionTest, AFailedStatementUndoesOnlyItself)
{
    first->execute("insert into t values (1, 'a')");
    EXPECT_EQ(errorCode([&] {
                  first->execute("insert into t select 2, 'b' from dual union all select 1, 'c' from dual");
              }),
              1);
    EXPECT_TRUE(first->inTransaction());
    EXPECT_EQ(countRows(*first), 1);
    first->execute("savepoint s1");
    first->execute("insert into t values (3, 'c')");
    first->execute("rollback to savepoint s1");
    EXPECT_EQ(countRows(*first), 1);
    EXPECT_EQ(errorCode([&] { first->execute("rollback to nosuch"); }), 1086);
    first->commit();
    EXPECT_EQ(countRows(*second), 1);
}

TEST_F(TransactionTest, DdlCommitsThePendingTransaction)
{
    first->execute("insert into t values (1, 'a')");
    first->execute("create table u (x number)");
    EXPECT_FALSE(first->inTransaction());
    EXPECT_EQ(countRows(*second), 1);
    // A failing DDL still commits what came before it.
    first->execute("insert into t values (2, 'b')");
    EXPECT_EQ(errorCode([&] { first->execute("create table u (y number)"); }), 955);
    EXPECT_EQ(countRows(*second), 2);
}

TEST_F(TransactionTest, SequencesAreNotUndoneByRollback)
{
    first->execute("create sequence s start with 10 increment by 5");
    EXPECT_EQ(errorCode([&] { first->execute("select s.currval from dual")->next(); }), 8002);
    auto next = [&](Session& session) {
        auto cursor = session.execute("select s.nextval from dual");
        cursor->next();
        return cursor->value(0).integer;
    };
    EXPECT_EQ(next(*first), 10);
    first->execute("insert into t values (s.nextval, 'a')");
    first->rollback();
    EXPECT_EQ(next(*second), 20);
    auto current = first->execute("select s.currval from dual");
    current->next();
    EXPECT_EQ(current->value(0).integer, 15);
}

} // namespace
} // namespace vesk::test
