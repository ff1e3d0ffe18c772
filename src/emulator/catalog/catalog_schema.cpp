#include "emulator/catalog/catalog_schema.h"

#include "emulator/catalog/dictionary.h"
#include "emulator/catalog/system_privileges.h"
#include "emulator/sqlite_util.h"

namespace vesk::emu::catalog {
namespace {

constexpr const char* catalogDdl = R"SQL(
CREATE TABLE "SYS.PROPS$" (NAME TEXT PRIMARY KEY, VALUE$ TEXT);
CREATE TABLE "SYS.PARAMETER$" (NAME TEXT PRIMARY KEY, VALUE TEXT);
CREATE TABLE "SYS.USER$" (
  "USER#" INTEGER PRIMARY KEY, NAME TEXT NOT NULL UNIQUE, "TYPE#" INTEGER NOT NULL, PASSWORD TEXT,
  ACCOUNT_STATUS TEXT NOT NULL DEFAULT 'OPEN', DEFAULT_TABLESPACE TEXT, TEMPORARY_TABLESPACE TEXT,
  CTIME TEXT, PTIME TEXT, LOCK_DATE TEXT);
CREATE TABLE "SYS.SYSAUTH$" (
  "GRANTEE#" INTEGER NOT NULL, PRIVILEGE TEXT NOT NULL, ADMIN_OPTION TEXT NOT NULL DEFAULT 'NO',
  PRIMARY KEY ("GRANTEE#", PRIVILEGE));
CREATE TABLE "SYS.ROLEAUTH$" (
  "GRANTEE#" INTEGER NOT NULL, "ROLE#" INTEGER NOT NULL, ADMIN_OPTION TEXT NOT NULL DEFAULT 'NO',
  PRIMARY KEY ("GRANTEE#", "ROLE#"));
CREATE TABLE "SYS.OBJ$" (
  "OBJ#" INTEGER PRIMARY KEY, "OWNER#" INTEGER NOT NULL, NAME TEXT NOT NULL, SUBNAME TEXT,
  "TYPE#" INTEGER NOT NULL, NAMESPACE INTEGER NOT NULL, CTIME TEXT, MTIME TEXT, STIME TEXT,
  STATUS INTEGER NOT NULL DEFAULT 1, UNIQUE ("OWNER#", NAMESPACE, NAME));
CREATE TABLE "SYS.TAB$" ("OBJ#" INTEGER PRIMARY KEY, TABLESPACE_NAME TEXT);
CREATE TABLE "SYS.COL$" (
  "OBJ#" INTEGER NOT NULL, "COL#" INTEGER NOT NULL, NAME TEXT NOT NULL, DATA_TYPE TEXT NOT NULL,
  DATA_LENGTH INTEGER, DATA_PRECISION INTEGER, DATA_SCALE INTEGER, NULLABLE TEXT NOT NULL DEFAULT 'Y',
  DATA_DEFAULT TEXT, SQLITE_DEFAULT TEXT, PRIMARY KEY ("OBJ#", "COL#"), UNIQUE ("OBJ#", NAME));
CREATE TABLE "SYS.CON$" (
  "CON#" INTEGER PRIMARY KEY, "OWNER#" INTEGER NOT NULL, NAME TEXT NOT NULL, "OBJ#" INTEGER NOT NULL,
  TYPE TEXT NOT NULL, SEARCH_CONDITION TEXT, SQLITE_CONDITION TEXT, "R_CON#" INTEGER, DELETE_RULE TEXT,
  STATUS TEXT NOT NULL DEFAULT 'ENABLED', VALIDATED TEXT NOT NULL DEFAULT 'VALIDATED',
  GENERATED TEXT NOT NULL DEFAULT 'USER NAME', "INDEX_OBJ#" INTEGER, LAST_CHANGE TEXT,
  UNIQUE ("OWNER#", NAME));
CREATE INDEX "SYS.CON$_OBJ" ON "SYS.CON$" ("OBJ#");
CREATE INDEX "SYS.CON$_RCON" ON "SYS.CON$" ("R_CON#");
CREATE TABLE "SYS.CCOL$" (
  "CON#" INTEGER NOT NULL, "POS#" INTEGER NOT NULL, "COL#" INTEGER NOT NULL, PRIMARY KEY ("CON#", "POS#"));
CREATE TABLE "SYS.IND$" (
  "OBJ#" INTEGER PRIMARY KEY, "BO#" INTEGER NOT NULL, UNIQUENESS TEXT NOT NULL, TABLESPACE_NAME TEXT,
  "CON#" INTEGER);
CREATE INDEX "SYS.IND$_BO" ON "SYS.IND$" ("BO#");
CREATE TABLE "SYS.ICOL$" (
  "OBJ#" INTEGER NOT NULL, "POS#" INTEGER NOT NULL, "COL#" INTEGER NOT NULL, DESCEND TEXT NOT NULL DEFAULT 'ASC',
  PRIMARY KEY ("OBJ#", "POS#"));
CREATE TABLE "SYS.VIEW$" ("OBJ#" INTEGER PRIMARY KEY, TEXT TEXT, SQLITE_TEXT TEXT);
CREATE TABLE "SYS.SEQ$" (
  "OBJ#" INTEGER PRIMARY KEY, "INCREMENT$" INTEGER NOT NULL, MINVALUE INTEGER NOT NULL, MAXVALUE INTEGER NOT NULL,
  "CYCLE#" INTEGER NOT NULL DEFAULT 0, "ORDER#" INTEGER NOT NULL DEFAULT 0, CACHE INTEGER NOT NULL DEFAULT 20,
  HIGHWATER INTEGER NOT NULL);
CREATE TABLE "SYS.SYN$" ("OBJ#" INTEGER PRIMARY KEY, OWNER TEXT, NAME TEXT NOT NULL, NODE TEXT);
CREATE TABLE "SYS.COM$" (
  "OBJ#" INTEGER NOT NULL, "COL#" INTEGER NOT NULL, "COMMENT$" TEXT, PRIMARY KEY ("OBJ#", "COL#"));
CREATE TABLE "SYS.OBJAUTH$" (
  "OBJ#" INTEGER NOT NULL, "GRANTOR#" INTEGER NOT NULL, "GRANTEE#" INTEGER NOT NULL, PRIVILEGE TEXT NOT NULL,
  GRANTABLE TEXT NOT NULL DEFAULT 'NO', PRIMARY KEY ("OBJ#", "GRANTEE#", PRIVILEGE));
)SQL";

// What the standard roles carry. DBA is wide on purpose: it is the role the
// administrators of the application log on with.
constexpr const char* connectPrivileges[] = {"CREATE SESSION", "SET CONTAINER"};
constexpr const char* resourcePrivileges[] = {"CREATE TABLE",    "CREATE SEQUENCE", "CREATE PROCEDURE",
                                              "CREATE TRIGGER",  "CREATE TYPE",     "CREATE CLUSTER",
                                              "CREATE OPERATOR", "CREATE INDEXTYPE"};

void insertAccount(sqlite3* db, int64_t id, std::string_view name, int type,
                   const std::optional<std::string>& password, std::string_view now)
{
    SqliteStatement stmt(db, R"(INSERT INTO "SYS.USER$" ("USER#", NAME, "TYPE#", PASSWORD, ACCOUNT_STATUS,
                                DEFAULT_TABLESPACE, TEMPORARY_TABLESPACE, CTIME, PTIME)
                                VALUES (?, ?, ?, ?, 'OPEN', ?, 'TEMP', ?, ?))");
    stmt.bind(1, id).bind(2, name).bind(3, int64_t(type)).bind(4, password);
    if (type == 1)
        stmt.bind(5, std::string_view(id == sysUserId || id == systemUserId ? "SYSTEM" : "USERS"));
    else
        stmt.bindNull(5).bindNull(7);
    stmt.bind(6, now);
    if (type == 1)
        stmt.bind(7, now);
    stmt.run();
}

template <size_t N> void grantAll(sqlite3* db, int64_t grantee, const char* const (&privileges)[N])
{
    SqliteStatement stmt(db, R"(INSERT INTO "SYS.SYSAUTH$" ("GRANTEE#", PRIVILEGE) VALUES (?, ?))");
    for (const char* privilege : privileges) {
        stmt.bind(1, grantee).bind(2, std::string_view(privilege));
        stmt.run();
        stmt.reset();
    }
}

void grantRole(sqlite3* db, int64_t grantee, int64_t role, bool admin)
{
    SqliteStatement stmt(
        db, R"(INSERT INTO "SYS.ROLEAUTH$" ("GRANTEE#", "ROLE#", ADMIN_OPTION) VALUES (?, ?, ?))");
    stmt.bind(1, grantee).bind(2, role).bind(3, std::string_view(admin ? "YES" : "NO"));
    stmt.run();
}

void setProperty(sqlite3* db, const char* table, std::string_view name, std::string_view value)
{
    SqliteStatement stmt(db, std::string("INSERT INTO ") + table + " VALUES (?, ?)");
    stmt.bind(1, name).bind(2, value);
    stmt.run();
}

} // namespace

const char* objectTypeName(ObjectType type)
{
    switch (type) {
    case ObjectType::Index:
        return "INDEX";
    case ObjectType::Table:
        return "TABLE";
    case ObjectType::View:
        return "VIEW";
    case ObjectType::Synonym:
        return "SYNONYM";
    case ObjectType::Sequence:
        return "SEQUENCE";
    case ObjectType::Procedure:
        return "PROCEDURE";
    case ObjectType::Function:
        return "FUNCTION";
    case ObjectType::Package:
        return "PACKAGE";
    case ObjectType::PackageBody:
        return "PACKAGE BODY";
    case ObjectType::Trigger:
        return "TRIGGER";
    }
    return "UNDEFINED";
}

int objectNamespace(ObjectType type)
{
    switch (type) {
    case ObjectType::Index:
        return 4;
    case ObjectType::PackageBody:
        return 2;
    case ObjectType::Trigger:
        return 3;
    default:
        return 1;
    }
}

void createCatalog(sqlite3* db, const InstanceCreation& creation)
{
    execSql(db, catalogDdl);
    setProperty(db, "\"SYS.PROPS$\"", "INSTANCE_NAME", creation.name);
    setProperty(db, "\"SYS.PROPS$\"", "BANNER", creation.banner);
    setProperty(db, "\"SYS.PROPS$\"", "VERSION", "19.0.0.0.0");
    setProperty(db, "\"SYS.PROPS$\"", "CREATED", creation.now);
    setProperty(db, "\"SYS.PROPS$\"", "CATALOG_VERSION", "1");
    setProperty(db, "\"SYS.PROPS$\"", "DDL_GENERATION", "0");
    setProperty(db, "\"SYS.PARAMETER$\"", "nls_date_format", "DD-MON-RR");
    setProperty(db, "\"SYS.PARAMETER$\"", "compatible", "19.0.0");
    setProperty(db, "\"SYS.PARAMETER$\"", "job_queue_processes", "4");

    insertAccount(db, sysUserId, "SYS", 1, creation.sysPasswordHash, creation.now);
    insertAccount(db, publicUserId, "PUBLIC", 0, std::nullopt, creation.now);
    insertAccount(db, connectRoleId, "CONNECT", 0, std::nullopt, creation.now);
    insertAccount(db, resourceRoleId, "RESOURCE", 0, std::nullopt, creation.now);
    insertAccount(db, dbaRoleId, "DBA", 0, std::nullopt, creation.now);
    insertAccount(db, systemUserId, "SYSTEM", 1, creation.systemPasswordHash, creation.now);

    grantAll(db, connectRoleId, connectPrivileges);
    grantAll(db, resourceRoleId, resourcePrivileges);
    grantAll(db, dbaRoleId, dbaPrivileges);
    constexpr const char* sysdbaPrivilege[] = {"SYSDBA", "SYSOPER"};
    grantAll(db, sysUserId, sysdbaPrivilege);
    for (int64_t role : {connectRoleId, resourceRoleId, dbaRoleId})
        grantRole(db, sysUserId, role, true);
    grantRole(db, systemUserId, dbaRoleId, true);

    // SYS.DUAL with its public synonym, the one-row table every tool selects from.
    SqliteStatement dual(
        db, R"(INSERT INTO "SYS.OBJ$" ("OBJ#", "OWNER#", NAME, "TYPE#", NAMESPACE, CTIME, MTIME, STIME)
                                VALUES (?1, ?2, 'DUAL', ?3, 1, ?4, ?4, ?4))");
    dual.bind(1, int64_t(1)).bind(2, sysUserId).bind(3, int64_t(ObjectType::Table)).bind(4, creation.now);
    dual.run();
    dual.reset();
    dual.bind(1, int64_t(2))
        .bind(2, publicUserId)
        .bind(3, int64_t(ObjectType::Synonym))
        .bind(4, creation.now);
    dual.run();
    execSql(db, R"(INSERT INTO "SYS.TAB$" VALUES (1, 'SYSTEM');
                   INSERT INTO "SYS.COL$" ("OBJ#", "COL#", NAME, DATA_TYPE, DATA_LENGTH) VALUES (1, 1, 'DUMMY', 'VARCHAR2', 1);
                   INSERT INTO "SYS.SYN$" VALUES (2, 'SYS', 'DUAL', NULL);
                   CREATE TABLE "SYS.DUAL" (DUMMY);
                   INSERT INTO "SYS.DUAL" VALUES ('X');)");
    SqliteStatement dualGrant(db, R"(INSERT INTO "SYS.OBJAUTH$" ("OBJ#", "GRANTOR#", "GRANTEE#", PRIVILEGE)
                                     VALUES (1, 0, 1, 'SELECT'))");
    dualGrant.run();

    // The data dictionary (dictionary.h) over the tables above.
    installDictionary(db, creation.now);
}

std::string sqliteTableName(std::string_view owner, std::string_view name)
{
    std::string full(owner);
    full += '.';
    full += name;
    return quoteIdentifier(full);
}

} // namespace vesk::emu::catalog
