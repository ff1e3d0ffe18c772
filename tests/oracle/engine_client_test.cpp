// The client layer against the embedded instance itself.

#if __has_include("emulator/cursor.h")

#include "emulator/instance.h"
#include "oracle/background_call.h"
#include "oracle/oracle_dataset.h"
#include "oracle/oracle_error.h"
#include "oracle/oracle_query.h"
#include "oracle/oracle_session.h"
#include "support/temp_program_dir.h"
#include "support/wait_until.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>
#include <QTemporaryDir>

using namespace vesk::oracle;

namespace {

constexpr const char* systemPassword = "System_Test1";

// Creating an instance hashes passwords and builds the catalog; copy one made once.
std::filesystem::path templateInstance()
{
    static QTemporaryDir dir;
    static std::once_flag once;
    std::call_once(once, [] {
        const QByteArray saved = qgetenv("VESK_INSTANCES");
        qputenv("VESK_INSTANCES", dir.path().toUtf8());
        vesk::emu::Instance::create("TEMPLATE", "Sys_Test1", systemPassword);
        qputenv("VESK_INSTANCES", saved);
    });
    return std::filesystem::path(dir.path().toStdString()) / "TEMPLATE.db";
}

class EngineClient : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto target = vesk::emu::Instance::fileOf("ENGDB");
        std::filesystem::create_directories(target.parent_path());
        std::filesystem::copy_file(templateInstance(), target,
                                   std::filesystem::copy_options::overwrite_existing);
        session.LogOn("system", systemPassword, "engdb");
        run("create table ITEMS (ID NUMBER, NAME VARCHAR2(20), NOTE CHAR(10))");
        TOracleQuery q;
        q.setSession(&session);
        q.SQL() << "insert into ITEMS (ID, NAME, NOTE) values (:id, :name, 'x')";
        q.DeclareVariable("id", otInteger);
        q.DeclareVariable("name", otString);
        for (int i = 1; i <= 30; ++i) {
            q.SetVariable("id", i);
            q.SetVariable("name", QStringLiteral("item %1").arg(i));
            q.Execute();
        }
        session.Commit();
    }

    void run(const QString& sql, TOracleSession* on = nullptr)
    {
        TOracleQuery q;
        q.setSession(on ? on : &session);
        q.SQL() << sql;
        q.Execute();
    }

    qint64 count(TOracleSession& s, const QString& where)
    {
        TOracleQuery q;
        q.setSession(&s);
        q.SQL() << "select count(*) N from ITEMS where " + where;
        q.Execute();
        return q.FieldAsInteger("N");
    }

    vesk::test::TempProgramDir dir;
    TOracleSession session;
};

} // namespace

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
