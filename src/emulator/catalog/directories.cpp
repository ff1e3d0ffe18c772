#include "emulator/catalog/directories.h"

#include "emulator/catalog/catalog_schema.h"
#include "emulator/catalog/session_catalog.h"
#include "emulator/catalog/user_admin.h"
#include "emulator/ora_error.h"
#include "emulator/session.h"
#include "emulator/sql/ast.h"
#include "emulator/sqlite_util.h"

namespace vesk::emu::catalog {

void createDirectoryTable(sqlite3* db)
{
    execSql(db,
            R"(CREATE TABLE IF NOT EXISTS "SYS.DIR$" ("OBJ#" INTEGER PRIMARY KEY, OS_PATH TEXT NOT NULL))");
}

std::optional<DirectoryEntry> findDirectory(sqlite3* db, const std::string& name)
{
    createDirectoryTable(db);
    SqliteStatement find(
        db, R"(SELECT o."OBJ#", d.OS_PATH FROM "SYS.OBJ$" o JOIN "SYS.DIR$" d ON d."OBJ#" = o."OBJ#"
                                WHERE o."OWNER#" = 0 AND o."TYPE#" = 23 AND o.NAME = ?1)");
    find.bind(1, name);
    if (!find.step())
        return std::nullopt;
    return DirectoryEntry{find.integer(0), find.text(1)};
}

void createDirectory(Session& session, const std::string& name, const std::string& path, bool orReplace)
{
    session.requireSystemPrivilege("CREATE ANY DIRECTORY");
    {
        sqlite3* db = session.connection();
        auto existing = findDirectory(db, name);
        if (existing && !orReplace)
            throw oraError(955, "name is already used by an existing object");
        if (existing) {
            SqliteStatement update(db, R"(UPDATE "SYS.DIR$" SET OS_PATH = ?2 WHERE "OBJ#" = ?1)");
            update.bind(1, existing->objectId).bind(2, path);
            update.run();
            SqliteStatement touch(db, R"(UPDATE "SYS.OBJ$" SET MTIME = ?2, STIME = ?2 WHERE "OBJ#" = ?1)");
            touch.bind(1, existing->objectId).bind(2, session.sysdate());
            touch.run();
            return;
        }
        if (findObject(db, "SYS", name, directoryNamespace))
            throw oraError(955, "name is already used by an existing object");
        int64_t id = queryInteger(db, R"(SELECT MAX("OBJ#") + 1 FROM "SYS.OBJ$")").value_or(1000);
        SqliteStatement object(
            db, R"(INSERT INTO "SYS.OBJ$" ("OBJ#", "OWNER#", NAME, "TYPE#", NAMESPACE, CTIME, MTIME,
                                      STIME, STATUS) VALUES (?1, 0, ?2, 23, 9, ?3, ?3, ?3, 1))");
        object.bind(1, id).bind(2, name).bind(3, session.sysdate());
        object.run();
        SqliteStatement dir(db, R"(INSERT INTO "SYS.DIR$" ("OBJ#", OS_PATH) VALUES (?1, ?2))");
        dir.bind(1, id).bind(2, path);
        dir.run();
        if (session.userId() != sysUserId) {
            for (const char* privilege : {"READ", "WRITE"}) {
                SqliteStatement grant(
                    db, R"(INSERT INTO "SYS.OBJAUTH$" ("OBJ#", "GRANTOR#", "GRANTEE#", PRIVILEGE,
                                             GRANTABLE) VALUES (?1, 0, ?2, ?3, 'YES') ON CONFLICT DO NOTHING)");
                grant.bind(1, id).bind(2, session.userId()).bind(3, std::string(privilege));
                grant.run();
            }
        }
    }
}

void dropDirectory(Session& session, const std::string& name)
{
    session.requireSystemPrivilege("DROP ANY DIRECTORY");
    {
        sqlite3* db = session.connection();
        auto existing = findDirectory(db, name);
        if (!existing)
            throw oraError(4043, "object " + name + " does not exist");
        for (const char* sql :
             {R"(DELETE FROM "SYS.OBJAUTH$" WHERE "OBJ#" = ?1)",
              R"(DELETE FROM "SYS.DIR$" WHERE "OBJ#" = ?1)", R"(DELETE FROM "SYS.OBJ$" WHERE "OBJ#" = ?1)"}) {
            SqliteStatement del(db, sql);
            del.bind(1, existing->objectId);
            del.run();
        }
    }
}

void grantOnDirectory(Session& session, const GrantStatement& s)
{
    sqlite3* db = session.connection();
    auto directory = findDirectory(db, s.object->name);
    if (!directory)
        throw oraError(942, "table or view does not exist", s.object->pos.line, s.object->pos.column);
    std::vector<std::string> privileges;
    for (const auto& privilege : s.privileges) {
        if (privilege == "ALL" || privilege == "ALL PRIVILEGES") {
            privileges.insert(privileges.end(), {"READ", "WRITE", "EXECUTE"});
        } else if (privilege == "READ" || privilege == "WRITE" || privilege == "EXECUTE") {
            privileges.push_back(privilege);
        } else {
            throw oraError(22928, "invalid privilege on directories");
        }
    }
    bool grant = s.kind == StatementKind::Grant;
    bool mayGrantAll =
        session.userId() == sysUserId || session.hasSystemPrivilege("GRANT ANY OBJECT PRIVILEGE");
    for (const auto& privilege : privileges) {
        if (!mayGrantAll) {
            SqliteStatement own(db, R"(SELECT 1 FROM "SYS.OBJAUTH$" WHERE "OBJ#" = ?1 AND "GRANTEE#" = ?2
                                       AND PRIVILEGE = ?3 AND GRANTABLE = 'YES')");
            own.bind(1, directory->objectId).bind(2, session.userId()).bind(3, privilege);
            if (!own.step())
                throw oraError(1031, "insufficient privileges");
        }
        for (const auto& grantee : s.grantees) {
            auto account = findAccount(db, grantee.text);
            if (!account)
                throw oraError(1917, "user or role '" + grantee.text + "' does not exist", grantee.pos.line,
                               grantee.pos.column);
            if (grant) {
                SqliteStatement insert(
                    db, R"(INSERT INTO "SYS.OBJAUTH$" ("OBJ#", "GRANTOR#", "GRANTEE#", PRIVILEGE,
                                              GRANTABLE) VALUES (?1, ?2, ?3, ?4, ?5) ON CONFLICT DO NOTHING)");
                insert.bind(1, directory->objectId).bind(2, session.userId()).bind(3, account->id);
                insert.bind(4, privilege).bind(5, std::string(s.withGrantOption ? "YES" : "NO"));
                insert.run();
            } else {
                SqliteStatement del(db, R"(DELETE FROM "SYS.OBJAUTH$" WHERE "OBJ#" = ?1 AND "GRANTEE#" = ?2
                                           AND PRIVILEGE = ?3)");
                del.bind(1, directory->objectId).bind(2, account->id).bind(3, privilege);
                del.run();
            }
        }
    }
}

std::vector<DictionaryView> directoryViews()
{
    const std::string columns = "OWNER V128, DIRECTORY_NAME V128, DIRECTORY_PATH V4000, ORIGIN_CON_ID N";
    const std::string base = R"(SELECT 'SYS', o.NAME, d.OS_PATH, 0 FROM "SYS.OBJ$" o JOIN "SYS.DIR$" d
  ON d."OBJ#" = o."OBJ#" WHERE o."TYPE#" = 23)";
    return {
        {"ALL_DIRECTORIES", "ALL_DIRECTORIES", columns, base + R"( AND (ora_uid() = 0
  OR o."OBJ#" IN (SELECT a."OBJ#" FROM "SYS.OBJAUTH$" a WHERE a."GRANTEE#" IN (SELECT "GRANTEE#" FROM "SYS.ORA$GRANTEES"))
  OR EXISTS (SELECT 1 FROM "SYS.ORA$SESSION_PRIVS" WHERE PRIVILEGE IN ('CREATE ANY DIRECTORY', 'DROP ANY DIRECTORY'))))",
         true},
        {"DBA_DIRECTORIES", "DBA_DIRECTORIES", columns, base, false},
    };
}

} // namespace vesk::emu::catalog
