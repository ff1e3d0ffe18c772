#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct sqlite3;

namespace vesk::emu {

// Oracle's ROWID text for a row: 18 characters of Oracle's alphabet (A-Z a-z 0-9 + /),
// 6 for the table's object id and 12 for the SQLite rowid, most significant first.
std::string encodeRowid(int64_t objectId, int64_t rowid);
// False when text is not a ROWID of that form.
bool decodeRowid(std::string_view text, int64_t& objectId, int64_t& rowid);

// Registers on a connection the functions the translator emits beside those of
// sql/functions.h:
//   ora_rowid(object_id, rowid)         the ROWID text of a row;
//   ora_rowid_rowno(object_id, text)    the SQLite rowid the text names when it
//                                       belongs to that object, else NULL;
//                                       "ORA-01410: invalid ROWID" when text is
//                                       not a ROWID (NULL gives NULL);
//   ora_single_row(value)               aggregate: the value of the only row,
//                                       NULL without rows, "ORA-01427: single-row
//                                       subquery returns more than one row" on a
//                                       second row (scalar subqueries);
//   ora_connect_by_loop()               raises "ORA-01436: CONNECT BY loop in user
//                                       data" (hierarchies without NOCYCLE);
// and those of registerQueryFunctions.
void registerRowidFunctions(sqlite3* db);

// ROWNUM conditions and the statistical aggregates (sql/query_functions.cpp):
//   ora_rownum_take(token, accepted, source...)  counts an accepted row of one
//                                       execution and returns accepted (0/1);
//   ora_rownum_peek(token)              the ROWNUM the row at hand would get: the
//                                       count of the same token's take plus one;
//   ora_variance, ora_stddev            aggregates: sample variance/deviation, 0
//                                       for a single row (Oracle's VARIANCE, STDDEV);
//   ora_var_samp, ora_stddev_samp       the same, NULL for a single row;
//   ora_var_pop, ora_stddev_pop         population variance/deviation.
void registerQueryFunctions(sqlite3* db);

} // namespace vesk::emu
