#include "oracle/sql_text.h"

#include <QRegularExpression>

namespace vesk::oracle {

namespace {

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c == QLatin1Char('#');
}

// Walks the text and calls `code(i)` for every character outside quotes and
// comments; `depth` follows parentheses.
template <typename F> void walkCode(const QString& s, F&& code)
{
    const int n = static_cast<int>(s.size());
    int depth = 0;
    for (int i = 0; i < n; ++i) {
        const QChar c = s[i];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const QChar q = c;
            ++i;
            while (i < n && s[i] != q)
                ++i;
            continue;
        }
        if (c == QLatin1Char('-') && i + 1 < n && s[i + 1] == QLatin1Char('-')) {
            while (i < n && s[i] != QLatin1Char('\n'))
                ++i;
            continue;
        }
        if (c == QLatin1Char('/') && i + 1 < n && s[i + 1] == QLatin1Char('*')) {
            i += 2;
            while (i + 1 < n && !(s[i] == QLatin1Char('*') && s[i + 1] == QLatin1Char('/')))
                ++i;
            ++i;
            continue;
        }
        if (c == QLatin1Char('('))
            ++depth;
        else if (c == QLatin1Char(')'))
            --depth;
        if (!code(i, depth))
            return;
    }
}

bool wordAt(const QString& s, int i, QLatin1StringView word)
{
    const int n = static_cast<int>(s.size());
    const int len = static_cast<int>(word.size());
    if (i + len > n)
        return false;
    if (i > 0 && isWordChar(s[i - 1]))
        return false;
    if (i + len < n && isWordChar(s[i + len]))
        return false;
    return QStringView(s).mid(i, len).compare(word, Qt::CaseInsensitive) == 0;
}

// The index after `word` and the blanks that follow it, when the next word is `word`.
int skipBlanks(const QString& s, int i)
{
    while (i < s.size() && s[i].isSpace())
        ++i;
    return i;
}

} // namespace

QString joinSqlLines(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

QString firstKeywordOf(const QString& sql)
{
    QString word;
    walkCode(sql, [&](int i, int) {
        const QChar c = sql[i];
        if (c.isSpace() || c == QLatin1Char('('))
            return word.isEmpty();
        if (!isWordChar(c))
            return false;
        word += c.toUpper();
        return true;
    });
    return word;
}

QStringList bindNamesOf(const QString& sql)
{
    QStringList names;
    if (firstKeywordOf(sql) == QLatin1String("CREATE"))
        return names;
    const int n = static_cast<int>(sql.size());
    int skipUntil = -1;
    walkCode(sql, [&](int i, int) {
        if (i < skipUntil || sql[i] != QLatin1Char(':'))
            return true;
        int j = i + 1;
        if (j >= n || !(isWordChar(sql[j])))
            return true;
        while (j < n && isWordChar(sql[j]))
            ++j;
        const QString name = sql.mid(i + 1, j - i - 1).toUpper();
        if (!names.contains(name))
            names.push_back(name);
        skipUntil = j;
        return true;
    });
    return names;
}

bool selectsRowId(const QString& sql)
{
    bool found = false;
    walkCode(sql, [&](int i, int) {
        if (wordAt(sql, i, QLatin1StringView("ROWID"))) {
            found = true;
            return false;
        }
        return true;
    });
    return found;
}

TopLevelClauses scanTopLevel(const QString& sql)
{
    TopLevelClauses r;
    walkCode(sql, [&](int i, int depth) {
        if (depth != 0)
            return true;
        if (r.fromStart < 0 && wordAt(sql, i, QLatin1StringView("FROM"))) {
            r.fromStart = i + 4;
            return true;
        }
        if (r.where < 0 && r.tailStart < 0 && wordAt(sql, i, QLatin1StringView("WHERE"))) {
            r.where = i;
            return true;
        }
        if (r.tailStart >= 0)
            return false;
        static const QLatin1StringView twoWord[] = {QLatin1StringView("GROUP"), QLatin1StringView("ORDER"),
                                                    QLatin1StringView("CONNECT"), QLatin1StringView("START"),
                                                    QLatin1StringView("FOR")};
        static const QLatin1StringView oneWord[] = {QLatin1StringView("HAVING"), QLatin1StringView("UNION"),
                                                    QLatin1StringView("MINUS"),
                                                    QLatin1StringView("INTERSECT")};
        for (auto w : oneWord) {
            if (wordAt(sql, i, w)) {
                r.tailStart = i;
                return false;
            }
        }
        for (auto w : twoWord) {
            if (wordAt(sql, i, w)) {
                const int next = skipBlanks(sql, i + static_cast<int>(w.size()));
                if (wordAt(sql, next, QLatin1StringView("BY")) ||
                    wordAt(sql, next, QLatin1StringView("WITH")) ||
                    wordAt(sql, next, QLatin1StringView("UPDATE"))) {
                    r.tailStart = i;
                    return false;
                }
            }
        }
        return true;
    });
    return r;
}

QString singleFromTable(const QString& sql)
{
    const TopLevelClauses c = scanTopLevel(sql);
    if (c.fromStart < 0)
        return {};
    int end = c.where >= 0 ? c.where : (c.tailStart >= 0 ? c.tailStart : static_cast<int>(sql.size()));
    QString from = sql.mid(c.fromStart, end - c.fromStart);
    // Comments inside the FROM part are rare; drop them before splitting.
    from.remove(
        QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    from.remove(QRegularExpression(QStringLiteral("--[^\\n]*")));
    from = from.trimmed();
    if (from.isEmpty() || from.contains(QLatin1Char(',')) || from.contains(QLatin1Char('(')) ||
        from.contains(QLatin1Char('@')))
        return {};
    const QStringList parts = from.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    if (parts.size() > 2)
        return {}; // a JOIN or something else we cannot update through
    return parts.first();
}

QString addWhereCondition(const QString& sql, const QString& condition)
{
    const TopLevelClauses c = scanTopLevel(sql);
    const int tail = c.tailStart >= 0 ? c.tailStart : static_cast<int>(sql.size());
    if (c.where >= 0) {
        // The line break keeps a trailing "--" comment from swallowing the parenthesis.
        const int afterWhere = c.where + 5;
        return sql.left(afterWhere) + QStringLiteral(" (") + condition + QStringLiteral(") and (") +
               sql.mid(afterWhere, tail - afterWhere) + QStringLiteral("\r\n) ") + sql.mid(tail);
    }
    return sql.left(tail) + QStringLiteral(" where ") + condition + QLatin1Char(' ') + sql.mid(tail);
}

bool isPlainIdentifier(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^[A-Za-z][A-Za-z0-9_$#]{0,29}$"));
    return re.match(name).hasMatch();
}

QString sqlName(const QString& name)
{
    if (isPlainIdentifier(name))
        return name;
    QString quoted = name;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace vesk::oracle
