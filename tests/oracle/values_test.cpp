#include "oracle/db_value.h"
#include "oracle/oracle_display.h"
#include "oracle/oracle_error.h"
#include "oracle/oracle_variables.h"
#include "oracle/row_store.h"

#include <gtest/gtest.h>

using namespace vesk::oracle;
using vesk::oracle::detail::DbValue;

TEST(Variables, NamesIgnoreCaseAndColonAndEmptyTextIsNull)
{
    OracleVariables v;
    v.declare("upor", otString);
    v.declare(":Stev", otInteger);
    v.set("UPOR", QString());
    EXPECT_TRUE(v.get(":upor").isNull());
    v.set("stev", QStringLiteral("42"));
    EXPECT_EQ(v.get("STEV").toLongLong(), 42);
    EXPECT_EQ(v.count(), 2);
    v.declare("UPOR", otString); // declaring again keeps one variable
    EXPECT_EQ(v.count(), 2);
    EXPECT_THROW(v.set("missing", 1), EOracleError);
}

TEST(Display, NumbersAndDatesTheOracleWay)
{
    EXPECT_EQ(oracleNumberText(0.5), QStringLiteral(".5"));
    EXPECT_EQ(oracleNumberText(-0.25), QStringLiteral("-.25"));
    EXPECT_EQ(oracleNumberText(12.0), QStringLiteral("12"));
    EXPECT_EQ(oracleNumberText(qint64(-7)), QStringLiteral("-7"));
    EXPECT_EQ(oracleNumberText(1234.5), QStringLiteral("1234.5"));
    const QDateTime dt(QDate(2026, 3, 4), QTime(13, 5, 9));
    EXPECT_EQ(oracleDateText(dt, "DD.MM.YYYY"), QStringLiteral("04.03.2026"));
    EXPECT_EQ(oracleDateText(dt, "DD.MM.YYYY HH24:MI:SS"), QStringLiteral("04.03.2026 13:05:09"));
    EXPECT_EQ(oracleDateText(dt, "DD-MON-RR"), QStringLiteral("04-MAR-26"));
    EXPECT_EQ(oracleDateText(dt, "YYYY-MM-DD:HH24:MI:SS"), QStringLiteral("2026-03-04:13:05:09"));
    EXPECT_EQ(shortenedLongText("first line\r\nsecond"), QStringLiteral("first line..."));
    EXPECT_EQ(shortenedLongText(QString(120, 'x')).size(), 103);
}

TEST(RowStore, RowsComeBackAsStoredAndEditsReplaceThem)
{
    detail::RowStore store(5);
    const std::vector<DbValue> row{DbValue::fromInteger(-123456789), DbValue::fromText("abc"),
                                   DbValue::fromDate("2026-12-12 20:00:01"), DbValue::fromReal(0.5),
                                   DbValue()};
    store.append(row);
    store.append({DbValue(), DbValue::fromText(std::string(300, 'z')), DbValue::fromDate("not a date"),
                  DbValue::fromInteger(0), DbValue::fromBlob(std::string("\0\1", 2))});
    ASSERT_EQ(store.rowCount(), 2);
    EXPECT_EQ(store.value(0, 0).integer, -123456789);
    EXPECT_EQ(store.value(0, 1).text, "abc");
    EXPECT_EQ(store.value(0, 2).text, "2026-12-12 20:00:01");
    EXPECT_EQ(store.value(0, 3).real, 0.5);
    EXPECT_TRUE(store.value(0, 4).isNull());
    EXPECT_EQ(store.value(1, 1).text.size(), 300u);
    EXPECT_EQ(store.value(1, 2).text, "not a date");
    EXPECT_EQ(store.value(1, 4).text, std::string("\0\1", 2));

    const uint32_t first = store.id(0);
    store.replace(0, {DbValue::fromInteger(1), DbValue::fromText("x"), DbValue(), DbValue(), DbValue()});
    EXPECT_EQ(store.value(0, 1).text, "x");
    EXPECT_EQ(store.status(0), detail::RowStatus::Unchanged);
    store.setStatus(1, detail::RowStatus::Modified);
    const uint32_t second = store.id(1);
    EXPECT_NE(first, second);
    store.insert(0, row, detail::RowStatus::Inserted);
    EXPECT_EQ(store.indexOfId(first), 1);
    EXPECT_EQ(store.indexOfId(second), 2);
    EXPECT_NE(store.id(0), first);
    EXPECT_NE(store.id(0), second);
    EXPECT_EQ(store.status(0), detail::RowStatus::Inserted);
    EXPECT_EQ(store.status(1), detail::RowStatus::Unchanged);
    EXPECT_EQ(store.status(2), detail::RowStatus::Modified);
    store.remove(1);
    EXPECT_EQ(store.indexOfId(first), -1);
    EXPECT_EQ(store.indexOfId(second), 1);
    store.append(row);
    EXPECT_EQ(store.status(2), detail::RowStatus::Unchanged);
    EXPECT_EQ(store.indexOfId(store.id(2)), 2);

    // Removing from rows as fetched keeps the others' ids.
    detail::RowStore fetched(1);
    for (int i = 0; i < 3; ++i)
        fetched.append(std::vector<DbValue>{DbValue::fromInteger(i)});
    const uint32_t last = fetched.id(2);
    fetched.remove(0);
    ASSERT_EQ(fetched.rowCount(), 2);
    EXPECT_EQ(fetched.indexOfId(last), 1);
    EXPECT_EQ(fetched.value(1, 0).integer, 2);
    EXPECT_EQ(fetched.status(1), detail::RowStatus::Unchanged);

    // Dates that repeat and change in a column come back each as stored.
    detail::RowStore dates(1);
    for (const char* d :
         {"2026-01-01 10:00:00", "2026-01-01 10:00:00", "2026-01-02 10:00:00", "2026-01-01 10:00:00"})
        dates.append(std::vector<DbValue>{DbValue::fromDate(d)});
    EXPECT_EQ(dates.value(1, 0).text, "2026-01-01 10:00:00");
    EXPECT_EQ(dates.value(2, 0).text, "2026-01-02 10:00:00");
    EXPECT_EQ(dates.value(3, 0).text, "2026-01-01 10:00:00");
}

TEST(RowStore, FiveColumnRowsStayCompact)
{
    detail::RowStore store(5);
    std::vector<DbValue> row(5);
    for (int i = 0; i < 10000; ++i) {
        row[0] = DbValue::fromInteger(i);
        row[1] = DbValue::fromText("name " + std::to_string(i));
        row[2] = DbValue::fromDate("2026-01-01 10:00:00");
        row[3] = DbValue::fromReal(i * 0.5);
        row[4] = DbValue::fromText(std::string(40, 'a'));
        store.append(row);
    }
    EXPECT_LT(store.memoryBytes() / 10000, 150u);
}
