#include "oracle/oracle_error.h"
#include "oracle/oracle_package.h"
#include "oracle/sql_text.h"

#include <gtest/gtest.h>

using namespace vesk::oracle;

TEST(SqlText, BindNamesAreFoundOnceOutsideQuotesAndComments)
{
    struct Case
    {
        const char* sql;
        QStringList names;
        const char* shows;
    } cases[] = {
        {"select * from t where a=:upor and (:upor is null or b=:Tip)", {"UPOR", "TIP"}, "repeats and case"},
        {"select ':x' from t -- :y\nwhere c = :z /* :w */", {"Z"}, "quotes and comments"},
        {"begin :ret := f(:a); x := 1; end;", {"RET", "A"}, "assignment is no bind"},
        {"CREATE OR REPLACE TRIGGER t before insert on x for each row begin :new.a := 1; end;", {}, "DDL"},
        {"select to_char(d,'HH24:MI') from t where e=:e1", {"E1"}, "colon in a literal"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(bindNamesOf(QString::fromUtf8(c.sql)), c.names) << c.shows;
}

TEST(SqlText, LinesJoinWithCrLf)
{
    EXPECT_EQ(joinSqlLines({"select x", "from dualx"}), QStringLiteral("select x\r\nfrom dualx"));
}

TEST(SqlText, SingleTableOfFrom)
{
    struct Case
    {
        const char* sql;
        const char* table;
    } cases[] = {
        {"select rowid,xxx.* from vesk_util.sistemski_parametri xxx\r\nwhere  param_partner=:partner",
         "vesk_util.sistemski_parametri"},
        {"SELECT XX.*,ROWID FROM TRAL.PR107PAR XX", "TRAL.PR107PAR"},
        {"select a.*, a.rowid from t a, u b where a.x=b.x", ""},
        {"select * from (select * from t)", ""},
        {"select * from t@link", ""},
        {"select exs.*,exs.rowid from vesk_util.vesk_exs exs order by 1", "vesk_util.vesk_exs"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(singleFromTable(QString::fromUtf8(c.sql)), QString::fromUtf8(c.table)) << c.sql;
}

TEST(SqlText, ConditionIsAndedIntoTheWhere)
{
    EXPECT_EQ(addWhereCondition("select * from t order by a", "b = :QBE_1"),
              QStringLiteral("select * from t  where b = :QBE_1 order by a"));
    const QString withWhere = addWhereCondition("select * from t where a=1 or a=2 order by a", "b = :QBE_1");
    EXPECT_EQ(withWhere,
              QStringLiteral("select * from t where (b = :QBE_1) and ( a=1 or a=2 \r\n) order by a"));
    // A sub-query's WHERE is not the statement's.
    EXPECT_EQ(addWhereCondition("select * from (select * from t where x=1) v", "c=1"),
              QStringLiteral("select * from (select * from t where x=1) v where c=1 "));
}

TEST(SqlText, RowIdIsSeenAsAWordOnly)
{
    EXPECT_TRUE(selectsRowId("select xxx.*,xxx.rowid from t xxx"));
    EXPECT_FALSE(selectsRowId("select my_rowid_col from t -- rowid"));
}

TEST(PackageCall, BlocksNameThePackageAndBindArgumentsByPosition)
{
    EXPECT_EQ(TOraclePackage::procedureCallText("VESK_UTIL.PCKSTRUKTURE", "getAllStructure", 3),
              QStringLiteral("begin VESK_UTIL.PCKSTRUKTURE.GETALLSTRUCTURE(:P1, :P2, :P3); end;"));
    EXPECT_EQ(TOraclePackage::functionCallText("VESK_UTIL.PCKSTRUKTURE", "GETFROMTABLE", 0),
              QStringLiteral("begin :RESULT := VESK_UTIL.PCKSTRUKTURE.GETFROMTABLE; end;"));
    EXPECT_THROW(TOraclePackage::procedureCallText("X; drop table t", "P", 0), EOracleError);
}
