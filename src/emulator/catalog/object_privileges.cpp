/*
 * Decides whether a session may read, write, execute, grant or create objects by querying
 * SYS.OBJAUTH$, SYS.SYSAUTH$ and SYS.ROLEAUTH$ on the session's own connection. Every check names
 * the rights user, not the logged-on user, as the one whose grants count. SYSDBA passes only while
 * session rights are in force. Grant queries are built by putting the grantees text chosen by
 * granteesInForce in front of a SELECT that joins it. When no object grant matches, the matching
 * ANY system privilege is tried.
 */
#include "emulator/catalog/object_privileges.h"

#include "emulator/catalog/catalog_schema.h"
#include "emulator/ora_error.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"

#include <string>

namespace vesk::emu::catalog {
namespace {

// The user, PUBLIC and every role granted to them, directly or through roles.
constexpr const char* grantees = R"(
    WITH RECURSIVE grantees(id) AS (
      SELECT ?1 UNION SELECT 1
      UNION SELECT r."ROLE#" FROM "SYS.ROLEAUTH$" r JOIN grantees g ON r."GRANTEE#" = g.id))";

// Inside definer-rights code the owner's direct grants and PUBLIC's count;
// roles and SYSDBA do not.
constexpr const char* ownerGrantees = R"(
    WITH grantees(id) AS (SELECT ?1 UNION SELECT 1))";

// The returned text defines the CTE grantees from parameter ?1, the rights user id. Any query
// appended to it must bind ?1 the same way and number its own parameters from ?2.
const char* granteesInForce(const Session& session)
{
    return session.sessionRightsInForce() ? grantees : ownerGrantees;
}

// Inside definer-rights code a SYSDBA caller gets no bypass and is checked like any other user.
bool sysdbaInForce(const Session& session)
{
    return session.sessionRightsInForce() && session.isSysDba();
}

// A nullptr result means no ANY form exists, so only an object grant can allow the privilege. For
// example, EXECUTE on a table or INSERT on a sequence gives nullptr. (Sequence, "ALTER") gives
// "ALTER ANY SEQUENCE".
const char* anyPrivilegeFor(ObjectType type, std::string_view privilege)
{
    switch (type) {
    case ObjectType::Table:
    case ObjectType::View:
        if (privilege == "SELECT")
            return "SELECT ANY TABLE";
        if (privilege == "INSERT")
            return "INSERT ANY TABLE";
        if (privilege == "UPDATE")
            return "UPDATE ANY TABLE";
        if (privilege == "DELETE")
            return "DELETE ANY TABLE";
        if (privilege == "ALTER")
            return "ALTER ANY TABLE";
        return nullptr;
    case ObjectType::Sequence:
        if (privilege == "SELECT")
            return "SELECT ANY SEQUENCE";
        if (privilege == "ALTER")
            return "ALTER ANY SEQUENCE";
        return nullptr;
    case ObjectType::Procedure:
    case ObjectType::Function:
    case ObjectType::Package:
        return privilege == "EXECUTE" ? "EXECUTE ANY PROCEDURE" : nullptr;
    default:
        return nullptr;
    }
}

} // namespace

bool holdsObjectPrivilege(Session& session, const ObjectEntry& entry, std::string_view privilege)
{
    // The owner is compared with rightsUser, so inside definer-rights code the definer's objects
    // count as the session's own.
    if (sysdbaInForce(session) || entry.owner == session.rightsUser())
        return true;
    SqliteStatement granted(session.connection(), std::string(granteesInForce(session)) + R"(
        SELECT 1 FROM "SYS.OBJAUTH$" a JOIN grantees g ON a."GRANTEE#" = g.id
        WHERE a."OBJ#" = ?2 AND a.PRIVILEGE = ?3 LIMIT 1)");
    granted.bind(1, session.rightsUserId()).bind(2, entry.objectId).bind(3, privilege);
    if (granted.step())
        return true;
    granted.reset();
    // No ANY privilege reaches SYS's objects. Without an object grant, INSERT on a SYS table is
    // refused even with INSERT ANY TABLE.
    if (entry.owner == "SYS")
        return privilege == "SELECT" && session.hasSystemPrivilege("SELECT ANY DICTIONARY");
    const char* any = anyPrivilegeFor(entry.type, privilege);
    return any && session.hasSystemPrivilege(any);
}

void requireStatementAccess(Session& session, StatementKind kind, const std::vector<ObjectEntry>& accessed,
                            std::optional<int64_t> targetObjectId)
{
    if (sysdbaInForce(session))
        return;
    // written stays null for every statement kind except INSERT, UPDATE and DELETE. Objects in any
    // other statement then need only SELECT or EXECUTE.
    const char* written = kind == StatementKind::Insert   ? "INSERT"
                          : kind == StatementKind::Update ? "UPDATE"
                          : kind == StatementKind::Delete ? "DELETE"
                                                          : nullptr;
    for (const auto& entry : accessed) {
        if (entry.owner == session.rightsUser())
            continue;
        const char* needed = "SELECT";
        // Only the entry whose id equals targetObjectId needs the write privilege; other tables
        // the DML reads need SELECT. For INSERT INTO A SELECT * FROM B with target A, A needs
        // INSERT and B needs SELECT.
        if (written && targetObjectId && entry.objectId == *targetObjectId)
            needed = written;
        else if (entry.type == ObjectType::Procedure || entry.type == ObjectType::Function ||
                 entry.type == ObjectType::Package)
            needed = "EXECUTE";
        // The loop stops at the first object that fails, so the order of accessed decides which
        // object raises ORA-01031.
        if (!holdsObjectPrivilege(session, entry, needed))
            throw oraError(1031, "insufficient privileges");
    }
}

bool mayGrantObjectPrivilege(Session& session, const ObjectEntry& entry, std::string_view privilege)
{
    if (sysdbaInForce(session) || entry.owner == session.rightsUser())
        return true;
    // There is no grantees CTE here. Only grants to the rights user (?1) or to grantee 1 count,
    // never grants through roles. Unlike holdsObjectPrivilege, SYS's objects get no exception
    // before the GRANT ANY OBJECT PRIVILEGE fallback.
    SqliteStatement granted(session.connection(), R"(
        SELECT 1 FROM "SYS.OBJAUTH$" WHERE "OBJ#" = ?2 AND PRIVILEGE = ?3 AND GRANTABLE = 'YES'
        AND "GRANTEE#" IN (?1, 1) LIMIT 1)");
    granted.bind(1, session.rightsUserId()).bind(2, entry.objectId).bind(3, privilege);
    if (granted.step())
        return true;
    granted.reset();
    return session.hasSystemPrivilege("GRANT ANY OBJECT PRIVILEGE");
}

bool holdsWithAdminOption(Session& session, std::string_view privilegeOrRole)
{
    if (sysdbaInForce(session))
        return true;
    // ?2 serves both halves, so the same text may name a system privilege (found in SYSAUTH$) or a
    // role, matched by its USER$ name. In SQLite the trailing LIMIT 1 applies to the whole UNION
    // ALL.
    SqliteStatement held(session.connection(), std::string(granteesInForce(session)) + R"(
        SELECT 1 FROM "SYS.SYSAUTH$" s JOIN grantees g ON s."GRANTEE#" = g.id
        WHERE s.PRIVILEGE = ?2 AND s.ADMIN_OPTION = 'YES'
        UNION ALL
        SELECT 1 FROM "SYS.ROLEAUTH$" r JOIN grantees g ON r."GRANTEE#" = g.id
        JOIN "SYS.USER$" u ON u."USER#" = r."ROLE#"
        WHERE u.NAME = ?2 AND r.ADMIN_OPTION = 'YES' LIMIT 1)");
    held.bind(1, session.rightsUserId()).bind(2, privilegeOrRole);
    return held.step();
}

void requireCreateCodePrivilege(Session& session, const std::string& schema, const std::string& objectType)
{
    if (sysdbaInForce(session))
        return;
    bool trigger = objectType == "TRIGGER";
    // starts_with covers both TYPE and TYPE BODY. Every other object type, such as FUNCTION or
    // PACKAGE BODY, needs the PROCEDURE privileges.
    bool type = objectType.starts_with("TYPE");
    const char* own = trigger ? "CREATE TRIGGER" : type ? "CREATE TYPE" : "CREATE PROCEDURE";
    const char* any = trigger ? "CREATE ANY TRIGGER" : type ? "CREATE ANY TYPE" : "CREATE ANY PROCEDURE";
    // An empty schema means the current schema, which can differ from the rights user. For rights
    // user SCOTT, schema "HR" needs CREATE ANY PROCEDURE. An empty schema while the current schema
    // is SCOTT is satisfied by CREATE PROCEDURE.
    std::string owner = schema.empty() ? session.currentSchema() : schema;
    // In the session's own schema, holding only the ANY form also suffices.
    bool allowed = owner == session.rightsUser()
                       ? session.hasSystemPrivilege(own) || session.hasSystemPrivilege(any)
                       : session.hasSystemPrivilege(any);
    if (!allowed)
        throw oraError(1031, "insufficient privileges");
}

} // namespace vesk::emu::catalog
