#pragma once

#include <QString>

// The text operations the main window lends to the tool windows, as plain
// functions so that they are checked without a window.
namespace vesk::shell::main_text {

// Splits a path at its last separator ("\" or "/"): fileDir keeps the
// separator, fileName is the rest cut to 100 characters. Without a separator
// the whole text is the file name and the directory is empty.
void fileDirName(const QString& niz, QString& fileName, QString& fileDir);

// The field separator of text exports: "#" followed by a decimal code gives
// that one character ("#9" a tab); anything else is used as it is.
QString descriptorText(const QString& currDescriptor);

// Every CR LF becomes a single CR, the line break the editor inserts.
QString withoutLineFeeds(const QString& niz);

// The clipboard word a template may use: the text when it is at most 10
// characters long, else empty.
QString clipboardWord(const QString& clipboardText);

// Expands ":?" in a macro template with the clipboard word ("?" when there is
// none), capitalised unless a blank precedes the marker; with newline the text
// is framed by newLine. The result always ends with one blank.
QString insertTemplate(bool newline, const QString& niz, const QString& clipboardText,
                       const QString& newLine);

// Drops the closing semicolon of a statement when at least 20 blanks or line
// breaks follow it and the text just before it holds no END (a PL/SQL block
// keeps it).
QString withoutClosingSemicolon(const QString& niz);

// Replaces every occurrence of oldText (case matters), left to right; the
// inserted text is not searched again.
QString replaceEvery(const QString& text, const QString& oldText, const QString& newText);

struct LiveQuery
{
    QString text;
    bool refusedForGroupBy = false; // the caller tells the user why nothing changed
};

// Rewrites a query so that its rows carry their ROWID and can be edited in a
// grid: with a table alias, alias.rowid leads the select list; without one the
// table gets the alias xxx, every select item is qualified with it and ",rowid"
// closes the list. Texts that are no SELECT, already hold a ROWID or group
// their rows come back unchanged.
LiveQuery liveQuery(const QString& tekst);

} // namespace vesk::shell::main_text
