#include "emulator/catalog/user_admin.h"

#include "emulator/catalog/catalog_schema.h"
#include "emulator/catalog/system_privileges.h"
#include "emulator/ora_error.h"
#include "emulator/password_hash.h"
#include "emulator/sqlite_util.h"

#include <algorithm>
#include <array>

namespace vesk::emu::catalog {
namespace {

AccountInfo requireUser(sqlite3* db, std::string_view name)
{
    auto account = findAccount(db, name);
    if (!account || account->isRole)
        throw oraError(1918, "user '" + std::string(name) + "' does not exist");
    return *account;
}

void exec(sqlite3* db, std::string_view sql, int64_t id)
{
    SqliteStatement stmt(db, sql);
    stmt.bind(1, id);
    stmt.run();
}

} // namespace

bool isSystemPrivilege(std::string_view privilege)
{
    const auto is = [&](const char* known) { return privilege == known; };
    return std::any_of(std::begin(dbaPrivileges), std::end(dbaPrivileges), is) ||
           std::any_of(std::begin(privilegesOutsideDba), std::end(privilegesOutsideDba), is);
}

std::optional<AccountInfo> findAccount(sqlite3* db, std::string_view name)
{
    SqliteStatement find(db, R"(SELECT "USER#", NAME, "TYPE#" FROM "SYS.USER$" WHERE NAME = ?)");
    find.bind(1, name);
    if (!find.step())
        return std::nullopt;
    return AccountInfo{find.integer(0), find.text(1), find.integer(2) == 0};
}

int64_t createUser(sqlite3* db, const NewUser& user, std::string_view now)
{
    if (findAccount(db, user.name))
        throw oraError(1920, "user name '" + user.name + "' conflicts with another user or role name");
    int64_t id = std::max<int64_t>(
        firstOrdinaryUserId, queryInteger(db, R"(SELECT MAX("USER#") + 1 FROM "SYS.USER$")").value_or(0));
    SqliteStatement insert(db, R"(INSERT INTO "SYS.USER$" ("USER#", NAME, "TYPE#", PASSWORD, ACCOUNT_STATUS,
                                  DEFAULT_TABLESPACE, TEMPORARY_TABLESPACE, CTIME, PTIME, LOCK_DATE)
                                  VALUES (?1, ?2, 1, ?3, ?4, ?5, ?6, ?7, ?7, ?8))");
    insert.bind(1, id).bind(2, user.name).bind(3, hashPassword(user.password));
    insert.bind(4, std::string_view(user.locked ? "LOCKED" : "OPEN"));
    insert.bind(5, std::string_view(user.defaultTablespace ? *user.defaultTablespace : std::string("USERS")));
    insert.bind(6,
                std::string_view(user.temporaryTablespace ? *user.temporaryTablespace : std::string("TEMP")));
    insert.bind(7, now);
    if (user.locked)
        insert.bind(8, now);
    else
        insert.bindNull(8);
    insert.run();
    return id;
}

void setPassword(sqlite3* db, std::string_view user, std::string_view password, std::string_view now)
{
    auto account = requireUser(db, user);
    SqliteStatement update(db, R"(UPDATE "SYS.USER$" SET PASSWORD = ?2, PTIME = ?3 WHERE "USER#" = ?1)");
    update.bind(1, account.id).bind(2, hashPassword(password)).bind(3, now);
    update.run();
}

void setAccountLocked(sqlite3* db, std::string_view user, bool locked, std::string_view now)
{
    auto account = requireUser(db, user);
    SqliteStatement update(
        db, R"(UPDATE "SYS.USER$" SET ACCOUNT_STATUS = ?2, LOCK_DATE = ?3 WHERE "USER#" = ?1)");
    update.bind(1, account.id).bind(2, std::string_view(locked ? "LOCKED" : "OPEN"));
    if (locked)
        update.bind(3, now);
    else
        update.bindNull(3);
    update.run();
}

void setTablespaces(sqlite3* db, std::string_view user, const std::optional<std::string>& defaultTablespace,
                    const std::optional<std::string>& temporaryTablespace)
{
    auto account = requireUser(db, user);
    SqliteStatement update(db,
                           R"(UPDATE "SYS.USER$" SET DEFAULT_TABLESPACE = COALESCE(?2, DEFAULT_TABLESPACE),
                                  TEMPORARY_TABLESPACE = COALESCE(?3, TEMPORARY_TABLESPACE) WHERE "USER#" = ?1)");
    update.bind(1, account.id).bind(2, defaultTablespace).bind(3, temporaryTablespace);
    update.run();
}

void dropUser(sqlite3* db, std::string_view user, bool cascade)
{
    auto account = requireUser(db, user);
    if (account.id == sysUserId || account.id == systemUserId)
        throw oraError(1031, "insufficient privileges");
    SqliteStatement objects(db, R"(SELECT "OBJ#", NAME, "TYPE#" FROM "SYS.OBJ$" WHERE "OWNER#" = ?)");
    objects.bind(1, account.id);
    bool owns = false;
    std::vector<std::string> drops;
    while (objects.step()) {
        owns = true;
        auto type = static_cast<ObjectType>(objects.integer(2));
        std::string sqliteName = sqliteTableName(account.name, objects.text(1));
        if (type == ObjectType::Table)
            drops.push_back("DROP TABLE IF EXISTS " + sqliteName);
        else if (type == ObjectType::View)
            drops.push_back("DROP VIEW IF EXISTS " + sqliteName);
    }
    // Database links are schema objects too; they go with their owner.
    const bool hasLinkTable =
        queryInteger(db, "SELECT 1 FROM sqlite_master WHERE name = 'SYS.LINK$'").has_value();
    if (hasLinkTable) {
        SqliteStatement links(db, R"(SELECT 1 FROM "SYS.LINK$" WHERE "OWNER#" = ?1)");
        links.bind(1, account.id);
        owns = owns || links.step();
    }
    if (owns && !cascade)
        throw oraError(1922, "CASCADE must be specified to drop '" + account.name + "'");
    for (const auto& sql : drops)
        execSql(db, sql);
    if (hasLinkTable)
        exec(db, R"(DELETE FROM "SYS.LINK$" WHERE "OWNER#" = ?1)", account.id);
    // Catalog rows of everything the user owned, then the user.
    const char* cleanups[] = {
        R"(DELETE FROM "SYS.COL$" WHERE "OBJ#" IN (SELECT "OBJ#" FROM "SYS.OBJ$" WHERE "OWNER#" = ?1))",
        R"(DELETE FROM "SYS.TAB$" WHERE "OBJ#" IN (SELECT "OBJ#" FROM "SYS.OBJ$" WHERE "OWNER#" = ?1))",
        R"(DELETE FROM "SYS.VIEW$" WHERE "OBJ#" IN (SELECT "OBJ#" FROM "SYS.OBJ$" WHERE "OWNER#" = ?1))",
        R"(DELETE FROM "SYS.SEQ$" WHERE "OBJ#" IN (SELECT "OBJ#" FROM "SYS.OBJ$" WHERE "OWNER#" = ?1))",
        R"(DELETE FROM "SYS.SYN$" WHERE "OBJ#" IN (SELECT "OBJ#" FROM "SYS.OBJ$" WHERE "OWNER#" = ?1))",
        R"(DELETE FROM "SYS.COM$" WHERE "OBJ#" IN (SELECT "OBJ#" FROM "SYS.OBJ$" WHERE "OWNER#" = ?1))",
        R"(DELETE FROM "SYS.ICOL$" WHERE "OBJ#" IN (SELECT "OBJ#" FROM "SYS.OBJ$" WHERE "OWNER#" = ?1))",
        R"(DELETE FROM "SYS.IND$" WHERE "OBJ#" IN (SELECT "OBJ#" FROM "SYS.OBJ$" WHERE "OWNER#" = ?1))",
        R"(DELETE FROM "SYS.OBJAUTH$" WHERE "OBJ#" IN (SELECT "OBJ#" FROM "SYS.OBJ$" WHERE "OWNER#" = ?1)
              OR "GRANTEE#" = ?1)",
        R"(DELETE FROM "SYS.CCOL$" WHERE "CON#" IN (SELECT "CON#" FROM "SYS.CON$" WHERE "OWNER#" = ?1))",
        R"(DELETE FROM "SYS.CON$" WHERE "OWNER#" = ?1)",
        R"(DELETE FROM "SYS.OBJ$" WHERE "OWNER#" = ?1)",
        R"(DELETE FROM "SYS.SYSAUTH$" WHERE "GRANTEE#" = ?1)",
        R"(DELETE FROM "SYS.ROLEAUTH$" WHERE "GRANTEE#" = ?1)",
        R"(DELETE FROM "SYS.USER$" WHERE "USER#" = ?1)",
    };
    for (const char* sql : cleanups)
        exec(db, sql, account.id);
}

int64_t createRole(sqlite3* db, std::string_view role, std::string_view now)
{
    if (findAccount(db, role))
        throw oraError(1921,
                       "role name '" + std::string(role) + "' conflicts with another user or role name");
    int64_t id = std::max<int64_t>(
        firstOrdinaryUserId, queryInteger(db, R"(SELECT MAX("USER#") + 1 FROM "SYS.USER$")").value_or(0));
    SqliteStatement insert(db, R"(INSERT INTO "SYS.USER$" ("USER#", NAME, "TYPE#", ACCOUNT_STATUS, CTIME)
                                  VALUES (?1, ?2, 0, 'OPEN', ?3))");
    insert.bind(1, id).bind(2, role).bind(3, now);
    insert.run();
    return id;
}

void dropRole(sqlite3* db, std::string_view role)
{
    auto account = findAccount(db, role);
    if (!account || !account->isRole || account->id == publicUserId)
        throw oraError(1919, "role '" + std::string(role) + "' does not exist");
    exec(db, R"(DELETE FROM "SYS.ROLEAUTH$" WHERE "ROLE#" = ?1 OR "GRANTEE#" = ?1)", account->id);
    exec(db, R"(DELETE FROM "SYS.SYSAUTH$" WHERE "GRANTEE#" = ?1)", account->id);
    exec(db, R"(DELETE FROM "SYS.OBJAUTH$" WHERE "GRANTEE#" = ?1)", account->id);
    exec(db, R"(DELETE FROM "SYS.USER$" WHERE "USER#" = ?1)", account->id);
}

void grantPrivilegeOrRole(sqlite3* db, std::string_view privilegeOrRole, std::string_view grantee, bool admin)
{
    auto target = findAccount(db, grantee);
    if (!target)
        throw oraError(1917, "user or role '" + std::string(grantee) + "' does not exist");
    if (isSystemPrivilege(privilegeOrRole)) {
        SqliteStatement insert(db, R"(INSERT INTO "SYS.SYSAUTH$" ("GRANTEE#", PRIVILEGE, ADMIN_OPTION)
                                      VALUES (?1, ?2, ?3) ON CONFLICT DO UPDATE SET ADMIN_OPTION =
                                      CASE WHEN excluded.ADMIN_OPTION = 'YES' THEN 'YES' ELSE ADMIN_OPTION END)");
        insert.bind(1, target->id).bind(2, privilegeOrRole).bind(3, std::string_view(admin ? "YES" : "NO"));
        insert.run();
        return;
    }
    auto role = findAccount(db, privilegeOrRole);
    if (!role || !role->isRole || role->id == publicUserId)
        throw oraError(1919, "role '" + std::string(privilegeOrRole) + "' does not exist");
    if (role->id == target->id)
        throw oraError(1934, "circular role grant detected");
    SqliteStatement insert(db, R"(INSERT INTO "SYS.ROLEAUTH$" ("GRANTEE#", "ROLE#", ADMIN_OPTION)
                                  VALUES (?1, ?2, ?3) ON CONFLICT DO UPDATE SET ADMIN_OPTION =
                                  CASE WHEN excluded.ADMIN_OPTION = 'YES' THEN 'YES' ELSE ADMIN_OPTION END)");
    insert.bind(1, target->id).bind(2, role->id).bind(3, std::string_view(admin ? "YES" : "NO"));
    insert.run();
}

void revokePrivilegeOrRole(sqlite3* db, std::string_view privilegeOrRole, std::string_view grantee)
{
    auto target = findAccount(db, grantee);
    if (!target)
        throw oraError(1917, "user or role '" + std::string(grantee) + "' does not exist");
    if (isSystemPrivilege(privilegeOrRole)) {
        SqliteStatement del(db, R"(DELETE FROM "SYS.SYSAUTH$" WHERE "GRANTEE#" = ?1 AND PRIVILEGE = ?2)");
        del.bind(1, target->id).bind(2, privilegeOrRole);
        del.run();
        if (sqlite3_changes(db) == 0)
            throw oraError(1952, "system privileges not granted to '" + target->name + "'");
        return;
    }
    auto role = findAccount(db, privilegeOrRole);
    if (!role || !role->isRole)
        throw oraError(1919, "role '" + std::string(privilegeOrRole) + "' does not exist");
    SqliteStatement del(db, R"(DELETE FROM "SYS.ROLEAUTH$" WHERE "GRANTEE#" = ?1 AND "ROLE#" = ?2)");
    del.bind(1, target->id).bind(2, role->id);
    del.run();
    if (sqlite3_changes(db) == 0)
        throw oraError(1951, "ROLE '" + role->name + "' not granted to '" + target->name + "'");
}

} // namespace vesk::emu::catalog
