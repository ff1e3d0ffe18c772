#pragma once

#include <cstdint>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace vesk::emu::catalog {

struct AccountInfo
{
    int64_t id = 0;
    std::string name;
    bool isRole = false;
};

// Users and roles share one name space (USER$), as in Oracle.
std::optional<AccountInfo> findAccount(sqlite3* db, std::string_view name);

struct NewUser
{
    std::string name; // exact (upper case unless created quoted)
    std::string password;
    std::optional<std::string> defaultTablespace;
    std::optional<std::string> temporaryTablespace;
    bool locked = false;
};

// These run inside the caller's (DDL) transaction and throw Oracle's errors:
// ORA-01920 name taken, ORA-01918 no such user, ORA-01919 no such role,
// ORA-01922 CASCADE needed, ORA-01921 role exists, ORA-00990 unknown privilege.
int64_t createUser(sqlite3* db, const NewUser& user, std::string_view now);
void setPassword(sqlite3* db, std::string_view user, std::string_view password, std::string_view now);
void setAccountLocked(sqlite3* db, std::string_view user, bool locked, std::string_view now);
void setTablespaces(sqlite3* db, std::string_view user, const std::optional<std::string>& defaultTablespace,
                    const std::optional<std::string>& temporaryTablespace);
// Removes the user and its grants; with cascade also every object it owns
// (the SQLite tables and views included), else ORA-01922 when it owns any.
void dropUser(sqlite3* db, std::string_view user, bool cascade);
int64_t createRole(sqlite3* db, std::string_view role, std::string_view now);
void dropRole(sqlite3* db, std::string_view role);

// GRANT/REVOKE of a system privilege or a role to a user, role or PUBLIC.
// ORA-01917 unknown grantee; ORA-01927 / ORA-01951 / ORA-01952 when revoking
// what was not granted.
void grantPrivilegeOrRole(sqlite3* db, std::string_view privilegeOrRole, std::string_view grantee,
                          bool admin);
void revokePrivilegeOrRole(sqlite3* db, std::string_view privilegeOrRole, std::string_view grantee);
bool isSystemPrivilege(std::string_view privilege);

} // namespace vesk::emu::catalog
