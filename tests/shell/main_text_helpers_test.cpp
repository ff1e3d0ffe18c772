#include "platform/interaction.h"
#include "platform/sql_editor.h"
#include "shell/Main.h"
#include "shell/main_text_helpers.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>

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
        {",", ","}, {"#59", ";"}, {"#9", "\t"}, {";;", ";;"}, {"#x", "#x"}, // no code: the setting as written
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
        {"select 1 from dual;" + QString(19, ' '), "select 1 from dual;" + QString(19, ' '),
         "19 are too few"},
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
        {"select a, b\r\nfrom emp", "select xxx.a, xxx.b,rowid\r\nfrom emp xxx", false,
         "table ends the text"},
        {"select a from emp order by a", "select xxx.a,rowid from emp xxx order by a", false,
         "ORDER follows"},
        {"select rowid, a from emp", "select rowid, a from emp", false, "already has its rowid"},
        {"select ROWID, a from emp e", "select ROWID, a from emp e", false, "also in upper case"},
        {"select a, count(*) from emp group by a", "select a, count(*) from emp group by a", true,
         "GROUP BY"},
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

// An editor window as the worksheet and the PL/SQL editor build theirs: an
// editor with a popup menu that the main window fills with the macros.
class EditorStandIn : public QWidget
{
public:
    explicit EditorStandIn(TfmMain& main)
        : editor(new vesk::platform::SqlEditor(this)), pmMacros(new QMenu(this))
    {
        pmMacros->setObjectName("pmMacros");
        main.preberiMacroTipke(this, pmMacros, [this, &main](QAction* item) {
            const qsizetype index = pmMacros->actions().indexOf(item);
            editor->insertText(main.brezNL(main.stMacro.value(index)));
        });
    }
    QStringList items() const
    {
        QStringList names;
        for (const QAction* a : pmMacros->actions())
            names += a->objectName() + "=" + a->text();
        return names;
    }

    vesk::platform::SqlEditor* editor;
    QMenu* pmMacros;
};

class MainHelpers : public ::testing::Test
{
protected:
    vesk::test::TempProgramDir dir;
    vesk::platform::ScriptedResponder responder;
};

TEST_F(MainHelpers, EveryEditorGetsThePopupMacrosOfTheOneMacroFile)
{
    dir.writeFile("VESK_SQL.MCR", "#A\r\nfirst\r\nsecond\r\n/Count rows\r\nselect count(*)\r\nfrom :?\r\n"
                                  "/Dual\r\nselect 1 from dual\r\n");
    TfmMain main;
    main.FormActivate();
    EditorStandIn first(main);
    EditorStandIn second(main);

    const QStringList expected{"Macro1=Count rows", "Macro2=Dual"};
    EXPECT_EQ(first.items(), expected);
    EXPECT_EQ(second.items(), expected);
    EXPECT_EQ(main.mcKeys, "A");
    EXPECT_EQ(main.mcUkaz, 1);
    EXPECT_EQ(main.mcMacro.value(0), "first\r\nsecond");
    EXPECT_EQ(main.nrMacros, 2);

    second.pmMacros->actions()[1]->trigger();
    EXPECT_EQ(second.editor->text(), "select 1 from dual");
    first.pmMacros->actions()[0]->trigger();
    EXPECT_EQ(first.editor->text(), "select count(*)\r\nfrom :?") << "CR alone breaks the line in the editor";
    EXPECT_EQ(second.items(), expected) << "items stay with their own window";
}

TEST_F(MainHelpers, MainWindowOperationsUseItsSettingsAndServices)
{
    TfmMain main;
    main.currDescriptor = "#9";
    EXPECT_EQ(main.pretvoriDescriptor(), "\t");

    QGuiApplication::clipboard()->setText("abc");
    EXPECT_EQ(main.getClipboard(), "abc");
    EXPECT_EQ(main.prepareInsertTemplate(true, "begin :? end"), "\rbegin abc end\r ");
    QGuiApplication::clipboard()->setText("abcdefghijk");
    EXPECT_EQ(main.getClipboard(), "");

    QString name, dirName;
    TfmMain::FileDirName("C:\\A\\B.SQL", name, dirName);
    EXPECT_EQ(dirName, "C:\\A\\");
    EXPECT_EQ(name, "B.SQL");
    EXPECT_EQ(TfmMain::f_venPodpicje("end;" + QString(20, ' ')), "end;" + QString(20, ' '));

    responder.answer(vesk::platform::mrOk);
    const QString grouped = "select a, count(*) from t group by a";
    EXPECT_EQ(main.postaviLiveQuery(nullptr, grouped), grouped);
    ASSERT_EQ(responder.requests().size(), 1u);
    EXPECT_EQ(responder.requests()[0].text, "SQL stavek z GROUP BY ukazom ne morem pretvoriti v LIVE");

    responder.answer(vesk::platform::mrYes).answer(vesk::platform::mrNo);
    EXPECT_TRUE(main.sporocilo("Start?"));
    EXPECT_FALSE(main.sporocilo("Stop?"));
    EXPECT_EQ(responder.requests()[1].kind, vesk::platform::RequestKind::Question);
}

} // namespace
