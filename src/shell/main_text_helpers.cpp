#include "shell/main_text_helpers.h"

namespace vesk::shell::main_text {

namespace {

constexpr qsizetype maxFileNameLength = 100;
constexpr qsizetype maxClipboardWord = 10;
constexpr qsizetype minBlanksAfterSemicolon = 20;
constexpr qsizetype keptTailAfterSemicolon = 200;
constexpr qsizetype endLookBehind = 11;

bool isBlankOrBreak(QChar c)
{
    return c == u' ' || c == u'\r' || c == u'\n';
}

bool endsWord(QChar c)
{
    return isBlankOrBreak(c) || c == u',';
}

qsizetype skipBlanksAndBreaks(const QString& text, qsizetype i)
{
    while (i < text.size() && isBlankOrBreak(text[i]))
        ++i;
    return i;
}

qsizetype skipSeparators(const QString& text, qsizetype i)
{
    while (i < text.size() && endsWord(text[i]))
        ++i;
    return i;
}

qsizetype wordEnd(const QString& text, qsizetype i)
{
    while (i < text.size() && !endsWord(text[i]))
        ++i;
    return i;
}

bool fromAt(const QString& text, qsizetype i)
{
    return QStringView(text).mid(i, 4).compare(u"FROM", Qt::CaseInsensitive) == 0;
}

qsizetype firstFrom(const QString& text)
{
    return text.indexOf(u"FROM", 0, Qt::CaseInsensitive);
}

QString withRowidOfAlias(const QString& tekst, const QString& alias)
{
    QString result = tekst;
    const qsizetype selectList = skipBlanksAndBreaks(tekst, 6);
    result.insert(selectList, alias + QStringLiteral(".rowid,"));
    return result;
}

// Qualifies every select item with xxx and returns whether any was found.
bool qualifySelectItems(QString& text)
{
    bool qualified = false;
    qsizetype i = 6;
    while (true) {
        i = skipBlanksAndBreaks(text, i);
        if (i >= text.size() || fromAt(text, i))
            break;
        const qsizetype start = i;
        while (i < text.size() && !endsWord(text[i]) && !fromAt(text, i))
            ++i;
        if (i > start) {
            text.insert(start, QStringLiteral("xxx."));
            i += 4;
            qualified = true;
        }
        i = skipSeparators(text, i);
        if (i >= text.size() || fromAt(text, i))
            break;
    }
    return qualified;
}

void appendRowidToSelectList(QString& text)
{
    qsizetype p = firstFrom(text);
    if (p < 0)
        return;
    while (p > 0 && endsWord(text[p - 1]))
        --p;
    text.insert(p, QStringLiteral(",rowid"));
}

// Gives the table the alias xxx and points the rest of the statement at it.
void aliasTable(QString& text)
{
    const qsizetype from = firstFrom(text);
    if (from < 0)
        return;
    const qsizetype start = skipBlanksAndBreaks(text, from + 4);
    const qsizetype end = wordEnd(text, start);
    const QString table = text.mid(start, end - start);
    if (table.isEmpty())
        return;
    const QString alias = QStringLiteral(" xxx");
    text.insert(end, alias);
    const qsizetype restStart = end + alias.size();
    text = text.left(restStart) + replaceEvery(text.mid(restStart), table, QStringLiteral("xxx"));
}

} // namespace

void fileDirName(const QString& niz, QString& fileName, QString& fileDir)
{
    const qsizetype last = std::max(niz.lastIndexOf(u'\\'), niz.lastIndexOf(u'/'));
    if (last < 0) {
        fileName = niz;
        fileDir.clear();
        return;
    }
    fileDir = niz.left(last + 1);
    fileName = niz.mid(last + 1, maxFileNameLength);
}

QString descriptorText(const QString& currDescriptor)
{
    if (!currDescriptor.startsWith(u'#'))
        return currDescriptor;
    bool ok = false;
    const int code = currDescriptor.mid(1, 10).trimmed().toInt(&ok);
    // A code that is no character leaves the setting as it is written.
    if (!ok || code < 0 || code > 0xFFFF)
        return currDescriptor;
    return QString(QChar(static_cast<char16_t>(code)));
}

QString withoutLineFeeds(const QString& niz)
{
    QString result = niz;
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\r"));
    return result;
}

QString clipboardWord(const QString& clipboardText)
{
    return clipboardText.size() <= maxClipboardWord ? clipboardText : QString();
}

QString insertTemplate(bool newline, const QString& niz, const QString& clipboardText, const QString& newLine)
{
    const QString nl = newline ? newLine : QString();
    QString word = clipboardWord(clipboardText);
    if (word.isEmpty())
        word = QStringLiteral("?");
    QString capitalised = word;
    capitalised[0] = capitalised[0].toUpper();

    QString body;
    body.reserve(niz.size());
    qsizetype i = 0;
    while (i < niz.size()) {
        if (niz[i] == u':' && i + 1 < niz.size() && niz[i + 1] == u'?') {
            body += (i > 0 && niz[i - 1] == u' ') ? word : capitalised;
            i += 2;
        } else {
            body += niz[i++];
        }
    }
    return nl + body + nl + QStringLiteral(" ");
}

QString withoutClosingSemicolon(const QString& niz)
{
    qsizetype p = niz.size() - 1;
    while (p >= 0 && isBlankOrBreak(niz[p]))
        --p;
    if (p < 0 || niz[p] != u';')
        return niz;
    if (niz.size() - 1 - p < minBlanksAfterSemicolon)
        return niz;
    const qsizetype before = std::max<qsizetype>(0, p - endLookBehind);
    if (niz.mid(before, p - before).toUpper().contains(u"END"))
        return niz;
    return niz.left(p) + niz.mid(p + 1, keptTailAfterSemicolon);
}

QString replaceEvery(const QString& text, const QString& oldText, const QString& newText)
{
    if (oldText.isEmpty())
        return text;
    QString result;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = text.indexOf(oldText, from, Qt::CaseSensitive);
        if (at < 0)
            break;
        result += QStringView(text).mid(from, at - from);
        result += newText;
        from = at + oldText.size();
    }
    result += QStringView(text).mid(from);
    return result;
}

LiveQuery liveQuery(const QString& tekst)
{
    LiveQuery unchanged{tekst, false};
    if (tekst.left(6).toUpper() != QLatin1String("SELECT"))
        return unchanged;
    const QString upper = tekst.toUpper();
    if (upper.contains(u"GROUP BY"))
        return {tekst, true};
    if (upper.contains(u"ROWID"))
        return unchanged;

    const qsizetype from = firstFrom(tekst);
    if (from < 0)
        return unchanged;
    const qsizetype tableEnd = wordEnd(tekst, skipBlanksAndBreaks(tekst, from + 5));
    const qsizetype follower = skipBlanksAndBreaks(tekst, tableEnd);

    if (follower < tekst.size() - 1 && tekst[follower] != u',') {
        const QString alias = tekst.mid(follower, wordEnd(tekst, follower) - follower);
        const QString upperAlias = alias.toUpper();
        if (upperAlias != QLatin1String("WHERE") && upperAlias != QLatin1String("ORDER"))
            return {withRowidOfAlias(tekst, alias), false};
    }

    if (tekst.contains(u"xxx.", Qt::CaseSensitive))
        return unchanged;
    QString result = tekst;
    if (qualifySelectItems(result))
        appendRowidToSelectList(result);
    aliasTable(result);
    return {result, false};
}

} // namespace vesk::shell::main_text
