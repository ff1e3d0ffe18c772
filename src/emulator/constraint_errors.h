#pragma once

#include "emulator/ora_error.h"
#include "emulator/sql/ast.h"

#include <optional>
#include <sqlite3.h>
#include <string_view>

namespace vesk::emu {

// SQLite enforces NOT NULL, primary and unique keys (unique indexes named after
// their constraint) and CHECK constraints (named "OWNER.NAME") natively; its
// messages name the table and columns or the constraint. This turns them into
// Oracle's errors: ORA-00001 unique constraint (OWNER.NAME) violated, ORA-01400
// / ORA-01407 for NULLs, ORA-02290 for CHECK. Foreign keys raise their Oracle
// texts from their triggers and need no mapping. nullopt: not a constraint message.
std::optional<OraError> mapConstraintError(sqlite3* db, std::string_view message, StatementKind kind);

} // namespace vesk::emu
