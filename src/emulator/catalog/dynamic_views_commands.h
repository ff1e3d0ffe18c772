#pragma once

#include <sqlite3.h>
#include <string_view>

namespace vesk::emu {

class Session;

// Instance commands that act on the live state behind the V$ views.

// The ALTER SYSTEM forms the parser leaves as text (the words after ALTER
// SYSTEM): KILL SESSION 'sid,serial#' [IMMEDIATE]. Needs ALTER SYSTEM.
// Returns false when `text` is no such command; throws ORA-00026 (bad session
// id), ORA-00027 (own session), ORA-00030 (no such session).
bool runAlterSystemCommand(Session& session, std::string_view text);

// ALTER ROLLBACK SEGMENT name ONLINE|OFFLINE, in the caller's transaction:
// V$ROLLNAME and V$ROLLSTAT list the online segments. ORA-01534 when there is
// no such segment.
void alterRollbackSegment(sqlite3* db, std::string_view name, bool online);

} // namespace vesk::emu
