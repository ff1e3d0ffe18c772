#pragma once

#include "emulator/plsql/plsql_host.h"

#include <string_view>

namespace vesk::emu::plsql {

// Runs an anonymous PL/SQL block as the client sent it, in the session behind
// `host`. Host binds (:x) are read and written through `binds` (may be null
// when the block uses none). Throws OraError: ORA-06550 with line and column
// when the block does not compile; the raised error with its ORA-06512 lines
// when it fails at run time (lines written to DBMS_OUTPUT before stay readable).
void runAnonymousBlock(PlsqlHost& host, std::string_view text, HostBinds* binds);

} // namespace vesk::emu::plsql
