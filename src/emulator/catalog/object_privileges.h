#pragma once

#include "emulator/catalog/session_catalog.h"
#include "emulator/sql/ast.h"

#include <optional>
#include <string_view>
#include <vector>

namespace vesk::emu {
class Session;
}

namespace vesk::emu::catalog {

// Whether the session may use `privilege` (SELECT, INSERT, UPDATE, DELETE,
// EXECUTE, ALTER, ...) on a visible object: its own objects always; others
// through an object grant to the user, PUBLIC or one of the user's roles, or
// the matching ANY privilege (SYS's objects: SELECT ANY DICTIONARY for SELECT
// only, as Oracle keeps the dictionary out of the ANY privileges).
bool holdsObjectPrivilege(Session& session, const ObjectEntry& entry, std::string_view privilege);

// Checks every object a translated query or DML statement touched: the table
// written needs INSERT, UPDATE or DELETE, every other object SELECT (functions
// and packages EXECUTE). ORA-01031 for the first that is visible but not
// allowed (what is not visible at all never got this far: ORA-00942).
void requireStatementAccess(Session& session, StatementKind kind, const std::vector<ObjectEntry>& accessed,
                            std::optional<int64_t> targetObjectId);

// Whether the session may pass `privilege` on to others: its own object, a
// grant WITH GRANT OPTION (to the user or PUBLIC; role grants do not count, as
// in Oracle), or GRANT ANY OBJECT PRIVILEGE.
bool mayGrantObjectPrivilege(Session& session, const ObjectEntry& entry, std::string_view privilege);

// Whether the session holds a system privilege or a role WITH ADMIN OPTION
// (directly or through a role).
bool holdsWithAdminOption(Session& session, std::string_view privilegeOrRole);

// CREATE [OR REPLACE] PROCEDURE/FUNCTION/PACKAGE [BODY]/TRIGGER in `schema`
// (empty: the current one): CREATE PROCEDURE / CREATE TRIGGER in the own
// schema, the ANY form in another; ORA-01031 otherwise.
void requireCreateCodePrivilege(Session& session, const std::string& schema, const std::string& objectType);

} // namespace vesk::emu::catalog
