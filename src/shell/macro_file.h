#pragma once

#include <functional>
#include <optional>
#include <QChar>
#include <QList>
#include <QString>

class QAction;
class QMenu;
class QWidget;

// The shortcut and macro file: key macros ("#" + key, then the text lines) and
// popup macros ("/" + title, then the text lines), read by the main window for
// every editor and edited on the settings window.
namespace vesk::shell::macro_file {

inline constexpr int maxKeyMacros = 50;
inline constexpr int maxPopupMacros = 25;
inline constexpr int maxTitleLength = 50;
inline constexpr auto defaultFileName = "VESK_SQL.MCR";

struct KeyMacro
{
    QChar key; // null when the header line held no key
    QString text;
    bool operator==(const KeyMacro&) const = default;
};

struct PopupMacro
{
    QString title;
    QString text;
    bool operator==(const PopupMacro&) const = default;
};

struct MacroSet
{
    QList<KeyMacro> keyMacros;
    QList<PopupMacro> popupMacros;
    bool operator==(const MacroSet&) const = default;
};

struct ParsedMacros
{
    MacroSet macros;
    // Entries past the limits, left out of macros so that no table overflows.
    int ignoredKeyMacros = 0;
    int ignoredPopupMacros = 0;
};

// Text lines joined inside a macro text.
inline const QString lineBreak = QStringLiteral("\r\n");

// Reads macro text line by line: "#" starts a key macro (its second character
// is the key), "/" a popup macro (title = up to 50 characters after the
// slash), any other line joins the text of the entry started last. Lines
// before the first header belong to no entry.
ParsedMacros parseMacroText(const QString& text);

// The lines of a file: key macros first, then popup macros.
QStringList macroLines(const MacroSet& macros);

// Why this set cannot be written without being read back differently, or
// std::nullopt when it can. The file has no escape for a text line that
// begins with "#" or "/", so such a text is refused rather than split into a
// false entry; so are empty keys, titles with line breaks and sets past the
// limits.
std::optional<QString> problemOf(const MacroSet& macros, bool slovenian = false);

// Where the file named by the setting lies: a name without a directory, or
// a relative one, is taken from the program directory; a Windows path (drive
// letter, backslashes) is mapped by the platform's path helper.
QString macroFilePath(const QString& currMacroFile);

// The whole file; std::nullopt when it does not exist or cannot be read (a
// missing file is no error: the program then has no macros).
std::optional<QString> readMacroText(const QString& path);

struct SaveResult
{
    bool ok = false;
    QString message; // nizMcrOK, or nizMcrErr + file + " !" with the reason
};

// Writes the set with CR LF line ends, as the file's format fixes them.
SaveResult saveMacroFile(const QString& path, const MacroSet& macros, bool slovenian = false);

// The texts of the macro editor (language "SLO" = Slovenian).
QString nizMcrOK(bool slovenian);
QString nizMcrErr(bool slovenian);
QString nizShortcuts(bool slovenian);
QString nizMacros(bool slovenian);

// Row operations of the popup grid and its texts (rows counted from 0 here).
// Deleting moves the rows below up by one; moving carries the text with its
// title.
void deletePopupMacro(QList<PopupMacro>& rows, qsizetype row);
void movePopupMacro(QList<PopupMacro>& rows, qsizetype from, qsizetype to);
// The shortcut grid keeps at least one row.
void deleteKeyMacro(QList<KeyMacro>& rows, qsizetype row);

// Gives an editor its popup macros: one item per title, named "Macro" + i
// (i from 1), owned by the editor window, in the editor's popup menu, each
// calling the editor's handler with the item chosen.
void addPopupMacroItems(QWidget* editForma, QMenu* pmMacros, const QStringList& titles,
                        const std::function<void(QAction*)>& funcMacros);

// Why entries of the file are not used, or empty when all are.
QString ignoredEntriesMessage(const ParsedMacros& parsed, bool slovenian = false);

} // namespace vesk::shell::macro_file
