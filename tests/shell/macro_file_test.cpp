#include "shell/macro_file.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace vesk::shell::macro_file;

namespace {

const QString crlf = QStringLiteral("\r\n");

TEST(MacroFile, ParsingFollowsTheHeaders)
{
    struct Case
    {
        QString text;
        MacroSet expected;
        const char* what;
    };
    const Case cases[] = {
        {"#A\r\nline one\r\nline two\r\n/My title\r\nbody\r\n",
         {{{u'A', "line one" + crlf + "line two"}}, {{"My title", "body"}}},
         "key macro of two lines and one popup macro"},
        {"#AB\r\nx\r\n", {{{u'A', "x"}}, {}}, "only the first key character counts"},
        {"/" + QString(60, 't') + "\r\nx\r\n", {{}, {{QString(50, 't'), "x"}}}, "title cut to 50"},
        {"stray\r\n#k\r\n", {{{u'k', ""}}, {}}, "lines before the first header belong to nothing"},
        {"#k\r\na\r\n\r\nb\r\n", {{{u'k', "a" + crlf + crlf + "b"}}, {}}, "empty line inside a text"},
        {"#k\na\rb\r\n", {{{u'k', "a" + crlf + "b"}}, {}}, "LF and CR end lines too"},
    };
    for (const Case& c : cases) {
        const ParsedMacros parsed = parseMacroText(c.text);
        EXPECT_EQ(parsed.macros, c.expected) << c.what;
        EXPECT_EQ(parsed.ignoredKeyMacros + parsed.ignoredPopupMacros, 0) << c.what;
    }
}

TEST(MacroFile, EntriesPastTheLimitsAreLeftOut)
{
    QString text;
    for (int i = 0; i < 52; ++i)
        text += QStringLiteral("#%1\r\nkey %2\r\n").arg(QChar(u'A' + i % 26)).arg(i);
    for (int i = 0; i < 27; ++i)
        text += QStringLiteral("/title %1\r\ntext %1\r\n").arg(i);
    const ParsedMacros parsed = parseMacroText(text);
    EXPECT_EQ(parsed.macros.keyMacros.size(), maxKeyMacros);
    EXPECT_EQ(parsed.macros.popupMacros.size(), maxPopupMacros);
    EXPECT_EQ(parsed.ignoredKeyMacros, 2);
    EXPECT_EQ(parsed.ignoredPopupMacros, 2);
    EXPECT_EQ(parsed.macros.keyMacros.last().text, "key 49") << "later bodies do not leak into it";
    EXPECT_EQ(parsed.macros.popupMacros.last().text, "text 24");
}

TEST(MacroFile, SaveAndReadGiveTheSameTablesAndTheSameFile)
{
    vesk::test::TempProgramDir dir;
    const QString path = dir.filePath(defaultFileName);
    const MacroSet macros{{{u'S', "select *" + crlf + crlf + "from :?"}, {u'D', "delete"}},
                          {{"Count rows", "select count(*) from :?"}, {"Empty", ""}, {"Šumniki", "čšž"}}};

    const SaveResult saved = saveMacroFile(path, macros);
    ASSERT_TRUE(saved.ok) << saved.message.toStdString();
    EXPECT_EQ(saved.message, "ShortCuts/Macros successfuly saved");

    const auto text = readMacroText(path);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(parseMacroText(*text).macros, macros);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray first = file.readAll();
    EXPECT_TRUE(first.startsWith("#S\r\nselect *\r\n\r\nfrom :?\r\n#D\r\n")) << "key macros first, CR LF";

    ASSERT_TRUE(saveMacroFile(path, parseMacroText(*text).macros).ok);
    file.seek(0);
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), first);
}

TEST(MacroFile, SetsThatWouldReadBackDifferentlyAreRefused)
{
    vesk::test::TempProgramDir dir;
    const QString path = dir.filePath("M.MCR");
    struct Case
    {
        MacroSet macros;
        const char* reason;
    };
    QList<KeyMacro> tooManyKeys(maxKeyMacros + 1, KeyMacro{u'k', "x"});
    QList<PopupMacro> tooManyPopups(maxPopupMacros + 1, PopupMacro{"t", "x"});
    const Case cases[] = {
        {{tooManyKeys, {}}, "At most 50 shortcuts fit into the macro file."},
        {{{}, tooManyPopups}, "At most 25 macros fit into the macro file."},
        {{{{u'k', "a" + crlf + "#not a key"}}, {}},
         "Line 2 of shortcut 1 begins with \"#\" or \"/\" and would read back as a new entry."},
        {{{}, {{"t", "ok"}, {"u", "/* comment */"}}},
         "Line 1 of macro 2 begins with \"#\" or \"/\" and would read back as a new entry."},
        {{{{QChar(), "x"}}, {}}, "Shortcut 1 has no key."},
        {{{}, {{"a\r\nb", "x"}}}, "The title of macro 1 may not hold a line break."},
    };
    for (const Case& c : cases) {
        const SaveResult result = saveMacroFile(path, c.macros);
        EXPECT_FALSE(result.ok) << c.reason;
        EXPECT_EQ(result.message, "Error on Writing to file " + path + " !\n" + c.reason);
        EXPECT_FALSE(QFile::exists(path)) << c.reason;
    }
    EXPECT_EQ(saveMacroFile(dir.filePath("no/such/dir/M.MCR"), {}, true).message.left(37),
              "Napaka pri shranjevanje v datoteko:  ");
}

TEST(MacroFile, MissingFileIsNoMacros)
{
    vesk::test::TempProgramDir dir;
    EXPECT_FALSE(readMacroText(dir.filePath("NONE.MCR")).has_value());
}

TEST(MacroFile, RowsMoveWithTheirTexts)
{
    QList<PopupMacro> rows{{"one", "1"}, {"two", "2"}, {"three", "3"}};
    deletePopupMacro(rows, 1);
    EXPECT_EQ(rows, (QList<PopupMacro>{{"one", "1"}, {"three", "3"}}));
    movePopupMacro(rows, 1, 0);
    EXPECT_EQ(rows, (QList<PopupMacro>{{"three", "3"}, {"one", "1"}}));

    QList<KeyMacro> keys{{u'a', "x"}};
    deleteKeyMacro(keys, 0);
    EXPECT_EQ(keys.size(), 1) << "the last shortcut row stays";
}

} // namespace
