// Session::execute: parse, translate (cached per session), prepare, bind, step.

#include "emulator/catalog/dynamic_views_commands.h"
#include "emulator/catalog/object_privileges.h"
#include "emulator/catalog/session_catalog.h"
#include "emulator/catalog/view_compiler.h"
#include "emulator/catalog/system_parameters.h"
#include "emulator/cursor.h"
#include "emulator/db_links.h"
#include "emulator/ddl_executor.h"
#include "emulator/jobs/job_queue.h"
#include "emulator/ora_error.h"
#include "emulator/plsql/session_host.h"
#include "emulator/session.h"
#include "emulator/sql/parser.h"
#include "emulator/sql/rowid.h"
#include "emulator/sqlite_util.h"
#include "emulator/statement_cache.h"
#include "emulator/trigger_catalog.h"

#include <cstring>

namespace vesk::emu {

void bindSqlValue(sqlite3_stmt* stmt, int index, const SqlValue& value)
{
    switch (value.kind) {
    case SqlValue::Kind::Null:
        sqlite3_bind_null(stmt, index);
        break;
    case SqlValue::Kind::Integer:
        sqlite3_bind_int64(stmt, index, value.integer);
        break;
    case SqlValue::Kind::Real:
        sqlite3_bind_double(stmt, index, value.real);
        break;
    case SqlValue::Kind::Text:
    case SqlValue::Kind::Date:
        if (value.text.empty())
            sqlite3_bind_null(stmt, index);
        else
            sqlite3_bind_text(stmt, index, value.text.data(), static_cast<int>(value.text.size()),
                              SQLITE_TRANSIENT);
        break;
    case SqlValue::Kind::Blob:
        sqlite3_bind_blob(stmt, index, value.text.data(), static_cast<int>(value.text.size()),
                          SQLITE_TRANSIENT);
        break;
    }
}

namespace {

bool isCachedKind(StatementKind kind)
{
    return kind == StatementKind::Select || kind == StatementKind::Insert || kind == StatementKind::Update ||
           kind == StatementKind::Delete;
}

std::string upperText(std::string text)
{
    for (char& c : text)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return text;
}

// ALTER SESSION parameters accepted without effect on the instance (the
// client tools set them as a matter of course).
bool isQuietSessionParameter(const std::string& name)
{
    static const char* names[] = {"NLS_LANGUAGE",
                                  "NLS_TERRITORY",
                                  "NLS_NUMERIC_CHARACTERS",
                                  "NLS_SORT",
                                  "NLS_COMP",
                                  "NLS_TIMESTAMP_FORMAT",
                                  "NLS_TIMESTAMP_TZ_FORMAT",
                                  "NLS_CURRENCY",
                                  "NLS_ISO_CURRENCY",
                                  "NLS_DATE_LANGUAGE",
                                  "NLS_LENGTH_SEMANTICS",
                                  "NLS_DUAL_CURRENCY",
                                  "TIME_ZONE",
                                  "OPTIMIZER_MODE",
                                  "SQL_TRACE",
                                  "OPTIMIZER_GOAL",
                                  "EVENTS",
                                  "STATISTICS_LEVEL",
                                  "SKIP_UNUSABLE_INDEXES",
                                  "CURSOR_SHARING",
                                  "PLSQL_WARNINGS",
                                  "TRACEFILE_IDENTIFIER",
                                  "ISOLATION_LEVEL",
                                  "DB_FILE_MULTIBLOCK_READ_COUNT"};
    for (const char* n : names)
        if (name == n)
            return true;
    return false;
}

} // namespace

void Session::catalogChanged()
{
    execSql(db_, R"(UPDATE "SYS.PROPS$" SET VALUE$ = VALUE$ + 1 WHERE NAME = 'DDL_GENERATION')");
    statementCache_->clear();
    statementCache_->generation = -1;
    statementCache_->dataVersion = -1;
}

void Session::refreshStatementCache()
{
    // Another connection's commit (DDL, GRANT, REVOKE) must show at once.
    sqlite3_stmt*& query = statementCache_->versionQuery;
    if (!query && sqlite3_prepare_v3(db_, "PRAGMA data_version", -1, SQLITE_PREPARE_PERSISTENT, &query,
                                     nullptr) != SQLITE_OK)
        fail(sqlite3_errcode(db_));
    int64_t version = sqlite3_step(query) == SQLITE_ROW ? sqlite3_column_int64(query, 0) : -1;
    sqlite3_reset(query);
    // The connection's own commits do not move PRAGMA data_version: its own DDL
    // empties the cache itself (catalogChanged).
    if (version == statementCache_->dataVersion && statementCache_->generation >= 0)
        return;
    statementCache_->dataVersion = version;
    int64_t generation =
        queryInteger(db_, R"(SELECT VALUE$ FROM "SYS.PROPS$" WHERE NAME = 'DDL_GENERATION')").value_or(0);
    if (generation != statementCache_->generation) {
        statementCache_->clear();
        statementCache_->generation = generation;
    }
}

std::unique_ptr<Cursor> Session::execute(std::string_view sql, BindSet* binds)
{
    CallScope call(*this);
    refreshStatementCache();
    // Inside definer-rights code the same text may name other objects, or be
    // refused: its translation is kept apart, by schema and rights.
    std::string key =
        ownerRights_ ? "\x1f" + schema_ + "\x1f" + rightsUser_ + "\x1f" + std::string(sql) : std::string();
    if (auto cached = statementCache_->find(ownerRights_ ? std::string_view(key) : sql))
        return run(cached, binds);
    if (!ownerRights_)
        key = std::string(sql);
    StatementPtr statement = parseStatement(sql);
    if (isCachedKind(statement->kind)) {
        // A statement wholly over one database link runs there.
        if (key.find('@') != std::string::npos)
            if (auto cursor = dbLinks_->runRemote(*statement, binds))
                return cursor;
        catalog::SessionCatalog view(*this);
        std::vector<catalog::ObjectEntry> accessed;
        view.logAccessTo(&accessed);
        Translator translator(view);
        auto entry = std::make_shared<CachedStatement>();
        entry->translated = translator.translate(*statement);
        const auto& target = entry->translated.target;
        catalog::requireStatementAccess(*this, statement->kind, accessed,
                                        target ? std::optional<int64_t>(target->objectId) : std::nullopt);
        if (view.readsLinks()) {
            // Remote rows were copied for this run only: never cached.
            markLinkTransaction();
            return run(entry, binds);
        }
        statementCache_->store(key, entry);
        return run(entry, binds);
    }
    return executeOther(*statement, binds);
}

std::unique_ptr<Cursor> Session::executeTranslated(TranslatedStatement translated, BindSet* binds)
{
    CallScope call(*this);
    auto entry = std::make_shared<CachedStatement>();
    entry->translated = std::move(translated);
    return run(entry, binds);
}

std::unique_ptr<Cursor> Session::run(const std::shared_ptr<CachedStatement>& entry, BindSet* binds)
{
    const TranslatedStatement& translated = entry->translated;
    if (translated.kind != StatementKind::Select && translated.target) {
        if (!triggers_)
            triggers_ = std::make_shared<triggers::Registry>();
        if (auto table = triggers_->forTable(db_, translated.target->objectId, statementCache_->generation)) {
            std::set<std::string> setColumns;
            if (translated.kind == StatementKind::Update)
                for (size_t i : translated.newColumns)
                    setColumns.insert(translated.target->columns[i].name);
            if (table->firesOn(translated.kind, setColumns))
                return runWithTriggers(translated, binds, *table, setColumns);
        }
    }
    sqlite3_stmt* stmt = nullptr;
    bool owns = false;
    if (!entry->prepared || entry->inUse) {
        int rc = sqlite3_prepare_v3(db_, translated.sql.c_str(), static_cast<int>(translated.sql.size()),
                                    SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
        if (rc != SQLITE_OK)
            fail(rc);
        if (!entry->prepared) {
            entry->prepared = stmt;
        } else {
            owns = true;
        }
    } else {
        stmt = entry->prepared;
    }
    if (!owns)
        entry->inUse = true;
    // Every parameter is bound again before each run; only copies of large values
    // are worth freeing between runs.
    bool largeBind = false;
    auto release = [&] {
        sqlite3_reset(stmt);
        if (largeBind)
            sqlite3_clear_bindings(stmt);
        if (owns)
            sqlite3_finalize(stmt);
        else
            entry->inUse = false;
    };
    for (const auto& parameter : translated.binds) {
        const BindSet::Variable* variable = binds ? binds->findNormalized(parameter.name) : nullptr;
        if (!variable) {
            release();
            throw oraError(1008, "not all variables bound");
        }
        bindSqlValue(stmt, parameter.index, variable->value);
        largeBind = largeBind || variable->value.text.size() > 4096;
    }
    try {
        if (translated.kind == StatementKind::Select) {
            if (translated.forUpdate)
                beginWriteTransaction(translated.nowait, translated.waitSeconds);
            return std::make_unique<Cursor>(*this, entry, stmt, owns);
        }
        beginWriteTransaction();
    } catch (...) {
        release();
        throw;
    }
    // Announce the write before looking at the cancel flag; cancel() sets the flag
    // before it looks at writingDepth_: one of the two sees the other, so SQLite is
    // never interrupted inside a write (which would undo the whole transaction).
    writingDepth_.fetch_add(1, std::memory_order_seq_cst);
    if (cancelRequested()) {
        writingDepth_.fetch_sub(1);
        release();
        throw oraError(1013, "user requested cancel of current operation");
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    writingDepth_.fetch_sub(1);
    if (rc != SQLITE_DONE) {
        try {
            failStatement(rc, static_cast<int>(translated.kind));
        } catch (...) {
            release();
            throw;
        }
    }
    int64_t changes = sqlite3_changes64(db_);
    // Read before anything else on the connection can insert a row.
    const int64_t lastRowid = sqlite3_last_insert_rowid(db_);
    if (translated.kind == StatementKind::Insert && changes > 0)
        lastInsertedRowid_ = encodeRowid(translated.target->objectId, lastRowid);
    release();
    auto cursor = std::make_unique<Cursor>(*this, translated.kind, changes);
    if (translated.kind == StatementKind::Insert && changes == 1 && translated.target &&
        translated.target->hasRowid)
        cursor->setInsertedRowid(encodeRowid(translated.target->objectId, lastRowid));
    return cursor;
}

std::unique_ptr<Cursor> Session::executeOther(const Statement& statement, BindSet* binds)
{
    switch (statement.kind) {
    case StatementKind::Commit:
        commit();
        break;
    case StatementKind::Rollback: {
        const auto& t = statement.as<TransactionStatement>();
        if (t.savepoint)
            rollbackToSavepoint(t.savepoint->text);
        else
            rollback();
        break;
    }
    case StatementKind::Savepoint:
        savepoint(statement.as<TransactionStatement>().savepoint->text);
        break;
    case StatementKind::SetTransaction:
        // Rollback segments and isolation levels have no meaning here beyond Oracle's checks.
        catalog::setTransaction(*this, statement.as<TransactionStatement>().text);
        break;
    case StatementKind::AlterSession: {
        const auto& alter = statement.as<AlterSessionStatement>();
        for (const auto& [name, value] : alter.settings) {
            if (name == "NLS_DATE_FORMAT") {
                setNlsDateFormat(value.text);
            } else if (name == "CURRENT_SCHEMA") {
                setCurrentSchema(value.quoted ? value.text : upperText(value.text));
                statementCache_->clear();
            } else if (!isQuietSessionParameter(name)) {
                throw oraError(2248, "invalid option for ALTER SESSION", value.pos.line, value.pos.column);
            }
        }
        break;
    }
    case StatementKind::AlterSystem: {
        const auto& alter = statement.as<AlterSystemStatement>();
        if (alter.action == AlterSystemStatement::Action::RollbackSegment) {
            requireSystemPrivilege("ALTER ROLLBACK SEGMENT");
            runDdl([&] { alterRollbackSegment(db_, alter.parameter, alter.value.text == "ONLINE"); });
            break;
        }
        requireSystemPrivilege("ALTER SYSTEM");
        if (alter.action == AlterSystemStatement::Action::SetParameter) {
            std::string name = alter.parameter;
            for (char& c : name)
                if (c >= 'A' && c <= 'Z')
                    c = static_cast<char>(c - 'A' + 'a');
            std::optional<int64_t> jobQueueProcesses;
            if (name == "job_queue_processes")
                jobQueueProcesses = jobs::checkJobQueueProcesses(alter.value.text);
            catalog::setSystemParameter(*this, alter.parameter, alter.value.text, alter.scope);
            if (jobQueueProcesses)
                instance_->jobQueue().jobQueueProcessesChanged(*jobQueueProcesses);
        } else if (alter.action == AlterSystemStatement::Action::EnableRestrictedSession) {
            instance_->setRestricted(true);
        } else if (alter.action == AlterSystemStatement::Action::DisableRestrictedSession) {
            instance_->setRestricted(false);
        } else {
            runAlterSystemCommand(*this, alter.text);
        }
        break;
    }
    case StatementKind::LockTable: {
        const auto& lock = statement.as<LockTableStatement>();
        catalog::SessionCatalog view(*this);
        for (const auto& table : lock.tables) {
            auto object = view.resolve(table.schema, table.name);
            if (!object || object->kind != ObjectKind::Table)
                throw oraError(942, "table or view does not exist", table.pos.line, table.pos.column);
        }
        beginWriteTransaction(lock.nowait, lock.waitSeconds);
        break;
    }
    case StatementKind::PlSqlBlock:
        plsqlHost_->runBlock(static_cast<const PlSqlStatement&>(statement).text, binds);
        break;
    case StatementKind::CreateStoredCode: {
        const auto& code = static_cast<const PlSqlStatement&>(statement);
        catalog::requireCreateCodePrivilege(*this, code.object.schema, code.objectType);
        if (code.objectType.starts_with("TYPE"))
            throw oraError(3001, "unimplemented feature", statement.pos.line, statement.pos.column);
        auto cursor = std::make_unique<Cursor>(*this, statement.kind, 0);
        cursor->setCompiledWithErrors(code.objectType == "TRIGGER" ? triggers::create(*this, code.text)
                                                                   : plsqlHost_->createStoredCode(code.text));
        return cursor;
    }
    case StatementKind::CreateDatabaseLink:
    case StatementKind::DropDatabaseLink:
        runDatabaseLinkDdl(*this, statement.as<DatabaseLinkStatement>());
        break;
    case StatementKind::AlterCompile: {
        const auto& alter = statement.as<AlterCompileStatement>();
        const std::string owner = alter.object.schema.empty() ? currentSchema() : alter.object.schema;
        const std::string& type = alter.objectType;
        if (type == "PROCEDURE" || type == "FUNCTION" || type == "PACKAGE") {
            auto cursor = std::make_unique<Cursor>(*this, statement.kind, 0);
            cursor->setCompiledWithErrors(
                plsqlHost_->alterCompile(owner, alter.object.name, type, alter.body, alter.specOnly));
            return cursor;
        }
        if (type == "VIEW") {
            auto view = catalog::findObject(db_, owner, alter.object.name);
            if (!view || view->type != catalog::ObjectType::View)
                throw oraError(942, "table or view does not exist", alter.object.pos.line,
                               alter.object.pos.column);
            auto cursor = std::make_unique<Cursor>(*this, statement.kind, 0);
            runDdl([&] { cursor->setCompiledWithErrors(!catalog::recompileView(*this, *view)); });
            return cursor;
        }
        if (type == "TRIGGER") {
            auto cursor = std::make_unique<Cursor>(*this, statement.kind, 0);
            cursor->setCompiledWithErrors(triggers::compile(*this, alter.object));
            return cursor;
        }
        throw oraError(3001, "unimplemented feature", statement.pos.line, statement.pos.column);
    }
    case StatementKind::DropStoredCode: {
        const auto& drop = statement.as<DropStatement>();
        const std::string& type = drop.objectType;
        if (type == "PROCEDURE" || type == "FUNCTION" || type == "PACKAGE" || type == "PACKAGE BODY") {
            plsqlHost_->dropStoredUnit(drop.name.schema, drop.name.name, type);
            break;
        }
        if (type == "TRIGGER") {
            triggers::drop(*this, drop.name);
            break;
        }
        throw oraError(3001, "unimplemented feature", statement.pos.line, statement.pos.column);
    }
    case StatementKind::AlterTriggerState: {
        const auto& alter = statement.as<AlterCompileStatement>();
        triggers::setEnabled(*this, alter.object, alter.enable);
        break;
    }
    case StatementKind::Analyze:
    case StatementKind::ExplainPlan:
        throw oraError(3001, "unimplemented feature", statement.pos.line, statement.pos.column);
    default: {
        auto cursor = std::make_unique<Cursor>(*this, statement.kind, 0);
        cursor->setCompiledWithErrors(DdlExecutor(*this).execute(statement));
        return cursor;
    }
    }
    return std::make_unique<Cursor>(*this, statement.kind, 0);
}

// ------------------------------------------------------------------ Cursor

Cursor::Cursor(Session& session, StatementKind kind, int64_t rowsProcessed)
    : session_(session), kind_(kind), done_(true), rowsProcessed_(rowsProcessed)
{
}

Cursor::Cursor(Session& session, std::shared_ptr<CachedStatement> statement, sqlite3_stmt* stmt,
               bool ownsStmt)
    : session_(session), kind_(StatementKind::Select), statement_(std::move(statement)), stmt_(stmt),
      ownsStmt_(ownsStmt)
{
    row_.resize(statement_->translated.columns.size());
    loaded_.assign(row_.size(), false);
}

Cursor::~Cursor()
{
    close();
}

const std::vector<ResultColumn>& Cursor::columns() const
{
    static const std::vector<ResultColumn> none;
    return statement_ ? statement_->translated.columns : none;
}

std::optional<size_t> Cursor::columnIndex(std::string_view name) const
{
    const auto& cols = columns();
    for (size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name.size() == name.size() &&
            strncasecmp(cols[i].name.data(), name.data(), name.size()) == 0)
            return i;
    return std::nullopt;
}

void Cursor::close()
{
    if (!stmt_)
        return;
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
    if (ownsStmt_)
        sqlite3_finalize(stmt_);
    else
        statement_->inUse = false;
    stmt_ = nullptr;
    done_ = true;
}

bool Cursor::next()
{
    if (done_ || !stmt_)
        return false;
    Session::CallScope call(session_, true);
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) {
        ++rowsProcessed_;
        std::fill(loaded_.begin(), loaded_.end(), false);
        return true;
    }
    if (rc == SQLITE_DONE) {
        close();
        return false;
    }
    try {
        session_.failStatement(rc, static_cast<int>(StatementKind::Select));
    } catch (...) {
        close();
        throw;
    }
}

const SqlValue& Cursor::value(size_t column)
{
    if (column >= row_.size())
        throw oraError(1007, "variable not in select list");
    SqlValue& out = row_[column];
    if (loaded_[column] || !stmt_)
        return out;
    loaded_[column] = true;
    int c = static_cast<int>(column);
    switch (sqlite3_column_type(stmt_, c)) {
    case SQLITE_NULL:
        out.kind = SqlValue::Kind::Null;
        break;
    case SQLITE_INTEGER:
        out.kind = SqlValue::Kind::Integer;
        out.integer = sqlite3_column_int64(stmt_, c);
        break;
    case SQLITE_FLOAT:
        out.kind = SqlValue::Kind::Real;
        out.real = sqlite3_column_double(stmt_, c);
        break;
    case SQLITE_BLOB: {
        auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, c));
        out.kind = SqlValue::Kind::Blob;
        out.text.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, c)));
        break;
    }
    default: {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c));
        out.text.assign(p ? p : "", static_cast<size_t>(sqlite3_column_bytes(stmt_, c)));
        bool isDate = statement_->translated.columns[column].type.type == OraType::Date;
        out.kind = out.text.empty() ? SqlValue::Kind::Null
                   : isDate         ? SqlValue::Kind::Date
                                    : SqlValue::Kind::Text;
        break;
    }
    }
    return out;
}

} // namespace vesk::emu
