#include "emulator/catalog/dictionary.h"

#include "emulator/catalog/catalog_schema.h"
#include "emulator/catalog/code_dependencies.h"
#include "emulator/catalog/directories.h"
#include "emulator/jobs/job_catalog.h"
#include "emulator/ora_error.h"
#include "emulator/packages/native_package.h"
#include "emulator/sqlite_util.h"
#include "emulator/trigger_catalog.h"

#include <cstdlib>

namespace vesk::emu::catalog {
namespace {

struct ColumnSpec
{
    std::string name;
    std::string dataType;
    int64_t length = 0;
    bool nullable = true;
};

std::string trim(std::string_view text)
{
    size_t begin = text.find_first_not_of(" \n\t");
    size_t end = text.find_last_not_of(" \n\t");
    return begin == std::string_view::npos ? std::string() : std::string(text.substr(begin, end - begin + 1));
}

ColumnSpec parseColumn(std::string_view item)
{
    std::string text = trim(item);
    ColumnSpec column;
    size_t blank = text.find(' ');
    column.name = text.substr(0, blank);
    std::string code = blank == std::string::npos ? "V128" : trim(text.substr(blank + 1));
    if (!code.empty() && code.back() == '!') {
        column.nullable = false;
        code.pop_back();
    }
    int64_t size = code.size() > 1 ? std::atoll(code.c_str() + 1) : 0;
    switch (code.empty() ? 'V' : code[0]) {
    case 'N':
        column.dataType = "NUMBER";
        column.length = 22;
        break;
    case 'D':
        column.dataType = "DATE";
        column.length = 7;
        break;
    case 'L':
        column.dataType = "LONG";
        column.length = 0;
        break;
    case 'R':
        column.dataType = "RAW";
        column.length = size;
        break;
    case 'C':
        column.dataType = "CHAR";
        column.length = size;
        break;
    default:
        column.dataType = "VARCHAR2";
        column.length = size;
        break;
    }
    return column;
}

std::vector<ColumnSpec> parseColumns(std::string_view columns)
{
    std::vector<ColumnSpec> out;
    size_t start = 0;
    while (start <= columns.size()) {
        size_t comma = columns.find(',', start);
        std::string_view item =
            columns.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!trim(item).empty())
            out.push_back(parseColumn(item));
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return out;
}

class DictionaryInstaller
{
public:
    DictionaryInstaller(sqlite3* db, std::string_view now)
        : db_(db), now_(now),
          object_(db,
                  R"(INSERT INTO "SYS.OBJ$" ("OBJ#", "OWNER#", NAME, "TYPE#", NAMESPACE, CTIME, MTIME, STIME,
                         STATUS) VALUES (?1, ?2, ?3, ?4, 1, ?5, ?5, ?5, 1))"),
          column_(db, R"(INSERT INTO "SYS.COL$" ("OBJ#", "COL#", NAME, DATA_TYPE, DATA_LENGTH, NULLABLE)
                         VALUES (?, ?, ?, ?, ?, ?))"),
          grant_(db, R"(INSERT INTO "SYS.OBJAUTH$" ("OBJ#", "GRANTOR#", "GRANTEE#", PRIVILEGE)
                        VALUES (?, 0, 1, 'SELECT'))"),
          synonym_(db, R"(INSERT INTO "SYS.SYN$" ("OBJ#", OWNER, NAME) VALUES (?, 'SYS', ?))"),
          execute_(db, R"(INSERT INTO "SYS.OBJAUTH$" ("OBJ#", "GRANTOR#", "GRANTEE#", PRIVILEGE)
                          VALUES (?, 0, 1, 'EXECUTE'))")
    {
    }

    // A built-in package: SYS owns it, PUBLIC may execute it, a public synonym names it.
    void registerPackage(const std::string& name)
    {
        int64_t id = addObject(sysUserId, name, ObjectType::Package);
        execute_.bind(1, id);
        execute_.run();
        execute_.reset();
        addSynonym(name, name);
    }

    void install(const DictionaryView& view)
    {
        auto columns = parseColumns(view.columns);
        std::string sql = "CREATE VIEW " + sqliteTableName("SYS", view.name) + " (";
        for (size_t i = 0; i < columns.size(); ++i)
            sql += (i ? ", " : "") + quoteIdentifier(columns[i].name);
        sql += ") AS " + view.body;
        execSql(db_, sql);
        int64_t id = addObject(sysUserId, view.name, ObjectType::View);
        addColumns(id, columns);
        if (view.publicRead) {
            grant_.bind(1, id);
            grant_.run();
            grant_.reset();
        }
        if (!view.synonym.empty())
            addSynonym(view.synonym, view.name);
    }

    // A catalog table that Oracle shows under SYS (OBJ$, USER$, ERROR$).
    void registerTable(const std::string& name, const std::string& columns)
    {
        int64_t id = addObject(sysUserId, name, ObjectType::Table);
        SqliteStatement tab(db_, R"(INSERT INTO "SYS.TAB$" ("OBJ#", TABLESPACE_NAME) VALUES (?, 'SYSTEM'))");
        tab.bind(1, id);
        tab.run();
        addColumns(id, parseColumns(columns));
    }

private:
    int64_t addObject(int64_t owner, const std::string& name, ObjectType type)
    {
        if (nextId_ > lastDictionaryObjectId)
            throw oraError(600, "internal error code, arguments: [dictionary object numbers exhausted]");
        int64_t id = nextId_++;
        object_.bind(1, id).bind(2, owner).bind(3, name).bind(4, int64_t(type)).bind(5, now_);
        object_.run();
        object_.reset();
        return id;
    }
    void addColumns(int64_t id, const std::vector<ColumnSpec>& columns)
    {
        for (size_t i = 0; i < columns.size(); ++i) {
            const ColumnSpec& c = columns[i];
            column_.bind(1, id).bind(2, int64_t(i + 1)).bind(3, c.name).bind(4, c.dataType).bind(5, c.length);
            column_.bind(6, std::string_view(c.nullable ? "Y" : "N"));
            column_.run();
            column_.reset();
        }
    }
    void addSynonym(const std::string& synonym, const std::string& target)
    {
        int64_t id = addObject(publicUserId, synonym, ObjectType::Synonym);
        synonym_.bind(1, id).bind(2, target);
        synonym_.run();
        synonym_.reset();
    }

    sqlite3* db_;
    std::string now_;
    int64_t nextId_ = firstDictionaryObjectId;
    SqliteStatement object_;
    SqliteStatement column_;
    SqliteStatement grant_;
    SqliteStatement synonym_;
    SqliteStatement execute_;
};

void setDictionaryVersion(sqlite3* db)
{
    SqliteStatement set(
        db, R"(INSERT OR REPLACE INTO "SYS.PROPS$" (NAME, VALUE$) VALUES ('DICTIONARY_VERSION', ?))");
    set.bind(1, std::to_string(dictionaryVersion));
    set.run();
}

void dropDictionaryViews(sqlite3* db)
{
    std::vector<std::string> views;
    {
        SqliteStatement list(db, R"(SELECT o.NAME FROM "SYS.OBJ$" o WHERE o."OWNER#" = 0 AND o."TYPE#" = 4
                                    AND o."OBJ#" BETWEEN ?1 AND ?2)");
        list.bind(1, firstDictionaryObjectId).bind(2, lastDictionaryObjectId);
        while (list.step())
            views.push_back(list.text(0));
    }
    for (const auto& name : views)
        execSql(db, "DROP VIEW IF EXISTS " + sqliteTableName("SYS", name));
    SqliteStatement helpers(
        db, R"(SELECT name FROM sqlite_master WHERE type = 'view' AND name LIKE 'SYS.ORA$%')");
    std::vector<std::string> helperNames;
    while (helpers.step())
        helperNames.push_back(helpers.text(0));
    for (const auto& name : helperNames)
        execSql(db, "DROP VIEW IF EXISTS " + quoteIdentifier(name));
    for (const char* sql : {R"(DELETE FROM "SYS.COL$" WHERE "OBJ#" BETWEEN ?1 AND ?2)",
                            R"(DELETE FROM "SYS.TAB$" WHERE "OBJ#" BETWEEN ?1 AND ?2)",
                            R"(DELETE FROM "SYS.SYN$" WHERE "OBJ#" BETWEEN ?1 AND ?2)",
                            R"(DELETE FROM "SYS.OBJAUTH$" WHERE "OBJ#" BETWEEN ?1 AND ?2)",
                            R"(DELETE FROM "SYS.OBJ$" WHERE "OBJ#" BETWEEN ?1 AND ?2)"}) {
        SqliteStatement del(db, sql);
        del.bind(1, firstDictionaryObjectId).bind(2, lastDictionaryObjectId);
        del.run();
    }
}

// Views the dictionary views are built from; not objects of their own.
constexpr const char* helperViews = R"SQL(
CREATE VIEW "SYS.ORA$GRANTEES" ("GRANTEE#") AS
  WITH RECURSIVE g(id) AS (
    SELECT ora_uid() UNION SELECT 1
    UNION SELECT r."ROLE#" FROM "SYS.ROLEAUTH$" r JOIN g ON r."GRANTEE#" = g.id)
  SELECT id FROM g;
CREATE VIEW "SYS.ORA$SESSION_PRIVS" (PRIVILEGE) AS
  SELECT DISTINCT PRIVILEGE FROM "SYS.SYSAUTH$" WHERE "GRANTEE#" IN (SELECT "GRANTEE#" FROM "SYS.ORA$GRANTEES");
CREATE VIEW "SYS.ORA$VISIBLE" ("OBJ#") AS
  SELECT o."OBJ#" FROM "SYS.OBJ$" o
  WHERE o."OWNER#" IN (ora_userenv('SCHEMAID'), 1)
     OR o."OBJ#" IN (SELECT a."OBJ#" FROM "SYS.OBJAUTH$" a
                     WHERE a."GRANTEE#" IN (SELECT "GRANTEE#" FROM "SYS.ORA$GRANTEES"))
     OR EXISTS (SELECT 1 FROM "SYS.ORA$SESSION_PRIVS" WHERE PRIVILEGE = 'SELECT ANY DICTIONARY')
     OR (o."OWNER#" <> 0 AND (
            (o."TYPE#" IN (1, 2, 4, 42) AND EXISTS (SELECT 1 FROM "SYS.ORA$SESSION_PRIVS" WHERE PRIVILEGE IN
               ('SELECT ANY TABLE', 'INSERT ANY TABLE', 'UPDATE ANY TABLE', 'DELETE ANY TABLE',
                'LOCK ANY TABLE', 'ALTER ANY TABLE', 'DROP ANY TABLE', 'COMMENT ANY TABLE')))
         OR (o."TYPE#" = 6 AND EXISTS (SELECT 1 FROM "SYS.ORA$SESSION_PRIVS" WHERE PRIVILEGE IN
               ('SELECT ANY SEQUENCE', 'ALTER ANY SEQUENCE', 'DROP ANY SEQUENCE')))
         OR (o."TYPE#" IN (7, 8, 9, 11, 13, 14) AND EXISTS (SELECT 1 FROM "SYS.ORA$SESSION_PRIVS" WHERE PRIVILEGE IN
               ('EXECUTE ANY PROCEDURE', 'CREATE ANY PROCEDURE', 'ALTER ANY PROCEDURE', 'DROP ANY PROCEDURE',
                'DEBUG ANY PROCEDURE')))
         OR (o."TYPE#" = 12 AND EXISTS (SELECT 1 FROM "SYS.ORA$SESSION_PRIVS" WHERE PRIVILEGE IN
               ('CREATE ANY TRIGGER', 'ALTER ANY TRIGGER', 'DROP ANY TRIGGER')))
         OR (o."TYPE#" = 5 AND EXISTS (SELECT 1 FROM "SYS.ORA$SESSION_PRIVS" WHERE PRIVILEGE IN
               ('CREATE ANY SYNONYM', 'DROP ANY SYNONYM')))));
)SQL";

} // namespace

void createDictionaryTables(sqlite3* db, std::string_view now)
{
    execSql(db, R"SQL(
CREATE TABLE IF NOT EXISTS "SYS.TS$" (
  "TS#" INTEGER PRIMARY KEY, NAME TEXT NOT NULL UNIQUE, CONTENTS TEXT NOT NULL DEFAULT 'PERMANENT',
  STATUS TEXT NOT NULL DEFAULT 'ONLINE', BLOCK_SIZE INTEGER NOT NULL DEFAULT 8192);
CREATE TABLE IF NOT EXISTS "SYS.FILE$" (
  "FILE#" INTEGER PRIMARY KEY, "TS#" INTEGER NOT NULL, FILE_NAME TEXT NOT NULL, BYTES INTEGER NOT NULL,
  FREE_BYTES INTEGER NOT NULL, AUTOEXTENSIBLE TEXT NOT NULL DEFAULT 'NO', MAXBYTES INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS "SYS.UNDO$" (
  "US#" INTEGER PRIMARY KEY, NAME TEXT NOT NULL UNIQUE, "OWNER#" INTEGER NOT NULL DEFAULT 1,
  TABLESPACE_NAME TEXT NOT NULL DEFAULT 'SYSTEM', STATUS TEXT NOT NULL DEFAULT 'ONLINE',
  RSSIZE INTEGER NOT NULL DEFAULT 4194304);
CREATE TABLE IF NOT EXISTS "SYS.LINK$" (
  "OWNER#" INTEGER NOT NULL, NAME TEXT NOT NULL, CTIME TEXT, HOST TEXT, USERID TEXT, PASSWORDX TEXT,
  PRIMARY KEY ("OWNER#", NAME));
CREATE TABLE IF NOT EXISTS "SYS.ERROR$" (
  "OBJ#" INTEGER NOT NULL, "SEQUENCE#" INTEGER NOT NULL, LINE INTEGER NOT NULL, "POSITION#" INTEGER NOT NULL,
  TEXTLENGTH INTEGER, TEXT TEXT, PROPERTY INTEGER NOT NULL DEFAULT 0, "ERROR#" INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY ("OBJ#", "SEQUENCE#"));
)SQL");
    createCodeTables(db);
    triggers::createTables(db);
    if (queryInteger(db, R"(SELECT COUNT(*) FROM "SYS.TS$")").value_or(0) == 0) {
        // Simulated sizes: enough to look like a small production database.
        execSql(db, R"SQL(
INSERT INTO "SYS.TS$" ("TS#", NAME, CONTENTS) VALUES
  (0, 'SYSTEM', 'PERMANENT'), (1, 'SYSAUX', 'PERMANENT'), (2, 'UNDOTBS1', 'UNDO'), (3, 'TEMP', 'TEMPORARY'),
  (4, 'USERS', 'PERMANENT');
INSERT INTO "SYS.FILE$" ("FILE#", "TS#", FILE_NAME, BYTES, FREE_BYTES) VALUES
  (1, 0, 'C:\ORACLE\ORADATA\SYSTEM01.DBF', 943718400, 10485760),
  (2, 1, 'C:\ORACLE\ORADATA\SYSAUX01.DBF', 629145600, 41943040),
  (3, 2, 'C:\ORACLE\ORADATA\UNDOTBS01.DBF', 209715200, 188743680),
  (4, 4, 'C:\ORACLE\ORADATA\USERS01.DBF', 104857600, 94371840);
)SQL");
    }
    if (queryInteger(db, R"(SELECT COUNT(*) FROM "SYS.UNDO$")").value_or(0) == 0) {
        // SYSTEM belongs to SYS; the public segments and the large one, kept
        // offline until someone needs it, to PUBLIC.
        execSql(db, R"SQL(
INSERT INTO "SYS.UNDO$" ("US#", NAME, "OWNER#", TABLESPACE_NAME, STATUS, RSSIZE) VALUES
  (0, 'SYSTEM', 0, 'SYSTEM', 'ONLINE', 401408),
  (1, 'RBS01', 1, 'UNDOTBS1', 'ONLINE', 4194304), (2, 'RBS02', 1, 'UNDOTBS1', 'ONLINE', 4194304),
  (3, 'RBS03', 1, 'UNDOTBS1', 'ONLINE', 4194304), (4, 'RBS04', 1, 'UNDOTBS1', 'ONLINE', 4194304),
  (5, 'LARGERB', 1, 'UNDOTBS1', 'OFFLINE', 104857600);
)SQL");
    }
    createJobTables(db);
    const char* parameters[][2] = {{"db_name", nullptr},
                                   {"instance_name", nullptr},
                                   {"db_block_size", "8192"},
                                   {"processes", "300"},
                                   {"sessions", "472"},
                                   {"open_cursors", "300"},
                                   {"undo_management", "MANUAL"},
                                   {"nls_language", "AMERICAN"},
                                   {"nls_territory", "AMERICA"},
                                   {"optimizer_mode", "ALL_ROWS"},
                                   {"O7_DICTIONARY_ACCESSIBILITY", "FALSE"}};
    SqliteStatement name(db, R"(SELECT VALUE$ FROM "SYS.PROPS$" WHERE NAME = 'INSTANCE_NAME')");
    std::string instance = name.step() ? name.text(0) : std::string("ORCL");
    SqliteStatement parameter(db, R"(INSERT OR IGNORE INTO "SYS.PARAMETER$" (NAME, VALUE) VALUES (?, ?))");
    for (const auto& p : parameters) {
        parameter.bind(1, p[0]).bind(2, p[1] ? std::string(p[1]) : instance);
        parameter.run();
        parameter.reset();
    }
    (void)now;
}

void installDictionary(sqlite3* db, std::string_view now)
{
    createDictionaryTables(db, now);
    createDirectoryTable(db);
    execSql(db, helperViews);
    DictionaryInstaller installer(db, now);
    installer.registerTable("OBJ$", "OBJ# N!, OWNER# N!, NAME V128!, SUBNAME V128, TYPE# N!, NAMESPACE N!, "
                                    "CTIME D, MTIME D, STIME D, STATUS N!");
    // USER$ described without its password column: the stored hashes are
    // never selectable, not even by SYS.
    installer.registerTable("USER$",
                            "USER# N!, NAME V128!, TYPE# N!, ACCOUNT_STATUS V32!, DEFAULT_TABLESPACE V128, "
                            "TEMPORARY_TABLESPACE V128, CTIME D, PTIME D, LOCK_DATE D");
    installer.registerTable("ERROR$",
                            "OBJ# N!, SEQUENCE# N!, LINE N!, POSITION# N!, TEXTLENGTH N, TEXT V4000, "
                            "PROPERTY N!, ERROR# N!");
    for (const auto& view : catalogViews())
        installer.install(view);
    for (const auto& view : dynamicViews())
        installer.install(view);
    for (const auto& view : codeViews())
        installer.install(view);
    for (const auto& view : jobViews())
        installer.install(view);
    for (const auto& name : plsql::NativePackageRegistry::builtin().names())
        installer.registerPackage(name);
    setDictionaryVersion(db);
}

void ensureDictionary(sqlite3* db, std::string_view now)
{
    SqliteStatement version(db, R"(SELECT VALUE$ FROM "SYS.PROPS$" WHERE NAME = 'DICTIONARY_VERSION')");
    if (version.step() && version.text(0) == std::to_string(dictionaryVersion))
        return;
    dropDictionaryViews(db);
    installDictionary(db, now);
}

} // namespace vesk::emu::catalog
