/*
 * SessionHost ties the PL/SQL interpreter to one engine Session. Embedded SQL goes to
 * Session::execute with binds converted from PlValue to SqlValue, and query results come back
 * through CursorRows, which converts each fetched value the other way. Stored units are read from
 * and written to tables shaped like Oracle's dictionary (SYS.OBJ$, SYS.SOURCE$, SYS.ERROR$,
 * SYS.ARGUMENT$), and ensureCodeTables runs before each load, save and drop. Saves, explicit
 * compiles and drops run inside session_.runDdl, and writeCompile is the shared step that records
 * a compile's status, errors, dependencies and arguments. Client bind variables reach the
 * interpreter through ClientBinds, which can pass an open cursor back to the client.
 */
#include "emulator/plsql/session_host.h"

#include "emulator/catalog/catalog_schema.h"
#include "emulator/catalog/code_dependencies.h"
#include "emulator/catalog/object_privileges.h"
#include "emulator/catalog/recording_catalog.h"
#include "emulator/catalog/session_catalog.h"
#include "emulator/cursor.h"
#include "emulator/db_links.h"
#include "emulator/plsql/plsql_interpreter.h"
#include "emulator/plsql/stored_code.h"
#include "emulator/session.h"
#include "emulator/sql/parser.h"
#include "emulator/sql/translator.h"
#include "emulator/sqlite_util.h"

#include <sstream>

namespace vesk::emu::plsql {

namespace {

// Stored code beside the other catalog tables, in Oracle's shape, so that
// ALL_SOURCE and ALL_ERRORS can be views over them (the dictionary makes them;
// an instance file older than the dictionary gets them here).
void ensureCodeTables(sqlite3* db)
{
    // IF NOT EXISTS lets this run before every load, save and drop without failing on a file that
    // already has the table.
    execSql(db, R"(
CREATE TABLE IF NOT EXISTS "SYS.ERROR$" ("OBJ#" INTEGER NOT NULL, "SEQUENCE#" INTEGER NOT NULL, LINE INTEGER,
  "POSITION#" INTEGER, TEXTLENGTH INTEGER, TEXT TEXT, PROPERTY INTEGER, "ERROR#" INTEGER,
  PRIMARY KEY ("OBJ#", "SEQUENCE#"));
)");
    catalog::createCodeTables(db);
}

// Builds the reference that resolveObject and checkSql report: the entry's object number, owner,
// name and the text name of its type.
ObjectRef refOf(const catalog::ObjectEntry& entry)
{
    return ObjectRef{entry.objectId, entry.owner, entry.name, catalog::objectTypeName(entry.type)};
}

// Any string other than the four listed falls through to PackageBody, so "PACKAGE BODY" maps
// there, and so does an unrecognised name such as "TYPE".
catalog::ObjectType codeType(const std::string& type)
{
    if (type == "PROCEDURE")
        return catalog::ObjectType::Procedure;
    if (type == "FUNCTION")
        return catalog::ObjectType::Function;
    if (type == "PACKAGE")
        return catalog::ObjectType::Package;
    if (type == "TRIGGER")
        return catalog::ObjectType::Trigger;
    return catalog::ObjectType::PackageBody;
}

// Adapts an engine Cursor to HostRows. Column metadata is copied once at construction, and each
// row is converted value by value with fromSqlValue when it is fetched.
class CursorRows : public HostRows
{
public:
    explicit CursorRows(std::unique_ptr<Cursor> cursor) : cursor_(std::move(cursor))
    {
        for (const auto& column : cursor_->columns()) {
            HostColumn c;
            c.name = column.name;
            c.type = column.type.name();
            c.length = column.type.length;
            c.precision = column.type.precision;
            c.scale = column.type.scale;
            columns_.push_back(c);
        }
    }
    const std::vector<HostColumn>& columns() const override { return columns_; }
    // At the end of the cursor this returns false and leaves row untouched. Otherwise row is
    // cleared and refilled with one PlValue per column, in column order.
    bool next(std::vector<PlValue>& row) override
    {
        if (!cursor_->next())
            return false;
        row.clear();
        for (size_t i = 0; i < columns_.size(); ++i)
            row.push_back(fromSqlValue(cursor_->value(i)));
        return true;
    }
    // The engine cursor behind the rows, for a client that fetches it itself.
    std::unique_ptr<Cursor> release() { return std::move(cursor_); }

private:
    std::unique_ptr<Cursor> cursor_;
    std::vector<HostColumn> columns_;
};

// Lets the interpreter read and write the client's BindSet by name. It holds only a reference, so
// the BindSet must outlive it; runBlock keeps it on the stack for the length of the block.
class ClientBinds : public HostBinds
{
public:
    explicit ClientBinds(BindSet& binds) : binds_(binds) {}
    // An unknown name gives nullopt, so the caller can tell an undeclared bind from one holding
    // NULL.
    std::optional<PlValue> get(const std::string& name) const override
    {
        const auto* variable = binds_.find(name);
        if (!variable)
            return std::nullopt;
        return fromSqlValue(variable->value);
    }
    // Returns false only for an unknown name. A cursor bind always drops its previous engine
    // cursor first, even when the new value is not an open cursor.
    bool set(const std::string& name, const PlValue& value) override
    {
        auto* variable = binds_.find(name);
        if (!variable)
            return false;
        if (variable->isCursor) {
            // A cursor the block (or a procedure's OUT parameter) opened goes
            // to the client still open; the block's copy is done with it.
            variable->cursor.reset();
            // Only rows backed by CursorRows can give up their engine cursor. Any other open
            // cursor is still closed and its rows dropped, which leaves the bind with no cursor.
            // Marking it closed keeps the block from fetching rows the client now owns.
            if (value.kind == PlValue::Kind::Cursor && value.cursor && value.cursor->open) {
                if (auto* open = dynamic_cast<CursorRows*>(value.cursor->rows.get()))
                    variable->cursor = open->release();
                value.cursor->rows.reset();
                value.cursor->open = false;
            }
            return true;
        }
        // Non-cursor binds take the converted value, so a BOOLEAN arrives as 1 or 0.
        variable->value = toSqlValue(value);
        return true;
    }
    // Succeeds only when the name exists, is a cursor bind and the rows are CursorRows. The engine
    // cursor then moves into the bind, and the rows object no longer holds it.
    bool setCursor(const std::string& name, std::unique_ptr<HostRows> rows) override
    {
        auto* variable = binds_.find(name);
        auto* open = dynamic_cast<CursorRows*>(rows.get());
        if (!variable || !variable->isCursor || !open)
            return false;
        variable->cursor = open->release();
        return true;
    }

private:
    BindSet& binds_;
};

// Builds a fresh set for each call, so binds from one statement never carry over to the next.
BindSet bindSetOf(const std::vector<NamedValue>& binds)
{
    BindSet set;
    for (const auto& bind : binds)
        set.set(bind.name, toSqlValue(bind.value));
    return set;
}

} // namespace

// NULL becomes an empty PlValue, integers and reals keep their numeric kind, and dates stay as
// their text. Every other kind becomes text taken from value.text.
PlValue fromSqlValue(const SqlValue& value)
{
    switch (value.kind) {
    case SqlValue::Kind::Null:
        return {};
    case SqlValue::Kind::Integer:
        return PlValue::fromInteger(value.integer);
    case SqlValue::Kind::Real:
        return PlValue::fromDouble(value.real);
    case SqlValue::Kind::Date:
        return PlValue::fromDate(value.text);
    default:
        return PlValue::fromText(value.text);
    }
}

// A number becomes an integer or a real according to isInteger. Any kind with no case here, such
// as a cursor, becomes SQL NULL.
SqlValue toSqlValue(const PlValue& value)
{
    switch (value.kind) {
    case PlValue::Kind::Number:
        return value.isInteger ? SqlValue::fromInteger(value.integer) : SqlValue::fromReal(value.real);
    case PlValue::Kind::Text:
        return SqlValue::fromText(value.text);
    case PlValue::Kind::Date:
        return SqlValue::fromDate(value.text);
    case PlValue::Kind::Boolean:
        // BOOLEAN has no SQL type; binds see it as Oracle's tools do, as 1 or 0.
        return SqlValue::fromInteger(value.boolean ? 1 : 0);
    default:
        return SqlValue::null();
    }
}

SessionHost::SessionHost(Session& session) : session_(session) {}

SessionHost::~SessionHost() = default;

// With binds present, the interpreter writes OUT values and cursors straight into *binds through
// the ClientBinds wrapper.
void SessionHost::runBlock(std::string_view text, BindSet* binds)
{
    if (binds) {
        ClientBinds client(*binds);
        runAnonymousBlock(*this, text, &client);
    } else {
        runAnonymousBlock(*this, text, nullptr);
    }
}

bool SessionHost::createStoredCode(std::string_view text)
{
    // hasErrors is passed through, so true means the unit was stored but failed to compile.
    return createStoredUnit(*this, text).hasErrors;
}

bool SessionHost::alterCompile(const std::string& owner, const std::string& name, const std::string& type,
                               bool bodyOnly, bool specOnly)
{
    // Altering your own code needs no privilege. Any other schema needs ALTER ANY PROCEDURE, and
    // the ORA-01031 check runs before any compile work.
    if (owner != session_.sessionUser() && !session_.hasSystemPrivilege("ALTER ANY PROCEDURE"))
        throw oraError(1031, "insufficient privileges");
    return plsql::alterCompile(*this, owner, name, type, bodyOnly, specOnly);
}

std::unique_ptr<HostRows> SessionHost::query(std::string_view sql, const std::vector<NamedValue>& binds)
{
    BindSet set = bindSetOf(binds);
    // The returned CursorRows owns the cursor, and the interpreter fetches through
    // CursorRows::next as PlValues.
    return std::make_unique<CursorRows>(session_.execute(sql, &set));
}

int64_t SessionHost::execute(std::string_view sql, const std::vector<NamedValue>& binds)
{
    BindSet set = bindSetOf(binds);
    // The cursor is destroyed on return, so only the count is kept and any rows it yields are
    // never fetched.
    auto cursor = session_.execute(sql, &set);
    return cursor->rowsProcessed();
}

void SessionHost::commit()
{
    session_.commit();
}

void SessionHost::rollback()
{
    session_.rollback();
}

void SessionHost::savepoint(const std::string& name)
{
    session_.savepoint(name);
}

void SessionHost::rollbackToSavepoint(const std::string& name)
{
    session_.rollbackToSavepoint(name);
}

void SessionHost::checkCancel()
{
    // The interpreter calls this to turn a pending cancel request into ORA-01013, which unwinds
    // whatever it is running.
    if (session_.cancelRequested())
        throw oraError(1013, "user requested cancel of current operation");
}

std::optional<PlValue> SessionHost::lastInsertedRowid()
{
    // An empty rowid string means no insert has recorded one, so nullopt is returned. Otherwise
    // the rowid is returned as text.
    if (session_.lastInsertedRowid().empty())
        return std::nullopt;
    return PlValue::fromText(session_.lastInsertedRowid());
}

namespace {

// Holds a Session::OwnerRights for as long as the object lives. runAsOwner hands it out as a
// RightsScope, so the owner's rights last exactly as long as the caller keeps the pointer.
class SessionRights : public RightsScope
{
public:
    SessionRights(Session& session, const std::string& owner) : rights_(session, owner) {}

private:
    Session::OwnerRights rights_;
};

} // namespace

bool SessionHost::mayExecute(const StoredUnitRecord& unit)
{
    // A unit owned by the current rights user always runs. Otherwise it is looked up by object
    // number when that is nonzero, and by owner and name when it is not. A unit missing from the
    // catalog is refused, and a found one needs the EXECUTE object privilege.
    if (unit.owner == session_.rightsUser())
        return true;
    auto entry = unit.objectId ? catalog::findObjectById(session_.connection(), unit.objectId)
                               : catalog::findObject(session_.connection(), unit.owner, unit.name);
    return entry && catalog::holdsObjectPrivilege(session_, *entry, "EXECUTE");
}

std::unique_ptr<RightsScope> SessionHost::runAsOwner(const std::string& owner)
{
    return std::make_unique<SessionRights>(session_, owner);
}

std::string SessionHost::currentSchema()
{
    return session_.currentSchema();
}

std::optional<std::vector<HostColumn>> SessionHost::describeTable(const std::string& name)
{
    // [schema.]table[@link]; the link's name may hold dots of its own.
    std::string link;
    std::string local = name;
    if (auto at = name.find('@'); at != std::string::npos) {
        link = name.substr(at + 1);
        local = name.substr(0, at);
    }
    std::string schema;
    std::string object = local;
    // Only the first dot splits, so "A.B.C" gives schema "A" and object "B.C".
    if (auto dot = local.find('.'); dot != std::string::npos) {
        schema = local.substr(0, dot);
        object = local.substr(dot + 1);
    }
    catalog::SessionCatalog view(session_);
    auto resolved =
        link.empty() ? view.resolve(schema, object) : session_.dbLinks().remoteObject(schema, object, link);
    // An unresolved name and an object without columns both report nullopt.
    if (!resolved || resolved->columns.empty())
        return std::nullopt;
    std::vector<HostColumn> columns;
    for (const auto& column : resolved->columns) {
        HostColumn c;
        c.name = column.name;
        c.type = column.type.name();
        c.length = column.type.length;
        c.precision = column.type.precision;
        c.scale = column.type.scale;
        columns.push_back(c);
    }
    return columns;
}

std::optional<StoredUnitRecord> SessionHost::loadStoredUnit(const std::string& owner, const std::string& name,
                                                            const std::string& type)
{
    return load(owner, name, type, true);
}

std::optional<StoredUnitRecord>
SessionHost::loadStoredUnitHeader(const std::string& owner, const std::string& name, const std::string& type)
{
    // The header form skips reading SOURCE$, but validity, object number and stamp are still
    // filled in.
    return load(owner, name, type, false);
}

std::optional<StoredUnitRecord> SessionHost::load(const std::string& owner, const std::string& name,
                                                  const std::string& type, bool withSource)
{
    sqlite3* db = session_.connection();
    ensureCodeTables(db);
    // An empty owner means the session's current schema.
    std::string schema = owner.empty() ? session_.currentSchema() : owner;
    // The lookup searches the namespace of the requested type; the exact type is checked
    // afterwards.
    int nameSpace = catalog::objectNamespace(codeType(type));
    auto entry = catalog::findObject(db, schema, name, nameSpace);
    // Only unqualified names fall back to synonyms. The query takes synonyms whose owner number is
    // 1 and that have no remote node, and the first matching row wins.
    if (!entry && owner.empty()) {
        // Unqualified names also find what a public synonym points at.
        SqliteStatement synonym(
            db, R"(SELECT s.OWNER, s.NAME FROM "SYS.SYN$" s JOIN "SYS.OBJ$" o ON o."OBJ#" = s."OBJ#"
                                       WHERE o."OWNER#" = 1 AND o.NAME = ?1 AND s.NODE IS NULL)");
        synonym.bind(1, name);
        if (synonym.step())
            entry = catalog::findObject(db, synonym.text(0), synonym.text(1), nameSpace);
    }
    // The type check also applies to a synonym's target, so a synonym that points at another kind
    // of object gives nullopt.
    if (!entry || entry->type != codeType(type))
        return std::nullopt;
    StoredUnitRecord record;
    record.owner = entry->owner;
    record.name = entry->name;
    record.type = type;
    SqliteStatement status(db, R"(SELECT STATUS FROM "SYS.OBJ$" WHERE "OBJ#" = ?1)");
    status.bind(1, entry->objectId);
    // Valid only when the STATUS row exists and equals 1. The saves write 5 for an invalid unit,
    // and that reads back as false.
    record.valid = status.step() && status.integer(0) == 1;
    record.objectId = entry->objectId;
    record.stamp = catalog::codeStamp(db, entry->objectId);
    if (!withSource)
        return record;
    // Each stored line carries a trailing '\n', which is stripped before the lines are rejoined
    // with '\n'. Example: rows "BEGIN\n" and "END;\n" give "BEGIN\nEND;". A NULL SOURCE becomes an
    // empty line.
    SqliteStatement lines(db, R"(SELECT SOURCE FROM "SYS.SOURCE$" WHERE "OBJ#" = ?1 ORDER BY LINE)");
    lines.bind(1, entry->objectId);
    bool first = true;
    while (lines.step()) {
        std::string line = lines.optionalText(0).value_or("");
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        if (!first)
            record.source += '\n';
        record.source += line;
        first = false;
    }
    return record;
}

void SessionHost::saveStoredUnit(const StoredUnitRecord& unit, bool orReplace)
{
    // Delegates with an empty callback, which the three-argument overload skips.
    saveStoredUnit(unit, orReplace, {});
}

void SessionHost::saveStoredUnit(const StoredUnitRecord& unit, bool orReplace,
                                 const std::function<void(int64_t objectId)>& alsoInTransaction)
{
    // Every catalog write below happens inside one runDdl call, together with the optional
    // callback.
    session_.runDdl([&]() {
        sqlite3* db = session_.connection();
        ensureCodeTables(db);
        catalog::ObjectType type = codeType(unit.type);
        int nameSpace = catalog::objectNamespace(type);
        auto existing = catalog::findObject(db, unit.owner, unit.name, nameSpace);
        // A taken name in the same namespace raises ORA-00955 when OR REPLACE is absent. It is
        // raised even with OR REPLACE when the existing object is of another type.
        if (existing && (!orReplace || existing->type != type))
            throw oraError(955, "name is already used by an existing object");
        int64_t id;
        if (existing) {
            id = existing->objectId;
            // Replacing keeps the object number, so rows in other tables keyed by this OBJ# stay
            // attached. Both timestamps are set to sysdate.
            SqliteStatement update(
                db, R"(UPDATE "SYS.OBJ$" SET MTIME = ?2, STIME = ?2, STATUS = ?3 WHERE "OBJ#" = ?1)");
            update.bind(1, id).bind(2, session_.sysdate()).bind(3, int64_t(unit.valid ? 1 : 5));
            update.run();
            // Only the old source lines are removed here; writeCompile clears the old errors and
            // arguments.
            for (const char* sql : {R"(DELETE FROM "SYS.SOURCE$" WHERE "OBJ#" = ?1)"}) {
                SqliteStatement del(db, sql);
                del.bind(1, id);
                del.run();
            }
        } else {
            SqliteStatement ownerId(db, R"(SELECT "USER#" FROM "SYS.USER$" WHERE NAME = ?1)");
            ownerId.bind(1, unit.owner);
            // A new unit's owner must exist in USER$, or ORA-01918 is raised.
            if (!ownerId.step())
                throw oraError(1918, "user '" + unit.owner + "' does not exist");
            int64_t owner = ownerId.integer(0);
            // The new number is one past the largest. When MAX yields no value, value_or supplies
            // 1000.
            id = queryInteger(db, R"(SELECT MAX("OBJ#") + 1 FROM "SYS.OBJ$")").value_or(1000);
            SqliteStatement insert(
                db, R"(INSERT INTO "SYS.OBJ$" ("OBJ#", "OWNER#", NAME, "TYPE#", NAMESPACE, CTIME,
                                          MTIME, STIME, STATUS) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?6, ?7))");
            insert.bind(1, id).bind(2, owner).bind(3, unit.name).bind(4, int64_t(type));
            insert.bind(5, int64_t(nameSpace))
                .bind(6, session_.sysdate())
                .bind(7, int64_t(unit.valid ? 1 : 5));
            insert.run();
        }
        std::istringstream lines(unit.source);
        std::string line;
        int64_t number = 0;
        SqliteStatement source(db, R"(INSERT INTO "SYS.SOURCE$" ("OBJ#", LINE, SOURCE) VALUES (?1, ?2, ?3))");
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            // Resetting before rebinding lets one prepared statement insert every line.
            source.reset();
            source.bind(1, id).bind(2, ++number).bind(3, line + "\n");
            source.run();
        }
        // Dependants are invalidated only on replace, because a new object number has nothing
        // compiled against it yet.
        writeCompile(id, unit);
        // A new version of the unit: what was compiled against the old one is stale.
        if (existing)
            catalog::invalidateDependants(db, id);
        // The callback runs inside the same runDdl, so its rows commit or fail together with the
        // unit's rows.
        if (alsoInTransaction)
            alsoInTransaction(id);
    });
    // Reached only when runDdl returns without throwing.
    session_.catalogChanged();
}

// Replaces the unit's error and argument rows wholesale, rebuilds its dependencies and then bumps
// its code stamp. Both saveStoredUnit and saveCompiledUnit call it.
void SessionHost::writeCompile(int64_t id, const StoredUnitRecord& unit)
{
    sqlite3* db = session_.connection();
    SqliteStatement status(db, R"(UPDATE "SYS.OBJ$" SET STATUS = ?2 WHERE "OBJ#" = ?1)");
    status.bind(1, id).bind(2, int64_t(unit.valid ? 1 : 5));
    status.run();
    // Old rows are deleted first, so a recompile with fewer errors or arguments leaves no stale
    // rows.
    for (const char* sql : {R"(DELETE FROM "SYS.ERROR$" WHERE "OBJ#" = ?1)",
                            R"(DELETE FROM "SYS.ARGUMENT$" WHERE "OBJ#" = ?1)"}) {
        SqliteStatement del(db, sql);
        del.bind(1, id);
        del.run();
    }
    int64_t sequence = 0;
    SqliteStatement error(db, R"(INSERT INTO "SYS.ERROR$" ("OBJ#", "SEQUENCE#", LINE, "POSITION#", TEXT,
                                 TEXTLENGTH, PROPERTY, "ERROR#") VALUES (?1, ?2, ?3, ?4, ?5, ?7, 0, ?6))");
    // SEQUENCE# counts from 1 in each compile. The error code is read from the text: "PLS-00103:
    // ..." gives atoi("00103: ...") = 103, and "PL/SQL: ORA-00942 ..." gives 942. Any other text
    // gives 0.
    for (const auto& e : unit.errors) {
        error.reset();
        int code = 0;
        if (e.text.rfind("PLS-", 0) == 0)
            code = std::atoi(e.text.c_str() + 4);
        else if (e.text.rfind("PL/SQL: ORA-", 0) == 0)
            code = std::atoi(e.text.c_str() + 12);
        error.bind(1, id).bind(2, ++sequence).bind(3, int64_t(e.line)).bind(4, int64_t(e.column));
        error.bind(5, e.text).bind(6, int64_t(code)).bind(7, int64_t(e.text.size()));
        error.run();
    }
    // Only references with a nonzero object number become dependencies; the others are skipped.
    std::vector<int64_t> referenced;
    for (const auto& ref : unit.references)
        if (ref.objectId)
            referenced.push_back(ref.objectId);
    catalog::replaceDependencies(db, id, referenced);
    SqliteStatement argument(db, R"(INSERT OR REPLACE INTO "SYS.ARGUMENT$" ("OBJ#", "PROCEDURE$", "OVERLOAD#",
        "PROCEDURE#", "POSITION#", "SEQUENCE#", "LEVEL#", ARGUMENT, DATA_TYPE, PLS_TYPE, DEFAULTED, DEFAULT_VALUE,
        IN_OUT, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, IS_FUNCTION)
        VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16))");
    // Both helpers store a missing value as NULL: text() treats an empty string that way, and
    // number() an empty optional.
    auto text = [&](int index, const std::string& value) {
        if (value.empty())
            argument.bindNull(index);
        else
            argument.bind(index, value);
    };
    auto number = [&](int index, std::optional<int> value) {
        if (value)
            argument.bind(index, int64_t(*value));
        else
            argument.bindNull(index);
    };
    for (const auto& a : unit.arguments) {
        argument.reset();
        argument.bind(1, id);
        text(2, a.subprogram);
        // An overload of 0 is stored as NULL.
        number(3, a.overload ? std::optional<int>(a.overload) : std::nullopt);
        argument.bind(4, int64_t(a.subprogramId)).bind(5, int64_t(a.position)).bind(6, int64_t(a.sequence));
        text(7, a.name);
        text(8, a.dataType);
        text(9, a.plsType);
        // DEFAULTED is stored as "Y" or "N" and IS_FUNCTION as 1 or 0; LEVEL# is always 0 in the
        // statement above.
        argument.bind(10, std::string_view(a.defaulted ? "Y" : "N"));
        text(11, a.defaultValue);
        text(12, a.inOut);
        number(13, a.length);
        number(14, a.precision);
        number(15, a.scale);
        argument.bind(16, int64_t(a.isFunction ? 1 : 0));
        argument.run();
    }
    // The stamp is bumped last, after all the rows it covers have been written.
    catalog::bumpCodeStamp(db, id);
}

// The unit must already exist, or ORA-04043 is raised. An explicit compile is DDL and also updates
// MTIME. An implicit one writes the same compile rows but leaves MTIME unchanged.
void SessionHost::saveCompiledUnit(const StoredUnitRecord& unit, bool implicit)
{
    sqlite3* db = session_.connection();
    auto write = [&]() {
        ensureCodeTables(db);
        auto entry =
            catalog::findObject(db, unit.owner, unit.name, catalog::objectNamespace(codeType(unit.type)));
        if (!entry || entry->type != codeType(unit.type))
            throw oraError(4043, "object " + unit.name + " does not exist");
        writeCompile(entry->objectId, unit);
        if (!implicit) {
            SqliteStatement touch(db, R"(UPDATE "SYS.OBJ$" SET MTIME = ?2 WHERE "OBJ#" = ?1)");
            touch.bind(1, entry->objectId).bind(2, session_.sysdate());
            touch.run();
        }
    };
    if (!implicit) {
        session_.runDdl(write);
        return;
    }
    // A recompile on use is no DDL: it rides along in the caller's transaction,
    // or takes a short one of its own.
    if (session_.inTransaction()) {
        write();
        return;
    }
    session_.beginWriteTransaction();
    try {
        write();
    } catch (...) {
        session_.rollback();
        throw;
    }
    session_.commit();
}

void SessionHost::dropStoredUnit(const std::string& owner, const std::string& name, const std::string& type)
{
    std::string schema = owner.empty() ? session_.currentSchema() : owner;
    session_.runDdl([&]() {
        sqlite3* db = session_.connection();
        ensureCodeTables(db);
        catalog::ObjectType objectType = codeType(type);
        // Existence is checked before privilege, so a missing object reports ORA-04043 even to a
        // user who could not drop it.
        auto entry = catalog::findObject(db, schema, name, catalog::objectNamespace(objectType));
        if (!entry || entry->type != objectType)
            throw oraError(4043, "object " + name + " does not exist");
        if (schema != session_.sessionUser() && !session_.hasSystemPrivilege("DROP ANY PROCEDURE"))
            throw oraError(1031, "insufficient privileges");
        std::vector<int64_t> ids{entry->objectId};
        // Dropping a PACKAGE also drops the body of the same name, which is looked up in the
        // body's namespace.
        if (objectType == catalog::ObjectType::Package)
            if (auto body = catalog::findObject(db, schema, name,
                                                catalog::objectNamespace(catalog::ObjectType::PackageBody)))
                ids.push_back(body->objectId);
        // For each object, dependants are invalidated and its own dependencies forgotten before
        // its rows are deleted. The OBJ$ row is deleted last.
        for (int64_t id : ids) {
            catalog::invalidateDependants(db, id);
            catalog::forgetDependencies(db, id);
            for (const char* sql : {R"(DELETE FROM "SYS.SOURCE$" WHERE "OBJ#" = ?1)",
                                    R"(DELETE FROM "SYS.ERROR$" WHERE "OBJ#" = ?1)",
                                    R"(DELETE FROM "SYS.ARGUMENT$" WHERE "OBJ#" = ?1)",
                                    R"(DELETE FROM "SYS.OBJAUTH$" WHERE "OBJ#" = ?1)",
                                    R"(DELETE FROM "SYS.SYN$" WHERE "OBJ#" = ?1)",
                                    R"(DELETE FROM "SYS.OBJ$" WHERE "OBJ#" = ?1)"}) {
                SqliteStatement del(db, sql);
                del.bind(1, id);
                del.run();
            }
        }
        session_.catalogChanged();
    });
    // Runs only when the DDL did not throw, and clears session package state kept under this
    // schema and name.
    state_.discard(schema, name);
}

// Each catalog entry returned by chain is converted by refOf, in the order chain gives them.
std::vector<ObjectRef> SessionHost::resolveObject(const std::string& schema, const std::string& name)
{
    catalog::RecordingCatalog catalog(session_);
    std::vector<ObjectRef> out;
    for (const auto& entry : catalog.chain(schema, name))
        out.push_back(refOf(entry));
    return out;
}

// Only SELECT, INSERT, UPDATE and DELETE are translated; other kinds are only parsed. An OraError
// is returned, not thrown, and any other exception propagates. The objects the catalog resolved
// are appended to named even when the check fails.
std::optional<OraError> SessionHost::checkSql(std::string_view sql, std::vector<ObjectRef>& named)
{
    catalog::RecordingCatalog catalog(session_);
    std::optional<OraError> failure;
    try {
        StatementPtr statement = parseStatement(sql);
        if (statement->kind == StatementKind::Select || statement->kind == StatementKind::Insert ||
            statement->kind == StatementKind::Update || statement->kind == StatementKind::Delete) {
            Translator translator(catalog);
            translator.translate(*statement);
        }
    } catch (const OraError& error) {
        failure = error;
    }
    for (const auto& entry : catalog.resolved())
        named.push_back(refOf(entry));
    return failure;
}

} // namespace vesk::emu::plsql
