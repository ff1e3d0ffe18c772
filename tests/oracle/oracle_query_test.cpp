#include "client_fixture.h"
#include "oracle/oracle_error.h"
#include "oracle/oracle_query.h"

using namespace vesk::oracle;
using vesk::test::ClientTest;

using OracleQuery = ClientTest;

TEST_F(OracleQuery, BindsByCaseInsensitiveRepeatedNamesAndEmptyTextIsNull)
{
    TOracleQuery q;
    q.setSession(session.get());
    q.SQL() << "select count(*) N from T"
            << "where (:upor is null or NAME = :UPOR) and ID <= :Max";
    q.DeclareVariable("UPOR", otString);
    q.DeclareVariable("max", otInteger);
    q.SetVariable("upor", "");
    q.SetVariable("MAX", 10);
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger("n"), 10);
    q.SetVariable("Upor", "name 3");
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger("N"), 1);
    // A line replaced by its index.
    q.setSQLLine(1, "where ID > :max");
    q.DeleteVariable("upor");
    q.Execute();
    EXPECT_EQ(q.FieldAsInteger("N"), 110);
}

TEST_F(OracleQuery, FieldsConvertAndTextIsTrimmed)
{
    TOracleQuery q;
    q.setSession(session.get());
    q.SQL() << "select ID, NAME, D, AMOUNT, NOTE, 'T' FLAG, 0 OFF from T where ID = 2";
    q.Execute();
    ASSERT_FALSE(q.Eof());
    EXPECT_EQ(q.FieldAsString("note"), QStringLiteral("note"));
    EXPECT_EQ(q.FieldAsString("amount"), QStringLiteral("2.5"));
    EXPECT_EQ(q.FieldAsInteger("amount"), 3);
    EXPECT_DOUBLE_EQ(q.FieldAsFloat("id"), 2.0);
    EXPECT_EQ(q.FieldAsDate("d"), QDateTime(QDate(2026, 1, 3), QTime(10, 0)));
    EXPECT_EQ(q.FieldAsString("d"), QStringLiteral("03.01.2026"));
    EXPECT_TRUE(q.FieldAsBoolean("flag"));
    EXPECT_FALSE(q.FieldAsBoolean("off"));
    EXPECT_THROW(q.FieldAsString("nosuch"), EOracleError);
    q.Next();
    EXPECT_TRUE(q.Eof());
}

TEST_F(OracleQuery, ErrorCarriesLineAndPositionInTheSentText)
{
    TOracleQuery q;
    q.setSession(session.get());
    q.SQL() << "select x"
            << "from dualx";
    try {
        q.Execute();
        FAIL() << "no error";
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 942);
        EXPECT_TRUE(e.Message().startsWith("ORA-00942: ")) << e.Message().toStdString();
        EXPECT_EQ(e.ErrorLine(), 2);
        EXPECT_EQ(e.ErrorPosition(), 6);
    }
    EXPECT_EQ(q.ErrorLine(), 2);
    EXPECT_EQ(q.ErrorPosition(), 6);
}

TEST_F(OracleQuery, UndeclaredVariableAndMissingSessionFail)
{
    TOracleQuery q;
    q.SQL() << "select * from T";
    EXPECT_THROW(q.Execute(), EOracleError);
    q.setSession(session.get());
    q.SQL() = QStringList{"select * from T where ID = :nothere"};
    try {
        q.Execute();
        FAIL();
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 1008);
    }
}

TEST_F(OracleQuery, TransactionFollowsDmlAndCommit)
{
    TOracleQuery q;
    q.setSession(session.get());
    EXPECT_FALSE(session->InTransaction());
    q.SQL() << "update T set NAME = 'x' where ID <= 3";
    q.Execute();
    EXPECT_EQ(q.RowsProcessed(), 3);
    EXPECT_TRUE(session->InTransaction());
    session->Commit();
    EXPECT_FALSE(session->InTransaction());
    q.Execute();
    session->Rollback();
    EXPECT_FALSE(session->InTransaction());
}

TEST_F(OracleQuery, LogonFailuresLeaveTheSessionDisconnected)
{
    vesk::oracle::TOracleSession s;
    EXPECT_THROW(s.LogOn("tral", "wrong", "testdb"), EOracleError);
    EXPECT_FALSE(s.Connected());
    try {
        s.LogOn("tral", "tral", "nosuch");
        FAIL();
    } catch (const EOracleError& e) {
        EXPECT_EQ(e.ErrorCode(), 12154);
    }
    EXPECT_FALSE(s.Connected());
    EXPECT_TRUE(session->Connected());
    session->LogOff();
    EXPECT_FALSE(session->Connected());
}
