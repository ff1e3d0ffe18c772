#include "client_fixture.h"
#include "oracle/oracle_dataset.h"
#include "oracle/oracle_grid_model.h"
#include "oracle/oracle_query.h"

#include <QSignalSpy>

using namespace vesk::oracle;
using vesk::test::ClientTest;

class OracleGridModel : public ClientTest
{
protected:
    OracleGridModel() { rowCount = 1000; }
    void SetUp() override
    {
        ClientTest::SetUp();
        ds.setSession(session.get());
        ds.SQL() << "select rowid, t.* from T t order by ID";
        ds.setReadBuffer(100);
        ds.setLockingMode(TLockingMode::lmNone);
        model.setDataSet(&ds);
    }
    TOracleDataSet ds;
    TOracleGridModel model;
};

TEST_F(OracleGridModel, RowsArriveOneBatchPerInsertion)
{
    ds.Open();
    EXPECT_EQ(model.rowCount(), 100);
    EXPECT_EQ(model.columnCount(), 6);
    EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("NAME"));
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    while (model.canFetchMore(QModelIndex()))
        model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 1000);
    ASSERT_EQ(inserted.size(), 9);
    for (const auto& args : inserted)
        EXPECT_EQ(args.at(2).toInt() - args.at(1).toInt() + 1, 100);
    // Oracle display: numbers without a needless zero, dates by the session's format.
    EXPECT_EQ(model.data(model.index(0, 4)).toString(), QStringLiteral("1.5"));
    EXPECT_EQ(model.data(model.index(0, 3)).toString(), QStringLiteral("02.01.2026"));
    EXPECT_EQ(model.data(model.index(999, 2)).toString(), QStringLiteral("name 1000"));
    EXPECT_EQ(model.data(model.index(0, 5)).toString(), QStringLiteral("note"));
}

TEST_F(OracleGridModel, AnEditThroughTheModelPosts)
{
    ds.Open();
    const QModelIndex cell = model.index(3, 2);
    EXPECT_TRUE(model.flags(cell) & Qt::ItemIsEditable);
    EXPECT_FALSE(model.flags(model.index(3, 0)) & Qt::ItemIsEditable) << "ROWID stays read-only";
    ASSERT_TRUE(model.setData(cell, QStringLiteral("via grid")));
    EXPECT_EQ(model.state(), GridDataSet::State::Edit);
    EXPECT_EQ(model.currentRecord(), 3);
    EXPECT_EQ(model.data(cell).toString(), QStringLiteral("via grid"));
    ASSERT_TRUE(model.post());
    EXPECT_EQ(model.state(), GridDataSet::State::Browse);

    auto other = secondSession();
    TOracleQuery q;
    q.setSession(other.get());
    q.SQL() << "select NAME from T where ID = 4";
    q.Execute();
    EXPECT_EQ(q.FieldAsString("NAME"), QStringLiteral("via grid"));
    EXPECT_EQ(model.moveBy(2), 2);
    EXPECT_EQ(model.currentRecord(), 5);
}

TEST_F(OracleGridModel, CriteriaRowInQueryByExample)
{
    ds.Open();
    ds.EnterQBE();
    EXPECT_EQ(model.rowCount(), 1);
    ASSERT_TRUE(model.setData(model.index(0, 1), QStringLiteral("<=3")));
    ds.ExecuteQBE();
    EXPECT_EQ(model.rowCount(), 3);
}
