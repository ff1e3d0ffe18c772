#include "emulator/catalog/code_dependencies.h"

#include "emulator/sqlite_util.h"

#include <set>

namespace vesk::emu::catalog {

void createCodeTables(sqlite3* db)
{
    execSql(db, R"SQL(
CREATE TABLE IF NOT EXISTS "SYS.SOURCE$" ("OBJ#" INTEGER NOT NULL, LINE INTEGER NOT NULL, SOURCE TEXT,
  PRIMARY KEY ("OBJ#", LINE));
CREATE TABLE IF NOT EXISTS "SYS.DEPENDENCY$" ("D_OBJ#" INTEGER NOT NULL, "ORDER#" INTEGER NOT NULL,
  "P_OBJ#" INTEGER NOT NULL, PROPERTY INTEGER NOT NULL DEFAULT 1, PRIMARY KEY ("D_OBJ#", "ORDER#"));
CREATE INDEX IF NOT EXISTS "SYS.DEPENDENCY$#P" ON "SYS.DEPENDENCY$" ("P_OBJ#");
CREATE TABLE IF NOT EXISTS "SYS.ARGUMENT$" ("OBJ#" INTEGER NOT NULL, "PROCEDURE$" TEXT,
  "OVERLOAD#" INTEGER, "PROCEDURE#" INTEGER NOT NULL, "POSITION#" INTEGER NOT NULL,
  "SEQUENCE#" INTEGER NOT NULL, "LEVEL#" INTEGER NOT NULL DEFAULT 0, ARGUMENT TEXT, DATA_TYPE TEXT,
  PLS_TYPE TEXT, DEFAULTED TEXT, DEFAULT_VALUE TEXT, IN_OUT TEXT, DATA_LENGTH INTEGER,
  DATA_PRECISION INTEGER, DATA_SCALE INTEGER, IS_FUNCTION INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY ("OBJ#", "PROCEDURE#", "SEQUENCE#"));
CREATE TABLE IF NOT EXISTS "SYS.CODESTAMP$" ("OBJ#" INTEGER PRIMARY KEY, STAMP INTEGER NOT NULL);
)SQL");
}

void invalidateDependants(sqlite3* db, int64_t objectId)
{
    SqliteStatement update(db, R"(
WITH RECURSIVE d(id) AS (
  SELECT "D_OBJ#" FROM "SYS.DEPENDENCY$" WHERE "P_OBJ#" = ?1
  UNION SELECT x."D_OBJ#" FROM "SYS.DEPENDENCY$" x JOIN d ON x."P_OBJ#" = d.id)
UPDATE "SYS.OBJ$" SET STATUS = 5 WHERE "OBJ#" IN (SELECT id FROM d) AND "OBJ#" <> ?1)");
    update.bind(1, objectId);
    update.run();
}

void replaceDependencies(sqlite3* db, int64_t objectId, const std::vector<int64_t>& referenced)
{
    SqliteStatement del(db, R"(DELETE FROM "SYS.DEPENDENCY$" WHERE "D_OBJ#" = ?1)");
    del.bind(1, objectId);
    del.run();
    SqliteStatement insert(db, R"(INSERT INTO "SYS.DEPENDENCY$" ("D_OBJ#", "ORDER#", "P_OBJ#", PROPERTY)
                                  VALUES (?1, ?2, ?3, 1))");
    std::set<int64_t> seen{objectId};
    int64_t order = 0;
    for (int64_t id : referenced) {
        if (!seen.insert(id).second)
            continue;
        insert.reset();
        insert.bind(1, objectId).bind(2, ++order).bind(3, id);
        insert.run();
    }
}

void forgetDependencies(sqlite3* db, int64_t objectId)
{
    SqliteStatement del(db, R"(DELETE FROM "SYS.DEPENDENCY$" WHERE "D_OBJ#" = ?1 OR "P_OBJ#" = ?1)");
    del.bind(1, objectId);
    del.run();
}

int64_t codeStamp(sqlite3* db, int64_t objectId)
{
    SqliteStatement read(db, R"(SELECT STAMP FROM "SYS.CODESTAMP$" WHERE "OBJ#" = ?1)");
    read.bind(1, objectId);
    return read.step() ? read.integer(0) : 0;
}

int64_t bumpCodeStamp(sqlite3* db, int64_t objectId)
{
    // One counter for the whole instance: a dropped and re-created package
    // never comes back with a stamp a session has seen before.
    int64_t stamp =
        queryInteger(db, R"(SELECT COALESCE(MAX(STAMP), 0) + 1 FROM "SYS.CODESTAMP$")").value_or(1);
    SqliteStatement write(db, R"(INSERT OR REPLACE INTO "SYS.CODESTAMP$" ("OBJ#", STAMP) VALUES (?1, ?2))");
    write.bind(1, objectId).bind(2, stamp);
    write.run();
    return stamp;
}

} // namespace vesk::emu::catalog
