#include "platform/sql_editor.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <Qsci/qsciscintilla.h>
#include <QSignalSpy>
#include <QTest>

using namespace vesk::platform;

namespace {

// The second line holds letters that take two bytes each in UTF-8 but count
// as one character each.
const QString sample = QString::fromUtf8("select 1\r\nčšž ab\r\nend");

} // namespace

TEST(SqlEditor, KeepsCrLfWhateverLineEndsComeIn)
{
    SqlEditor editor;
    editor.setText("a\nb\rc\r\nd");
    EXPECT_EQ(editor.text(), "a\r\nb\r\nc\r\nd");
    EXPECT_EQ(editor.lineCount(), 4);
    EXPECT_EQ(editor.lineText(1), "b");
    EXPECT_EQ(editor.lineText(3), "d");
    EXPECT_EQ(editor.lineText(4), "");
    EXPECT_EQ(editor.length(), 10);

    editor.setCaretPosition(editor.length());
    editor.insertText("\ne");
    EXPECT_EQ(editor.text(), "a\r\nb\r\nc\r\nd\r\ne");
}

TEST(SqlEditor, PositionsCountCharactersNotBytes)
{
    SqlEditor editor;
    editor.setText(sample);
    ASSERT_EQ(editor.text(), sample);
    EXPECT_EQ(editor.length(), sample.size());

    struct Case
    {
        int position;
        LineColumn lineColumn;
        const char* what;
    };
    const Case cases[] = {
        {0, {0, 0}, "start of text"},
        {8, {0, 8}, "end of the first line, before CR LF"},
        {10, {1, 0}, "start of the second line after two break characters"},
        {12, {1, 2}, "inside the multi-byte letters"},
        {14, {1, 4}, "after the multi-byte letters"},
        {16, {1, 6}, "end of the second line"},
        {18, {2, 0}, "start of the last line"},
        {21, {2, 3}, "end of text"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(editor.lineColumnFromPosition(c.position), c.lineColumn) << c.what;
        EXPECT_EQ(editor.positionFromLineColumn(c.lineColumn.line, c.lineColumn.column), c.position)
            << c.what;
    }
    EXPECT_EQ(editor.lineColumnFromPosition(500), (LineColumn{2, 3})) << "clamped to the end";
    EXPECT_EQ(editor.positionFromLineColumn(1, 99), 16) << "column clamped to the line";
    EXPECT_EQ(editor.positionFromLineColumn(3, 0), -1) << "no such line";
}

TEST(SqlEditor, SelectionMatchesTheTextByCharacterOffsets)
{
    SqlEditor editor;
    editor.setText(sample);
    editor.setSelection(11, 5);
    EXPECT_EQ(editor.selStart(), 11);
    EXPECT_EQ(editor.selLength(), 5);
    EXPECT_EQ(editor.caretPosition(), 16);
    EXPECT_EQ(editor.selectedText(), sample.mid(11, 5));
    EXPECT_EQ(editor.caretLineColumn(), (LineColumn{1, 6}));

    editor.setSelection(7, 4);
    EXPECT_EQ(editor.selectedText(), QString::fromUtf8("1\r\nč")) << "a selection across a line break";

    editor.setCaretPosition(13);
    EXPECT_EQ(editor.selStart(), 13);
    EXPECT_EQ(editor.selLength(), 0);
}

TEST(SqlEditor, InsertReplacesTheSelectionAndLeavesTheCaretAfterIt)
{
    SqlEditor editor;
    editor.setText(sample);
    editor.setSelection(10, 3);
    editor.insertText(QString::fromUtf8("ČŠŽ\nx"));
    EXPECT_EQ(editor.text(), QString::fromUtf8("select 1\r\nČŠŽ\r\nx ab\r\nend"));
    EXPECT_EQ(editor.caretPosition(), 10 + 6);
    EXPECT_EQ(editor.selLength(), 0);
    EXPECT_TRUE(editor.isModified());
}

TEST(SqlEditor, FindsForwardFromTheCaretAndSelectsTheMatch)
{
    SqlEditor editor;
    editor.setText(QString::fromUtf8("Čas SELECT\r\nselect čas\r\nend"));

    EXPECT_TRUE(editor.find("select", false));
    EXPECT_EQ(editor.selStart(), 4);
    EXPECT_EQ(editor.selLength(), 6);
    EXPECT_TRUE(editor.find("select", false)) << "the next match, after the previous one";
    EXPECT_EQ(editor.selStart(), 12);
    EXPECT_FALSE(editor.find("select", false)) << "no wrap around";
    EXPECT_EQ(editor.selStart(), 12) << "a failed search keeps the selection";

    editor.setCaretPosition(0);
    EXPECT_TRUE(editor.find("select", true));
    EXPECT_EQ(editor.selStart(), 12) << "case sensitive skips SELECT";
    EXPECT_TRUE(editor.find(QString::fromUtf8("ČAS"), false)) << "case folding of non-ASCII letters";
    EXPECT_EQ(editor.selStart(), 19);
    EXPECT_EQ(editor.selectedText(), QString::fromUtf8("čas"));

    editor.setCaretPosition(0);
    EXPECT_TRUE(editor.find("SELECT\nselect", true)) << "a line break matches CR LF";
    EXPECT_EQ(editor.selLength(), 14);
}

TEST(SqlEditor, ReadOnlyBlocksTypingButNotTheProgram)
{
    SqlEditor editor;
    editor.show();
    editor.setReadOnly(true);
    editor.setText("abc");
    EXPECT_EQ(editor.text(), "abc");

    editor.setCaretPosition(3);
    QTest::keyClicks(editor.scintilla(), "xyz");
    EXPECT_EQ(editor.text(), "abc");
    EXPECT_FALSE(editor.isModified());

    editor.insertText("!");
    EXPECT_EQ(editor.text(), "abc!");
    EXPECT_TRUE(editor.isReadOnly());

    editor.setReadOnly(false);
    QTest::keyClicks(editor.scintilla(), "xyz");
    EXPECT_EQ(editor.text(), "abc!xyz");
}

TEST(SqlEditor, ModifiedFlagFollowsEditsAndLoads)
{
    SqlEditor editor;
    editor.setText("a");
    EXPECT_FALSE(editor.isModified());
    editor.insertText("b");
    EXPECT_TRUE(editor.isModified());
    editor.setModified(false);
    EXPECT_FALSE(editor.isModified());
    editor.setModified(true);
    EXPECT_TRUE(editor.isModified());
    editor.setText("c");
    EXPECT_FALSE(editor.isModified());
}

TEST(SqlEditor, SignalsTextChangesAndCaretMoves)
{
    SqlEditor editor;
    QSignalSpy textChanged(&editor, &SqlEditor::textChanged);
    QSignalSpy caretMoved(&editor, &SqlEditor::caretMoved);
    editor.setText("one two");
    EXPECT_GE(textChanged.count(), 1);

    caretMoved.clear();
    editor.setSelection(4, 3);
    EXPECT_EQ(caretMoved.count(), 1);
    editor.setSelection(4, 3);
    EXPECT_EQ(caretMoved.count(), 1) << "no move, no signal";
    editor.insertText("2");
    EXPECT_EQ(caretMoved.count(), 2);

    editor.show();
    QTest::keyClicks(editor.scintilla(), "x");
    EXPECT_TRUE(vesk::test::waitUntil([&] { return caretMoved.count() == 3; })) << "typing moves the caret";
}

TEST(SqlEditor, PositionsInsidePairsMoveToTheStartOfThePair)
{
    SqlEditor editor;
    // U+1F600 is one surrogate pair: two characters of text().
    editor.setText(QString::fromUtf16(u"a\U0001F600b\r\nc"));
    ASSERT_EQ(editor.length(), 7);
    struct Case
    {
        int position;
        int caret;
        const char* what;
    };
    const Case cases[] = {
        {1, 1, "before the pair"},   {2, 1, "inside the surrogate pair"}, {3, 3, "after the pair"},
        {5, 4, "between CR and LF"}, {6, 6, "start of the next line"},
    };
    for (const Case& c : cases) {
        editor.setCaretPosition(c.position);
        EXPECT_EQ(editor.caretPosition(), c.caret) << c.what;
    }
    EXPECT_EQ(editor.lineColumnFromPosition(3), (LineColumn{0, 3}));
}
