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
//                                       data" (hierarchies without NOCYCLE).
void registerRowidFunctions(sqlite3* db);

} // namespace vesk::emu
