#include "platform/sql_names.h"

#include <QStringList>
#include <stdexcept>

namespace vesk::platform {

namespace {

constexpr qsizetype kMaxIdentifierBytes = 128;

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

bool isUnquotedIdentifier(const QString& name)
{
    if (name.isEmpty() || name.toUtf8().size() > kMaxIdentifierBytes || !name[0].isLetter())
        return false;
    for (QChar c : name)
        if (!c.isLetter() && !isAsciiDigit(c) && c != u'_' && c != u'$' && c != u'#')
            return false;
    return true;
}

bool isQuotedIdentifier(const QString& name)
{
    if (name.size() < 3 || !name.startsWith(u'"') || !name.endsWith(u'"'))
        return false;
    const QString inner = name.mid(1, name.size() - 2);
    return inner.toUtf8().size() <= kMaxIdentifierBytes && !inner.contains(u'"') && !inner.contains(QChar(0));
}

// Splits at dots outside double quotes.
QStringList splitQualified(const QString& name)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (QChar c : name) {
        if (c == u'"')
            quoted = !quoted;
        if (c == u'.' && !quoted) {
            parts.append(part);
            part.clear();
        } else {
            part.append(c);
        }
    }
    parts.append(part);
    return parts;
}

[[noreturn]] void refuse(const QString& what, const QString& name)
{
    throw std::invalid_argument(
        QStringLiteral("\"%1\" is not a valid Oracle %2.").arg(name.left(200), what).toStdString());
}

} // namespace

bool isValidOracleIdentifier(const QString& name)
{
    return isUnquotedIdentifier(name) || isQuotedIdentifier(name);
}

QString checkedIdentifier(const QString& name)
{
    if (!isValidOracleIdentifier(name))
        refuse(QStringLiteral("identifier"), name);
    return name;
}

QString checkedQualifiedName(const QString& name)
{
    const QStringList parts = splitQualified(name);
    if (parts.size() > 2)
        refuse(QStringLiteral("name (expected NAME or OWNER.NAME)"), name);
    for (const QString& part : parts)
        if (!isValidOracleIdentifier(part))
            refuse(QStringLiteral("name (expected NAME or OWNER.NAME)"), name);
    return name;
}

QString quoteLiteral(const QString& value)
{
    if (value.contains(QChar(0)))
        throw std::invalid_argument("A text literal cannot contain a NUL character.");
    QString doubled = value;
    doubled.replace(u'\'', QStringLiteral("''"));
    return u'\'' + doubled + u'\'';
}

} // namespace vesk::platform
