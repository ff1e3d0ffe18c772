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
// Drops and recreates the foreign key triggers on this table (child side and
// parent side).
void refreshForeignKeyTriggers(sqlite3* db, int64_t tableObjectId);
// Rebuilds the SQLite table from the catalog, keeping every row and its rowid
// (Oracle ROWIDs stay valid): used when NOT NULL or CHECK constraints change
// or a column is dropped.
void rebuildTable(sqlite3* db, int64_t objectId);

} // namespace vesk::emu::catalog
