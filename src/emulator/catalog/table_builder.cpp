/*
 * Derives the SQLite storage for an Oracle table from the catalog rows in COL$, CON$, CCOL$, IND$
 * and ICOL$. Columns, NOT NULL and validated CHECK constraints become the table definition, and
 * catalog indexes become SQLite indexes. Foreign keys and NOVALIDATE constraints are enforced by
 * generated BEFORE triggers whose names come from the table's object id. rebuildTable ties these
 * together: it copies rows into a table built from the current catalog, swaps it in under the old
 * name, and then recreates the indexes and triggers that the DROP TABLE removed with the old
 * table.
 */
#include "emulator/catalog/table_builder.h"

#include "emulator/catalog/session_catalog.h"
#include "emulator/sqlite_util.h"

#include <map>
#include <vector>

namespace vesk::emu::catalog {
namespace {

struct KeyColumns
{
    std::vector<std::string> names;
};

// Names of a constraint's columns in CCOL$ POS# order, resolved against the given table's COL$.
// The caller must pass the table the constraint belongs to, or no names are found.
std::vector<std::string> constraintColumns(sqlite3* db, int64_t constraintId, int64_t tableId)
{
    SqliteStatement read(db, R"(SELECT c.NAME FROM "SYS.CCOL$" cc JOIN "SYS.COL$" c
                                ON c."OBJ#" = ?2 AND c."COL#" = cc."COL#" WHERE cc."CON#" = ?1 ORDER BY cc."POS#")");
    read.bind(1, constraintId).bind(2, tableId);
    std::vector<std::string> names;
    while (read.step())
        names.push_back(read.text(0));
    return names;
}

// An empty string for an unknown object id lets callers test for a missing table instead of
// catching an error.
std::string tableSqliteName(sqlite3* db, int64_t objectId)
{
    auto entry = findObjectById(db, objectId);
    return entry ? sqliteTableName(entry->owner, entry->name) : std::string();
}

// Concatenates with glue only between items, so one part gives itself and no parts give an empty
// string.
std::string joinConditions(const std::vector<std::string>& parts, const char* glue)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i)
            out += glue;
        out += parts[i];
    }
    return out;
}

} // namespace

// The "#I" suffix gives index names their own form beside sqliteTableName's table names.
std::string sqliteIndexName(const std::string& owner, const std::string& name)
{
    return quoteIdentifier(owner + "." + name + "#I");
}

// Column order follows COL# so positions match the catalog. NULLABLE = 'N' becomes NOT NULL.
void createSqliteTable(sqlite3* db, int64_t objectId, const std::string& sqliteName)
{
    std::string sql = "CREATE TABLE " + sqliteName + " (";
    SqliteStatement columns(db, R"(SELECT NAME, NULLABLE FROM "SYS.COL$" WHERE "OBJ#" = ? ORDER BY "COL#")");
    columns.bind(1, objectId);
    bool first = true;
    while (columns.step()) {
        if (!first)
            sql += ", ";
        first = false;
        sql += quoteIdentifier(columns.text(0));
        if (columns.text(1) == "N")
            sql += " NOT NULL";
    }
    // Only ENABLED, VALIDATED checks with a translated condition become native constraints. Checks
    // that are not validated, or have no SQLITE_CONDITION, go to refreshNovalidateTriggers
    // instead.
    SqliteStatement checks(db, R"(SELECT u.NAME, c.NAME, c.SQLITE_CONDITION FROM "SYS.CON$" c
                                  JOIN "SYS.USER$" u ON u."USER#" = c."OWNER#"
                                  WHERE c."OBJ#" = ? AND c.TYPE = 'C' AND c.STATUS = 'ENABLED'
                                  AND c.VALIDATED = 'VALIDATED' AND c.SQLITE_CONDITION IS NOT NULL
                                  ORDER BY c."CON#")");
    checks.bind(1, objectId);
    while (checks.step())
        sql += ", CONSTRAINT " + quoteIdentifier(checks.text(0) + "." + checks.text(1)) + " CHECK (" +
               checks.text(2) + ")";
    sql += ")";
    execSql(db, sql);
}

// Builds CREATE INDEX text for one IND$ entry. It returns an empty string when the index row is
// missing.
std::string sqliteIndexSql(sqlite3* db, int64_t indexObjectId)
{
    SqliteStatement index(db, R"(SELECT i."BO#", u.NAME, o.NAME, i.UNIQUENESS FROM "SYS.IND$" i
                                 JOIN "SYS.OBJ$" o ON o."OBJ#" = i."OBJ#" JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                                 WHERE i."OBJ#" = ?)");
    index.bind(1, indexObjectId);
    if (!index.step())
        return {};
    int64_t tableId = index.integer(0);
    bool unique = index.text(3) == "UNIQUE";
    SqliteStatement cols(db, R"(SELECT c.NAME, ic.DESCEND, c.NULLABLE FROM "SYS.ICOL$" ic JOIN "SYS.COL$" c
                                ON c."OBJ#" = ?2 AND c."COL#" = ic."COL#" WHERE ic."OBJ#" = ?1 ORDER BY ic."POS#")");
    cols.bind(1, indexObjectId).bind(2, tableId);
    std::vector<std::string> parts, names;
    bool nullable = false;
    while (cols.step()) {
        names.push_back(quoteIdentifier(cols.text(0)));
        parts.push_back(names.back() + (cols.text(1) == "DESC" ? " DESC" : ""));
        // Records whether any key column may hold NULL, which decides whether the Oracle
        // uniqueness rewrite below is needed.
        nullable |= cols.text(2) == "Y";
    }
    std::string head = std::string("CREATE ") + (unique ? "UNIQUE " : "") + "INDEX " +
                       sqliteIndexName(index.text(1), index.text(2)) + " ON " + tableSqliteName(db, tableId);
    // Plain form for non-unique indexes, for single-column keys (a one-column key holding NULL is
    // all-NULL, so SQLite's NULL handling already matches), or when every column is NOT NULL.
    if (!unique || names.size() < 2 || !nullable)
        return head + " (" + joinConditions(parts, ", ") + ")";
    // Oracle counts two keys as equal when their non-null parts are equal (only
    // keys without any value never clash); SQLite would let every key with a
    // NULL in it pass. A NULL stands here as the empty blob, which no column
    // ever stores ('' is NULL), and all-NULL keys stay out of the index.
    std::vector<std::string> keyed, present;
    // For example, a unique key (A, B) becomes (ifnull("A", x''), ifnull("B", x'')) WHERE "A" IS
    // NOT NULL OR "B" IS NOT NULL. Rows (1, NULL) and (1, NULL) then collide, while (NULL, NULL)
    // rows are never indexed.
    for (const auto& name : names) {
        keyed.push_back("ifnull(" + name + ", x'')");
        present.push_back(name + " IS NOT NULL");
    }
    return head + " (" + joinConditions(keyed, ", ") + ") WHERE " + joinConditions(present, " OR ");
}

// The ids are collected and the statement reset before any CREATE INDEX runs, so the IND$ read is
// finished while the DDL executes.
void createSqliteIndexes(sqlite3* db, int64_t tableObjectId)
{
    SqliteStatement indexes(db, R"(SELECT "OBJ#" FROM "SYS.IND$" WHERE "BO#" = ? ORDER BY "OBJ#")");
    indexes.bind(1, tableObjectId);
    std::vector<int64_t> ids;
    while (indexes.step())
        ids.push_back(indexes.integer(0));
    indexes.reset();
    for (int64_t id : ids)
        execSql(db, sqliteIndexSql(db, id));
}

// Checks enabled NOVALIDATE hold for new rows only, so they cannot be native
// table constraints (a rebuild would copy the old rows through them): BEFORE
// triggers raise Oracle's errors instead.
static void refreshNovalidateTriggers(sqlite3* db, int64_t tableObjectId, const std::string& table)
{
    // Trigger names are the table's object id plus a suffix, so each call can find and drop the
    // previous set without knowing the table's name.
    std::string id = std::to_string(tableObjectId);
    for (const char* suffix : {"#CKI", "#CKU"})
        execSql(db, "DROP TRIGGER IF EXISTS " + quoteIdentifier(id + suffix));
    auto entry = findObjectById(db, tableObjectId);
    if (!entry)
        return;
    SqliteStatement read(db, R"(SELECT u.NAME, c.NAME, c.SQLITE_CONDITION, c."CON#" FROM "SYS.CON$" c
                                JOIN "SYS.USER$" u ON u."USER#" = c."OWNER#"
                                WHERE c."OBJ#" = ? AND c.TYPE = 'C' AND c.STATUS = 'ENABLED'
                                AND c.VALIDATED <> 'VALIDATED' ORDER BY c."CON#")");
    read.bind(1, tableObjectId);
    std::string insertBody, updateBody;
    std::string newRow;
    {
        // NEW.col AS col exposes the new row under plain column names, so a stored condition
        // written against column names can be evaluated by selecting FROM this one-row subquery.
        SqliteStatement cols(db, R"(SELECT NAME FROM "SYS.COL$" WHERE "OBJ#" = ? ORDER BY "COL#")");
        cols.bind(1, tableObjectId);
        std::vector<std::string> parts;
        while (cols.step())
            parts.push_back("NEW." + quoteIdentifier(cols.text(0)) + " AS " + quoteIdentifier(cols.text(0)));
        newRow = "(SELECT " + joinConditions(parts, ", ") + ")";
    }
    while (read.step()) {
        // A constraint with no SQL condition is handled as NOT NULL on its first column. It gives
        // ORA-01400 on insert and ORA-01407 on update, and is skipped if it has no columns.
        if (read.isNull(2)) {
            auto columns = constraintColumns(db, read.integer(3), tableObjectId);
            if (columns.empty())
                continue;
            std::string column = quoteIdentifier(columns.front());
            std::string target =
                "(\"" + entry->owner + "\".\"" + entry->name + "\".\"" + columns.front() + "\")";
            insertBody += "SELECT RAISE(ABORT, " +
                          quoteLiteral("ORA-01400: cannot insert NULL into " + target) + ") WHERE NEW." +
                          column + " IS NULL;\n";
            updateBody += "SELECT RAISE(ABORT, " +
                          quoteLiteral("ORA-01407: cannot update " + target + " to NULL") + ") WHERE NEW." +
                          column + " IS NULL;\n";
        } else {
            // The same CHECK test guards both insert and update. A row fails only when
            // NOT(condition) is true, so a condition that evaluates to NULL lets the row through.
            std::string raise = "SELECT RAISE(ABORT, " +
                                quoteLiteral("ORA-02290: check constraint (" + read.text(0) + "." +
                                             read.text(1) + ") violated") +
                                ") FROM " + newRow + " WHERE NOT (" + read.text(2) + ");\n";
            insertBody += raise;
            updateBody += raise;
        }
    }
    // Insert and update bodies are always filled together, so one empty test covers both. With no
    // such constraints, the old triggers stay dropped.
    if (insertBody.empty())
        return;
    execSql(db, "CREATE TRIGGER " + quoteIdentifier(id + "#CKI") + " BEFORE INSERT ON " + table + " BEGIN\n" +
                    insertBody + "END");
    execSql(db, "CREATE TRIGGER " + quoteIdentifier(id + "#CKU") + " BEFORE UPDATE ON " + table + " BEGIN\n" +
                    updateBody + "END");
}

// Drops and recreates all constraint triggers for a table: NOVALIDATE checks first, then foreign
// keys where the table is the child and where it is the parent.
void refreshForeignKeyTriggers(sqlite3* db, int64_t tableObjectId)
{
    std::string id = std::to_string(tableObjectId);
    for (const char* suffix : {"#FKI", "#FKU", "#FKD", "#FKP"})
        execSql(db, "DROP TRIGGER IF EXISTS " + quoteIdentifier(id + suffix));
    std::string table = tableSqliteName(db, tableObjectId);
    if (table.empty())
        return;
    refreshNovalidateTriggers(db, tableObjectId, table);

    struct ForeignKey
    {
        std::string owner, name, deleteRule;
        int64_t childTable = 0, parentTable = 0;
        std::vector<std::string> childColumns, parentColumns;
    };
    // The where fragment picks the side, matching ?1 against either the child's or the parent's
    // OBJ#. Each key carries its child and parent columns in constraint position order.
    auto load = [&](const char* where) {
        std::vector<ForeignKey> keys;
        SqliteStatement read(
            db, std::string(R"(SELECT u.NAME, c.NAME, c.DELETE_RULE, c."OBJ#", p."OBJ#", c."CON#", p."CON#"
                                               FROM "SYS.CON$" c JOIN "SYS.CON$" p ON p."CON#" = c."R_CON#"
                                               JOIN "SYS.USER$" u ON u."USER#" = c."OWNER#"
                                               WHERE c.TYPE = 'R' AND c.STATUS = 'ENABLED' AND )") +
                    where + R"( ORDER BY c."CON#")");
        read.bind(1, tableObjectId);
        while (read.step()) {
            ForeignKey key{
                read.text(0), read.text(1), read.text(2), read.integer(3), read.integer(4), {}, {}};
            key.childColumns = constraintColumns(db, read.integer(5), key.childTable);
            key.parentColumns = constraintColumns(db, read.integer(6), key.parentTable);
            keys.push_back(std::move(key));
        }
        return keys;
    };
    // The first letter of tail chooses the code: "parent key not found" gives ORA-02291 and "child
    // record found" gives ORA-02292.
    auto message = [](const ForeignKey& key, const char* tail) {
        return quoteLiteral("ORA-0229" + std::string(tail[0] == 'p' ? "1" : "2") +
                            ": integrity constraint (" + key.owner + "." + key.name + ") violated - " + tail);
    };

    // Child side: a new or changed row needs its parent key (unless a key column is NULL).
    auto children = load(R"(c."OBJ#" = ?1)");
    if (!children.empty()) {
        std::string body;
        std::vector<std::string> updateColumns;
        for (const auto& key : children) {
            std::vector<std::string> notNull, match;
            // Columns are paired by position. If the two lists differ in length, the extra columns
            // are ignored.
            for (size_t i = 0; i < key.childColumns.size() && i < key.parentColumns.size(); ++i) {
                notNull.push_back("NEW." + quoteIdentifier(key.childColumns[i]) + " IS NOT NULL");
                match.push_back("p." + quoteIdentifier(key.parentColumns[i]) + " = NEW." +
                                quoteIdentifier(key.childColumns[i]));
                updateColumns.push_back(quoteIdentifier(key.childColumns[i]));
            }
            // The row fails only when every key column is non-null and no parent row matches. A
            // key with any NULL column is never checked.
            body += "SELECT RAISE(ABORT, " + message(key, "parent key not found") + ") WHERE " +
                    joinConditions(notNull, " AND ") + " AND NOT EXISTS (SELECT 1 FROM " +
                    tableSqliteName(db, key.parentTable) + " p WHERE " + joinConditions(match, " AND ") +
                    ");\n";
        }
        execSql(db, "CREATE TRIGGER " + quoteIdentifier(id + "#FKI") + " BEFORE INSERT ON " + table +
                        " BEGIN\n" + body + "END");
        // UPDATE OF lists every child key column of every foreign key, so updates to other columns
        // skip the check entirely.
        execSql(db, "CREATE TRIGGER " + quoteIdentifier(id + "#FKU") + " BEFORE UPDATE OF " +
                        joinConditions(updateColumns, ", ") + " ON " + table + " BEGIN\n" + body + "END");
    }

    // Parent side: deleting or changing a key that children still use.
    auto parents = load(R"(p."OBJ#" = ?1)");
    if (!parents.empty()) {
        std::string deleteBody, updateBody;
        std::vector<std::string> keyColumns;
        for (const auto& key : parents) {
            std::vector<std::string> match, changed, setNull;
            // Per key: match links child rows to the OLD parent values, changed detects a key
            // edit, and setNull clears the child columns.
            for (size_t i = 0; i < key.childColumns.size() && i < key.parentColumns.size(); ++i) {
                match.push_back("c." + quoteIdentifier(key.childColumns[i]) + " = OLD." +
                                quoteIdentifier(key.parentColumns[i]));
                changed.push_back("OLD." + quoteIdentifier(key.parentColumns[i]) + " IS NOT NEW." +
                                  quoteIdentifier(key.parentColumns[i]));
                setNull.push_back(quoteIdentifier(key.childColumns[i]) + " = NULL");
                keyColumns.push_back(quoteIdentifier(key.parentColumns[i]));
            }
            std::string child = tableSqliteName(db, key.childTable);
            std::string exists =
                "EXISTS (SELECT 1 FROM " + child + " c WHERE " + joinConditions(match, " AND ") + ")";
            std::string raise = "SELECT RAISE(ABORT, " + message(key, "child record found") + ")";
            // CASCADE deletes the matching child rows. Any triggers on the child table then run
            // for those deletes, which can cascade further.
            if (key.deleteRule == "CASCADE") {
                // SQLite's DELETE cannot alias its table: match through the rowid.
                deleteBody += "DELETE FROM " + child + " WHERE rowid IN (SELECT c.rowid FROM " + child +
                              " c WHERE " + joinConditions(match, " AND ") + ");\n";
            } else if (key.deleteRule == "SET NULL") {
                // SET NULL empties the child key columns instead of deleting. The child's own
                // update triggers still fire for that change.
                deleteBody += "UPDATE " + child + " SET " + joinConditions(setNull, ", ") +
                              " WHERE rowid IN (SELECT c.rowid FROM " + child + " c WHERE " +
                              joinConditions(match, " AND ") + ");\n";
            } else {
                // Any other rule, including NO ACTION, refuses the delete while a matching child
                // exists.
                deleteBody += raise + " WHERE " + exists + ";\n";
            }
            // IS NOT compares with NULL awareness, so changing NULL to a value counts as a change.
            // Updates are refused whatever the delete rule says.
            updateBody += raise + " WHERE (" + joinConditions(changed, " OR ") + ") AND " + exists + ";\n";
        }
        execSql(db, "CREATE TRIGGER " + quoteIdentifier(id + "#FKD") + " BEFORE DELETE ON " + table +
                        " BEGIN\n" + deleteBody + "END");
        // Fires only when one of the referenced parent key columns is in the UPDATE's column list.
        execSql(db, "CREATE TRIGGER " + quoteIdentifier(id + "#FKP") + " BEFORE UPDATE OF " +
                        joinConditions(keyColumns, ", ") + " ON " + table + " BEGIN\n" + updateBody + "END");
    }
}

// Does nothing for an unknown object id. The old table must still exist under its usual SQLite
// name.
void rebuildTable(sqlite3* db, int64_t objectId)
{
    auto entry = findObjectById(db, objectId);
    if (!entry)
        return;
    std::string table = sqliteTableName(entry->owner, entry->name);
    std::string temp = sqliteTableName(entry->owner, entry->name + "#REBUILD");
    // Columns that survive: those of the catalog that the old table has.
    std::vector<std::string> oldColumns;
    {
        SqliteStatement info(db, "SELECT name FROM pragma_table_info(?)");
        info.bind(1, entry->owner + "." + entry->name);
        while (info.step())
            oldColumns.push_back(info.text(0));
    }
    std::vector<std::string> kept;
    std::vector<std::string> keptSource;
    SqliteStatement cols(db, R"(SELECT NAME FROM "SYS.COL$" WHERE "OBJ#" = ? ORDER BY "COL#")");
    cols.bind(1, objectId);
    while (cols.step()) {
        std::string name = cols.text(0);
        kept.push_back(quoteIdentifier(name));
        // Catalog columns that the old table lacks get NULL in the copy. Old columns no longer in
        // COL$ are not copied at all.
        bool existed = std::find(oldColumns.begin(), oldColumns.end(), name) != oldColumns.end();
        keptSource.push_back(existed ? quoteIdentifier(name) : "NULL");
    }
    // References by name in other tables' triggers and in views stay valid
    // once the new table has the old name again: no rewriting wanted.
    execSql(db, "PRAGMA legacy_alter_table=ON");
    try {
        // Copying rowid keeps row identities across the swap. DROP TABLE also removes the old
        // table's indexes and triggers, so those are recreated only after the rename.
        createSqliteTable(db, objectId, temp);
        execSql(db, "INSERT INTO " + temp + " (rowid, " + joinConditions(kept, ", ") + ") SELECT rowid, " +
                        joinConditions(keptSource, ", ") + " FROM " + table);
        execSql(db, "DROP TABLE " + table);
        execSql(db, "ALTER TABLE " + temp + " RENAME TO " + table);
        createSqliteIndexes(db, objectId);
        refreshForeignKeyTriggers(db, objectId);
    } catch (...) {
        execSql(db, "PRAGMA legacy_alter_table=OFF");
        throw;
    }
    execSql(db, "PRAGMA legacy_alter_table=OFF");
}

} // namespace vesk::emu::catalog
