#include "oracle/oracle_display.h"

#include <cmath>
#include <cstring>

namespace vesk::oracle {

QString oracleNumberText(qint64 value)
{
    return QString::number(value);
}

QString oracleNumberText(double value)
{
    if (std::isnan(value))
        return QStringLiteral("~");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("~") : QStringLiteral("-~");
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<qint64>(value));
    QString s = QString::number(value, 'g', 15);
    if (s.contains(QLatin1Char('e'))) {
        // Oracle writes exponents as 1.5E+20.
        s = s.toUpper();
        return s;
    }
    if (s.startsWith(QStringLiteral("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QStringLiteral("-0.")))
        s.remove(1, 1);
    return s;
}

QString oracleDateText(const QDateTime& value, const QString& format)
{
    static const char* const months[] = {"JANUARY",   "FEBRUARY", "MARCH",    "APRIL",
                                         "MAY",       "JUNE",     "JULY",     "AUGUST",
                                         "SEPTEMBER", "OCTOBER",  "NOVEMBER", "DECEMBER"};
    static const char* const days[] = {"MONDAY", "TUESDAY",  "WEDNESDAY", "THURSDAY",
                                       "FRIDAY", "SATURDAY", "SUNDAY"};
    const QDate d = value.date();
    const QTime t = value.time();
    const QString f = format.toUpper();
    QString out;
    const int n = static_cast<int>(f.size());
    auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    for (int i = 0; i < n;) {
        auto at = [&](const char* token) {
            return f.mid(i, static_cast<int>(std::strlen(token))) == QLatin1String(token);
        };
        if (f[i] == QLatin1Char('"')) {
            const int end = f.indexOf(QLatin1Char('"'), i + 1);
            const int stop = end < 0 ? n : end;
            out += format.mid(i + 1, stop - i - 1);
            i = stop + 1;
        } else if (at("YYYY") || at("RRRR")) {
            out += QStringLiteral("%1").arg(d.year(), 4, 10, QLatin1Char('0'));
            i += 4;
        } else if (at("YY") || at("RR")) {
            out += two(d.year() % 100);
            i += 2;
        } else if (at("MONTH")) {
            out += QLatin1String(months[d.month() - 1]);
            i += 5;
        } else if (at("MON")) {
            out += QLatin1String(months[d.month() - 1]).left(3);
            i += 3;
        } else if (at("MM")) {
            out += two(d.month());
            i += 2;
        } else if (at("MI")) {
            out += two(t.minute());
            i += 2;
        } else if (at("DD")) {
            out += two(d.day());
            i += 2;
        } else if (at("DAY")) {
            out += QLatin1String(days[d.dayOfWeek() - 1]);
            i += 3;
        } else if (at("DY")) {
            out += QLatin1String(days[d.dayOfWeek() - 1]).left(3);
            i += 2;
        } else if (at("HH24")) {
            out += two(t.hour());
            i += 4;
        } else if (at("HH12") || at("HH")) {
            const int h = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
            out += two(h);
            i += at("HH12") ? 4 : 2;
        } else if (at("SS")) {
            out += two(t.second());
            i += 2;
        } else if (at("AM") || at("PM")) {
            out += t.hour() < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 2;
        } else {
            out += format[i];
            ++i;
        }
    }
    return out;
}

QString shortenedLongText(const QString& text, int maxChars)
{
    qsizetype end = text.indexOf(QLatin1Char('\n'));
    bool cut = end >= 0;
    QString first = cut ? text.left(end) : text;
    if (first.endsWith(QLatin1Char('\r')))
        first.chop(1);
    if (first.size() > maxChars) {
        first.truncate(maxChars);
        cut = true;
    }
    return cut ? first + QStringLiteral("...") : first;
}

} // namespace vesk::oracle
