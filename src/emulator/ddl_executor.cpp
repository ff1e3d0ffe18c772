/*
 * Carries out DDL against an emulated data dictionary, a set of SQLite tables named after SYS
 * tables, and against the SQLite tables, views and indexes behind user objects.
 * DdlExecutor::execute runs each statement in the session's runDdl with a fresh DdlRun, which
 * dispatches on the statement kind. Each handler checks names and privileges, writes dictionary
 * rows, then changes the SQLite schema to match. Constraint handlers report whether the SQLite
 * table must be rebuilt from the catalog and collect the tables whose foreign-key triggers must be
 * regenerated. Object and constraint numbers come from MAX + 1 over their tables.
 */
#include "emulator/ddl_executor.h"

#include "emulator/catalog/code_dependencies.h"
#include "emulator/catalog/directories.h"
#include "emulator/catalog/object_privileges.h"
#include "emulator/catalog/recording_catalog.h"
#include "emulator/catalog/session_catalog.h"
#include "emulator/catalog/table_builder.h"
#include "emulator/catalog/user_admin.h"
#include "emulator/ora_error.h"
#include "emulator/sequence_cache.h"
#include "emulator/session.h"
#include "emulator/sql/parser.h"
#include "emulator/sql/translator.h"
#include "emulator/sqlite_util.h"
#include "emulator/trigger_catalog.h"

#include <algorithm>
#include <cstdio>
#include <set>

namespace vesk::emu {
namespace {

using catalog::ObjectEntry;
using catalog::ObjectType;

// Builds an Oracle error placed at a position of the statement.
OraError at(int code, std::string_view text, const SourcePos& pos)
{
    return oraError(code, text, pos.line, pos.column);
}

OraError nameUsed(const SourcePos& pos)
{
    return at(955, "name is already used by an existing object", pos);
}

OraError noTable(const SourcePos& pos)
{
    return at(942, "table or view does not exist", pos);
}

// Walks the expression tree and appends the COL# of each name whose last part is a column of the
// table, once each, in first-seen order; a qualified name T.C matches by C, and other names are
// skipped. Example: CHECK (B > A AND B < 10) with A = 1 and B = 2 gives [2, 1].
void collectColumns(const Expr& e, const std::map<std::string, int64_t>& numbers, std::vector<int64_t>& out)
{
    if (e.kind == ExprKind::Name && !e.parts.empty()) {
        auto it = numbers.find(e.parts.back().text);
        if (it != numbers.end() && std::find(out.begin(), out.end(), it->second) == out.end())
            out.push_back(it->second);
    }
    for (const auto& arg : e.args)
        if (arg)
            collectColumns(*arg, numbers, out);
}

// Pads the number to seven digits: 42 gives SYS_C0000042; a number with more digits prints in
// full.
std::string generatedName(int64_t constraintId)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "SYS_C%07lld", static_cast<long long>(constraintId));
    return buffer;
}

// MAX + 1 over an empty table is NULL, read as 0, so the first number is minimum; later ones
// follow the highest in use unless that falls below minimum. Example: OBJ$ holding up to 1500 with
// minimum 1000 gives 1501.
int64_t nextId(sqlite3* db, const char* sql, int64_t minimum)
{
    return std::max(minimum, queryInteger(db, sql).value_or(0));
}

// One DDL statement's work, inside the session's DDL transaction.
class DdlRun
{
public:
    // view_ resolves names as the session sees them, for requireTable and for every translation of
    // this run.
    explicit DdlRun(Session& session) : session_(session), db_(session.connection()), view_(session) {}

    void run(const Statement& statement);
    // A CREATE FORCE VIEW kept its view INVALID.
    bool createdWithErrors() const { return createdWithErrors_; }

private:
    // ---- names and objects
    std::string ownerOf(const QualifiedName& name) const
    {
        // An unqualified name belongs to the session's current schema, which requireCreate
        // compares with the rights user.
        return name.schema.empty() ? session_.currentSchema() : name.schema;
    }
    int64_t ownerId(const std::string& owner, const SourcePos& pos)
    {
        // A role is refused as an owner just as a missing account is, with ORA-01918.
        auto account = catalog::findAccount(db_, owner);
        if (!account || account->isRole)
            throw at(1918, "user '" + owner + "' does not exist", pos);
        return account->id;
    }
    // Own schema: the plain privilege; another schema: the ANY privilege.
    void requireCreate(const std::string& owner, const char* own, const char* any)
    {
        // In the rights user's own schema either privilege is enough; in any other schema only the
        // ANY privilege counts.
        if (owner == session_.rightsUser()
                ? !session_.hasSystemPrivilege(own) && !session_.hasSystemPrivilege(any)
                : !session_.hasSystemPrivilege(any))
            throw oraError(1031, "insufficient privileges");
    }
    void requireAny(const std::string& owner, const char* any)
    {
        // No check in the rights user's own schema.
        if (owner != session_.rightsUser() && !session_.hasSystemPrivilege(any))
            throw oraError(1031, "insufficient privileges");
    }
    int64_t insertObject(int64_t owner, const std::string& name, ObjectType type)
    {
        // Numbers start at 1000 and follow the highest in OBJ$, so dropping the newest object lets
        // the next one take its number. CTIME, MTIME and STIME share one timestamp, and STATUS is
        // 1, the value createView writes for a valid view.
        int64_t id = nextId(db_, R"(SELECT MAX("OBJ#") + 1 FROM "SYS.OBJ$")", 1000);
        SqliteStatement insert(
            db_, R"(INSERT INTO "SYS.OBJ$" ("OBJ#", "OWNER#", NAME, "TYPE#", NAMESPACE, CTIME, MTIME,
                                       STIME, STATUS) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6, ?6, 1))");
        insert.bind(1, id).bind(2, owner).bind(3, name).bind(4, int64_t(type));
        insert.bind(5, int64_t(catalog::objectNamespace(type))).bind(6, now());
        insert.run();
        return id;
    }
    void touch(int64_t objectId)
    {
        // Marks a change to the object: MTIME and STIME become now.
        SqliteStatement update(db_, R"(UPDATE "SYS.OBJ$" SET MTIME = ?2, STIME = ?2 WHERE "OBJ#" = ?1)");
        update.bind(1, objectId).bind(2, now());
        update.run();
    }
    void deleteObjectRows(int64_t objectId)
    {
        // What was compiled against it recompiles on its next use (and fails then).
        catalog::invalidateDependants(db_, objectId);
        catalog::forgetDependencies(db_, objectId);
        // Each dictionary table keyed by OBJ# loses the object's rows, OBJ$ last; CON$ and CCOL$
        // are not among them, so callers remove constraints themselves, as dropTable does before
        // calling.
        for (const char* sql :
             {R"(DELETE FROM "SYS.COL$" WHERE "OBJ#" = ?1)", R"(DELETE FROM "SYS.TAB$" WHERE "OBJ#" = ?1)",
              R"(DELETE FROM "SYS.VIEW$" WHERE "OBJ#" = ?1)", R"(DELETE FROM "SYS.SEQ$" WHERE "OBJ#" = ?1)",
              R"(DELETE FROM "SYS.SYN$" WHERE "OBJ#" = ?1)", R"(DELETE FROM "SYS.COM$" WHERE "OBJ#" = ?1)",
              R"(DELETE FROM "SYS.OBJAUTH$" WHERE "OBJ#" = ?1)",
              R"(DELETE FROM "SYS.ICOL$" WHERE "OBJ#" = ?1)", R"(DELETE FROM "SYS.IND$" WHERE "OBJ#" = ?1)",
              R"(DELETE FROM "SYS.OBJ$" WHERE "OBJ#" = ?1)"}) {
            SqliteStatement del(db_, sql);
            del.bind(1, objectId);
            del.run();
        }
    }
    std::string now() const { return session_.instance().now(); }
    ObjectEntry requireTable(const QualifiedName& name)
    {
        // Anything that does not resolve to a table, a view included, gives ORA-00942 at the name.
        auto entry = view_.resolveEntry(name.schema, name.name);
        if (!entry || entry->type != ObjectType::Table)
            throw noTable(name.pos);
        return *entry;
    }
    // Columns of a table by name -> COL#.
    std::map<std::string, int64_t> columnNumbers(int64_t tableId)
    {
        // Keys are the stored column names, so lookups compare them exactly.
        SqliteStatement read(db_, R"(SELECT NAME, "COL#" FROM "SYS.COL$" WHERE "OBJ#" = ?)");
        read.bind(1, tableId);
        std::map<std::string, int64_t> out;
        while (read.step())
            out[read.text(0)] = read.integer(1);
        return out;
    }
    bool tableHasRows(const ObjectEntry& table)
    {
        // One row is enough; LIMIT 1 ends the scan there.
        return queryInteger(db_,
                            "SELECT 1 FROM " + catalog::sqliteTableName(table.owner, table.name) + " LIMIT 1")
            .has_value();
    }

    // ---- columns and constraints
    void insertColumn(int64_t tableId, int64_t number, const std::string& name, const DataType& type,
                      bool nullable, const std::optional<std::string>& defaultText)
    {
        // One COL$ row per column; precision and scale are NULL when the type has none, NULLABLE
        // holds Y or N, and DATA_DEFAULT keeps the default's source text.
        SqliteStatement insert(db_, R"(INSERT INTO "SYS.COL$" ("OBJ#", "COL#", NAME, DATA_TYPE, DATA_LENGTH,
                                       DATA_PRECISION, DATA_SCALE, NULLABLE, DATA_DEFAULT) VALUES (?,?,?,?,?,?,?,?,?))");
        insert.bind(1, tableId).bind(2, number).bind(3, name).bind(4, type.name());
        insert.bind(5, int64_t(type.dataLength()));
        if (type.precision)
            insert.bind(6, int64_t(*type.precision));
        else
            insert.bindNull(6);
        if (type.scale)
            insert.bind(7, int64_t(*type.scale));
        else
            insert.bindNull(7);
        insert.bind(8, std::string_view(nullable ? "Y" : "N")).bind(9, defaultText);
        insert.run();
    }
    // A constraint number and name chosen before any of its rows are written; generated is true
    // for SYS_C names.
    struct NewConstraint
    {
        std::string name;
        bool generated = false;
        int64_t id = 0;
    };
    NewConstraint allocateConstraint(int64_t ownerId, const std::optional<Identifier>& name)
    {
        NewConstraint out;
        // Constraint numbers start at 1 and follow MAX(CON#) over every owner.
        out.id = nextId(db_, R"(SELECT MAX("CON#") + 1 FROM "SYS.CON$")", 1);
        if (name) {
            out.name = name->text;
            // A given name must be free among all constraints of the owner, not only this table's,
            // else ORA-02264 at the name.
            SqliteStatement dup(db_, R"(SELECT 1 FROM "SYS.CON$" WHERE "OWNER#" = ? AND NAME = ?)");
            dup.bind(1, ownerId).bind(2, out.name);
            if (dup.step())
                throw at(2264, "name already used by an existing constraint", name->pos);
        } else {
            // An unnamed constraint takes its own number as name: number 7 gives SYS_C0000007.
            out.name = generatedName(out.id);
            out.generated = true;
        }
        return out;
    }
    // Writes the CON$ row and one CCOL$ row per column in list order, POS# from 1. TYPE is C, P, U
    // or R; SEARCH_CONDITION holds the Oracle text and SQLITE_CONDITION the translated one, which
    // stays NULL for NOT NULL, and the rest of the file tells NOT NULL from CHECK by that NULL.
    void insertConstraint(const NewConstraint& c, int64_t ownerId, int64_t tableId, const char* type,
                          const std::optional<std::string>& condition,
                          const std::optional<std::string>& sqliteCondition,
                          std::optional<int64_t> refConstraint, const char* deleteRule, bool enabled,
                          std::optional<int64_t> indexId, const std::vector<int64_t>& columns,
                          bool validated = true)
    {
        SqliteStatement insert(
            db_, R"(INSERT INTO "SYS.CON$" ("CON#", "OWNER#", NAME, "OBJ#", TYPE, SEARCH_CONDITION,
                                       SQLITE_CONDITION, "R_CON#", DELETE_RULE, STATUS, VALIDATED, GENERATED,
                                       "INDEX_OBJ#", LAST_CHANGE) VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?))");
        insert.bind(1, c.id)
            .bind(2, ownerId)
            .bind(3, c.name)
            .bind(4, tableId)
            .bind(5, type)
            .bind(6, condition);
        insert.bind(7, sqliteCondition);
        if (refConstraint)
            insert.bind(8, *refConstraint);
        else
            insert.bindNull(8);
        if (deleteRule)
            insert.bind(9, deleteRule);
        else
            insert.bindNull(9);
        // A disabled constraint always reads NOT VALIDATED; an enabled one reads VALIDATED unless
        // validated is false.
        insert.bind(10, enabled ? "ENABLED" : "DISABLED")
            .bind(11, enabled && validated ? "VALIDATED" : "NOT VALIDATED");
        insert.bind(12, c.generated ? "GENERATED NAME" : "USER NAME");
        if (indexId)
            insert.bind(13, *indexId);
        else
            insert.bindNull(13);
        insert.bind(14, now());
        insert.run();
        SqliteStatement col(db_, R"(INSERT INTO "SYS.CCOL$" ("CON#", "POS#", "COL#") VALUES (?, ?, ?))");
        for (size_t i = 0; i < columns.size(); ++i) {
            col.bind(1, c.id).bind(2, int64_t(i + 1)).bind(3, columns[i]);
            col.run();
            // reset lets the same prepared insert run again with the next column's bindings.
            col.reset();
        }
    }
    // Writes the OBJ$, IND$ and ICOL$ rows of an index without building it; buildIndex later makes
    // the SQLite index from these rows. columns pairs each COL# with true for DESC, constraintId
    // ties a key's index to its constraint, and the tablespace defaults to USERS.
    int64_t createIndexRows(const ObjectEntry& table, const std::string& owner, const std::string& name,
                            const SourcePos& pos, bool unique,
                            const std::vector<std::pair<int64_t, bool>>& columns,
                            std::optional<int64_t> constraintId, const std::optional<std::string>& tablespace)
    {
        int64_t owner_ = ownerId(owner, pos);
        // The name must be free in the owner's index namespace, so a key whose constraint name
        // matches an existing index fails with ORA-00955.
        if (catalog::findObject(db_, owner, name, catalog::objectNamespace(ObjectType::Index)))
            throw nameUsed(pos);
        int64_t id = insertObject(owner_, name, ObjectType::Index);
        SqliteStatement ind(db_,
                            R"(INSERT INTO "SYS.IND$" ("OBJ#", "BO#", UNIQUENESS, TABLESPACE_NAME, "CON#")
                                    VALUES (?, ?, ?, ?, ?))");
        ind.bind(1, id).bind(2, table.objectId).bind(3, unique ? "UNIQUE" : "NONUNIQUE");
        ind.bind(4, tablespace ? *tablespace : std::string("USERS"));
        if (constraintId)
            ind.bind(5, *constraintId);
        else
            ind.bindNull(5);
        ind.run();
        SqliteStatement col(
            db_, R"(INSERT INTO "SYS.ICOL$" ("OBJ#", "POS#", "COL#", DESCEND) VALUES (?, ?, ?, ?))");
        for (size_t i = 0; i < columns.size(); ++i) {
            col.bind(1, id).bind(2, int64_t(i + 1)).bind(3, columns[i].first);
            col.bind(4, columns[i].second ? "DESC" : "ASC");
            col.run();
            col.reset();
        }
        return id;
    }
    // The SQLite index itself (as the catalog rows describe it), with Oracle's
    // answers when rows break it.
    void buildIndex(int64_t indexId, const std::string& duplicateError)
    {
        // The CREATE INDEX text is generated from the catalog rows, so those must be written
        // first.
        int rc = sqlite3_exec(db_, catalog::sqliteIndexSql(db_, indexId).c_str(), nullptr, nullptr, nullptr);
        if (rc == SQLITE_OK)
            return;
        // Masking with 0xff keeps SQLite's primary result code, so any kind of constraint failure
        // means duplicate rows; the error number is read from the five characters that start at
        // position 4 of duplicateError.
        if ((rc & 0xff) == SQLITE_CONSTRAINT)
            throw OraError(std::stoi(duplicateError.substr(4, 5)), duplicateError);
        // Any other failure goes to the session's general error handling.
        session_.fail(rc);
    }

    std::vector<int64_t> resolveColumns(const std::map<std::string, int64_t>& numbers,
                                        const std::vector<Identifier>& names)
    {
        // Maps the listed names to COL# in list order; an unknown name gives ORA-00904 and a
        // repeat ORA-00957, so (A, B, A) fails at the second A.
        std::vector<int64_t> out;
        for (const auto& n : names) {
            auto it = numbers.find(n.text);
            if (it == numbers.end())
                throw at(904, "\"" + n.text + "\": invalid identifier", n.pos);
            if (std::find(out.begin(), out.end(), it->second) != out.end())
                throw at(957, "duplicate column name", n.pos);
            out.push_back(it->second);
        }
        return out;
    }
    void setNullable(int64_t tableId, int64_t column, bool nullable)
    {
        // Only the catalog changes; the SQLite table follows when it is rebuilt.
        SqliteStatement update(db_,
                               R"(UPDATE "SYS.COL$" SET NULLABLE = ?3 WHERE "OBJ#" = ?1 AND "COL#" = ?2)");
        update.bind(1, tableId).bind(2, column).bind(3, nullable ? "Y" : "N");
        update.run();
    }
    std::string columnName(int64_t tableId, int64_t column)
    {
        SqliteStatement read(db_, R"(SELECT NAME FROM "SYS.COL$" WHERE "OBJ#" = ? AND "COL#" = ?)");
        read.bind(1, tableId).bind(2, column);
        // Empty when the column number is not in COL$.
        return read.step() ? read.text(0) : std::string();
    }

    // Adds one constraint to an existing (catalogued) table. Returns true when
    // the SQLite table must be rebuilt (NOT NULL or CHECK changed).
    bool addConstraint(const ObjectEntry& table, const ConstraintDef& def,
                       const std::vector<Identifier>& inlineColumn, bool validateRows);
    // Drops a constraint by number; `cascade` drops referencing foreign keys.
    bool dropConstraint(const ObjectEntry& table, int64_t constraintId, bool cascade,
                        std::set<int64_t>& affected);
    // ENABLE [VALIDATE|NOVALIDATE] / DISABLE of one constraint. Both return
    // true when the SQLite table must be rebuilt.
    bool enableConstraint(const ObjectEntry& table, int64_t constraintId, bool validate,
                          std::set<int64_t>& affected);
    // keepIndex leaves a key's index in place; cascade disables the enabled foreign keys that
    // reference the key.
    bool disableConstraint(const ObjectEntry& table, int64_t constraintId, bool cascade, bool keepIndex,
                           std::set<int64_t>& affected);
    // The PRIMARY KEY or UNIQUE (cols) named by type in ALTER TABLE.
    std::optional<int64_t> findKeyConstraint(const ObjectEntry& table, const ConstraintDef& key);
    // Drops the index behind a primary or unique key.
    void dropKeyIndex(int64_t constraintId);
    // A column is NOT NULL while an enabled, validated NOT NULL constraint or an
    // enabled primary key covers it. Returns true when NULLABLE changed.
    bool refreshNullable(int64_t tableId, int64_t column);
    // refreshNullable for each column of the constraint; true when any column changed.
    bool refreshNullableOf(int64_t tableId, int64_t constraintId);
    std::vector<int64_t> constraintColumnNumbers(int64_t constraintId);
    // True when some child row with every key column set has no parent row with equal values.
    bool hasOrphans(const ObjectEntry& table, const std::vector<int64_t>& columns, const ObjectEntry& parent,
                    const std::vector<int64_t>& parentColumns);
    // Also stamps LAST_CHANGE with now.
    void setConstraintState(int64_t constraintId, bool enabled, bool validated);

    void createTable(const CreateTableStatement& s);
    void alterTable(const AlterTableStatement& s);
    void dropTable(const DropStatement& s);
    void truncateTable(const TruncateStatement& s);
    void createIndex(const CreateIndexStatement& s);
    void dropIndex(const DropStatement& s);
    void createView(const CreateViewStatement& s);
    void createInvalidView(const CreateViewStatement& s, const std::string& owner, int64_t ownerId,
                           const OraError& error);
    void dropView(const DropStatement& s);
    void createSequence(const SequenceStatement& s);
    void dropSequence(const DropStatement& s);
    void alterSequence(const SequenceStatement& s);
    void createSynonym(const CreateSynonymStatement& s);
    void dropSynonym(const DropStatement& s);
    void comment(const CommentStatement& s);
    void rename(const RenameStatement& s);
    void userStatement(const UserStatement& s);
    void grant(const GrantStatement& s);
    void checkObjectPrivilegeName(const ObjectEntry& entry, const std::string& privilege,
                                  const SourcePos& pos);
    void runInsert(const TranslatedStatement& t);

    // Set only by createInvalidView.
    bool createdWithErrors_ = false;
    Session& session_;
    sqlite3* db_;
    catalog::SessionCatalog view_;
};

void DdlRun::run(const Statement& statement)
{
    // Directories go to the catalog helpers, and any kind not listed gives ORA-03001 at the
    // statement.
    switch (statement.kind) {
    case StatementKind::CreateTable:
        return createTable(statement.as<CreateTableStatement>());
    case StatementKind::AlterTable:
        return alterTable(statement.as<AlterTableStatement>());
    case StatementKind::DropTable:
        return dropTable(statement.as<DropStatement>());
    case StatementKind::Truncate:
        return truncateTable(statement.as<TruncateStatement>());
    case StatementKind::CreateIndex:
        return createIndex(statement.as<CreateIndexStatement>());
    case StatementKind::DropIndex:
        return dropIndex(statement.as<DropStatement>());
    case StatementKind::CreateView:
        return createView(statement.as<CreateViewStatement>());
    case StatementKind::DropView:
        return dropView(statement.as<DropStatement>());
    case StatementKind::CreateSequence:
        return createSequence(statement.as<SequenceStatement>());
    case StatementKind::DropSequence:
        return dropSequence(statement.as<DropStatement>());
    case StatementKind::AlterSequence:
        return alterSequence(statement.as<SequenceStatement>());
    case StatementKind::CreateSynonym:
        return createSynonym(statement.as<CreateSynonymStatement>());
    case StatementKind::DropSynonym:
        return dropSynonym(statement.as<DropStatement>());
    case StatementKind::Comment:
        return comment(statement.as<CommentStatement>());
    case StatementKind::Rename:
        return rename(statement.as<RenameStatement>());
    case StatementKind::CreateUser:
    case StatementKind::AlterUser:
    case StatementKind::DropUser:
    case StatementKind::CreateRole:
    case StatementKind::DropRole:
        return userStatement(statement.as<UserStatement>());
    case StatementKind::Grant:
    case StatementKind::Revoke:
        return grant(statement.as<GrantStatement>());
    case StatementKind::CreateDirectory: {
        const auto& d = statement.as<DirectoryStatement>();
        return catalog::createDirectory(session_, d.name.text, d.path, d.orReplace);
    }
    case StatementKind::DropDirectory:
        return catalog::dropDirectory(session_, statement.as<DropStatement>().name.name);
    default:
        throw at(3001, "unimplemented feature", statement.pos);
    }
}

// ------------------------------------------------------------------ tables

void DdlRun::createTable(const CreateTableStatement& s)
{
    // The owner must exist before the privilege is checked, so a missing schema gives ORA-01918
    // first.
    std::string owner = ownerOf(s.table);
    int64_t owner_ = ownerId(owner, s.table.pos);
    requireCreate(owner, "CREATE TABLE", "CREATE ANY TABLE");
    // A name taken in the schema gives ORA-00955 before any row is written.
    if (catalog::findObject(db_, owner, s.table.name))
        throw nameUsed(s.table.pos);

    // Columns: declared, or taken from the query of CREATE TABLE ... AS SELECT.
    struct Column
    {
        std::string name;
        DataType type;
        std::optional<std::string> defaultText;
        SourcePos pos;
        const ColumnDef* def = nullptr;
    };
    std::vector<Column> columns;
    std::optional<TranslatedStatement> query;
    if (s.asSelect) {
        // The query is translated here only to learn its column names and types; its rows go in
        // after the table exists.
        Translator translator(view_);
        query = translator.translateQuery(*s.asSelect);
        // A column list, when given, must have exactly as many names as the query has columns.
        if (!s.asSelectColumns.empty() && s.asSelectColumns.size() != query->columns.size())
            throw at(1730, "invalid number of column names specified", s.table.pos);
        for (size_t i = 0; i < query->columns.size(); ++i) {
            const auto& rc = query->columns[i];
            std::string name = s.asSelectColumns.empty() ? rc.name : s.asSelectColumns[i].text;
            // A query column whose name holds anything other than letters, digits, _, $, #, spaces
            // and non-ASCII bytes needs an alias: a name containing '+' or '(' gives ORA-00998.
            bool plain = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '_' || c == '$' || c == '#' || c == ' ' || static_cast<unsigned char>(c) >= 0x80;
            });
            if (!plain)
                throw at(998, "must name this expression with a column alias", s.asSelect->pos);
            // Columns from the query take its types, no default, and report errors at the table
            // name.
            columns.push_back({name, rc.type, std::nullopt, s.table.pos, nullptr});
        }
    }
    // Declared columns come after any query columns, in statement order; a declared column without
    // a type gives ORA-00902.
    for (const auto& c : s.columns) {
        if (!c.type)
            throw at(902, "invalid datatype", c.pos);
        columns.push_back({c.name.text, *c.type,
                           c.defaultValue ? std::optional<std::string>(c.defaultText) : std::nullopt,
                           c.name.pos, &c});
    }
    // A table needs at least one column, else ORA-00904.
    if (columns.empty())
        throw at(904, "invalid identifier", s.table.pos);
    // Names compare exactly, so duplicates are found by their stored spelling.
    std::set<std::string> seen;
    for (const auto& c : columns)
        if (!seen.insert(c.name).second)
            throw at(957, "duplicate column name", c.pos);

    // The OBJ$ row comes first, since its number keys the TAB$, COL$ and CON$ rows.
    int64_t tableId = insertObject(owner_, s.table.name, ObjectType::Table);
    SqliteStatement tab(db_, R"(INSERT INTO "SYS.TAB$" ("OBJ#", TABLESPACE_NAME) VALUES (?, ?))");
    tab.bind(1, tableId).bind(2, s.tablespace ? *s.tablespace : std::string("USERS"));
    tab.run();
    for (size_t i = 0; i < columns.size(); ++i)
        insertColumn(tableId, int64_t(i + 1), columns[i].name, columns[i].type, true, columns[i].defaultText);
    // Built from the values just written, for the constraint calls below.
    ObjectEntry table{tableId, owner_, owner, s.table.name, ObjectType::Table};

    // Constraints in Oracle's order: inline ones column by column, then the others.
    for (const auto& c : columns)
        if (c.def)
            for (const auto& constraint : c.def->constraints)
                addConstraint(table, constraint, {c.def->name}, false);
    for (const auto& constraint : s.constraints)
        addConstraint(table, constraint, {}, false);

    // The SQLite table, now that NOT NULL and CHECK are known.
    catalog::createSqliteTable(db_, tableId, catalog::sqliteTableName(owner, s.table.name));
    // Indexes of enabled keys were catalogued by addConstraint and are built here, on the empty
    // table.
    catalog::createSqliteIndexes(db_, tableId);
    // The new table and each parent its foreign keys reference get their foreign-key triggers made
    // again.
    std::set<int64_t> related{tableId};
    SqliteStatement parents(db_,
                            R"(SELECT p."OBJ#" FROM "SYS.CON$" c JOIN "SYS.CON$" p ON p."CON#" = c."R_CON#"
                                    WHERE c."OBJ#" = ? AND c.TYPE = 'R')");
    parents.bind(1, tableId);
    while (parents.step())
        related.insert(parents.integer(0));
    for (int64_t id : related)
        catalog::refreshForeignKeyTriggers(db_, id);

    if (query) {
        // catalogChanged lets a fresh translator see the new table; the query is translated again
        // as an insert into owner.table and run by runInsert.
        session_.catalogChanged();
        Translator translator(view_);
        QualifiedName target = s.table;
        target.schema = owner;
        runInsert(translator.translateInsertQuery(target, *s.asSelect));
    }
}

void DdlRun::runInsert(const TranslatedStatement& t)
{
    // Steps the statement to completion, discarding any rows it returns.
    SqliteStatement insert(db_, t.sql);
    int rc;
    while ((rc = sqlite3_step(insert.get())) == SQLITE_ROW) {
    }
    // A failure, such as a constraint broken by AS SELECT rows, is reported as the error of an
    // INSERT.
    if (rc != SQLITE_DONE)
        session_.failStatement(rc, static_cast<int>(StatementKind::Insert));
}

bool DdlRun::addConstraint(const ObjectEntry& table, const ConstraintDef& def,
                           const std::vector<Identifier>& inlineColumn, bool validateRows)
{
    // Read on each call, so a column added earlier in the same ALTER is known.
    auto numbers = columnNumbers(table.objectId);
    // An out-of-line constraint names its own columns; an inline one takes the column it is
    // declared on.
    const std::vector<Identifier>& names = def.columns.empty() ? inlineColumn : def.columns;
    std::string sqliteTable = catalog::sqliteTableName(table.owner, table.name);
    int64_t owner_ = table.ownerId;

    switch (def.type) {
    case ConstraintType::Null:
        // NULL writes nothing and needs no rebuild.
        return false;
    case ConstraintType::NotNull: {
        // Only the first listed column is used for NOT NULL.
        auto cols = resolveColumns(numbers, names);
        auto c = allocateConstraint(owner_, def.name);
        std::string column = columnName(table.objectId, cols.front());
        // On ALTER (validateRows), an enabled, validated NOT NULL first checks existing rows; the
        // error names the constraint, such as cannot enable (APP.SYS_C0000007).
        if (validateRows && def.enabled && def.validate &&
            queryInteger(db_, "SELECT 1 FROM " + sqliteTable + " WHERE " + quoteIdentifier(column) +
                                  " IS NULL LIMIT 1"))
            throw at(2296, "cannot enable (" + table.owner + "." + c.name + ") - null values found", def.pos);
        // Stored as type C with SQLITE_CONDITION NULL, which marks it as NOT NULL elsewhere;
        // SEARCH_CONDITION shows the quoted column followed by IS NOT NULL.
        insertConstraint(c, owner_, table.objectId, "C", quoteIdentifier(column) + " IS NOT NULL",
                         std::nullopt, std::nullopt, nullptr, def.enabled, std::nullopt, cols, def.validate);
        // Only an enabled and validated NOT NULL marks the column NOT NULL in COL$.
        if (def.enabled && def.validate)
            setNullable(table.objectId, cols.front(), false);
        // An enabled NOT NULL changes the SQLite table, so the caller rebuilds.
        return def.enabled;
    }
    case ConstraintType::Check: {
        auto c = allocateConstraint(owner_, def.name);
        // The condition is translated against the table's current description, giving SQL over its
        // SQLite columns.
        CatalogObject object = view_.describe(table);
        Translator translator(view_);
        std::string condition = translator.translateCondition(*def.check, object);
        // On ALTER, a row for which the condition is false, not merely unknown, makes an enabled,
        // validated CHECK fail with ORA-02293.
        if (validateRows && def.enabled && def.validate &&
            queryInteger(db_, "SELECT 1 FROM " + sqliteTable + " WHERE NOT (" + condition + ") LIMIT 1"))
            throw at(2293, "cannot validate (" + table.owner + "." + c.name + ") - check constraint violated",
                     def.pos);
        // The columns the condition reads are the constraint's columns, as ALL_CONS_COLUMNS shows them.
        std::vector<int64_t> referenced;
        collectColumns(*def.check, numbers, referenced);
        // Both texts are kept: checkText as written for the dictionary, condition for the SQLite
        // table and later ENABLE VALIDATE.
        insertConstraint(c, owner_, table.objectId, "C", def.checkText, condition, std::nullopt, nullptr,
                         def.enabled, std::nullopt, referenced, def.validate);
        // An enabled CHECK becomes part of the SQLite table, so a rebuild is needed.
        return def.enabled;
    }
    case ConstraintType::PrimaryKey:
    case ConstraintType::Unique: {
        bool primary = def.type == ConstraintType::PrimaryKey;
        auto cols = resolveColumns(numbers, names);
        if (primary) {
            // A second primary key gives ORA-02260, whatever its columns.
            SqliteStatement existing(db_, R"(SELECT 1 FROM "SYS.CON$" WHERE "OBJ#" = ? AND TYPE = 'P')");
            existing.bind(1, table.objectId);
            if (existing.step())
                throw at(2260, "table can have only one primary key", def.pos);
        }
        {
            // The same key twice is refused, as in Oracle.
            SqliteStatement keys(db_,
                                 R"(SELECT "CON#" FROM "SYS.CON$" WHERE "OBJ#" = ? AND TYPE IN ('P', 'U'))");
            keys.bind(1, table.objectId);
            while (keys.step()) {
                SqliteStatement kc(db_, R"(SELECT "COL#" FROM "SYS.CCOL$" WHERE "CON#" = ? ORDER BY "POS#")");
                kc.bind(1, keys.integer(0));
                std::vector<int64_t> have;
                while (kc.step())
                    have.push_back(kc.integer(0));
                // Key columns compare as sets: UNIQUE (B, A) on a table with PRIMARY KEY (A, B)
                // gives ORA-02261.
                std::vector<int64_t> a = have, b = cols;
                std::sort(a.begin(), a.end());
                std::sort(b.begin(), b.end());
                if (a == b)
                    throw at(2261, "such unique or primary key already exists in the table", def.pos);
            }
        }
        auto c = allocateConstraint(owner_, def.name);
        std::vector<std::pair<int64_t, bool>> indexColumns;
        bool rebuild = false;
        for (int64_t col : cols) {
            std::string name = columnName(table.objectId, col);
            indexColumns.push_back({col, false});
            // An enabled primary key makes each of its columns NOT NULL: existing NULLs give
            // ORA-01449 on ALTER, and a column still nullable is flipped, which asks for a
            // rebuild.
            if (primary && def.enabled) {
                if (validateRows && queryInteger(db_, "SELECT 1 FROM " + sqliteTable + " WHERE " +
                                                          quoteIdentifier(name) + " IS NULL LIMIT 1"))
                    throw at(1449, "column contains NULL values; cannot alter to NOT NULL", def.pos);
                SqliteStatement nullable(
                    db_, R"(SELECT NULLABLE FROM "SYS.COL$" WHERE "OBJ#" = ? AND "COL#" = ?)");
                nullable.bind(1, table.objectId).bind(2, col);
                if (nullable.step() && nullable.text(0) == "Y") {
                    setNullable(table.objectId, col, false);
                    rebuild = true;
                }
            }
        }
        std::optional<int64_t> indexId;
        // Only an enabled key gets its unique index, named like the constraint. On ALTER it is
        // built at once, so duplicates give ORA-02437 or ORA-02299; CREATE TABLE leaves building
        // to createSqliteIndexes.
        if (def.enabled) {
            indexId =
                createIndexRows(table, table.owner, c.name, def.pos, true, indexColumns, c.id, std::nullopt);
            if (validateRows)
                buildIndex(*indexId,
                           oraMessage(primary ? 2437 : 2299,
                                      "cannot validate (" + table.owner + "." + c.name + ") - " +
                                          (primary ? "primary key violated" : "duplicate keys found")));
        }
        // A disabled key keeps INDEX_OBJ# NULL; validated takes its default, so an enabled key
        // always reads VALIDATED.
        insertConstraint(c, owner_, table.objectId, primary ? "P" : "U", std::nullopt, std::nullopt,
                         std::nullopt, nullptr, def.enabled, indexId, cols);
        // Uniqueness lives in the index, so only a NOT NULL change asks for a rebuild.
        return rebuild;
    }
    case ConstraintType::ForeignKey: {
        auto cols = resolveColumns(numbers, names);
        // The parent: the referenced table's primary key, or the unique key on
        // the listed columns.
        ObjectEntry parent = table;
        // A reference to the table itself, unqualified or under its own owner, uses the table at
        // hand, so CREATE TABLE can refer to itself before it resolves.
        bool self = def.refTable.name == table.name &&
                    (def.refTable.schema.empty() || def.refTable.schema == table.owner);
        if (!self)
            parent = requireTable(def.refTable);
        auto parentNumbers = columnNumbers(parent.objectId);
        std::optional<int64_t> refConstraint;
        std::vector<int64_t> parentCols;
        // The parent's keys in TYPE order, P before U.
        SqliteStatement keys(db_,
                             R"(SELECT "CON#", TYPE FROM "SYS.CON$" WHERE "OBJ#" = ? AND TYPE IN ('P', 'U')
                                     ORDER BY TYPE)");
        keys.bind(1, parent.objectId);
        std::vector<int64_t> wanted;
        if (!def.refColumns.empty())
            wanted = resolveColumns(parentNumbers, def.refColumns);
        while (keys.step()) {
            SqliteStatement kc(db_, R"(SELECT "COL#" FROM "SYS.CCOL$" WHERE "CON#" = ? ORDER BY "POS#")");
            kc.bind(1, keys.integer(0));
            std::vector<int64_t> have;
            while (kc.step())
                have.push_back(kc.integer(0));
            // Without a column list the primary key is taken; with one, a key whose columns match
            // in the same order: parent UNIQUE (A, B) matches REFERENCES P (A, B) but not (B, A).
            bool match = def.refColumns.empty() ? keys.text(1) == "P" : have == wanted;
            if (match) {
                refConstraint = keys.integer(0);
                parentCols = have;
                break;
            }
        }
        // ORA-02268 when no column list was given and the parent has no primary key; ORA-02270
        // when no key matches the listed columns.
        if (!refConstraint)
            throw at(def.refColumns.empty() ? 2268 : 2270,
                     def.refColumns.empty() ? "referenced table does not have a primary key"
                                            : "no matching unique or primary key for this column-list",
                     def.refTable.pos);
        // FOREIGN KEY (X) REFERENCES P where P's primary key is (A, B) gives ORA-02256.
        if (parentCols.size() != cols.size())
            throw at(2256, "number of referencing columns must match referenced columns", def.pos);
        auto c = allocateConstraint(owner_, def.name);
        // On ALTER, an enabled, validated foreign key first looks for child rows without a parent,
        // giving ORA-02298.
        if (validateRows && def.enabled && def.validate && hasOrphans(table, cols, parent, parentCols))
            throw at(2298, "cannot validate (" + table.owner + "." + c.name + ") - parent keys not found",
                     def.pos);
        // Any rule other than CASCADE or SET NULL is stored as NO ACTION.
        const char* rule = def.onDelete == DeleteRule::Cascade   ? "CASCADE"
                           : def.onDelete == DeleteRule::SetNull ? "SET NULL"
                                                                 : "NO ACTION";
        insertConstraint(c, owner_, table.objectId, "R", std::nullopt, std::nullopt, refConstraint, rule,
                         def.enabled, std::nullopt, cols, def.validate);
        // A foreign key leaves the table definition as it is, so no rebuild; callers make the
        // foreign-key triggers again.
        return false;
    }
    }
    return false;
}

bool DdlRun::dropConstraint(const ObjectEntry& table, int64_t constraintId, bool cascade,
                            std::set<int64_t>& affected)
{
    SqliteStatement read(db_, R"(SELECT TYPE, NAME, "INDEX_OBJ#", SEARCH_CONDITION, SQLITE_CONDITION, "R_CON#"
                                 FROM "SYS.CON$" WHERE "CON#" = ?)");
    read.bind(1, constraintId);
    // An unknown constraint number changes nothing.
    if (!read.step())
        return false;
    // Read everything first: SQLite refuses to drop a table or index while a
    // statement of the connection is still open.
    std::string type = read.text(0);
    std::optional<int64_t> indexObject;
    if (!read.isNull(2))
        indexObject = read.integer(2);
    // A NULL SQLITE_CONDITION on a C row marks a NOT NULL constraint.
    bool nativeNotNull = read.isNull(4);
    int64_t referenced = read.isNull(5) ? 0 : read.integer(5);
    read.reset();
    bool rebuild = false;
    // The caller makes foreign-key triggers again for every table collected in affected.
    affected.insert(table.objectId);
    if (type == "P" || type == "U") {
        SqliteStatement children(db_, R"(SELECT "CON#", "OBJ#" FROM "SYS.CON$" WHERE "R_CON#" = ?)");
        children.bind(1, constraintId);
        std::vector<std::pair<int64_t, int64_t>> refs;
        while (children.step())
            refs.push_back({children.integer(0), children.integer(1)});
        // Referencing foreign keys block the drop with ORA-02273 unless cascade is set, which
        // drops each of them first, including one on the table itself.
        if (!refs.empty() && !cascade)
            throw oraError(2273, "this unique/primary key is referenced by some foreign keys");
        for (auto [child, childTable] : refs) {
            auto entry = catalog::findObjectById(db_, childTable);
            if (entry)
                dropConstraint(*entry, child, false, affected);
        }
        // A key whose index went at DISABLE has none left to drop.
        if (indexObject)
            dropKeyIndex(constraintId);
    } else if (type == "C") {
        // Dropping a CHECK or a NOT NULL changes the SQLite table definition.
        rebuild = true;
    } else if (type == "R") {
        // The parent of a dropped foreign key loses a trigger, so it joins affected.
        SqliteStatement parent(db_, R"(SELECT "OBJ#" FROM "SYS.CON$" WHERE "CON#" = ?)");
        parent.bind(1, referenced);
        if (parent.step())
            affected.insert(parent.integer(0));
    }
    // Key columns become nullable again unless a NOT NULL constraint of their own holds them.
    std::vector<int64_t> columns = type == "P" || (type == "C" && nativeNotNull)
                                       ? constraintColumnNumbers(constraintId)
                                       : std::vector<int64_t>{};
    // The columns were read above, before the CCOL$ rows go; NULLABLE is recomputed only once the
    // constraint is gone, so it no longer counts.
    for (const char* sql :
         {R"(DELETE FROM "SYS.CCOL$" WHERE "CON#" = ?)", R"(DELETE FROM "SYS.CON$" WHERE "CON#" = ?)"}) {
        SqliteStatement del(db_, sql);
        del.bind(1, constraintId);
        del.run();
    }
    // Dropping PRIMARY KEY (ID) where ID has no NOT NULL of its own flips ID to Y and asks for a
    // rebuild; a remaining NOT NULL keeps it N.
    for (int64_t column : columns)
        rebuild |= refreshNullable(table.objectId, column);
    return rebuild;
}

std::vector<int64_t> DdlRun::constraintColumnNumbers(int64_t constraintId)
{
    SqliteStatement cols(db_, R"(SELECT "COL#" FROM "SYS.CCOL$" WHERE "CON#" = ? ORDER BY "POS#")");
    cols.bind(1, constraintId);
    std::vector<int64_t> out;
    while (cols.step())
        out.push_back(cols.integer(0));
    return out;
}

bool DdlRun::refreshNullable(int64_t tableId, int64_t column)
{
    // A column is held NOT NULL by an enabled primary key, validated or not, or by an enabled,
    // validated NOT NULL; a CHECK never counts.
    SqliteStatement held(db_, R"(SELECT 1 FROM "SYS.CON$" c JOIN "SYS.CCOL$" cc ON cc."CON#" = c."CON#"
                                 WHERE c."OBJ#" = ?1 AND cc."COL#" = ?2 AND c.STATUS = 'ENABLED' AND
                                 (c.TYPE = 'P' OR (c.TYPE = 'C' AND c.SQLITE_CONDITION IS NULL
                                                   AND c.VALIDATED = 'VALIDATED')) LIMIT 1)");
    held.bind(1, tableId).bind(2, column);
    bool nullable = !held.step();
    held.reset();
    SqliteStatement now(db_, R"(SELECT NULLABLE FROM "SYS.COL$" WHERE "OBJ#" = ? AND "COL#" = ?)");
    now.bind(1, tableId).bind(2, column);
    // False when the column is unknown or NULLABLE already agrees, so callers rebuild only on a
    // real change.
    if (!now.step() || (now.text(0) == "Y") == nullable)
        return false;
    // The read is reset before the update, so no statement of the connection is left open while it
    // writes.
    now.reset();
    setNullable(tableId, column, nullable);
    return true;
}

bool DdlRun::refreshNullableOf(int64_t tableId, int64_t constraintId)
{
    bool changed = false;
    for (int64_t column : constraintColumnNumbers(constraintId))
        changed |= refreshNullable(tableId, column);
    return changed;
}

bool DdlRun::hasOrphans(const ObjectEntry& table, const std::vector<int64_t>& columns,
                        const ObjectEntry& parent, const std::vector<int64_t>& parentColumns)
{
    std::string where;
    std::string notNull;
    // Columns pair up by position; if the lists differ in length the extra ones are ignored.
    for (size_t i = 0; i < columns.size() && i < parentColumns.size(); ++i) {
        std::string child = quoteIdentifier(columnName(table.objectId, columns[i]));
        std::string par = quoteIdentifier(columnName(parent.objectId, parentColumns[i]));
        where += (i ? " AND " : "") + ("p." + par + " = c." + child);
        notNull += (i ? " AND " : "") + ("c." + child + " IS NOT NULL");
    }
    return queryInteger(db_, "SELECT 1 FROM " + catalog::sqliteTableName(table.owner, table.name) +
                                 " c WHERE " + notNull + " AND NOT EXISTS (SELECT 1 FROM " +
                                 catalog::sqliteTableName(parent.owner, parent.name) + " p WHERE " + where +
                                 ") LIMIT 1")
        .has_value();
}

void DdlRun::dropKeyIndex(int64_t constraintId)
{
    // The index is read again from the constraint, so a constraint without one returns at once.
    auto index = queryInteger(db_, "SELECT \"INDEX_OBJ#\" FROM \"SYS.CON$\" WHERE \"CON#\" = " +
                                       std::to_string(constraintId));
    if (!index)
        return;
    auto entry = catalog::findObjectById(db_, *index);
    // The SQLite index goes first, then its catalog rows, then the constraint's link to it; a NULL
    // INDEX_OBJ# is what makes enableConstraint build a new index.
    if (entry)
        execSql(db_, "DROP INDEX IF EXISTS " + catalog::sqliteIndexName(entry->owner, entry->name));
    deleteObjectRows(*index);
    SqliteStatement clear(db_, R"(UPDATE "SYS.CON$" SET "INDEX_OBJ#" = NULL WHERE "CON#" = ?)");
    clear.bind(1, constraintId);
    clear.run();
}

void DdlRun::setConstraintState(int64_t constraintId, bool enabled, bool validated)
{
    SqliteStatement update(db_, R"(UPDATE "SYS.CON$" SET STATUS = ?2, VALIDATED = ?3, LAST_CHANGE = ?4
                                   WHERE "CON#" = ?1)");
    update.bind(1, constraintId)
        .bind(2, enabled ? "ENABLED" : "DISABLED")
        .bind(3, validated ? "VALIDATED" : "NOT VALIDATED")
        .bind(4, now());
    update.run();
}

std::optional<int64_t> DdlRun::findKeyConstraint(const ObjectEntry& table, const ConstraintDef& key)
{
    bool primary = key.type == ConstraintType::PrimaryKey;
    std::vector<int64_t> wanted;
    // Only UNIQUE needs its column list, as a table has at most one primary key.
    if (!primary)
        wanted = resolveColumns(columnNumbers(table.objectId), key.columns);
    SqliteStatement find(db_,
                         R"(SELECT "CON#" FROM "SYS.CON$" WHERE "OBJ#" = ? AND TYPE = ? ORDER BY "CON#")");
    find.bind(1, table.objectId).bind(2, primary ? "P" : "U");
    std::vector<int64_t> candidates;
    // Candidates are read fully before constraintColumnNumbers runs statements of its own.
    while (find.step())
        candidates.push_back(find.integer(0));
    // For UNIQUE the column order must match: UNIQUE (B, A) does not find a key on (A, B).
    for (int64_t id : candidates)
        if (primary || constraintColumnNumbers(id) == wanted)
            return id;
    return std::nullopt;
}

bool DdlRun::disableConstraint(const ObjectEntry& table, int64_t constraintId, bool cascade, bool keepIndex,
                               std::set<int64_t>& affected)
{
    SqliteStatement read(db_, R"(SELECT TYPE, NAME, STATUS, "R_CON#" FROM "SYS.CON$" WHERE "CON#" = ?)");
    read.bind(1, constraintId);
    // An unknown number changes nothing.
    if (!read.step())
        return false;
    std::string type = read.text(0), name = read.text(1), status = read.text(2);
    std::optional<int64_t> referenced;
    if (!read.isNull(3))
        referenced = read.integer(3);
    read.reset();
    // The table joins affected even when nothing changes.
    affected.insert(table.objectId);
    // Disabling a disabled constraint is a no-op.
    if (status == "DISABLED")
        return false;
    bool rebuild = false;
    if (type == "P" || type == "U") {
        // Enabled foreign keys on this key must go first (CASCADE disables them).
        SqliteStatement children(
            db_, R"(SELECT "CON#", "OBJ#" FROM "SYS.CON$" WHERE "R_CON#" = ? AND STATUS = 'ENABLED')");
        children.bind(1, constraintId);
        std::vector<std::pair<int64_t, int64_t>> refs;
        while (children.step())
            refs.push_back({children.integer(0), children.integer(1)});
        children.reset();
        // Enabled foreign keys on the key give ORA-02297 unless cascade is set.
        if (!refs.empty() && !cascade)
            throw oraError(2297, "cannot disable constraint (" + table.owner + "." + name +
                                     ") - dependencies exist");
        for (auto [child, childTable] : refs) {
            auto entry = catalog::findObjectById(db_, childTable);
            if (entry)
                disableConstraint(*entry, child, false, false, affected);
        }
        // Without keepIndex the index and its link go, and a later ENABLE builds a new one.
        if (!keepIndex)
            dropKeyIndex(constraintId);
    } else if (type == "R" && referenced) {
        if (auto parent = queryInteger(db_, "SELECT \"OBJ#\" FROM \"SYS.CON$\" WHERE \"CON#\" = " +
                                                std::to_string(*referenced)))
            affected.insert(*parent);
    } else if (type == "C") {
        rebuild = true;
    }
    // A disabled constraint is always stored NOT VALIDATED.
    setConstraintState(constraintId, false, false);
    if (type == "P" || type == "C")
        rebuild |= refreshNullableOf(table.objectId, constraintId);
    return rebuild;
}

bool DdlRun::enableConstraint(const ObjectEntry& table, int64_t constraintId, bool validate,
                              std::set<int64_t>& affected)
{
    SqliteStatement read(db_,
                         R"(SELECT TYPE, NAME, STATUS, VALIDATED, SQLITE_CONDITION, "R_CON#", "INDEX_OBJ#"
                                 FROM "SYS.CON$" WHERE "CON#" = ?)");
    read.bind(1, constraintId);
    // An unknown number changes nothing.
    if (!read.step())
        return false;
    std::string type = read.text(0), name = read.text(1);
    bool enabled = read.text(2) == "ENABLED", validated = read.text(3) == "VALIDATED";
    std::optional<std::string> condition;
    if (!read.isNull(4))
        condition = read.text(4);
    std::optional<int64_t> referenced, index;
    if (!read.isNull(5))
        referenced = read.integer(5);
    if (!read.isNull(6))
        index = read.integer(6);
    read.reset();
    affected.insert(table.objectId);
    // Nothing to do when already enabled and either validated or NOVALIDATE was asked; ENABLE
    // VALIDATE of a constraint enabled NOVALIDATE goes on to check the rows.
    if (enabled && (validated || !validate))
        return false;
    std::string qualified = table.owner + "." + name;
    std::string sqliteTable = catalog::sqliteTableName(table.owner, table.name);
    auto columns = constraintColumnNumbers(constraintId);
    bool rebuild = false;
    if (type == "C") {
        // A CHECK tests its translated condition, a NOT NULL (no condition) tests its column for
        // NULLs; NOVALIDATE skips both.
        if (validate) {
            if (condition) {
                if (queryInteger(db_,
                                 "SELECT 1 FROM " + sqliteTable + " WHERE NOT (" + *condition + ") LIMIT 1"))
                    throw oraError(2293, "cannot validate (" + qualified + ") - check constraint violated");
            } else if (!columns.empty() &&
                       queryInteger(db_, "SELECT 1 FROM " + sqliteTable + " WHERE " +
                                             quoteIdentifier(columnName(table.objectId, columns.front())) +
                                             " IS NULL LIMIT 1")) {
                throw oraError(2296, "cannot enable (" + qualified + ") - null values found");
            }
        }
        // NOVALIDATE leaves it NOT VALIDATED, so refreshNullable does not count a NOT NULL enabled
        // that way.
        setConstraintState(constraintId, true, validate);
        refreshNullableOf(table.objectId, constraintId);
        // A CHECK or NOT NULL always asks for a rebuild, as the SQLite table's definition changes.
        return true;
    }
    if (type == "P" || type == "U") {
        bool primary = type == "P";
        std::string duplicate = oraMessage(primary ? 2437 : 2299,
                                           "cannot validate (" + qualified + ") - " +
                                               (primary ? "primary key violated" : "duplicate keys found"));
        std::vector<std::pair<int64_t, bool>> indexColumns;
        for (int64_t column : columns) {
            std::string columnText = quoteIdentifier(columnName(table.objectId, column));
            // A NULL in a primary-key column is reported with the key's duplicate message and
            // number.
            if (primary && queryInteger(db_, "SELECT 1 FROM " + sqliteTable + " WHERE " + columnText +
                                                 " IS NULL LIMIT 1"))
                throw OraError(primary ? 2437 : 2299, duplicate);
            indexColumns.push_back({column, false});
        }
        // A new index is made when the constraint has none or its object no longer exists, and
        // buildIndex rejects duplicate rows; an index kept at DISABLE is reused without checking
        // the rows.
        if (!index || !catalog::findObjectById(db_, *index)) {
            // Oracle builds the key's index again under the constraint's name.
            int64_t id = createIndexRows(table, table.owner, name, SourcePos{}, true, indexColumns,
                                         constraintId, std::nullopt);
            buildIndex(id, duplicate);
            SqliteStatement link(db_, R"(UPDATE "SYS.CON$" SET "INDEX_OBJ#" = ?2 WHERE "CON#" = ?1)");
            link.bind(1, constraintId).bind(2, id);
            link.run();
        }
        // A key is stored VALIDATED once enabled, whatever was asked.
        setConstraintState(constraintId, true, true);
        if (primary)
            rebuild |= refreshNullableOf(table.objectId, constraintId);
        return rebuild;
    }
    // A foreign key: its parent rows must be there, unless NOVALIDATE.
    if (referenced) {
        SqliteStatement parent(db_, R"(SELECT "OBJ#" FROM "SYS.CON$" WHERE "CON#" = ?)");
        parent.bind(1, *referenced);
        if (parent.step()) {
            auto parentEntry = catalog::findObjectById(db_, parent.integer(0));
            parent.reset();
            if (parentEntry) {
                affected.insert(parentEntry->objectId);
                // Orphan rows block only VALIDATE; the parent's key columns come from the
                // referenced constraint, and the parent joins affected either way.
                if (validate &&
                    hasOrphans(table, columns, *parentEntry, constraintColumnNumbers(*referenced)))
                    throw oraError(2298, "cannot validate (" + qualified + ") - parent keys not found");
            }
        }
    }
    setConstraintState(constraintId, true, validate);
    // A foreign key needs new triggers, not a rebuild.
    return false;
}

void DdlRun::alterTable(const AlterTableStatement& s)
{
    // Only a table resolves here; the privilege check follows, so a missing table gives ORA-00942
    // first.
    ObjectEntry table = requireTable(s.table);
    requireAny(table.owner, "ALTER ANY TABLE");
    std::string sqliteTable = catalog::sqliteTableName(table.owner, table.name);
    bool rebuild = false;
    // Every table whose foreign-key triggers may change; they are made again once, at the end.
    std::set<int64_t> affected{table.objectId};
    // Code and views compiled against the old shape recompile on their next use.
    if (s.action == AlterTableAction::AddColumns || s.action == AlterTableAction::ModifyColumns ||
        s.action == AlterTableAction::DropColumns || s.action == AlterTableAction::RenameColumn ||
        s.action == AlterTableAction::RenameTable)
        catalog::invalidateDependants(db_, table.objectId);

    // Shared by DROP and RENAME CONSTRAINT, both of which give ORA-02443 for an unknown name; only
    // this table's constraints are searched.
    auto findConstraint = [&](const Identifier& name) {
        SqliteStatement find(db_, R"(SELECT "CON#" FROM "SYS.CON$" WHERE "OBJ#" = ? AND NAME = ?)");
        find.bind(1, table.objectId).bind(2, name.text);
        if (!find.step())
            throw at(2443, "Cannot drop constraint  - nonexistent constraint", name.pos);
        return find.integer(0);
    };

    switch (s.action) {
    case AlterTableAction::AddColumns: {
        auto numbers = columnNumbers(table.objectId);
        // New columns number from the current count, which DROP COLUMN keeps dense.
        int64_t next = int64_t(numbers.size()) + 1;
        // Read once: on a table with rows, a NOT NULL or PRIMARY KEY column without a DEFAULT
        // gives ORA-01758.
        bool rows = tableHasRows(table);
        for (const auto& c : s.columns) {
            // numbers is updated after each column, so the same name twice in one ADD also gives
            // ORA-01430.
            if (numbers.count(c.name.text))
                throw at(1430, "column being added already exists in table", c.name.pos);
            if (!c.type)
                throw at(902, "invalid datatype", c.pos);
            bool mandatory =
                std::any_of(c.constraints.begin(), c.constraints.end(), [](const ConstraintDef& d) {
                    return d.type == ConstraintType::NotNull || d.type == ConstraintType::PrimaryKey;
                });
            if (mandatory && rows && !c.defaultValue)
                throw at(1758, "table must be empty to add mandatory (NOT NULL) column", c.name.pos);
            insertColumn(table.objectId, next++, c.name.text, *c.type, true,
                         c.defaultValue ? std::optional<std::string>(c.defaultText) : std::nullopt);
            // SQLite's ADD COLUMN gets only the name; type and constraints live in the catalog.
            execSql(db_, "ALTER TABLE " + sqliteTable + " ADD COLUMN " + quoteIdentifier(c.name.text));
            numbers[c.name.text] = next - 1;
            // Existing rows are filled by an Oracle UPDATE built from the default's source text,
            // translated and run like any statement, after catalogChanged lets the translator see
            // the new column.
            if (c.defaultValue && rows) {
                // Existing rows take the default, as Oracle fills them.
                session_.catalogChanged();
                std::string update = "UPDATE " + quoteIdentifier(table.owner) + "." +
                                     quoteIdentifier(table.name) + " SET " + quoteIdentifier(c.name.text) +
                                     " = " + c.defaultText;
                Translator translator(view_);
                auto parsed = parseStatement(update);
                runInsert(translator.translate(*parsed));
            }
            // Inline constraints check existing rows after the default has filled them, so NOT
            // NULL with DEFAULT 0 on a filled table passes.
            for (const auto& constraint : c.constraints)
                rebuild |= addConstraint(table, constraint, {c.name}, true);
        }
        // Out-of-line constraints come after all the columns, so they may name any of them.
        for (const auto& constraint : s.constraints)
            rebuild |= addConstraint(table, constraint, {}, true);
        break;
    }
    case AlterTableAction::ModifyColumns: {
        auto numbers = columnNumbers(table.objectId);
        for (const auto& c : s.columns) {
            auto it = numbers.find(c.name.text);
            if (it == numbers.end())
                throw at(904, "\"" + c.name.text + "\": invalid identifier", c.name.pos);
            std::string column = quoteIdentifier(c.name.text);
            if (c.type) {
                SqliteStatement old(
                    db_, R"(SELECT DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE FROM "SYS.COL$"
                                            WHERE "OBJ#" = ? AND "COL#" = ?)");
                old.bind(1, table.objectId).bind(2, it->second);
                // The old definition is read before anything changes.
                old.step();
                bool hasValues = queryInteger(db_, "SELECT 1 FROM " + sqliteTable + " WHERE " + column +
                                                       " IS NOT NULL LIMIT 1")
                                     .has_value();
                // With values present, only VARCHAR2 or CHAR may move to another text type; NUMBER
                // to VARCHAR2 on a filled column gives ORA-01439.
                if (hasValues && old.text(0) != c.type->name() &&
                    !((old.text(0) == "VARCHAR2" || old.text(0) == "CHAR") && c.type->isText()))
                    throw at(1439, "column to be modified must be empty to change datatype", c.name.pos);
                // A shorter text is refused only when some value is longer: VARCHAR2(20) to
                // VARCHAR2(5) passes when no value exceeds 5 characters.
                if (hasValues && c.type->isText() && c.type->length && old.integer(1) > *c.type->length &&
                    queryInteger(db_, "SELECT 1 FROM " + sqliteTable + " WHERE length(" + column + ") > " +
                                          std::to_string(*c.type->length) + " LIMIT 1"))
                    throw at(1441, "cannot decrease column length because some value is too big", c.name.pos);
                // Lowering precision or scale needs an empty column, whatever the values; raising
                // either passes.
                if (hasValues && c.type->isNumeric() &&
                    ((!old.isNull(2) && c.type->precision && *c.type->precision < old.integer(2)) ||
                     (!old.isNull(3) && c.type->scale && *c.type->scale < old.integer(3))))
                    throw at(1440, "column to be modified must be empty to decrease precision or scale",
                             c.name.pos);
                // Only the catalog row changes; a type change asks for no rebuild.
                SqliteStatement update(db_, R"(UPDATE "SYS.COL$" SET DATA_TYPE = ?3, DATA_LENGTH = ?4,
                                               DATA_PRECISION = ?5, DATA_SCALE = ?6 WHERE "OBJ#" = ?1 AND "COL#" = ?2)");
                update.bind(1, table.objectId).bind(2, it->second).bind(3, c.type->name());
                update.bind(4, int64_t(c.type->dataLength()));
                if (c.type->precision)
                    update.bind(5, int64_t(*c.type->precision));
                else
                    update.bindNull(5);
                if (c.type->scale)
                    update.bind(6, int64_t(*c.type->scale));
                else
                    update.bindNull(6);
                update.run();
            }
            // A new default changes only DATA_DEFAULT; existing rows keep their values.
            if (c.defaultValue) {
                SqliteStatement update(
                    db_, R"(UPDATE "SYS.COL$" SET DATA_DEFAULT = ?3 WHERE "OBJ#" = ?1 AND "COL#" = ?2)");
                update.bind(1, table.objectId).bind(2, it->second).bind(3, c.defaultText);
                update.run();
            }
            for (const auto& constraint : c.constraints) {
                // NULLABLE is read again for each constraint, so a later constraint in the same
                // clause sees the effect of an earlier one.
                SqliteStatement nullable(
                    db_, R"(SELECT NULLABLE FROM "SYS.COL$" WHERE "OBJ#" = ? AND "COL#" = ?)");
                nullable.bind(1, table.objectId).bind(2, it->second);
                nullable.step();
                bool isNullable = nullable.text(0) == "Y";
                // NOT NULL on a column already NOT NULL gives ORA-01442; NULL on a nullable one
                // gives ORA-01451.
                if (constraint.type == ConstraintType::NotNull && !isNullable)
                    throw at(1442, "column to be modified to NOT NULL is already NOT NULL", constraint.pos);
                if (constraint.type == ConstraintType::Null) {
                    if (isNullable)
                        throw at(1451, "column to be modified to NULL cannot be modified to NULL",
                                 constraint.pos);
                    // NULL drops the column's own NOT NULL constraint; a column held NOT NULL only
                    // by a primary key has none, so ORA-01451.
                    SqliteStatement own(
                        db_, R"(SELECT c."CON#" FROM "SYS.CON$" c JOIN "SYS.CCOL$" cc ON cc."CON#" = c."CON#"
                                                WHERE c."OBJ#" = ? AND c.TYPE = 'C' AND c.SQLITE_CONDITION IS NULL AND cc."COL#" = ?)");
                    own.bind(1, table.objectId).bind(2, it->second);
                    if (!own.step())
                        throw at(1451, "column to be modified to NULL cannot be modified to NULL",
                                 constraint.pos);
                    rebuild |= dropConstraint(table, own.integer(0), false, affected);
                    continue;
                }
                // Other inline constraints are added as in ADD, checking the rows.
                rebuild |= addConstraint(table, constraint, {c.name}, true);
            }
        }
        break;
    }
    case AlterTableAction::DropColumns: {
        auto numbers = columnNumbers(table.objectId);
        std::set<int64_t> dropped;
        for (const auto& n : s.names) {
            auto it = numbers.find(n.text);
            if (it == numbers.end())
                throw at(904, "\"" + n.text + "\": invalid identifier", n.pos);
            dropped.insert(it->second);
        }
        // At least one column must remain: dropping every column gives ORA-12983.
        if (dropped.size() >= numbers.size())
            throw at(12983, "cannot drop all columns in a table", s.table.pos);
        // Constraints and indexes on dropped columns go with them.
        SqliteStatement cons(
            db_,
            R"(SELECT DISTINCT c."CON#", c.TYPE FROM "SYS.CON$" c JOIN "SYS.CCOL$" cc ON cc."CON#" = c."CON#"
                                     WHERE c."OBJ#" = ? AND cc."COL#" = ?)");
        std::set<int64_t> constraints;
        // Constraints are collected first, so each is dropped once even when it covers several
        // dropped columns.
        for (int64_t col : dropped) {
            cons.bind(1, table.objectId).bind(2, col);
            while (cons.step())
                constraints.insert(cons.integer(0));
            cons.reset();
        }
        // A key referenced by foreign keys goes with them only under CASCADE CONSTRAINTS;
        // otherwise ORA-02273.
        for (int64_t con : constraints)
            dropConstraint(table, con, s.cascade, affected);
        SqliteStatement idx(
            db_, R"(SELECT DISTINCT i."OBJ#" FROM "SYS.IND$" i JOIN "SYS.ICOL$" ic ON ic."OBJ#" = i."OBJ#"
                                    WHERE i."BO#" = ? AND ic."COL#" = ?)");
        std::set<int64_t> indexes;
        for (int64_t col : dropped) {
            idx.bind(1, table.objectId).bind(2, col);
            while (idx.step())
                indexes.insert(idx.integer(0));
            idx.reset();
        }
        // Each index touching a dropped column goes too, SQLite index first, then its catalog
        // rows.
        for (int64_t index : indexes) {
            auto entry = catalog::findObjectById(db_, index);
            if (entry)
                execSql(db_, "DROP INDEX IF EXISTS " + catalog::sqliteIndexName(entry->owner, entry->name));
            deleteObjectRows(index);
        }
        // Comments on the dropped columns go with them.
        for (int64_t col : dropped) {
            for (const char* sql : {R"(DELETE FROM "SYS.COL$" WHERE "OBJ#" = ?1 AND "COL#" = ?2)",
                                    R"(DELETE FROM "SYS.COM$" WHERE "OBJ#" = ?1 AND "COL#" = ?2)"}) {
                SqliteStatement del(db_, sql);
                del.bind(1, table.objectId).bind(2, col);
                del.run();
            }
        }
        // COLUMN_ID stays dense, as Oracle shows it after a drop.
        SqliteStatement remaining(db_, R"(SELECT "COL#" FROM "SYS.COL$" WHERE "OBJ#" = ? ORDER BY "COL#")");
        remaining.bind(1, table.objectId);
        std::vector<int64_t> order;
        while (remaining.step())
            order.push_back(remaining.integer(0));
        // With columns 1 to 4 and 2 dropped, 3 becomes 2 and 4 becomes 3 in COL$, COM$, CCOL$ and
        // ICOL$ together; going up in order, each target number is free by the time it is used.
        for (size_t i = 0; i < order.size(); ++i) {
            int64_t to = int64_t(i + 1);
            if (order[i] == to)
                continue;
            for (const char* sql : {R"(UPDATE "SYS.COL$" SET "COL#" = ?3 WHERE "OBJ#" = ?1 AND "COL#" = ?2)",
                                    R"(UPDATE "SYS.COM$" SET "COL#" = ?3 WHERE "OBJ#" = ?1 AND "COL#" = ?2)",
                                    R"(UPDATE "SYS.CCOL$" SET "COL#" = ?3 WHERE "COL#" = ?2 AND "CON#" IN
                                       (SELECT "CON#" FROM "SYS.CON$" WHERE "OBJ#" = ?1))",
                                    R"(UPDATE "SYS.ICOL$" SET "COL#" = ?3 WHERE "COL#" = ?2 AND "OBJ#" IN
                                       (SELECT "OBJ#" FROM "SYS.IND$" WHERE "BO#" = ?1))"}) {
                SqliteStatement update(db_, sql);
                update.bind(1, table.objectId).bind(2, order[i]).bind(3, to);
                update.run();
            }
        }
        // The SQLite table is rebuilt from the remaining catalog columns.
        rebuild = true;
        break;
    }
    case AlterTableAction::RenameColumn: {
        auto numbers = columnNumbers(table.objectId);
        // names[0] is the old name and names[1] the new; an unknown old name gives ORA-00904 and a
        // taken new one ORA-00957.
        if (!numbers.count(s.names[0].text))
            throw at(904, "\"" + s.names[0].text + "\": invalid identifier", s.names[0].pos);
        if (numbers.count(s.names[1].text))
            throw at(957, "duplicate column name", s.names[1].pos);
        SqliteStatement update(db_, R"(UPDATE "SYS.COL$" SET NAME = ?3 WHERE "OBJ#" = ?1 AND NAME = ?2)");
        update.bind(1, table.objectId).bind(2, s.names[0].text).bind(3, s.names[1].text);
        update.run();
        // The catalog row changed just before; SQLite renames its own column to match.
        execSql(db_, "ALTER TABLE " + sqliteTable + " RENAME COLUMN " + quoteIdentifier(s.names[0].text) +
                         " TO " + quoteIdentifier(s.names[1].text));
        break;
    }
    case AlterTableAction::AddConstraint:
        for (const auto& constraint : s.constraints)
            rebuild |= addConstraint(table, constraint, {}, true);
        break;
    case AlterTableAction::DropConstraint: {
        int64_t id = 0;
        // By name, or by kind for DROP PRIMARY KEY and DROP UNIQUE (columns).
        if (!s.names.empty()) {
            id = findConstraint(s.names.front());
        } else if (!s.constraints.empty()) {
            auto found = findKeyConstraint(table, s.constraints.front());
            if (!found) {
                if (s.constraints.front().type == ConstraintType::PrimaryKey)
                    throw at(2441, "Cannot drop nonexistent primary key", s.table.pos);
                throw at(2442, "Cannot drop nonexistent unique key", s.table.pos);
            }
            id = *found;
        }
        rebuild = dropConstraint(table, id, s.cascade, affected);
        break;
    }
    case AlterTableAction::RenameConstraint: {
        int64_t id = findConstraint(s.names[0]);
        // The new name must be free among all the owner's constraints.
        SqliteStatement dup(db_, R"(SELECT 1 FROM "SYS.CON$" WHERE "OWNER#" = ? AND NAME = ?)");
        dup.bind(1, table.ownerId).bind(2, s.names[1].text);
        if (dup.step())
            throw at(2264, "name already used by an existing constraint", s.names[1].pos);
        SqliteStatement update(
            db_, R"(UPDATE "SYS.CON$" SET NAME = ?2, GENERATED = 'USER NAME' WHERE "CON#" = ?1)");
        update.bind(1, id).bind(2, s.names[1].text);
        update.run();
        rebuild = true;
        break;
    }
    case AlterTableAction::RenameTable: {
        RenameStatement r;
        r.oldName = Identifier{table.name, false, s.table.pos};
        r.newName = s.names.back();
        // A qualified rename, or one of a table outside the current schema, is done here under the
        // table's owner; otherwise RENAME does the work, including its trigger refresh.
        if (table.owner != session_.currentSchema() || !s.table.schema.empty()) {
            // ALTER TABLE s.t RENAME TO n keeps the owner.
            if (catalog::findObject(db_, table.owner, r.newName.text))
                throw nameUsed(r.newName.pos);
            SqliteStatement update(db_, R"(UPDATE "SYS.OBJ$" SET NAME = ?2 WHERE "OBJ#" = ?1)");
            update.bind(1, table.objectId).bind(2, r.newName.text);
            update.run();
            execSql(db_, "ALTER TABLE " + sqliteTable + " RENAME TO " +
                             catalog::sqliteTableName(table.owner, r.newName.text));
            touch(table.objectId);
            // Returning skips the trigger refresh and the touch at the end, so this branch touches
            // the table itself.
            return;
        }
        rename(r);
        return;
    }
    case AlterTableAction::EnableAllTriggers:
    case AlterTableAction::DisableAllTriggers:
        // Every trigger of the table is switched on or off together.
        triggers::setAllEnabled(db_, table.objectId, s.action == AlterTableAction::EnableAllTriggers);
        break;
    case AlterTableAction::EnableConstraint:
    case AlterTableAction::DisableConstraint: {
        bool enable = s.action == AlterTableAction::EnableConstraint;
        int64_t id = 0;
        if (!s.names.empty()) {
            // An unknown name gives ORA-02430 for ENABLE and ORA-02431 for DISABLE.
            SqliteStatement find(db_, R"(SELECT "CON#" FROM "SYS.CON$" WHERE "OBJ#" = ? AND NAME = ?)");
            find.bind(1, table.objectId).bind(2, s.names.front().text);
            if (!find.step())
                throw at(enable ? 2430 : 2431,
                         std::string("cannot ") + (enable ? "enable" : "disable") + " constraint (" +
                             s.names.front().text + ") - no such constraint",
                         s.names.front().pos);
            id = find.integer(0);
        } else if (!s.constraints.empty()) {
            auto found = findKeyConstraint(table, s.constraints.front());
            if (!found) {
                bool primary = s.constraints.front().type == ConstraintType::PrimaryKey;
                if (primary)
                    throw at(enable ? 2432 : 2433,
                             std::string("cannot ") + (enable ? "enable" : "disable") +
                                 " primary key - primary key not defined for table",
                             s.table.pos);
                throw at(enable ? 2430 : 2431,
                         std::string("cannot ") + (enable ? "enable" : "disable") +
                             " constraint (UNIQUE) - no such constraint",
                         s.table.pos);
            }
            id = *found;
        }
        // Only ENABLE reads validate, and only DISABLE reads cascade and keepIndex.
        rebuild = enable ? enableConstraint(table, id, s.validate, affected)
                         : disableConstraint(table, id, s.cascade, s.keepIndex, affected);
        break;
    }
    }
    // The rebuild recreates the SQLite table from the catalog after every catalog change of the
    // action.
    if (rebuild)
        catalog::rebuildTable(db_, table.objectId);
    // The parents of all this table's foreign keys join affected, as their triggers refer to this
    // table.
    SqliteStatement parents(db_,
                            R"(SELECT p."OBJ#" FROM "SYS.CON$" c JOIN "SYS.CON$" p ON p."CON#" = c."R_CON#"
                                    WHERE c."OBJ#" = ? AND c.TYPE = 'R')");
    parents.bind(1, table.objectId);
    while (parents.step())
        affected.insert(parents.integer(0));
    for (int64_t id : affected)
        catalog::refreshForeignKeyTriggers(db_, id);
    // Every completed action stamps the table's MTIME and STIME.
    touch(table.objectId);
}

void DdlRun::dropTable(const DropStatement& s)
{
    ObjectEntry table = requireTable(s.name);
    requireAny(table.owner, "DROP ANY TABLE");
    std::set<int64_t> affected;
    // Foreign keys of other tables that point here: refused, or dropped with CASCADE CONSTRAINTS.
    SqliteStatement children(
        db_, R"(SELECT c."CON#", c."OBJ#" FROM "SYS.CON$" c JOIN "SYS.CON$" p ON p."CON#" = c."R_CON#"
                                     WHERE p."OBJ#" = ?1 AND c."OBJ#" <> ?1)");
    children.bind(1, table.objectId);
    std::vector<std::pair<int64_t, int64_t>> refs;
    while (children.step())
        refs.push_back({children.integer(0), children.integer(1)});
    // Self-references are excluded from refs, so a table referencing only itself drops without
    // CASCADE CONSTRAINTS.
    if (!refs.empty() && !s.cascadeConstraints)
        throw at(2449, "unique/primary keys in table referenced by foreign keys", s.name.pos);
    for (auto [con, child] : refs) {
        auto entry = catalog::findObjectById(db_, child);
        if (entry)
            dropConstraint(*entry, con, false, affected);
    }
    // Parents whose triggers look at this table.
    SqliteStatement parents(
        db_, R"(SELECT DISTINCT p."OBJ#" FROM "SYS.CON$" c JOIN "SYS.CON$" p ON p."CON#" = c."R_CON#"
                                    WHERE c."OBJ#" = ?1 AND p."OBJ#" <> ?1)");
    parents.bind(1, table.objectId);
    while (parents.step())
        affected.insert(parents.integer(0));
    // The SQLite table goes first, then the table's triggers.
    execSql(db_, "DROP TABLE " + catalog::sqliteTableName(table.owner, table.name));
    triggers::dropForTable(db_, table.objectId);
    SqliteStatement indexes(db_, R"(SELECT "OBJ#" FROM "SYS.IND$" WHERE "BO#" = ?)");
    indexes.bind(1, table.objectId);
    std::vector<int64_t> indexIds;
    while (indexes.step())
        indexIds.push_back(indexes.integer(0));
    // Each index loses its catalog rows; SQLite drops its own indexes with the table.
    for (int64_t id : indexIds)
        deleteObjectRows(id);
    // The table's own constraints, self-references included, go in one sweep.
    for (const char* sql :
         {R"(DELETE FROM "SYS.CCOL$" WHERE "CON#" IN (SELECT "CON#" FROM "SYS.CON$" WHERE "OBJ#" = ?1))",
          R"(DELETE FROM "SYS.CON$" WHERE "OBJ#" = ?1)"}) {
        SqliteStatement del(db_, sql);
        del.bind(1, table.objectId);
        del.run();
    }
    deleteObjectRows(table.objectId);
    // The dropped table leaves affected, so no triggers are made for it.
    affected.erase(table.objectId);
    for (int64_t id : affected)
        catalog::refreshForeignKeyTriggers(db_, id);
}

void DdlRun::truncateTable(const TruncateStatement& s)
{
    ObjectEntry table = requireTable(s.table);
    // Outside one's own schema TRUNCATE needs DROP ANY TABLE.
    requireAny(table.owner, "DROP ANY TABLE");
    // Only enabled foreign keys of other tables block it; a self-reference or a disabled one does
    // not.
    SqliteStatement refs(db_, R"(SELECT 1 FROM "SYS.CON$" c JOIN "SYS.CON$" p ON p."CON#" = c."R_CON#"
                                 WHERE p."OBJ#" = ?1 AND c."OBJ#" <> ?1 AND c.STATUS = 'ENABLED')");
    refs.bind(1, table.objectId);
    if (refs.step())
        throw at(2266, "unique/primary keys in table referenced by enabled foreign keys", s.table.pos);
    // All rows go by a plain DELETE; the catalog is unchanged.
    execSql(db_, "DELETE FROM " + catalog::sqliteTableName(table.owner, table.name));
}

// ------------------------------------------------------------------ indexes

void DdlRun::createIndex(const CreateIndexStatement& s)
{
    // The table resolves as the session sees it, while the index owner comes from the index name,
    // so the two may be in different schemas.
    ObjectEntry table = requireTable(s.table);
    std::string owner = ownerOf(s.index);
    requireAny(owner, "CREATE ANY INDEX");
    auto numbers = columnNumbers(table.objectId);
    std::vector<std::pair<int64_t, bool>> columns;
    for (const auto& c : s.columns) {
        // Only plain one-part column names can be indexed; expressions and qualified names give
        // ORA-03001.
        if (c.expr->kind != ExprKind::Name || c.expr->parts.size() != 1)
            throw at(3001, "unimplemented feature", c.expr->pos);
        const Identifier& name = c.expr->parts.front();
        auto it = numbers.find(name.text);
        if (it == numbers.end())
            throw at(904, "\"" + name.text + "\": invalid identifier", name.pos);
        columns.push_back({it->second, c.descending});
    }
    // A name in use is reported before a column list already indexed, as Oracle does.
    if (catalog::findObject(db_, owner, s.index.name, catalog::objectNamespace(ObjectType::Index)))
        throw nameUsed(s.index.pos);
    // The same column list indexed twice is refused.
    SqliteStatement existing(db_, R"(SELECT "OBJ#" FROM "SYS.IND$" WHERE "BO#" = ?)");
    existing.bind(1, table.objectId);
    while (existing.step()) {
        SqliteStatement cols(db_, R"(SELECT "COL#" FROM "SYS.ICOL$" WHERE "OBJ#" = ? ORDER BY "POS#")");
        cols.bind(1, existing.integer(0));
        std::vector<int64_t> have;
        while (cols.step())
            have.push_back(cols.integer(0));
        std::vector<int64_t> want;
        for (auto& c : columns)
            want.push_back(c.first);
        if (have == want)
            throw at(1408, "such column list already indexed", s.pos);
    }
    int64_t indexId = createIndexRows(table, owner, s.index.name, s.index.pos, s.unique, columns,
                                      std::nullopt, s.tablespace);
    // For a UNIQUE index over duplicate rows, buildIndex gives ORA-01452.
    buildIndex(indexId, oraMessage(1452, "cannot CREATE UNIQUE INDEX; duplicate keys found"));
}

void DdlRun::dropIndex(const DropStatement& s)
{
    std::string owner = ownerOf(s.name);
    // Looked up in the owner's index namespace before the privilege check, so a missing index
    // gives ORA-01418 first.
    auto entry = catalog::findObject(db_, owner, s.name.name, catalog::objectNamespace(ObjectType::Index));
    if (!entry)
        throw at(1418, "specified index does not exist", s.name.pos);
    requireAny(owner, "DROP ANY INDEX");
    SqliteStatement forKey(db_, R"(SELECT 1 FROM "SYS.CON$" WHERE "INDEX_OBJ#" = ?)");
    forKey.bind(1, entry->objectId);
    // Any index a constraint still names in INDEX_OBJ# is refused with ORA-02429.
    if (forKey.step())
        throw at(2429, "cannot drop index used for enforcement of unique/primary key", s.name.pos);
    execSql(db_, "DROP INDEX IF EXISTS " + catalog::sqliteIndexName(entry->owner, entry->name));
    deleteObjectRows(entry->objectId);
}

// ------------------------------------------------------------------ views

void DdlRun::createView(const CreateViewStatement& s)
{
    std::string owner = ownerOf(s.view);
    int64_t owner_ = ownerId(owner, s.view.pos);
    requireCreate(owner, "CREATE VIEW", "CREATE ANY VIEW");
    // The recording catalog notes each object the query resolves; they become the view's
    // dependencies.
    catalog::RecordingCatalog recorder(session_);
    Translator translator(recorder);
    TranslatedStatement query;
    try {
        query = translator.translateQuery(*s.query);
    } catch (const OraError& error) {
        // FORCE keeps a view whose query cannot be compiled yet: stored
        // INVALID with its error, compiled again when it is used.
        if (!s.force)
            throw;
        createInvalidView(s, owner, owner_, error);
        return;
    }
    // Bind variables in the query give ORA-01027.
    if (!query.binds.empty())
        throw at(1027, "bind variables not allowed for data definition operations", s.query->pos);
    // A column list must match the query's column count, else ORA-01730.
    if (!s.columns.empty() && s.columns.size() != query.columns.size())
        throw at(1730, "invalid number of column names specified", s.view.pos);
    std::vector<std::string> names;
    for (size_t i = 0; i < query.columns.size(); ++i)
        names.push_back(s.columns.empty() ? query.columns[i].name : s.columns[i].text);
    std::set<std::string> seen;
    for (const auto& n : names)
        if (!seen.insert(n).second)
            throw at(957, "duplicate column name", s.view.pos);

    std::string sqliteView = catalog::sqliteTableName(owner, s.view.name);
    int64_t viewId = 0;
    // OR REPLACE keeps the object number, so grants and dependants still point at it; its columns
    // and text are replaced and dependants invalidated.
    if (auto existing = catalog::findObject(db_, owner, s.view.name)) {
        // A name held by something other than a view, or by a view without OR REPLACE, gives
        // ORA-00955.
        if (existing->type != ObjectType::View || !s.orReplace)
            throw nameUsed(s.view.pos);
        viewId = existing->objectId;
        catalog::invalidateDependants(db_, viewId);
        execSql(db_, "DROP VIEW IF EXISTS " + sqliteView);
        for (const char* sql : {R"(DELETE FROM "SYS.COL$" WHERE "OBJ#" = ?1)",
                                R"(DELETE FROM "SYS.VIEW$" WHERE "OBJ#" = ?1)"}) {
            SqliteStatement del(db_, sql);
            del.bind(1, viewId);
            del.run();
        }
        touch(viewId);
    } else {
        viewId = insertObject(owner_, s.view.name, ObjectType::View);
    }
    std::string columnList;
    for (size_t i = 0; i < names.size(); ++i) {
        columnList += (i ? ", " : "") + quoteIdentifier(names[i]);
        // Column types and nullability come from the query.
        insertColumn(viewId, int64_t(i + 1), names[i], query.columns[i].type, query.columns[i].nullable,
                     std::nullopt);
    }
    // The SQLite view lists the Oracle column names over the translated query.
    execSql(db_, "CREATE VIEW " + sqliteView + " (" + columnList + ") AS " + query.sql);
    SqliteStatement text(db_, R"(INSERT INTO "SYS.VIEW$" ("OBJ#", TEXT, SQLITE_TEXT) VALUES (?, ?, ?))");
    // VIEW$ keeps both texts; RENAME recreates the SQLite view from SQLITE_TEXT.
    text.bind(1, viewId).bind(2, s.queryText).bind(3, query.sql);
    text.run();
    std::vector<int64_t> referenced;
    for (const auto& entry : recorder.resolved())
        referenced.push_back(entry.objectId);
    catalog::replaceDependencies(db_, viewId, referenced);
    // STATUS 1 and no ERROR$ rows, so a view once left INVALID by FORCE and now replaced counts as
    // valid.
    SqliteStatement valid(db_, R"(UPDATE "SYS.OBJ$" SET STATUS = 1 WHERE "OBJ#" = ?1)");
    valid.bind(1, viewId);
    valid.run();
    SqliteStatement errors(db_, R"(DELETE FROM "SYS.ERROR$" WHERE "OBJ#" = ?1)");
    errors.bind(1, viewId);
    errors.run();
}

void DdlRun::createInvalidView(const CreateViewStatement& s, const std::string& owner, int64_t ownerId,
                               const OraError& error)
{
    int64_t viewId = 0;
    // The same replace rules as createView.
    if (auto existing = catalog::findObject(db_, owner, s.view.name)) {
        if (existing->type != ObjectType::View || !s.orReplace)
            throw nameUsed(s.view.pos);
        viewId = existing->objectId;
        catalog::invalidateDependants(db_, viewId);
        execSql(db_, "DROP VIEW IF EXISTS " + catalog::sqliteTableName(owner, s.view.name));
        for (const char* sql :
             {R"(DELETE FROM "SYS.COL$" WHERE "OBJ#" = ?1)", R"(DELETE FROM "SYS.VIEW$" WHERE "OBJ#" = ?1)",
              R"(DELETE FROM "SYS.ERROR$" WHERE "OBJ#" = ?1)"}) {
            SqliteStatement del(db_, sql);
            del.bind(1, viewId);
            del.run();
        }
        touch(viewId);
    } else {
        viewId = insertObject(ownerId, s.view.name, ObjectType::View);
    }
    // No SQLite view is made and SQLITE_TEXT stays NULL; only the Oracle text is kept.
    SqliteStatement text(db_, R"(INSERT INTO "SYS.VIEW$" ("OBJ#", TEXT, SQLITE_TEXT) VALUES (?, ?, NULL))");
    text.bind(1, viewId).bind(2, s.queryText);
    text.run();
    SqliteStatement invalid(db_, R"(UPDATE "SYS.OBJ$" SET STATUS = 5 WHERE "OBJ#" = ?1)");
    invalid.bind(1, viewId);
    invalid.run();
    std::string message = error.message().substr(0, error.message().find('\n'));
    SqliteStatement errorRow(db_,
                             R"(INSERT INTO "SYS.ERROR$" ("OBJ#", "SEQUENCE#", LINE, "POSITION#", TEXTLENGTH,
                                    TEXT, PROPERTY, "ERROR#") VALUES (?1, 1, 0, 0, ?2, ?3, 0, ?4))");
    errorRow.bind(1, viewId).bind(2, int64_t(message.size())).bind(3, message).bind(4, int64_t(error.code()));
    errorRow.run();
    createdWithErrors_ = true;
}

void DdlRun::dropView(const DropStatement& s)
{
    // Only a view resolves here; anything else gives ORA-00942.
    auto entry = view_.resolveEntry(s.name.schema, s.name.name);
    if (!entry || entry->type != ObjectType::View)
        throw noTable(s.name.pos);
    requireAny(entry->owner, "DROP ANY VIEW");
    execSql(db_, "DROP VIEW IF EXISTS " + catalog::sqliteTableName(entry->owner, entry->name));
    deleteObjectRows(entry->objectId);
}

// ------------------------------------------------------------------ sequences

void DdlRun::createSequence(const SequenceStatement& s)
{
    std::string owner = ownerOf(s.sequence);
    int64_t owner_ = ownerId(owner, s.sequence.pos);
    requireCreate(owner, "CREATE SEQUENCE", "CREATE ANY SEQUENCE");
    if (catalog::findObject(db_, owner, s.sequence.name))
        throw nameUsed(s.sequence.pos);
    const SequenceOptions& o = s.options;
    // INCREMENT defaults to 1, and its sign sets the direction; 0 gives ORA-04002.
    int64_t increment = o.incrementBy.value_or(1);
    if (increment == 0)
        throw at(4002, "INCREMENT must be a nonzero integer", s.pos);
    bool ascending = increment > 0;
    // Ascending defaults run 1 to INT64_MAX, descending ones INT64_MIN + 1 to -1; NOMINVALUE and
    // NOMAXVALUE give the defaults even when a value is also set.
    int64_t minValue = o.minValue && !o.noMinValue ? *o.minValue : ascending ? 1 : INT64_MIN + 1;
    int64_t maxValue = o.maxValue && !o.noMaxValue ? *o.maxValue : ascending ? INT64_MAX : -1;
    if (minValue >= maxValue)
        throw at(4004, "MINVALUE must be less than MAXVALUE", s.pos);
    // START WITH defaults to MINVALUE going up and to MAXVALUE going down, so INCREMENT BY -1
    // starts at -1.
    int64_t start = o.startWith.value_or(ascending ? minValue : maxValue);
    if (start < minValue)
        throw at(4006, "START WITH cannot be less than MINVALUE", s.pos);
    if (start > maxValue)
        throw at(4008, "START WITH cannot be more than MAXVALUE", s.pos);
    // CACHE defaults to 20; an explicit CACHE 1 gives ORA-04010.
    int64_t cache = o.cache.value_or(20);
    if (o.cache && cache == 1)
        throw at(4010, "the number of values to CACHE must be greater than 1", s.pos);
    int64_t id = insertObject(owner_, s.sequence.name, ObjectType::Sequence);
    SqliteStatement insert(db_, R"(INSERT INTO "SYS.SEQ$" ("OBJ#", "INCREMENT$", MINVALUE, MAXVALUE, "CYCLE#",
                                   "ORDER#", CACHE, HIGHWATER) VALUES (?, ?, ?, ?, ?, ?, ?, ?))");
    insert.bind(1, id).bind(2, increment).bind(3, minValue).bind(4, maxValue);
    insert.bind(5, int64_t(o.cycle.value_or(false))).bind(6, int64_t(o.order.value_or(false)));
    // HIGHWATER starts at START WITH, and alterSequence reads it as the next number when none were
    // handed out.
    insert.bind(7, cache).bind(8, start);
    insert.run();
}

void DdlRun::dropSequence(const DropStatement& s)
{
    std::string owner = ownerOf(s.name);
    auto entry = catalog::findObject(db_, owner, s.name.name);
    // A missing name, or one held by another kind of object, gives ORA-02289.
    if (!entry || entry->type != ObjectType::Sequence)
        throw at(2289, "sequence does not exist", s.name.pos);
    requireAny(owner, "DROP ANY SEQUENCE");
    deleteObjectRows(entry->objectId);
    session_.instance().sequences().forget(entry->objectId);
}

// Changes the sequence's rules; the next number follows the last one handed out
// under the new increment (cached numbers not yet handed out are dropped, as
// Oracle drops its cache).
void DdlRun::alterSequence(const SequenceStatement& s)
{
    std::string owner = ownerOf(s.sequence);
    auto entry = catalog::findObject(db_, owner, s.sequence.name);
    if (!entry || entry->type != ObjectType::Sequence)
        throw at(2289, "sequence does not exist", s.sequence.pos);
    requireAny(owner, "ALTER ANY SEQUENCE");
    SqliteStatement read(db_, R"(SELECT "INCREMENT$", MINVALUE, MAXVALUE, "CYCLE#", "ORDER#", CACHE, HIGHWATER
                                 FROM "SYS.SEQ$" WHERE "OBJ#" = ?)");
    read.bind(1, entry->objectId);
    if (!read.step())
        throw at(2289, "sequence does not exist", s.sequence.pos);
    const SequenceOptions& o = s.options;
    const int64_t oldIncrement = read.integer(0);
    // Each option left out keeps its stored value; the new increment's sign picks the defaults for
    // NOMINVALUE and NOMAXVALUE.
    const int64_t increment = o.incrementBy.value_or(oldIncrement);
    if (increment == 0)
        throw at(4002, "INCREMENT must be a nonzero integer", s.pos);
    const bool ascending = increment > 0;
    int64_t minValue = read.integer(1);
    int64_t maxValue = read.integer(2);
    if (o.noMinValue)
        minValue = ascending ? 1 : INT64_MIN + 1;
    else if (o.minValue)
        minValue = *o.minValue;
    if (o.noMaxValue)
        maxValue = ascending ? INT64_MAX : -1;
    else if (o.maxValue)
        maxValue = *o.maxValue;
    if (minValue >= maxValue)
        throw at(4004, "MINVALUE must be less than MAXVALUE", s.pos);
    const bool cycle = o.cycle.value_or(read.integer(3) != 0);
    const bool order = o.order.value_or(read.integer(4) != 0);
    const int64_t cache = o.cache.value_or(read.integer(5));
    if (o.cache && cache == 1)
        throw at(4010, "the number of values to CACHE must be greater than 1", s.pos);
    const int64_t diskNext = read.integer(6);
    read.reset();
    // restartAfterAlter gives the next number under the new increment, or nothing when none were
    // handed out, in which case HIGHWATER keeps its stored value.
    std::optional<int64_t> restart =
        session_.instance().sequences().restartAfterAlter(entry->objectId, increment);
    if (restart) {
        // Numbers were handed out: the new limits must still hold the last one.
        const int64_t current = *restart - increment;
        if (current > maxValue)
            throw at(4009, "MAXVALUE cannot be made to be less than the current value", s.pos);
        if (current < minValue)
            throw at(4011, "MINVALUE cannot be made to exceed the current value", s.pos);
    }
    const int64_t next = restart ? *restart : diskNext;
    SqliteStatement update(
        db_, R"(UPDATE "SYS.SEQ$" SET "INCREMENT$" = ?, MINVALUE = ?, MAXVALUE = ?, "CYCLE#" = ?,
                                   "ORDER#" = ?, CACHE = ?, HIGHWATER = ? WHERE "OBJ#" = ?)");
    update.bind(1, increment).bind(2, minValue).bind(3, maxValue).bind(4, int64_t(cycle));
    update.bind(5, int64_t(order)).bind(6, cache).bind(7, next).bind(8, entry->objectId);
    update.run();
}

// ------------------------------------------------------------------ synonyms

void DdlRun::createSynonym(const CreateSynonymStatement& s)
{
    // A public synonym is owned by PUBLIC and needs CREATE PUBLIC SYNONYM; a private one follows
    // the own-or-ANY rule.
    std::string owner = s.isPublic ? std::string("PUBLIC") : ownerOf(s.synonym);
    int64_t owner_ = s.isPublic ? catalog::publicUserId : ownerId(owner, s.synonym.pos);
    if (s.isPublic)
        session_.requireSystemPrivilege("CREATE PUBLIC SYNONYM");
    else
        requireCreate(owner, "CREATE SYNONYM", "CREATE ANY SYNONYM");
    int64_t id = 0;
    // OR REPLACE keeps the object number and invalidates dependants; any other object of that name
    // gives ORA-00955.
    if (auto existing = catalog::findObject(db_, owner, s.synonym.name)) {
        if (existing->type != ObjectType::Synonym || !s.orReplace)
            throw nameUsed(s.synonym.pos);
        id = existing->objectId;
        catalog::invalidateDependants(db_, id);
        SqliteStatement del(db_, R"(DELETE FROM "SYS.SYN$" WHERE "OBJ#" = ?)");
        del.bind(1, id);
        del.run();
        touch(id);
    } else {
        id = insertObject(owner_, s.synonym.name, ObjectType::Synonym);
    }
    SqliteStatement insert(db_, R"(INSERT INTO "SYS.SYN$" ("OBJ#", OWNER, NAME, NODE) VALUES (?, ?, ?, ?))");
    // An unqualified target is stored under the current schema as text, unresolved, so the target
    // need not exist yet.
    insert.bind(1, id).bind(2, s.target.schema.empty() ? session_.currentSchema() : s.target.schema);
    insert.bind(3, s.target.name);
    // NODE holds the link name for a target over a database link, NULL otherwise.
    if (s.target.dbLink.empty())
        insert.bindNull(4);
    else
        insert.bind(4, s.target.dbLink);
    insert.run();
}

void DdlRun::dropSynonym(const DropStatement& s)
{
    std::string owner = s.isPublic ? std::string("PUBLIC") : ownerOf(s.name);
    auto entry = catalog::findObject(db_, owner, s.name.name);
    // The error tells public from private: ORA-01432 or ORA-01434.
    if (!entry || entry->type != ObjectType::Synonym) {
        if (s.isPublic)
            throw at(1432, "public synonym to be dropped does not exist", s.name.pos);
        throw at(1434, "private synonym to be dropped does not exist", s.name.pos);
    }
    if (s.isPublic)
        session_.requireSystemPrivilege("DROP PUBLIC SYNONYM");
    else
        requireAny(owner, "DROP ANY SYNONYM");
    deleteObjectRows(entry->objectId);
}

// ------------------------------------------------------------------ comments, rename

void DdlRun::comment(const CommentStatement& s)
{
    // Only tables and views take comments; anything else gives ORA-00942.
    auto entry = view_.resolveEntry(s.table.schema, s.table.name);
    if (!entry || (entry->type != ObjectType::Table && entry->type != ObjectType::View))
        throw noTable(s.table.pos);
    requireAny(entry->owner, "COMMENT ANY TABLE");
    // Column 0 marks a comment on the table itself.
    int64_t column = 0;
    if (s.onColumn) {
        auto numbers = columnNumbers(entry->objectId);
        auto it = numbers.find(s.column->text);
        if (it == numbers.end())
            throw at(904, "\"" + s.column->text + "\": invalid identifier", s.column->pos);
        column = it->second;
    }
    // With a text the upsert replaces any existing comment; without one the comment row is
    // deleted.
    if (s.text) {
        SqliteStatement upsert(db_, R"(INSERT INTO "SYS.COM$" ("OBJ#", "COL#", "COMMENT$") VALUES (?1, ?2, ?3)
                                       ON CONFLICT DO UPDATE SET "COMMENT$" = excluded."COMMENT$")");
        upsert.bind(1, entry->objectId).bind(2, column).bind(3, *s.text);
        upsert.run();
    } else {
        SqliteStatement del(db_, R"(DELETE FROM "SYS.COM$" WHERE "OBJ#" = ? AND "COL#" = ?)");
        del.bind(1, entry->objectId).bind(2, column);
        del.run();
    }
}

void DdlRun::rename(const RenameStatement& s)
{
    // RENAME works only in the current schema.
    std::string owner = session_.currentSchema();
    auto entry = catalog::findObject(db_, owner, s.oldName.text);
    if (!entry)
        throw at(4043, "object " + s.oldName.text + " does not exist", s.oldName.pos);
    // Only tables, views, sequences and synonyms can be renamed, else ORA-02309.
    if (entry->type != ObjectType::Table && entry->type != ObjectType::View &&
        entry->type != ObjectType::Sequence && entry->type != ObjectType::Synonym)
        throw at(2309, "cannot rename this object", s.oldName.pos);
    if (catalog::findObject(db_, owner, s.newName.text))
        throw nameUsed(s.newName.pos);
    // Dependants are invalidated before the name changes.
    catalog::invalidateDependants(db_, entry->objectId);
    SqliteStatement update(db_, R"(UPDATE "SYS.OBJ$" SET NAME = ?2 WHERE "OBJ#" = ?1)");
    update.bind(1, entry->objectId).bind(2, s.newName.text);
    update.run();
    std::string from = catalog::sqliteTableName(owner, s.oldName.text);
    std::string to = catalog::sqliteTableName(owner, s.newName.text);
    if (entry->type == ObjectType::Table) {
        // With legacy_alter_table on, SQLite renames only the table and leaves references in
        // triggers and views as they are; it is turned off again before a failed rename is
        // reported.
        execSql(db_, "PRAGMA legacy_alter_table=ON");
        int rc = sqlite3_exec(db_, ("ALTER TABLE " + from + " RENAME TO " + to).c_str(), nullptr, nullptr,
                              nullptr);
        execSql(db_, "PRAGMA legacy_alter_table=OFF");
        if (rc != SQLITE_OK)
            session_.fail(rc);
        // Triggers of related tables name this table: make them again.
        std::set<int64_t> related{entry->objectId};
        // Tables on both ends of any foreign key touching this table get their triggers made
        // again, as the triggers name the SQLite table.
        SqliteStatement rel(
            db_, R"(SELECT p."OBJ#", c."OBJ#" FROM "SYS.CON$" c JOIN "SYS.CON$" p ON p."CON#" = c."R_CON#"
                                    WHERE c."OBJ#" = ?1 OR p."OBJ#" = ?1)");
        rel.bind(1, entry->objectId);
        while (rel.step()) {
            related.insert(rel.integer(0));
            related.insert(rel.integer(1));
        }
        for (int64_t id : related)
            catalog::refreshForeignKeyTriggers(db_, id);
    } else if (entry->type == ObjectType::View) {
        // A view is renamed by dropping and recreating the SQLite view from its stored SQLite text
        // and catalog column names.
        SqliteStatement text(db_, R"(SELECT SQLITE_TEXT FROM "SYS.VIEW$" WHERE "OBJ#" = ?)");
        text.bind(1, entry->objectId);
        if (text.step()) {
            std::string columnList;
            SqliteStatement cols(db_, R"(SELECT NAME FROM "SYS.COL$" WHERE "OBJ#" = ? ORDER BY "COL#")");
            cols.bind(1, entry->objectId);
            while (cols.step())
                columnList += (columnList.empty() ? "" : ", ") + quoteIdentifier(cols.text(0));
            execSql(db_, "DROP VIEW IF EXISTS " + from);
            execSql(db_, "CREATE VIEW " + to + " (" + columnList + ") AS " + text.text(0));
        }
    }
    // MTIME and STIME are stamped for every kind renamed.
    touch(entry->objectId);
}

// ------------------------------------------------------------------ users, roles, grants

void DdlRun::userStatement(const UserStatement& s)
{
    const std::string& name = s.name.text;
    switch (s.kind) {
    case StatementKind::CreateUser: {
        session_.requireSystemPrivilege("CREATE USER");
        // CREATE USER without a password gives ORA-00988.
        if (!s.password)
            throw at(988, "missing or invalid password(s)", s.name.pos);
        catalog::NewUser user{name, *s.password, s.defaultTablespace, s.temporaryTablespace,
                              s.accountLocked.value_or(false)};
        // The name must be free among users and roles alike.
        if (catalog::findAccount(db_, name))
            throw at(1920, "user name '" + name + "' conflicts with another user or role name", s.name.pos);
        catalog::createUser(db_, user, now());
        break;
    }
    case StatementKind::AlterUser: {
        // A user may change its own password; everything else needs ALTER USER.
        bool ownPassword = name == session_.sessionUser() && s.password && !s.accountLocked &&
                           !s.defaultTablespace && !s.temporaryTablespace;
        // Changing one's own password, alone, needs no privilege; anything else needs ALTER USER.
        if (!ownPassword)
            session_.requireSystemPrivilege("ALTER USER");
        if (s.password)
            catalog::setPassword(db_, name, *s.password, now());
        if (s.accountLocked)
            catalog::setAccountLocked(db_, name, *s.accountLocked, now());
        if (s.defaultTablespace || s.temporaryTablespace)
            catalog::setTablespaces(db_, name, s.defaultTablespace, s.temporaryTablespace);
        break;
    }
    case StatementKind::DropUser: {
        session_.requireSystemPrivilege("DROP USER");
        // The session's own user cannot be dropped: ORA-01940.
        if (name == session_.sessionUser())
            throw at(1940, "cannot drop a user that is currently connected", s.name.pos);
        catalog::dropUser(db_, name, s.cascade);
        break;
    }
    case StatementKind::CreateRole:
        session_.requireSystemPrivilege("CREATE ROLE");
        catalog::createRole(db_, name, now());
        // The creator gets the role with ADMIN OPTION, as in Oracle.
        if (auto me = catalog::findAccount(db_, session_.sessionUser()))
            if (me->id != catalog::sysUserId)
                catalog::grantPrivilegeOrRole(db_, name, me->name, true);
        break;
    case StatementKind::DropRole: {
        auto role = catalog::findAccount(db_, name);
        // PUBLIC and non-roles give ORA-01919.
        if (!role || !role->isRole || role->id == catalog::publicUserId)
            throw at(1919, "role '" + name + "' does not exist", s.name.pos);
        // ADMIN OPTION on the role is enough; otherwise DROP ANY ROLE.
        if (!catalog::holdsWithAdminOption(session_, name))
            session_.requireSystemPrivilege("DROP ANY ROLE");
        catalog::dropRole(db_, name);
        break;
    }
    default:
        break;
    }
}

// The object privileges Oracle knows for each kind of object.
void DdlRun::checkObjectPrivilegeName(const ObjectEntry& entry, const std::string& privilege,
                                      const SourcePos& pos)
{
    // Tables and views share one list; EXECUTE on them has its own error, ORA-02224.
    static const std::set<std::string> tablePrivileges = {
        "ALTER", "DELETE", "INDEX", "INSERT", "REFERENCES", "SELECT", "UPDATE", "DEBUG", "FLASHBACK", "READ"};
    static const std::set<std::string> sequencePrivileges = {"ALTER", "SELECT"};
    switch (entry.type) {
    case ObjectType::Table:
    case ObjectType::View:
        if (privilege == "EXECUTE")
            throw at(2224, "EXECUTE privilege not allowed for tables", pos);
        if (!tablePrivileges.count(privilege))
            throw at(990, "missing or invalid privilege", pos);
        return;
    case ObjectType::Sequence:
        if (!sequencePrivileges.count(privilege))
            throw at(990, "missing or invalid privilege", pos);
        return;
    case ObjectType::Procedure:
    case ObjectType::Function:
    case ObjectType::Package:
        if (privilege != "EXECUTE" && privilege != "DEBUG")
            throw at(2225, "only EXECUTE and DEBUG privileges are valid for procedures", pos);
        return;
    // Other kinds accept any name.
    default:
        return;
    }
}

void DdlRun::grant(const GrantStatement& s)
{
    bool isGrant = s.kind == StatementKind::Grant;
    // Privileges on directories are handled by the directory catalog.
    if (s.object && s.onDirectory)
        return catalog::grantOnDirectory(session_, s);
    if (s.object) {
        // Object privileges are recorded; the owner or a holder of
        // GRANT ANY OBJECT PRIVILEGE may give them.
        auto entry = view_.resolveEntry(s.object->schema, s.object->name);
        if (!entry)
            throw noTable(s.object->pos);
        // A package body takes no grants of its own: ORA-02225.
        if (entry->type == ObjectType::PackageBody)
            throw at(2225, "only EXECUTE and DEBUG privileges are valid for procedures", s.object->pos);
        std::vector<std::string> privileges = s.privileges;
        // ALL or ALL PRIVILEGES expands by kind: views lack ALTER, INDEX and REFERENCES, and any
        // kind other than table, view or sequence gets EXECUTE.
        if (privileges.size() == 1 && (privileges[0] == "ALL" || privileges[0] == "ALL PRIVILEGES")) {
            if (entry->type == ObjectType::Table)
                privileges = {"ALTER", "DELETE", "INDEX", "INSERT", "REFERENCES", "SELECT", "UPDATE"};
            else if (entry->type == ObjectType::View)
                privileges = {"DELETE", "INSERT", "SELECT", "UPDATE"};
            else if (entry->type == ObjectType::Sequence)
                privileges = {"ALTER", "SELECT"};
            else
                privileges = {"EXECUTE"};
        }
        // all reflects the statement as written; an expanded list skips the name check.
        bool all =
            s.privileges.size() == 1 && (s.privileges[0] == "ALL" || s.privileges[0] == "ALL PRIVILEGES");
        if (!all)
            for (const auto& privilege : privileges)
                checkObjectPrivilegeName(*entry, privilege, s.object->pos);
        // Privileges are passed on only by the owner, by those granted them WITH
        // GRANT OPTION, or with GRANT ANY OBJECT PRIVILEGE.
        bool anyObject = session_.hasSystemPrivilege("GRANT ANY OBJECT PRIVILEGE");
        // With a named list each privilege must be grantable, else the whole GRANT fails with
        // ORA-01031.
        if (isGrant && !all)
            for (const auto& privilege : privileges)
                if (!catalog::mayGrantObjectPrivilege(session_, *entry, privilege))
                    throw oraError(1031, "insufficient privileges");
        // GRANT ALL grants only the grantable part and fails only when none is: holding SELECT
        // WITH GRANT OPTION alone on a table, GRANT ALL passes on SELECT.
        if (isGrant && all) {
            std::vector<std::string> grantable;
            for (const auto& privilege : privileges)
                if (catalog::mayGrantObjectPrivilege(session_, *entry, privilege))
                    grantable.push_back(privilege);
            if (grantable.empty())
                throw oraError(1031, "insufficient privileges");
            privileges = grantable;
        }
        for (const auto& grantee : s.grantees) {
            auto account = catalog::findAccount(db_, grantee.text);
            if (!account)
                throw at(1917, "user or role '" + grantee.text + "' does not exist", grantee.pos);
            // Granting to or revoking from oneself gives ORA-01749 unless connected as SYSDBA.
            if (account->id == session_.sessionUserId() && !session_.isSysDba())
                throw at(1749, "you may not GRANT/REVOKE privileges to/from yourself", grantee.pos);
            if (!isGrant) {
                // A revoke takes back what this user granted; the owner and holders
                // of GRANT ANY OBJECT PRIVILEGE take back anyone's grant.
                bool anyGrantor = session_.isSysDba() || entry->owner == session_.sessionUser() || anyObject;
                int64_t removed = 0;
                for (const auto& privilege : privileges) {
                    SqliteStatement del(db_,
                                        R"(DELETE FROM "SYS.OBJAUTH$" WHERE "OBJ#" = ?1 AND "GRANTEE#" = ?2
                                                AND PRIVILEGE = ?3 AND (?5 OR "GRANTOR#" = ?4))");
                    del.bind(1, entry->objectId).bind(2, account->id).bind(3, privilege);
                    del.bind(4, session_.sessionUserId()).bind(5, int64_t(anyGrantor ? 1 : 0));
                    del.run();
                    int64_t changes = sqlite3_changes(db_);
                    // A named privilege that removes nothing fails at once; with ALL, privileges
                    // never granted are skipped and only a total of zero fails.
                    if (changes == 0 && !all)
                        throw at(1927, "cannot REVOKE privileges you did not grant", grantee.pos);
                    removed += changes;
                }
                if (removed == 0)
                    throw at(1927, "cannot REVOKE privileges you did not grant", grantee.pos);
                continue;
            }
            for (const auto& privilege : privileges) {
                if (isGrant) {
                    SqliteStatement insert(
                        db_, R"(INSERT INTO "SYS.OBJAUTH$" ("OBJ#", "GRANTOR#", "GRANTEE#", PRIVILEGE,
                                                   GRANTABLE) VALUES (?, ?, ?, ?, ?) ON CONFLICT DO NOTHING)");
                    insert.bind(1, entry->objectId).bind(2, session_.sessionUserId()).bind(3, account->id);
                    insert.bind(4, privilege).bind(5, s.withGrantOption ? "YES" : "NO");
                    insert.run();
                } else {
                    SqliteStatement del(
                        db_,
                        R"(DELETE FROM "SYS.OBJAUTH$" WHERE "OBJ#" = ? AND "GRANTEE#" = ? AND PRIVILEGE = ?)");
                    del.bind(1, entry->objectId).bind(2, account->id).bind(3, privilege);
                    del.run();
                }
            }
        }
        return;
    }
    for (const auto& privilege : s.privileges) {
        bool system = catalog::isSystemPrivilege(privilege);
        // A name that is not a system privilege must be a role other than PUBLIC, else ORA-01919.
        if (!system) {
            auto role = catalog::findAccount(db_, privilege);
            if (!role || !role->isRole || role->id == catalog::publicUserId)
                throw at(1919, "role '" + privilege + "' does not exist", s.pos);
        }
        // A privilege or role held WITH ADMIN OPTION may be passed on (and taken back).
        if (!catalog::holdsWithAdminOption(session_, privilege))
            session_.requireSystemPrivilege(system ? "GRANT ANY PRIVILEGE" : "GRANT ANY ROLE");
        for (const auto& grantee : s.grantees) {
            if (isGrant)
                catalog::grantPrivilegeOrRole(db_, privilege, grantee.text, s.withAdminOption);
            else
                catalog::revokePrivilegeOrRole(db_, privilege, grantee.text);
        }
    }
}

} // namespace

bool DdlExecutor::execute(const Statement& statement)
{
    bool withErrors = false;
    // One runDdl call covers the whole statement with a fresh DdlRun; catalogChanged comes last,
    // so later statements translate against the new catalog.
    session_.runDdl([&] {
        DdlRun run(session_);
        run.run(statement);
        withErrors = run.createdWithErrors();
        session_.catalogChanged();
    });
    // True only when CREATE FORCE VIEW stored the view INVALID.
    return withErrors;
}

} // namespace vesk::emu
