#include "shell/main_text_helpers.h"

#include <gtest/gtest.h>

using namespace vesk::shell::main_text;

namespace {

const QString cr = QStringLiteral("\r");

TEST(MainTextHelpers, FileDirNameSplitsAtTheLastSeparator)
{
    struct Case
    {
        QString path, dir, name, what;
    };
    const Case cases[] = {
        {"B.SQL", "", "B.SQL", "no separator: all of it is the name"},
        {"C:\\A\\B.SQL", "C:\\A\\", "B.SQL", "Windows path keeps its backslash"},
        {"/home/u/scripts/x.sql", "/home/u/scripts/", "x.sql", "slash works as well"},
        {"C:\\A\\", "C:\\A\\", "", "a directory alone"},
        {"D:\\" + QString(120, 'n'), "D:\\", QString(100, 'n'), "name cut to 100 characters"},
    };
    for (const Case& c : cases) {
        QString name = "old", dir = "old";
        fileDirName(c.path, name, dir);
        EXPECT_EQ(dir, c.dir) << c.what.toStdString();
        EXPECT_EQ(name, c.name) << c.what.toStdString();
    }
}

TEST(MainTextHelpers, DescriptorGivesTheSeparator)
{
    const std::pair<QString, QString> cases[] = {
        {",", ","},     {"#59", ";"},  {"#9", "\t"}, {";;", ";;"},
        {"#x", "#x"}, // no code: the setting as written
    };
    for (const auto& [setting, expected] : cases)
        EXPECT_EQ(descriptorText(setting), expected) << setting.toStdString();
}

TEST(MainTextHelpers, LineFeedsAreDropped)
{
    EXPECT_EQ(withoutLineFeeds("a\r\nb\r\n\r\nc\nd\r"), "a\rb\r\rc\nd\r");
}

TEST(MainTextHelpers, TemplateTakesTheClipboardWord)
{
    struct Case
    {
        bool newline;
        QString niz, clipboard, expected, what;
    };
    const Case cases[] = {
        {true, "begin :? end", "abc", cr + "begin abc end" + cr + " ", "framed by CR, blank at the end"},
        {false, "begin :? end", "abc", "begin abc end ", "no frame without newline"},
        {false, "begin :? end", "abcdefghijk", "begin ? end ", "eleven characters are no word"},
        {false, "begin :? end", "", "begin ? end ", "empty clipboard"},
        {false, ":?", "abc", "Abc ", "capitalised at the very start"},
        {false, "x(:?) :?", "abc", "x(Abc) abc ", "capitalised unless a blank precedes"},
        {false, ":?:?", ":?", ":?:? ", "inserted text is not expanded again"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(insertTemplate(c.newline, c.niz, c.clipboard, cr), c.expected) << c.what.toStdString();
}

TEST(MainTextHelpers, ClosingSemicolonGoesOnlyBeforeTwentyBlanks)
{
    const QString twenty(20, ' ');
    struct Case
    {
        QString niz, expected, what;
    };
    const Case cases[] = {
        {"select 1 from dual;", "select 1 from dual;", "nothing follows"},
        {"select 1 from dual;" + twenty, "select 1 from dual" + twenty, "20 blanks follow"},
        {"select 1 from dual;" + QString(19, ' '), "select 1 from dual;" + QString(19, ' '), "19 are too few"},
        {"select 1 from dual;\r\n" + QString(18, ' '), "select 1 from dual\r\n" + QString(18, ' '),
         "line breaks count"},
        {"begin null; END;" + twenty, "begin null; END;" + twenty, "END before it keeps it"},
        {"begin x; end ;" + twenty, "begin x; end ;" + twenty, "end in any case"},
        {"select 1 from dual;" + QString(250, ' '), "select 1 from dual" + QString(200, ' '),
         "at most 200 characters kept after it"},
        {"", "", "empty text"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(withoutClosingSemicolon(c.niz), c.expected) << c.what.toStdString();
}

TEST(MainTextHelpers, ReplaceEveryDoesNotSearchInsertedText)
{
    EXPECT_EQ(replaceEvery("emp emp.a EMP", "emp", "xxx"), "xxx xxx.a EMP");
    EXPECT_EQ(replaceEvery("aa", "a", "aa"), "aaaa");
    EXPECT_EQ(replaceEvery("abc", "", "x"), "abc");
}

TEST(MainTextHelpers, LiveQueryAddsTheRowid)
{
    struct Case
    {
        QString query, expected;
        bool groupBy;
        QString what;
    };
    const Case cases[] = {
        {"select * from emp e where e.x=1", "select e.rowid,* from emp e where e.x=1", false, "alias"},
        {"select a,b from emp where emp.a=1", "select xxx.a,xxx.b,rowid from emp xxx where xxx.a=1", false,
         "no alias"},
        {"select a, b\r\nfrom emp", "select xxx.a, xxx.b,rowid\r\nfrom emp xxx", false, "table ends the text"},
        {"select a from emp order by a", "select xxx.a,rowid from emp xxx order by a", false, "ORDER follows"},
        {"select rowid, a from emp", "select rowid, a from emp", false, "already has its rowid"},
        {"select ROWID, a from emp e", "select ROWID, a from emp e", false, "also in upper case"},
        {"select a, count(*) from emp group by a", "select a, count(*) from emp group by a", true, "GROUP BY"},
        {"update emp set a=1", "update emp set a=1", false, "no SELECT"},
        {"select xxx.a from emp", "select xxx.a from emp", false, "already qualified"},
        {"select 1", "select 1", false, "no FROM"},
    };
    for (const Case& c : cases) {
        const LiveQuery result = liveQuery(c.query);
        EXPECT_EQ(result.text, c.expected) << c.what.toStdString();
        EXPECT_EQ(result.refusedForGroupBy, c.groupBy) << c.what.toStdString();
    }
}

TEST(MainTextHelpers, ClipboardWordIsAtMostTenCharacters)
{
    EXPECT_EQ(clipboardWord("abcdefghij"), "abcdefghij");
    EXPECT_EQ(clipboardWord("abcdefghijk"), "");
}

} // namespace
