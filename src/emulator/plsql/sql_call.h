#pragma once

#include "emulator/plsql/plsql_host.h"

#include <sqlite3.h>

namespace vesk::emu::plsql {

// Registers ora_plsql_call('OWNER', 'PACKAGE', 'NAME', args...) on a session's
// connection: the translator calls stored functions named in SQL through it.
// The function runs in the session behind `host` (which must outlive the
// connection); its errors reach SQL as their Oracle text with the ORA-06512 lines.
void registerPlsqlCall(sqlite3* db, PlsqlHost* host);

// Runs a stored function with values; throws OraError as a block would.
PlValue callStoredFunction(PlsqlHost& host, const std::string& owner, const std::string& package,
                           const std::string& name, const std::vector<PlValue>& args);

} // namespace vesk::emu::plsql
