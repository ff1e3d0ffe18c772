#pragma once

#include <QDateTime>
#include <QString>

namespace vesk::oracle {

// Numbers as Oracle prints them without a mask: shortest form, no leading
// zero before the point (".5", "-.25"), integers without a point.
QString oracleNumberText(qint64 value);
QString oracleNumberText(double value);

// A date by an Oracle format model (NLS_DATE_FORMAT): DD, MM, MON, MONTH, YYYY,
// YY, RR, RRRR, HH24, HH/HH12, MI, SS, AM/PM, DY, DAY; other characters and
// double-quoted text are copied.
QString oracleDateText(const QDateTime& value, const QString& format);

// A LONG or CLOB value as a grid cell shows it: its first line, cut to
// `maxChars` characters, with "..." when anything was left out.
QString shortenedLongText(const QString& text, int maxChars = 100);

} // namespace vesk::oracle
