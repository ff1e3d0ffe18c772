#include "shell/macro_file.h"

#include "platform/paths.h"
#include "platform/program_dir.h"
#include "platform/textfile.h"

#include <QAction>
#include <QFileInfo>
#include <QMenu>

namespace vesk::shell::macro_file {

namespace {

enum class Kind
{
    None,
    Key,
    Popup
};

struct Text
{
    const char* english;
    const char* slovenian;
    QString in(bool slovenian) const { return QString::fromUtf8(slovenian ? this->slovenian : english); }
};

constexpr Text textMcrOK{"ShortCuts/Macros successfuly saved", "Okrajšave/Makroji uspešno shranjeni"};
constexpr Text textMcrErr{"Error on Writing to file ", "Napaka pri shranjevanje v datoteko:  "};
constexpr Text textShortcuts{"Shortcuts", "Okrajšave"};
constexpr Text textMacros{"Macro", "Makroji"};
constexpr Text textTooManyKeys{"At most 50 shortcuts fit into the macro file.",
                               "V datoteko makrojev gre največ 50 okrajšav."};
constexpr Text textTooManyPopups{"At most 25 macros fit into the macro file.",
                                 "V datoteko makrojev gre največ 25 makrojev."};
constexpr Text textIgnored{
    "The macro file holds more than 50 shortcuts or 25 macros; %1 further entries are not used.",
    "Datoteka makrojev ima več kot 50 okrajšav ali 25 makrojev; %1 nadaljnjih vnosov ni upoštevanih."};
constexpr Text textNoKey{"Shortcut %1 has no key.", "Okrajšava %1 nima tipke."};
constexpr Text textBadTitle{"The title of macro %1 may not hold a line break.",
                            "Naslov makroja %1 ne sme vsebovati preloma vrstice."};
constexpr Text textKeyLine{
    "Line %2 of shortcut %1 begins with \"#\" or \"/\" and would read back as a new entry.",
    "Vrstica %2 okrajšave %1 se začne z \"#\" ali \"/\" in bi se prebrala kot nov vnos."};
constexpr Text textPopupLine{
    "Line %2 of macro %1 begins with \"#\" or \"/\" and would read back as a new entry.",
    "Vrstica %2 makroja %1 se začne z \"#\" ali \"/\" in bi se prebrala kot nov vnos."};

// Keeps the empty lines a text ends with: "a" CR LF "" is two lines.
QStringList textLines(const QString& text)
{
    QString normalised = text;
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalised.replace(u'\r', u'\n');
    return normalised.split(u'\n');
}

bool startsHeader(const QString& line)
{
    return line.startsWith(u'#') || line.startsWith(u'/');
}

std::optional<int> firstHeaderLikeLine(const QString& text)
{
    const QStringList lines = textLines(text);
    for (int i = 0; i < lines.size(); ++i) {
        if (startsHeader(lines[i]))
            return i;
    }
    return std::nullopt;
}

void appendBodyLine(QString& text, bool& firstLine, const QString& line)
{
    if (!firstLine)
        text += lineBreak;
    text += line;
    firstLine = false;
}

void appendText(QStringList& lines, const QString& text)
{
    // An empty text has no body line; any other text is written line by line.
    if (!text.isEmpty())
        lines += textLines(text);
}

} // namespace

QString nizMcrOK(bool slovenian)
{
    return textMcrOK.in(slovenian);
}

QString nizMcrErr(bool slovenian)
{
    return textMcrErr.in(slovenian);
}

QString nizShortcuts(bool slovenian)
{
    return textShortcuts.in(slovenian);
}

QString nizMacros(bool slovenian)
{
    return textMacros.in(slovenian);
}

ParsedMacros parseMacroText(const QString& text)
{
    ParsedMacros parsed;
    Kind last = Kind::None;
    bool firstLine = true;
    // An entry past the limits still swallows its body lines, which must not
    // end up in the entry before it.
    bool skipping = false;
    for (const QString& line : platform::splitLines(text)) {
        if (line.startsWith(u'#')) {
            last = Kind::Key;
            firstLine = true;
            skipping = parsed.macros.keyMacros.size() >= maxKeyMacros;
            if (skipping)
                ++parsed.ignoredKeyMacros;
            else
                parsed.macros.keyMacros.append({line.size() > 1 ? line[1] : QChar(), QString()});
        } else if (line.startsWith(u'/')) {
            last = Kind::Popup;
            firstLine = true;
            skipping = parsed.macros.popupMacros.size() >= maxPopupMacros;
            if (skipping)
                ++parsed.ignoredPopupMacros;
            else
                parsed.macros.popupMacros.append({line.mid(1, maxTitleLength), QString()});
        } else if (!skipping && last == Kind::Key) {
            appendBodyLine(parsed.macros.keyMacros.last().text, firstLine, line);
        } else if (!skipping && last == Kind::Popup) {
            appendBodyLine(parsed.macros.popupMacros.last().text, firstLine, line);
        }
    }
    return parsed;
}

QStringList macroLines(const MacroSet& macros)
{
    QStringList lines;
    for (const KeyMacro& macro : macros.keyMacros) {
        lines += QStringLiteral("#") + macro.key;
        appendText(lines, macro.text);
    }
    for (const PopupMacro& macro : macros.popupMacros) {
        lines += QStringLiteral("/") + macro.title;
        appendText(lines, macro.text);
    }
    return lines;
}

std::optional<QString> problemOf(const MacroSet& macros, bool slovenian)
{
    if (macros.keyMacros.size() > maxKeyMacros)
        return textTooManyKeys.in(slovenian);
    if (macros.popupMacros.size() > maxPopupMacros)
        return textTooManyPopups.in(slovenian);
    for (int i = 0; i < macros.keyMacros.size(); ++i) {
        const KeyMacro& macro = macros.keyMacros[i];
        if (macro.key.isNull() || macro.key == u'\r' || macro.key == u'\n')
            return textNoKey.in(slovenian).arg(i + 1);
        if (const auto line = firstHeaderLikeLine(macro.text))
            return textKeyLine.in(slovenian).arg(i + 1).arg(*line + 1);
    }
    for (int i = 0; i < macros.popupMacros.size(); ++i) {
        const PopupMacro& macro = macros.popupMacros[i];
        if (macro.title.contains(u'\r') || macro.title.contains(u'\n'))
            return textBadTitle.in(slovenian).arg(i + 1);
        if (const auto line = firstHeaderLikeLine(macro.text))
            return textPopupLine.in(slovenian).arg(i + 1).arg(*line + 1);
    }
    return std::nullopt;
}

QString macroFilePath(const QString& currMacroFile)
{
    const QString name = currMacroFile.isEmpty() ? QString::fromLatin1(defaultFileName) : currMacroFile;
    const bool drive = name.size() >= 2 && name[1] == u':' && name[0].isLetter();
    const bool rooted = name.startsWith(u'/') || name.startsWith(u'\\');
    const QString path = drive || rooted ? name : platform::programDirectory() + u'/' + name;
    const QString resolved = platform::resolvePath(path);
    return resolved.isEmpty() ? path : resolved;
}

std::optional<QString> readMacroText(const QString& path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return platform::readTextFile(path);
}

SaveResult saveMacroFile(const QString& path, const MacroSet& macros, bool slovenian)
{
    const QString failed = nizMcrErr(slovenian) + path + QStringLiteral(" !");
    if (const auto problem = problemOf(macros, slovenian))
        return {false, failed + QStringLiteral("\n") + *problem};
    QString error;
    if (!platform::writeTextLines(path, macroLines(macros), &error, platform::LineEnding::CrLf))
        return {false, failed + QStringLiteral("\n") + error};
    return {true, nizMcrOK(slovenian)};
}

void addPopupMacroItems(QWidget* editForma, QMenu* pmMacros, const QStringList& titles,
                        const std::function<void(QAction*)>& funcMacros)
{
    for (qsizetype i = 0; i < titles.size(); ++i) {
        auto* item = new QAction(titles[i], editForma);
        item->setObjectName(QStringLiteral("Macro%1").arg(i + 1));
        QObject::connect(item, &QAction::triggered, item, [item, funcMacros] {
            if (funcMacros)
                funcMacros(item);
        });
        pmMacros->addAction(item);
    }
}

QString ignoredEntriesMessage(const ParsedMacros& parsed, bool slovenian)
{
    const int ignored = parsed.ignoredKeyMacros + parsed.ignoredPopupMacros;
    return ignored == 0 ? QString() : textIgnored.in(slovenian).arg(ignored);
}

void deletePopupMacro(QList<PopupMacro>& rows, qsizetype row)
{
    if (row >= 0 && row < rows.size())
        rows.removeAt(row);
}

void movePopupMacro(QList<PopupMacro>& rows, qsizetype from, qsizetype to)
{
    if (from < 0 || from >= rows.size() || to < 0 || to >= rows.size())
        return;
    rows.move(from, to);
}

void deleteKeyMacro(QList<KeyMacro>& rows, qsizetype row)
{
    if (rows.size() > 1 && row >= 0 && row < rows.size())
        rows.removeAt(row);
}

} // namespace vesk::shell::macro_file
