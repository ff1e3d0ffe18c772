/*
 * Stores, enables, drops and loads triggers in catalog tables kept in SQLite. create and compile
 * both go through store, which resolves the target table, checks privileges and the UPDATE OF
 * columns, compiles the body through the session's PL/SQL host and saves the unit. The trigger
 * rows are written by a callback that receives the saved unit's object id. setEnabled and drop run
 * inside runDdl and then call catalogChanged, while setAllEnabled and dropForTable act directly on
 * a raw connection. Registry::forTable caches each table's enabled triggers and clears that cache
 * whenever it is passed a different generation. prepare compiles a cached trigger on first use
 * and, if it was stored invalid, marks it valid.
 */
#include "emulator/trigger_catalog.h"

#include "emulator/catalog/catalog_schema.h"
#include "emulator/catalog/session_catalog.h"
#include "emulator/ora_error.h"
#include "emulator/plsql/session_host.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"

namespace vesk::emu::triggers {

namespace {

// Namespace number passed to catalog::findObject. findTrigger and store's existence check both use
// it, so they look in the same namespace.
constexpr int kTriggerNamespace = 3;

// Bit flags OR-ed into TRIGGERCOL$.USAGE per column. For example, a column in the UPDATE OF list
// that is also read through the new row stores 1|2 = 3. forTable reads back only rows with bit 1
// set.
enum ColumnUsage : int64_t
{
    InUpdateList = 1,
    NewRead = 2,
    NewWritten = 4,
    OldRead = 8,
};

// Builds one host column per catalog column, in the same order, reducing the type to its name plus
// length, precision and scale.
std::vector<plsql::HostColumn> hostColumns(const std::vector<CatalogColumn>& columns)
{
    std::vector<plsql::HostColumn> out;
    for (const auto& column : columns) {
        plsql::HostColumn c;
        c.name = column.name;
        c.type = column.type.name();
        c.length = column.type.length;
        c.precision = column.type.precision;
        c.scale = column.type.scale;
        out.push_back(c);
    }
    return out;
}

catalog::ObjectEntry findTrigger(Session& session, const QualifiedName& name)
{
    // An unqualified name is looked up in the session's current schema.
    std::string owner = name.schema.empty() ? session.currentSchema() : name.schema;
    auto entry = catalog::findObject(session.connection(), owner, name.name, kTriggerNamespace);
    // A missing object and an object that is not a trigger give the same ORA-04080, reported at
    // the name's position.
    if (!entry || entry->type != catalog::ObjectType::Trigger)
        throw oraError(4080, "trigger '" + name.name + "' does not exist", name.pos.line, name.pos.column);
    return *entry;
}

// Objects owned by the session user need no privilege. For any other owner the given ANY privilege
// is required, otherwise ORA-01031. The check compares against the session user, not the current
// schema.
void requireOwnOr(Session& session, const std::string& owner, const char* anyPrivilege)
{
    if (owner != session.sessionUser() && !session.hasSystemPrivilege(anyPrivilege))
        throw oraError(1031, "insufficient privileges");
}

void writeDefinition(sqlite3* db, int64_t id, int64_t tableId, const plsql::TriggerHeader& h,
                     const plsql::TriggerCompilation& compiled)
{
    // Old definition and column rows are removed first, so OR REPLACE and recompile rewrite the
    // rows instead of hitting the primary keys.
    for (const char* sql : {R"(DELETE FROM "SYS.TRIGGER$" WHERE "OBJ#" = ?1)",
                            R"(DELETE FROM "SYS.TRIGGERCOL$" WHERE "OBJ#" = ?1)"}) {
        SqliteStatement del(db, sql);
        del.bind(1, id);
        del.run();
    }
    SqliteStatement insert(db, R"(INSERT INTO "SYS.TRIGGER$" ("OBJ#", BASEOBJECT, TIMING, ROWLEVEL, "INSERT$",
                                  "UPDATE$", "DELETE$", REFNEWNAME, REFOLDNAME, WHENCLAUSE, DESCRIPTION, ACTION,
                                  ENABLED) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13))");
    insert.bind(1, id).bind(2, tableId).bind(3, h.before ? "BEFORE" : "AFTER").bind(4, int64_t(h.rowLevel));
    insert.bind(5, int64_t(h.onInsert)).bind(6, int64_t(h.onUpdate)).bind(7, int64_t(h.onDelete));
    insert.bind(8, h.newName).bind(9, h.oldName);
    // An empty WHEN clause is stored as NULL, and forTable turns NULL back into an empty string.
    if (h.whenClause.empty())
        insert.bindNull(10);
    else
        insert.bind(10, h.whenClause);
    insert.bind(11, h.description).bind(12, h.body).bind(13, int64_t(h.enabled));
    insert.run();
    // The map merges every flag for a column into one entry, matching the (OBJ#, COLNAME) key, and
    // the rows are written in name order.
    std::map<std::string, int64_t> usage;
    for (const auto& c : h.updateColumns)
        usage[c.name] |= InUpdateList;
    for (const auto& c : compiled.newRead)
        usage[c] |= NewRead;
    for (const auto& c : compiled.newWritten)
        usage[c] |= NewWritten;
    for (const auto& c : compiled.oldRead)
        usage[c] |= OldRead;
    SqliteStatement column(db,
                           R"(INSERT INTO "SYS.TRIGGERCOL$" ("OBJ#", COLNAME, USAGE) VALUES (?1, ?2, ?3))");
    for (const auto& [name, bits] : usage) {
        column.reset();
        column.bind(1, id).bind(2, name).bind(3, bits);
        column.run();
    }
}

// Deletes every catalog row for one trigger: definition, column usage, errors and the object row.
void deleteTriggerRows(sqlite3* db, int64_t id)
{
    for (const char* sql :
         {R"(DELETE FROM "SYS.TRIGGER$" WHERE "OBJ#" = ?1)",
          R"(DELETE FROM "SYS.TRIGGERCOL$" WHERE "OBJ#" = ?1)",
          R"(DELETE FROM "SYS.ERROR$" WHERE "OBJ#" = ?1)", R"(DELETE FROM "SYS.OBJ$" WHERE "OBJ#" = ?1)"}) {
        SqliteStatement del(db, sql);
        del.bind(1, id);
        del.run();
    }
    // SOURCE$ is only touched when sqlite_master shows that the table exists.
    if (queryInteger(db, R"(SELECT COUNT(*) FROM sqlite_master WHERE name = 'SYS.SOURCE$')").value_or(0)) {
        SqliteStatement del(db, R"(DELETE FROM "SYS.SOURCE$" WHERE "OBJ#" = ?1)");
        del.bind(1, id);
        del.run();
    }
}

// Compiles and stores a trigger. `tableOwner` of the header names the table's
// schema when it is written or known; empty: the session's name resolution.
bool store(Session& session, plsql::TriggerHeader header)
{
    sqlite3* db = session.connection();
    // The trigger's owner is resolved separately from the table's owner, and the two may differ.
    const std::string owner = header.owner.empty() ? session.currentSchema() : header.owner;
    catalog::SessionCatalog view(session);
    auto table = view.resolve(header.tableOwner, header.tableName);
    // Anything other than a table or view gives ORA-00942. Views and tables without a rowid are
    // then refused with ORA-25001.
    if (!table || (table->kind != ObjectKind::Table && table->kind != ObjectKind::View))
        throw oraError(942, "table or view does not exist", header.tablePosLine, header.tablePosColumn);
    if (table->kind == ObjectKind::View || !table->hasRowid)
        throw oraError(25001, "cannot create this trigger type on views", header.tablePosLine,
                       header.tablePosColumn);
    // Tables owned by SYS are refused before any privilege check.
    if (table->owner == "SYS")
        throw oraError(4089, "cannot create triggers on objects owned by SYS");
    // own holds only when the trigger goes into the session user's schema on a table in that same
    // schema. In that case CREATE TRIGGER or CREATE ANY TRIGGER suffices. For example, user A
    // creating A.T on a table of B's needs CREATE ANY TRIGGER.
    const bool own = owner == session.sessionUser() && table->owner == owner;
    if (own ? !session.hasSystemPrivilege("CREATE TRIGGER") &&
                  !session.hasSystemPrivilege("CREATE ANY TRIGGER")
            : !session.hasSystemPrivilege("CREATE ANY TRIGGER"))
        throw oraError(1031, "insufficient privileges");
    // Each UPDATE OF column must match a table column name exactly. The first unmatched one gives
    // ORA-00904 at that column's position.
    for (const auto& c : header.updateColumns) {
        bool known = false;
        for (const auto& column : table->columns)
            known = known || column.name == c.name;
        if (!known)
            throw oraError(904, "\"" + c.name + "\": invalid identifier", c.line, c.column);
    }
    auto existing = catalog::findObject(db, owner, header.name, kTriggerNamespace);
    if (existing && !header.orReplace)
        throw oraError(4081, "trigger '" + header.name + "' already exists");

    auto columns = hostColumns(table->columns);
    auto& host = session.plsqlHost();
    // Compilation errors do not stop the store. They are saved with the record, and the unit is
    // marked invalid.
    auto compiled = plsql::compileTrigger(host, header, owner + "." + header.name, columns);
    plsql::StoredUnitRecord record;
    record.owner = owner;
    record.name = header.name;
    record.type = "TRIGGER";
    record.source = header.source;
    record.errors = compiled.errors;
    record.valid = compiled.errors.empty();
    const int64_t tableId = table->objectId;
    // The callback receives the unit's object id and writes the definition rows under that id.
    host.saveStoredUnit(record, true, [&](int64_t id) {
        writeDefinition(session.connection(), id, tableId, header, compiled);
    });
    // Returns true when the trigger was stored with compilation errors.
    return !record.valid;
}

} // namespace

void createTables(sqlite3* db)
{
    // IF NOT EXISTS lets this run repeatedly. The BASEOBJECT index serves the per-table queries in
    // forTable, setAllEnabled and dropForTable.
    execSql(db, R"SQL(
CREATE TABLE IF NOT EXISTS "SYS.TRIGGER$" (
  "OBJ#" INTEGER PRIMARY KEY, BASEOBJECT INTEGER NOT NULL, TIMING TEXT NOT NULL, ROWLEVEL INTEGER NOT NULL,
  "INSERT$" INTEGER NOT NULL, "UPDATE$" INTEGER NOT NULL, "DELETE$" INTEGER NOT NULL, REFNEWNAME TEXT,
  REFOLDNAME TEXT, WHENCLAUSE TEXT, DESCRIPTION TEXT, ACTION TEXT, ENABLED INTEGER NOT NULL);
CREATE INDEX IF NOT EXISTS "SYS.TRIGGER$BASE" ON "SYS.TRIGGER$" (BASEOBJECT);
CREATE TABLE IF NOT EXISTS "SYS.TRIGGERCOL$" (
  "OBJ#" INTEGER NOT NULL, COLNAME TEXT NOT NULL, USAGE INTEGER NOT NULL, PRIMARY KEY ("OBJ#", COLNAME));
)SQL");
}

bool create(Session& session, std::string_view statementText)
{
    return store(session, plsql::parseTriggerHeader(statementText));
}

bool compile(Session& session, const QualifiedName& name)
{
    auto entry = findTrigger(session, name);
    requireOwnOr(session, entry.owner, "ALTER ANY TRIGGER");
    auto record = session.plsqlHost().loadStoredUnit(entry.owner, entry.name, "TRIGGER");
    SqliteStatement definition(session.connection(),
                               R"(SELECT t.ENABLED, u.NAME FROM "SYS.TRIGGER$" t JOIN "SYS.OBJ$" o
                                  ON o."OBJ#" = t.BASEOBJECT JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                                  WHERE t."OBJ#" = ?1)");
    definition.bind(1, entry.objectId);
    // A missing stored unit and a missing definition row both give ORA-04080.
    if (!record || !definition.step())
        throw oraError(4080, "trigger '" + name.name + "' does not exist", name.pos.line, name.pos.column);
    // The stored source is parsed after a "CREATE OR REPLACE " prefix. Owner, name, table owner
    // and the current enabled flag then come from the catalog, so the recompiled trigger keeps its
    // place and state. orReplace is forced so the existence check in store passes.
    auto header = plsql::parseTriggerHeader("CREATE OR REPLACE " + record->source);
    header.owner = entry.owner;
    header.name = entry.name;
    header.tableOwner = definition.text(1);
    header.enabled = definition.integer(0) != 0;
    header.orReplace = true;
    return store(session, header);
}

void setEnabled(Session& session, const QualifiedName& name, bool enabled)
{
    auto entry = findTrigger(session, name);
    requireOwnOr(session, entry.owner, "ALTER ANY TRIGGER");
    // The ENABLED flag and MTIME are updated together inside one runDdl call.
    session.runDdl([&]() {
        sqlite3* db = session.connection();
        SqliteStatement update(db, R"(UPDATE "SYS.TRIGGER$" SET ENABLED = ?2 WHERE "OBJ#" = ?1)");
        update.bind(1, entry.objectId).bind(2, int64_t(enabled));
        update.run();
        SqliteStatement touch(db, R"(UPDATE "SYS.OBJ$" SET MTIME = ?2 WHERE "OBJ#" = ?1)");
        touch.bind(1, entry.objectId).bind(2, session.sysdate());
        touch.run();
    });
    session.catalogChanged();
}

void drop(Session& session, const QualifiedName& name)
{
    auto entry = findTrigger(session, name);
    requireOwnOr(session, entry.owner, "DROP ANY TRIGGER");
    session.runDdl([&]() { deleteTriggerRows(session.connection(), entry.objectId); });
    session.catalogChanged();
}

// Works on a raw connection: it performs no privilege check and does not notify the session.
void setAllEnabled(sqlite3* db, int64_t tableObjectId, bool enabled)
{
    SqliteStatement update(db, R"(UPDATE "SYS.TRIGGER$" SET ENABLED = ?2 WHERE BASEOBJECT = ?1)");
    update.bind(1, tableObjectId).bind(2, int64_t(enabled));
    update.run();
}

void dropForTable(sqlite3* db, int64_t tableObjectId)
{
    // Ids are collected and the SELECT is closed in its own scope before any rows are deleted, so
    // TRIGGER$ is not changed while it is still being read.
    std::vector<int64_t> ids;
    {
        SqliteStatement list(db, R"(SELECT "OBJ#" FROM "SYS.TRIGGER$" WHERE BASEOBJECT = ?1)");
        list.bind(1, tableObjectId);
        while (list.step())
            ids.push_back(list.integer(0));
    }
    for (int64_t id : ids)
        deleteTriggerRows(db, id);
}

bool Trigger::firesOn(StatementKind kind, const std::set<std::string>& setColumns) const
{
    switch (kind) {
    case StatementKind::Insert:
        return header.onInsert;
    case StatementKind::Delete:
        return header.onDelete;
    case StatementKind::Update:
        // An UPDATE fires the trigger when there is no UPDATE OF list, or when any SET column is
        // in that list. With the list {SAL}, SET {NAME, SAL} fires and SET {NAME} does not.
        // Statement kinds other than the three listed never fire.
        if (!header.onUpdate)
            return false;
        if (updateColumns.empty())
            return true;
        for (const auto& c : setColumns)
            if (updateColumns.count(c))
                return true;
        return false;
    default:
        return false;
    }
}

bool TableTriggers::firesOn(StatementKind kind, const std::set<std::string>& setColumns) const
{
    for (const auto& t : triggers)
        if (t->firesOn(kind, setColumns))
            return true;
    return false;
}

std::shared_ptr<TableTriggers> Registry::forTable(sqlite3* db, int64_t tableObjectId, int64_t generation)
{
    // A different generation discards every cached table.
    if (generation != generation_) {
        tables_.clear();
        generation_ = generation;
    }
    // Tables with no enabled triggers are cached as a null pointer, so later calls return null
    // without querying again.
    auto known = tables_.find(tableObjectId);
    if (known != tables_.end())
        return known->second;
    std::shared_ptr<TableTriggers> table;
    SqliteStatement read(db, R"(SELECT t."OBJ#", u.NAME, o.NAME, o.STATUS, t.TIMING, t.ROWLEVEL, t."INSERT$",
                                t."UPDATE$", t."DELETE$", t.REFNEWNAME, t.REFOLDNAME, t.WHENCLAUSE, t.ACTION
                                FROM "SYS.TRIGGER$" t JOIN "SYS.OBJ$" o ON o."OBJ#" = t."OBJ#"
                                JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                                WHERE t.BASEOBJECT = ?1 AND t.ENABLED = 1 ORDER BY t."OBJ#")");
    read.bind(1, tableObjectId);
    while (read.step()) {
        if (!table)
            table = std::make_shared<TableTriggers>();
        auto t = std::make_shared<Trigger>();
        t->objectId = read.integer(0);
        t->owner = read.text(1);
        t->name = read.text(2);
        // STATUS 1 counts as valid, the same value prepare writes.
        t->valid = read.integer(3) == 1;
        auto& h = t->header;
        h.owner = t->owner;
        h.name = t->name;
        h.before = read.text(4) == "BEFORE";
        h.rowLevel = read.integer(5) != 0;
        h.onInsert = read.integer(6) != 0;
        h.onUpdate = read.integer(7) != 0;
        h.onDelete = read.integer(8) != 0;
        h.newName = read.text(9);
        h.oldName = read.text(10);
        h.whenClause = read.optionalText(11).value_or("");
        h.body = read.text(12);
        SqliteStatement columns(
            db, R"(SELECT COLNAME FROM "SYS.TRIGGERCOL$" WHERE "OBJ#" = ?1 AND (USAGE & 1) <> 0)");
        columns.bind(1, t->objectId);
        while (columns.step())
            t->updateColumns.insert(columns.text(0));
        table->triggers.push_back(std::move(t));
    }
    // Column metadata is loaded only when at least one trigger was found.
    if (table)
        table->columns = hostColumns(catalog::loadColumns(db, tableObjectId));
    tables_[tableObjectId] = table;
    return table;
}

void prepare(Session& session, Trigger& trigger, const std::vector<plsql::HostColumn>& columns)
{
    // Each cached Trigger is compiled at most once, and the compiled flag makes later calls return
    // at once.
    if (trigger.compiled)
        return;
    const std::string display = trigger.owner + "." + trigger.name;
    plsql::TriggerCompilation compiled;
    try {
        compiled = plsql::compileTrigger(session.plsqlHost(), trigger.header, display, columns);
    } catch (const OraError&) {
        // A thrown OraError is turned into one empty error entry, so a single check below reports
        // both cases as ORA-04098.
        compiled.errors.push_back({});
    }
    if (!compiled.errors.empty())
        throw oraError(4098, "trigger '" + display + "' is invalid and failed re-validation");
    trigger.code = compiled.code;
    trigger.compiled = true;
    // A trigger stored invalid is set to STATUS 1 and its ERROR$ rows are removed, after which the
    // in-memory flag matches the catalog.
    if (!trigger.valid) {
        // Compiled again on use, as Oracle revalidates it; kept with the statement's transaction.
        sqlite3* db = session.connection();
        SqliteStatement valid(db, R"(UPDATE "SYS.OBJ$" SET STATUS = 1 WHERE "OBJ#" = ?1)");
        valid.bind(1, trigger.objectId);
        valid.run();
        SqliteStatement errors(db, R"(DELETE FROM "SYS.ERROR$" WHERE "OBJ#" = ?1)");
        errors.bind(1, trigger.objectId);
        errors.run();
        trigger.valid = true;
    }
}

} // namespace vesk::emu::triggers
