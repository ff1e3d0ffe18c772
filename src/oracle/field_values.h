#pragma once

// Private to src/oracle: the field conversions queries and data sets share.

#include "oracle/backend.h"
#include "oracle/oracle_types.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace vesk::oracle::detail {

// Text values arrive with trailing blanks trimmed, as the client always did.
void trimTrailingBlanks(std::vector<DbValue>& row, const std::vector<ColumnInfo>& columns);
void trimTrailingBlanks(std::vector<CellView>& row, const std::vector<ColumnInfo>& columns);

TFieldType fieldTypeOf(ColumnKind kind);

QString valueAsString(const DbValue& v, const QString& nlsDateFormat);
qint64 valueAsInteger(const DbValue& v);
double valueAsFloat(const DbValue& v);
QDateTime valueAsDate(const DbValue& v);
bool valueAsBoolean(const DbValue& v);
// The value a column of this kind takes from a client value.
DbValue valueForColumn(const QVariant& value, ColumnKind kind);

} // namespace vesk::oracle::detail
