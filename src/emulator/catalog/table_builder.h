#pragma once

#include <cstdint>
#include <sqlite3.h>
#include <string>

namespace vesk::emu::catalog {

// The SQLite side of a table is made from its catalog rows:
//  - columns without a declared type (values are stored exactly as the
//    column's coercion function returns them), NOT NULL where the column is
//    not nullable;
//  - enabled CHECK constraints as native named constraints ("OWNER.NAME");
//  - primary and unique keys and other indexes as SQLite indexes named
//    "OWNER.NAME#I" (Oracle keeps indexes in a name space of their own);
//  - enabled foreign keys as triggers on the child table (parent key must
//    exist) and on the parent table (no child rows, or cascade), named
//    "<obj#>#FKI" and so on.
std::string sqliteIndexName(const std::string& owner, const std::string& name);
// CREATE TABLE for the table's current catalog rows, under `sqliteName`.
void createSqliteTable(sqlite3* db, int64_t objectId, const std::string& sqliteName);
void createSqliteIndexes(sqlite3* db, int64_t tableObjectId);
// CREATE INDEX for one index's catalog rows. A unique index over several
// nullable columns becomes an index over expressions, so that keys equal in
// their non-null parts clash as in Oracle (SQLite's message then names the
// index: "UNIQUE constraint failed: index 'OWNER.NAME#I'").
std::string sqliteIndexSql(sqlite3* db, int64_t indexObjectId);
// Drops and recreates the foreign key triggers on this table (child side and
// parent side), and the triggers that stand for its checks enabled NOVALIDATE
// ("<obj#>#CKI" and "#CKU": old rows are not checked, new ones are).
void refreshForeignKeyTriggers(sqlite3* db, int64_t tableObjectId);
// Rebuilds the SQLite table from the catalog, keeping every row and its rowid
// (Oracle ROWIDs stay valid): used when NOT NULL or CHECK constraints change
// or a column is dropped.
void rebuildTable(sqlite3* db, int64_t objectId);

} // namespace vesk::emu::catalog
