#pragma once

#include <cstdint>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace vesk::emu::catalog {

// The catalog lives in the instance file as SQLite tables named "SYS.<X>$",
// modelled on Oracle's own base tables so that the dictionary views (ALL_*,
// USER_*, DBA_*) can be plain SQLite views over them:
//   "SYS.PROPS$"      NAME, VALUE$                 banner, version, instance name
//   "SYS.PARAMETER$"  NAME, VALUE                  instance parameters (lower-case names)
//   "SYS.USER$"       USER#, NAME, TYPE# (1 user, 0 role), PASSWORD (hash), ACCOUNT_STATUS, tablespaces,
//   CTIME "SYS.SYSAUTH$"    GRANTEE#, PRIVILEGE, ADMIN_OPTION      system privileges "SYS.ROLEAUTH$"
//   GRANTEE#, ROLE#, ADMIN_OPTION          roles granted "SYS.OBJ$"        OBJ#, OWNER#, NAME, TYPE#,
//   NAMESPACE, CTIME, MTIME, STIME, STATUS (1 valid, 5 invalid) "SYS.TAB$"        OBJ#, TABLESPACE_NAME
//   "SYS.COL$"        OBJ#, COL#, NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE,
//   DATA_DEFAULT "SYS.CON$"        CON#, OWNER#, NAME, OBJ#, TYPE (P U R C), SEARCH_CONDITION, R_CON#,
//   DELETE_RULE, STATUS, ... "SYS.CCOL$"       CON#, POS#, COL# "SYS.IND$"        OBJ#, BO#, UNIQUENESS,
//   TABLESPACE_NAME, CON# "SYS.ICOL$"       OBJ#, POS#, COL#, DESCEND "SYS.VIEW$"       OBJ#, TEXT (Oracle
//   text after AS), SQLITE_TEXT "SYS.SEQ$"        OBJ#, INCREMENT$, MINVALUE, MAXVALUE, CYCLE#, ORDER#,
//   CACHE, HIGHWATER "SYS.SYN$"        OBJ#, OWNER, NAME, NODE     target of a synonym (owner PUBLIC for
//   public ones) "SYS.COM$"        OBJ#, COL# (0 for the table), COMMENT$ "SYS.OBJAUTH$"    OBJ#, GRANTOR#,
//   GRANTEE#, PRIVILEGE, GRANTABLE
// Dates are TEXT 'YYYY-MM-DD HH24:MI:SS' like every DATE of the instance.

// TYPE# values of OBJ$, as Oracle numbers them.
enum class ObjectType : int
{
    Index = 1,
    Table = 2,
    View = 4,
    Synonym = 5,
    Sequence = 6,
    Procedure = 7,
    Function = 8,
    Package = 9,
    PackageBody = 11,
    Trigger = 12,
};
const char* objectTypeName(ObjectType type); // 'TABLE', 'PACKAGE BODY', ...
// Oracle's name spaces: tables, views, sequences, synonyms and code share 1.
int objectNamespace(ObjectType type);

// Fixed user numbers of the accounts every instance has.
constexpr int64_t sysUserId = 0;
constexpr int64_t publicUserId = 1;
constexpr int64_t connectRoleId = 2;
constexpr int64_t resourceRoleId = 3;
constexpr int64_t dbaRoleId = 4;
constexpr int64_t systemUserId = 5;
constexpr int64_t firstOrdinaryUserId = 100;

struct InstanceCreation
{
    std::string name;
    std::string banner;
    std::string sysPasswordHash;
    std::string systemPasswordHash;
    std::string now; // 'YYYY-MM-DD HH24:MI:SS'
};

// Creates the catalog tables and the fixed accounts in an empty database,
// inside the caller's transaction.
void createCatalog(sqlite3* db, const InstanceCreation& creation);

// The SQLite name of an Oracle table or view: "OWNER.NAME" (quoted).
std::string sqliteTableName(std::string_view owner, std::string_view name);

} // namespace vesk::emu::catalog
