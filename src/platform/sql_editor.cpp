#include "platform/sql_editor.h"

#include <algorithm>
#include <Qsci/qscilexersql.h>
#include <Qsci/qsciscintilla.h>
#include <QVBoxLayout>

namespace vesk::platform {

namespace {

constexpr long utf16Index = QsciScintillaBase::SC_LINECHARACTERINDEX_UTF16;

} // namespace

QString withCrLfLineEnds(const QString& text)
{
    QString result;
    result.reserve(text.size() + text.size() / 32);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            result += u"\r\n";
            if (i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else if (c == u'\n') {
            result += u"\r\n";
        } else {
            result += c;
        }
    }
    return result;
}

SqlEditor::SqlEditor(QWidget* parent) : QWidget(parent)
{
    editor_ = new QsciScintilla(this);
    editor_->setObjectName("editor");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editor_);
    setFocusProxy(editor_);

    editor_->setUtf8(true);
    editor_->setEolMode(QsciScintilla::EolWindows);
    send(QsciScintillaBase::SCI_SETPASTECONVERTENDINGS, 1);
    // Scintilla keeps a per-line index in UTF-16 units, which makes the
    // character/byte mapping cheap even for long packages.
    send(QsciScintillaBase::SCI_ALLOCATELINECHARACTERINDEX, utf16Index);

    lexer_ = new QsciLexerSQL(editor_);
    editor_->setLexer(lexer_);

    connect(editor_, &QsciScintilla::textChanged, this, &SqlEditor::textChanged);
    // Scintilla reports caret moves when it repaints, so a hidden editor would
    // never tell; moves made through this class are therefore noted at once.
    connect(editor_, &QsciScintillaBase::SCN_UPDATEUI, this, &SqlEditor::noteCaret);
}

SqlEditor::~SqlEditor() = default;

long SqlEditor::send(unsigned message, unsigned long wParam, long lParam) const
{
    return editor_->SendScintilla(message, wParam, lParam);
}

long SqlEditor::documentBytes() const
{
    return send(QsciScintillaBase::SCI_GETLENGTH);
}

long SqlEditor::bytePosition(int position) const
{
    const int clamped = std::clamp(position, 0, length());
    const long line =
        send(QsciScintillaBase::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(clamped), utf16Index);
    const long lineStart = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long lineIndex =
        send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), utf16Index);
    long offset = clamped - lineIndex;
    if (offset == 0)
        return lineStart;
    long byte =
        send(QsciScintillaBase::SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(lineStart), offset);
    // Scintilla has no byte for the middle of a surrogate pair: take the
    // start of the pair.
    if (byte == 0)
        byte = send(QsciScintillaBase::SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(lineStart),
                    --offset);
    // Nor should the caret ever sit between CR and LF, where typing would
    // split the line break.
    if (byte > 0 && send(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(byte)) == '\n' &&
        send(QsciScintillaBase::SCI_GETCHARAT, static_cast<unsigned long>(byte - 1)) == '\r')
        --byte;
    return byte;
}

int SqlEditor::characterPosition(long bytePosition) const
{
    const long clamped = std::clamp(bytePosition, 0L, documentBytes());
    const long line = send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(clamped));
    const long lineStart = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long lineIndex =
        send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), utf16Index);
    return int(lineIndex +
               send(QsciScintillaBase::SCI_COUNTCODEUNITS, static_cast<unsigned long>(lineStart), clamped));
}

QString SqlEditor::text() const
{
    // The document is kept in CR LF; this only guards against a lone line end
    // that some way of input slipped past the conversion.
    return withCrLfLineEnds(editor_->text());
}

void SqlEditor::setText(const QString& text)
{
    const bool readOnly = editor_->isReadOnly();
    editor_->setReadOnly(false);
    const QByteArray utf8 = withCrLfLineEnds(text).toUtf8();
    editor_->SendScintilla(QsciScintillaBase::SCI_SETTEXT, uintptr_t(0), utf8.constData());
    editor_->setReadOnly(readOnly);
    send(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    send(QsciScintillaBase::SCI_SETSAVEPOINT);
    markedModified_ = false;
    send(QsciScintillaBase::SCI_GOTOPOS, 0);
    noteCaret();
}

int SqlEditor::length() const
{
    return characterPosition(documentBytes());
}

int SqlEditor::caretPosition() const
{
    return characterPosition(send(QsciScintillaBase::SCI_GETCURRENTPOS));
}

void SqlEditor::setCaretPosition(int position)
{
    send(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(bytePosition(position)));
    noteCaret();
}

int SqlEditor::selStart() const
{
    return characterPosition(send(QsciScintillaBase::SCI_GETSELECTIONSTART));
}

int SqlEditor::selLength() const
{
    return characterPosition(send(QsciScintillaBase::SCI_GETSELECTIONEND)) - selStart();
}

void SqlEditor::setSelection(int start, int length)
{
    const int from = std::clamp(start, 0, this->length());
    const int to = std::clamp(from + std::max(length, 0), from, this->length());
    send(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(bytePosition(from)), bytePosition(to));
    send(QsciScintillaBase::SCI_SCROLLCARET);
    noteCaret();
}

QString SqlEditor::selectedText() const
{
    return editor_->selectedText();
}

void SqlEditor::selectAll()
{
    editor_->selectAll(true);
    noteCaret();
}

void SqlEditor::replaceSelectionAsProgram(const QByteArray& utf8)
{
    const bool readOnly = editor_->isReadOnly();
    editor_->setReadOnly(false);
    editor_->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, uintptr_t(0), utf8.constData());
    editor_->setReadOnly(readOnly);
}

void SqlEditor::insertText(const QString& text)
{
    replaceSelectionAsProgram(withCrLfLineEnds(text).toUtf8());
    send(QsciScintillaBase::SCI_SCROLLCARET);
    noteCaret();
}

bool SqlEditor::find(const QString& text, bool caseSensitive)
{
    if (text.isEmpty())
        return false;
    // Searched here rather than by Scintilla, whose case folding in this
    // build covers ASCII letters only.
    const qsizetype found = this->text().indexOf(withCrLfLineEnds(text), selStart() + selLength(),
                                                 caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive);
    if (found < 0)
        return false;
    setSelection(int(found), int(withCrLfLineEnds(text).size()));
    return true;
}

int SqlEditor::lineCount() const
{
    return int(send(QsciScintillaBase::SCI_GETLINECOUNT));
}

QString SqlEditor::lineText(int line) const
{
    if (line < 0 || line >= lineCount())
        return {};
    const long start = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = send(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    return editor_->text(int(start), int(end));
}

LineColumn SqlEditor::lineColumnFromPosition(int position) const
{
    const long byte = bytePosition(position);
    const long line = send(QsciScintillaBase::SCI_LINEFROMPOSITION, static_cast<unsigned long>(byte));
    const long lineIndex =
        send(QsciScintillaBase::SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), utf16Index);
    return {int(line), characterPosition(byte) - int(lineIndex)};
}

int SqlEditor::positionFromLineColumn(int line, int column) const
{
    if (line < 0 || line >= lineCount())
        return -1;
    const long start = send(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = send(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
    const int lineStart = characterPosition(start);
    const int lineLength = characterPosition(end) - lineStart;
    return lineStart + std::clamp(column, 0, lineLength);
}

LineColumn SqlEditor::caretLineColumn() const
{
    return lineColumnFromPosition(caretPosition());
}

bool SqlEditor::isReadOnly() const
{
    return editor_->isReadOnly();
}

void SqlEditor::setReadOnly(bool readOnly)
{
    editor_->setReadOnly(readOnly);
}

bool SqlEditor::isModified() const
{
    return markedModified_ || editor_->isModified();
}

void SqlEditor::setModified(bool modified)
{
    markedModified_ = modified;
    if (!modified)
        editor_->setModified(false);
}

void SqlEditor::setEditorFont(const QFont& font)
{
    lexer_->setFont(font, -1);
    lexer_->setDefaultFont(font);
}

void SqlEditor::noteCaret()
{
    const long caret = send(QsciScintillaBase::SCI_GETCURRENTPOS);
    const long anchor = send(QsciScintillaBase::SCI_GETANCHOR);
    if (caret == lastCaret_ && anchor == lastAnchor_)
        return;
    lastCaret_ = caret;
    lastAnchor_ = anchor;
    emit caretMoved();
}

} // namespace vesk::platform
