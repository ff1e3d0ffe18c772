#pragma once

#include <QString>
#include <QWidget>

class QsciScintilla;
class QsciLexerSQL;
class QFont;

namespace vesk::platform {

// A line and a column, both counted from 0; the column counts characters from
// the start of the line.
struct LineColumn
{
    int line = 0;
    int column = 0;
    bool operator==(const LineColumn&) const = default;
};

// The code editor of worksheets, the PL/SQL editor and text viewers: SQL
// highlighting on QScintilla, seen from outside the way the system's
// algorithms count. The text always has CR LF line breaks, and every position
// is a character offset into text(), a CR LF pair counting as two characters
// (QString units, so that text().mid(selStart(), selLength()) is the
// selection). Inside, QScintilla keeps UTF-8 and counts bytes; the mapping is
// done here and nowhere else. A position inside a CR LF pair or inside a
// surrogate pair stands for the start of that pair.
class SqlEditor : public QWidget
{
    Q_OBJECT

public:
    explicit SqlEditor(QWidget* parent = nullptr);
    ~SqlEditor() override;

    // The whole text, line breaks as CR LF.
    QString text() const;
    // Replaces the whole text as a fresh load: any line ends become CR LF, the
    // caret goes to the start, the undo history is dropped and the text counts
    // as not modified. The program may do this in read-only mode too.
    void setText(const QString& text);
    int length() const;

    // The caret and the selection. selStart() is the lower end of the
    // selection (the caret when nothing is selected), whichever way the user
    // selected.
    int caretPosition() const;
    void setCaretPosition(int position);
    int selStart() const;
    int selLength() const;
    // Selects length characters from start and puts the caret at the end of
    // the selection, scrolled into view; out-of-range values are clamped.
    void setSelection(int start, int length);
    QString selectedText() const;
    void selectAll();

    // Puts text at the caret in place of the selection, line ends as CR LF,
    // and leaves the caret after it. Works in read-only mode too: only the
    // user's typing is blocked there.
    void insertText(const QString& text);

    // Looks for text forward from the caret (the end of the selection), not
    // wrapping around; a match is selected. Line breaks in text match CR LF.
    bool find(const QString& text, bool caseSensitive);

    int lineCount() const;
    // The line without its line break; empty for a line out of range.
    QString lineText(int line) const;
    // Clamped into the text.
    LineColumn lineColumnFromPosition(int position) const;
    // -1 for a line out of range; a column past the end of the line gives the
    // end of the line (before its line break).
    int positionFromLineColumn(int line, int column) const;
    LineColumn caretLineColumn() const;

    // Blocks what the user types, pastes or drops; the program still edits.
    bool isReadOnly() const;
    void setReadOnly(bool readOnly);

    // Set by any change of the text since setText() or setModified(false).
    bool isModified() const;
    void setModified(bool modified);

    // The font of every highlighting style.
    void setEditorFont(const QFont& font);

    // For what this class does not cover (margins, key bindings, menus).
    QsciScintilla* scintilla() const { return editor_; }

signals:
    void textChanged();
    // The caret or the selection moved.
    void caretMoved();

private:
    long send(unsigned message, unsigned long wParam = 0, long lParam = 0) const;
    long bytePosition(int position) const;
    int characterPosition(long bytePosition) const;
    long documentBytes() const;
    void replaceSelectionAsProgram(const QByteArray& utf8);
    void noteCaret();

    QsciScintilla* editor_ = nullptr;
    QsciLexerSQL* lexer_ = nullptr;
    // QScintilla can only clear its modified state; the program may also set it.
    bool markedModified_ = false;
    long lastCaret_ = 0;
    long lastAnchor_ = 0;
};

// Line ends of any kind (CR LF, LF, CR) as CR LF.
QString withCrLfLineEnds(const QString& text);

} // namespace vesk::platform
