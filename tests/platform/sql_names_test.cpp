#include "platform/sql_names.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace vesk::platform;

TEST(SqlName, IdentifierRules)
{
    struct Case
    {
        QString name;
        bool valid;
        const char* why;
    } const cases[] = {
        {"EMP", true, "plain"},
        {"emp_2$#", true, "letters, digits, _ $ #"},
        {QString::fromUtf8("ŠIFRANT"), true, "a letter outside ASCII"},
        {QString(128, u'A'), true, "128 bytes"},
        {QString(129, u'A'), false, "too long"},
        {"", false, "empty"},
        {"1EMP", false, "starts with a digit"},
        {"_EMP", false, "starts with underscore"},
        {"EMP TAB", false, "blank"},
        {"EMP;DROP", false, "semicolon"},
        {"EMP--", false, "comment"},
        {"A.B", false, "qualified is not one identifier"},
        {"\"Mixed Case.Name\"", true, "quoted"},
        {"\"a\"\"b\"", false, "quote inside quotes"},
        {"\"\"", false, "empty quoted"},
        {QString("\"a") + QChar(0) + "\"", false, "NUL in quotes"},
        {"\"open", false, "unterminated quote"},
        {"'EMP'", false, "single quotes"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidOracleIdentifier(c.name), c.valid) << c.why;
        if (c.valid)
            EXPECT_EQ(checkedIdentifier(c.name), c.name) << c.why;
        else
            EXPECT_THROW(checkedIdentifier(c.name), std::invalid_argument) << c.why;
    }
}

TEST(SqlName, QualifiedNames)
{
    EXPECT_EQ(checkedQualifiedName("TRAL.OSEBE"), "TRAL.OSEBE");
    EXPECT_EQ(checkedQualifiedName("OSEBE"), "OSEBE");
    EXPECT_EQ(checkedQualifiedName("\"a.b\".X"), "\"a.b\".X");
    for (const char* bad : {"A.B.C", ".A", "A.", "A..B", "A.B C", "A.\"x"})
        EXPECT_THROW(checkedQualifiedName(bad), std::invalid_argument) << bad;
    try {
        checkedIdentifier("x y");
        FAIL();
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("x y"), std::string::npos);
    }
}

TEST(SqlName, LiteralsDoubleQuotes)
{
    EXPECT_EQ(quoteLiteral("abc"), "'abc'");
    EXPECT_EQ(quoteLiteral(""), "''");
    EXPECT_EQ(quoteLiteral("O'Brien"), "'O''Brien'");
    EXPECT_EQ(quoteLiteral("'; drop table x; --"), "'''; drop table x; --'");
    EXPECT_THROW(quoteLiteral(QString("a") + QChar(0)), std::invalid_argument);
}
