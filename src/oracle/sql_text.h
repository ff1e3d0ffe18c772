#pragma once

#include <QString>
#include <QStringList>

namespace vesk::oracle {

// The statement text as sent: the lines joined with CR LF, so that the error
// line and position the instance reports count in the caller's lines.
QString joinSqlLines(const QStringList& lines);

// The bind names of a statement (upper case, without colon, each once, in
// order of first use), outside quotes and comments; none for CREATE
// statements, whose ":new"/":old" and ":=" are not binds.
QStringList bindNamesOf(const QString& sql);

// The first word of the statement, upper case, after blanks and comments.
QString firstKeywordOf(const QString& sql);

// True when the word ROWID occurs outside quotes and comments.
bool selectsRowId(const QString& sql);

// Where a top-level clause starts in a SELECT (outside parentheses, quotes
// and comments); -1 when absent.
struct TopLevelClauses
{
    int where = -1;     // index of the W of WHERE
    int tailStart = -1; // first of GROUP BY, HAVING, ORDER BY, CONNECT BY, START WITH, FOR UPDATE, UNION,
                        // MINUS, INTERSECT
    int fromStart = -1; // index just after FROM
};
TopLevelClauses scanTopLevel(const QString& sql);

// The table of a single-table FROM ("owner.table alias"), as written; empty
// when the query reads several tables or a subquery.
QString singleFromTable(const QString& sql);

// Adds `condition` to the statement's WHERE (AND-ed with what is there).
QString addWhereCondition(const QString& sql, const QString& condition);

// Oracle identifier rules: ^[A-Za-z][A-Za-z0-9_$#]{0,29}$.
bool isPlainIdentifier(const QString& name);
// A column or table name as SQL: plain identifiers as they are, others quoted.
QString sqlName(const QString& name);

} // namespace vesk::oracle
