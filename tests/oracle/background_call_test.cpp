#include "client_fixture.h"
#include "oracle/background_call.h"
#include "oracle/oracle_dataset.h"
#include "oracle/oracle_query.h"
#include "support/wait_until.h"

using namespace vesk::oracle;
using vesk::test::ClientTest;
using vesk::test::waitUntil;

using OracleBackgroundCall = ClientTest;

TEST_F(OracleBackgroundCall, OutcomeReachesTheMainThread)
{
    session->setThreadSafe(true);
    TOracleQuery q;
    q.setSession(session.get());
    q.SQL() << "update T set NOTE = 'x'"
            << "where ID <= 7";
    BackgroundCall call(session.get());
    std::optional<TCallOutcome> outcome;
    Qt::HANDLE finishedOn = nullptr;
    QObject::connect(&call, &BackgroundCall::finished, [&](const TCallOutcome& o) {
        outcome = o;
        finishedOn = QThread::currentThreadId();
    });
    ASSERT_TRUE(call.startExecute(&q));
    EXPECT_FALSE(call.startExecute(&q)) << "one call at a time";
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(finishedOn, QThread::currentThreadId());
    EXPECT_FALSE(outcome->failed);
    EXPECT_EQ(outcome->rowsProcessed, 7);
    EXPECT_TRUE(session->InTransaction());

    outcome.reset();
    q.SQL() = QStringList{"select x", "from dualx"};
    ASSERT_TRUE(call.startExecute(&q));
    ASSERT_TRUE(waitUntil([&] { return outcome.has_value(); }));
    EXPECT_TRUE(outcome->failed);
    EXPECT_EQ(outcome->errorCode, 942);
    EXPECT_EQ(outcome->errorLine, 2);
    EXPECT_EQ(outcome->errorPosition, 6);
}

TEST_F(OracleBackgroundCall, BreakEndsALongQueryWithUserCancel)
{
    session->setThreadSafe(true);
    TOracleDataSet ds;
    ds.setSession(session.get());
    ds.SQL() << "with recursive c(x) as (select 1 union all select x + 1 from c) select count(*) N from c";
    BackgroundCall call(session.get());
    std::optional<TCallOutcome> outcome;
    QObject::connect(&call, &BackgroundCall::finished, [&](const TCallOutcome& o) { outcome = o; });
    ASSERT_TRUE(call.startOpen(&ds));
    // InTransaction answers at once while the call runs.
    EXPECT_FALSE(session->InTransaction());
    // The break may come before the statement starts; keep breaking until it ends.
    ASSERT_TRUE(waitUntil(
        [&] {
            call.breakExecution();
            return outcome.has_value();
        },
        10000));
    EXPECT_TRUE(outcome->failed);
    EXPECT_EQ(outcome->errorCode, 1013);
    EXPECT_FALSE(ds.Active());
    // The session stays usable.
    TOracleQuery q;
    q.setSession(session.get());
    q.SQL() << "select count(*) N from T";
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger("N"), 120);
}
