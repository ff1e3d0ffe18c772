// The client layer against the embedded instance itself.

#if __has_include("emulator/cursor.h")

#include "engine_fixture.h"
#include "oracle/background_call.h"
#include "oracle/oracle_dataset.h"
#include "oracle/oracle_error.h"
#include "oracle/oracle_query.h"
#include "oracle/oracle_session.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

using namespace vesk::oracle;
using vesk::test::EngineClient;

TEST_F(EngineClient, ErrorLineAndPositionOfTheSentText)
{
    TOracleQuery q;
    q.setSession(&session);
    q.SQL() << "select x"
            << "from dualx";
    try {
        q.Execute();
        FAIL();
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 942);
        EXPECT_EQ(e.ErrorLine(), 2);
        EXPECT_EQ(e.ErrorPosition(), 6);
    }
}

TEST_F(EngineClient, EmptyTextIsNullAndCharIsTrimmed)
{
    TOracleQuery q;
    q.setSession(&session);
    q.SQL() << "select count(*) N from ITEMS where :x is null and ID = :X_ID";
    q.DeclareVariable("x", otString);
    q.DeclareVariable("x_id", otInteger);
    q.SetVariable("x", "");
    q.SetVariable("x_id", 3);
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger("n"), 1);
    q.SQL() = QStringList{"select NOTE, NAME from ITEMS where ID = 3"};
    q.DeleteVariables();
    q.Execute();
    EXPECT_EQ(q.FieldAsString("NOTE"), QStringLiteral("x"));
}

TEST_F(EngineClient, DataSetEditsByRowIdAndTransactionState)
{
    TOracleDataSet ds;
    ds.setSession(&session);
    ds.SQL() << "select rowid, t.* from ITEMS t order by ID";
    ds.setReadBuffer(10);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 10);
    ASSERT_TRUE(ds.CanModify());
    ds.Edit();
    ds.FieldByName("NAME").setAsString("edited");
    ASSERT_TRUE(ds.Post());
    EXPECT_FALSE(session.InTransaction()) << "posted and committed";

    ds.setCachedUpdates(true);
    ds.Next();
    ds.Delete();
    ds.Append();
    ds.FieldByName("ID").setValue(100);
    ds.Post();
    TOracleSession other;
    other.CopyLogonFrom(session);
    other.LogOn();
    EXPECT_EQ(count(other, "ID in (2, 100)"), 1);
    ds.ApplyUpdates(true);
    EXPECT_EQ(count(other, "ID = 1 and NAME = 'edited'"), 1);
    EXPECT_EQ(count(other, "ID in (2, 100)"), 1);
    EXPECT_EQ(count(other, "ID = 100"), 1);

    run("update ITEMS set NAME = 'y' where ID = 5");
    EXPECT_TRUE(session.InTransaction());
    run("commit");
    EXPECT_FALSE(session.InTransaction());
}

TEST_F(EngineClient, NowaitLockConflictBetweenSessions)
{
    TOracleDataSet a;
    a.setSession(&session);
    a.SQL() << "select rowid, t.* from ITEMS t";
    a.Open();
    a.Edit();
    EXPECT_TRUE(session.InTransaction());

    TOracleSession other;
    other.CopyLogonFrom(session);
    other.LogOn();
    TOracleDataSet b;
    b.setSession(&other);
    b.SQL() = a.SQL();
    b.Open();
    try {
        b.Edit();
        FAIL() << "no conflict";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 54);
    }
    a.Cancel();
    session.Rollback();
    b.Edit();
    EXPECT_EQ(b.State(), TDataSetState::dsEdit);
    b.Cancel();
    other.Rollback();
}

TEST_F(EngineClient, BreakEndsALongQueryFromAnotherThread)
{
    session.setThreadSafe(true);
    TOracleQuery q;
    q.setSession(&session);
    q.SQL() << "select count(*) N from ITEMS a, ITEMS b, ITEMS c, ITEMS d, ITEMS e, ITEMS f";
    BackgroundCall call(&session);
    std::optional<TCallOutcome> outcome;
    QObject::connect(&call, &BackgroundCall::finished, [&](const TCallOutcome& o) { outcome = o; });
    ASSERT_TRUE(call.startExecute(&q));
    ASSERT_TRUE(vesk::test::waitUntil(
        [&] {
            call.breakExecution();
            return outcome.has_value();
        },
        15000));
    EXPECT_TRUE(outcome->failed);
    EXPECT_EQ(outcome->errorCode, 1013) << outcome->message.toStdString();
    EXPECT_EQ(count(session, "ID = 1"), 1) << "the session stays usable";
}

#endif
