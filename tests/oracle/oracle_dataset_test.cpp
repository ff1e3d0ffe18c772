#include "client_fixture.h"
#include "oracle/oracle_dataset.h"
#include "oracle/oracle_error.h"
#include "oracle/oracle_query.h"

using namespace vesk::oracle;
using vesk::test::ClientTest;

namespace {

qint64 countOn(TOracleSession& s, const QString& where)
{
    TOracleQuery q;
    q.setSession(&s);
    q.SQL() << "select count(*) N from T where " + where;
    q.Execute();
    return q.FieldAsInteger("N");
}

} // namespace

class OracleDataSet : public ClientTest
{
protected:
    void SetUp() override
    {
        ClientTest::SetUp();
        ds.setSession(session.get());
        ds.setObjectName("quTest");
        ds.SQL() << "select rowid, xxx.* from T xxx"
                 << "order by ID";
    }
    TOracleDataSet ds;
};

TEST_F(OracleDataSet, RowsAreFetchedABatchAtATime)
{
    ds.setReadBuffer(50);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 50);
    EXPECT_FALSE(ds.AllFetched());
    EXPECT_EQ(ds.MoveBy(60), 60);
    EXPECT_EQ(ds.RecordCount(), 100);
    EXPECT_EQ(ds.FieldByName("id").AsInteger(), 61);
    ds.Last();
    EXPECT_EQ(ds.RecordCount(), 120);
    EXPECT_TRUE(ds.AllFetched());
    EXPECT_TRUE(ds.Eof());
    ds.Close();
    ds.setQueryAllRecords(true);
    ds.Open();
    EXPECT_EQ(ds.RecordCount(), 120);
}

TEST_F(OracleDataSet, CachedEditsInsertsAndDeletesApplyByRowId)
{
    ds.setCachedUpdates(true);
    ds.Open();
    ds.Edit();
    ds.FieldByName("name").setAsString("changed");
    ASSERT_TRUE(ds.Post());
    ds.Next();
    ds.Delete();
    ds.Append();
    ds.FieldByName("ID").setValue(500);
    ds.FieldByName("NAME").setAsString("new row");
    ASSERT_TRUE(ds.Post());
    EXPECT_TRUE(ds.UpdatesPending());

    auto other = secondSession();
    EXPECT_EQ(countOn(*other, "NAME = 'changed' or ID in (2, 500)"), 1) << "nothing sent before ApplyUpdates";

    ds.ApplyUpdates(true);
    EXPECT_FALSE(ds.UpdatesPending());
    EXPECT_FALSE(session->InTransaction());
    EXPECT_EQ(countOn(*other, "ID = 1 and NAME = 'changed'"), 1);
    EXPECT_EQ(countOn(*other, "ID = 2"), 0);
    EXPECT_EQ(countOn(*other, "ID = 500 and NAME = 'new row'"), 1);
    // The inserted row knows its ROWID now and can be edited again.
    EXPECT_FALSE(ds.FieldByName("ROWID").IsNull());
}

TEST_F(OracleDataSet, CancelledCachedUpdatesShowTheRowsAsFetched)
{
    ds.setCachedUpdates(true);
    ds.Open();
    ds.Edit();
    ds.FieldByName("NAME").setAsString("changed");
    ds.Post();
    ds.Next();
    ds.Delete();
    ds.Insert();
    ds.FieldByName("ID").setValue(501);
    ds.Post();
    EXPECT_EQ(ds.RecordCount(), 25);
    ds.CancelUpdates();
    EXPECT_FALSE(ds.UpdatesPending());
    EXPECT_EQ(ds.RecordCount(), 25);
    ds.First();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("name 1"));
    ds.Next();
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 2);
    EXPECT_EQ(countOn(*session, "ID = 501 or NAME = 'changed'"), 0);
}

TEST_F(OracleDataSet, PostCommitsAtOnceByDefault)
{
    ds.setLockingMode(TLockingMode::lmNone);
    ds.Open();
    ds.MoveBy(4);
    ds.Edit();
    ds.FieldByName("AMOUNT").setAsString("99");
    EXPECT_EQ(ds.State(), TDataSetState::dsEdit);
    ASSERT_TRUE(ds.Post());
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    EXPECT_FALSE(session->InTransaction());
    auto other = secondSession();
    EXPECT_EQ(countOn(*other, "ID = 5 and AMOUNT = 99"), 1);

    ds.setCommitOnPost(false);
    ds.Edit();
    ds.FieldByName("AMOUNT").setValue(98);
    ds.Post();
    EXPECT_TRUE(session->InTransaction());
    session->Rollback();
}

TEST_F(OracleDataSet, BeforePostVetoesAndAfterInsertSetsDefaults)
{
    ds.setCachedUpdates(true);
    QObject::connect(&ds, &TOracleDataSet::AfterInsert, [this] { ds.FieldByName("NAME").setAsString("default"); });
    ds.BeforePost = [](TOracleDataSet& d) { return !d.FieldByName("ID").IsNull(); };
    ds.Open();
    ds.Insert();
    EXPECT_EQ(ds.FieldByName("NAME").AsString(), QStringLiteral("default"));
    EXPECT_FALSE(ds.Post());
    EXPECT_EQ(ds.State(), TDataSetState::dsInsert);
    ds.FieldByName("ID").setValue(777);
    EXPECT_TRUE(ds.Post());
}

TEST_F(OracleDataSet, ImmediateLockingConflictsWithAnotherSession)
{
    ds.Open();
    ds.Edit(); // locks the row (and here the whole table) without waiting
    EXPECT_TRUE(session->InTransaction());

    auto other = secondSession();
    TOracleDataSet ds2;
    ds2.setSession(other.get());
    ds2.SQL() = ds.SQL();
    ds2.Open();
    try {
        ds2.Edit();
        FAIL() << "no lock conflict";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 54);
    }
    EXPECT_EQ(ds2.State(), TDataSetState::dsBrowse);
    ds.Cancel();
    session->Rollback();
    ds2.Edit();
    EXPECT_EQ(ds2.State(), TDataSetState::dsEdit);
}

TEST_F(OracleDataSet, QueryByExampleReopensWithTheCriteria)
{
    ds.setQueryAllRecords(true);
    ds.Open();
    ds.EnterQBE();
    EXPECT_EQ(ds.State(), TDataSetState::dsQBE);
    EXPECT_EQ(ds.RecordCount(), 1);
    ds.FieldByName("NAME").setAsString("name 1%");
    ds.FieldByName("ID").setAsString(">15");
    ds.ExecuteQBE();
    EXPECT_EQ(ds.State(), TDataSetState::dsBrowse);
    // name 16 .. name 19 and name 100 .. name 120
    EXPECT_EQ(ds.RecordCount(), 25);
    EXPECT_EQ(ds.FieldByName("ID").AsInteger(), 16);
    ds.EnterQBE();
    ds.FieldByName("NAME").setAsString("");
    ds.FieldByName("ID").setAsString("7");
    ds.ExecuteQBE();
    EXPECT_EQ(ds.RecordCount(), 1);
}

TEST_F(OracleDataSet, DetailFollowsTheMasterRow)
{
    ds.Open();
    TOracleDataSet detail;
    detail.setSession(session.get());
    detail.SQL() << "select * from T_ITEM where ID = :ID order by LINE";
    detail.DeclareVariable("ID", otInteger);
    detail.setMaster(&ds);
    detail.setMasterFields("ID");
    detail.setDetailFields("ID");
    detail.SetVariable("ID", 1);
    detail.Open();
    EXPECT_EQ(detail.RecordCount(), 2);
    ds.Next();
    EXPECT_EQ(detail.RecordCount(), 1);
    EXPECT_EQ(detail.FieldByName("TXT").AsString(), QStringLiteral("c"));
    ds.Next();
    EXPECT_EQ(detail.RecordCount(), 0);
    ds.First();
    EXPECT_EQ(detail.RecordCount(), 2);
}

TEST_F(OracleDataSet, OpeningANonQueryExecutesIt)
{
    TOracleDataSet dyn;
    dyn.setSession(session.get());
    dyn.SQL() << "delete from T_ITEM where ID = 1";
    dyn.Open();
    EXPECT_EQ(dyn.RowsProcessed(), 2);
    EXPECT_EQ(dyn.FieldCount(), 0);
    dyn.Close();
    EXPECT_TRUE(session->InTransaction());
}

TEST_F(OracleDataSet, ReadOnlyWithoutRowId)
{
    TOracleDataSet plain;
    plain.setSession(session.get());
    plain.SQL() << "select * from T";
    plain.Open();
    EXPECT_FALSE(plain.CanModify());
    EXPECT_THROW(plain.Edit(), EOracleError);
}
