// DML on a table with enabled triggers: the statement runs one row at a time,
// in Oracle's order -- BEFORE statement triggers; for each row BEFORE ROW
// triggers (which may change :NEW), the write, AFTER ROW triggers; then AFTER
// statement triggers. The rows are chosen first, so that what the triggers do
// cannot change which rows the statement writes. A savepoint around it all
// keeps the statement atomic when a trigger fails.

#include "emulator/cursor.h"
#include "emulator/ora_error.h"
#include "emulator/plsql/session_host.h"
#include "emulator/session.h"
#include "emulator/sql/rowid.h"
#include "emulator/sqlite_util.h"
#include "emulator/trigger_catalog.h"

#include <map>

namespace vesk::emu {

namespace {

// Oracle's limit of nested SQL levels; triggers that fire each other end here.
constexpr int kMaxTriggerDepth = 50;

SqlValue columnValue(sqlite3_stmt* stmt, int c, bool isDate)
{
    switch (sqlite3_column_type(stmt, c)) {
    case SQLITE_NULL:
        return SqlValue::null();
    case SQLITE_INTEGER:
        return SqlValue::fromInteger(sqlite3_column_int64(stmt, c));
    case SQLITE_FLOAT:
        return SqlValue::fromReal(sqlite3_column_double(stmt, c));
    case SQLITE_BLOB: {
        auto* p = static_cast<const char*>(sqlite3_column_blob(stmt, c));
        return SqlValue::fromBlob(std::string(p ? p : "", size_t(sqlite3_column_bytes(stmt, c))));
    }
    default: {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        std::string text(p ? p : "", size_t(sqlite3_column_bytes(stmt, c)));
        return isDate ? SqlValue::fromDate(std::move(text)) : SqlValue::fromText(std::move(text));
    }
    }
}

bool sameValue(const plsql::PlValue& a, const plsql::PlValue& b)
{
    if (a.kind != b.kind)
        return false;
    switch (a.kind) {
    case plsql::PlValue::Kind::Null:
        return true;
    case plsql::PlValue::Kind::Number:
        return a.isInteger && b.isInteger ? a.integer == b.integer : a.asDouble() == b.asDouble();
    case plsql::PlValue::Kind::Boolean:
        return a.boolean == b.boolean;
    default:
        return a.text == b.text;
    }
}

// The column's coercion applied to parameter ?index.
std::string storedParameter(const std::string& storeTemplate, int index)
{
    std::string out = storeTemplate;
    auto at = out.find('?');
    if (at != std::string::npos)
        out.replace(at, 1, "?" + std::to_string(index));
    return out;
}

// One row the statement writes.
struct PendingRow
{
    int64_t rowid = 0;
    std::vector<SqlValue> oldValues;
    std::vector<SqlValue> newValues;
};

} // namespace

void Session::refuseInTrigger(const char* what) const
{
    if (triggerDepth_ > 0)
        throw oraError(4092, std::string("cannot ") + what + " in a trigger");
}

std::unique_ptr<Cursor> Session::runWithTriggers(const TranslatedStatement& t, BindSet* binds,
                                                 triggers::TableTriggers& table,
                                                 const std::set<std::string>& setColumns)
{
    using Event = plsql::TriggerCall::Event;
    const CatalogObject& target = *t.target;
    const size_t width = target.columns.size();
    const Event event = t.kind == StatementKind::Insert   ? Event::Insert
                        : t.kind == StatementKind::Update ? Event::Update
                                                          : Event::Delete;
    std::vector<triggers::Trigger*> beforeStatement, beforeRow, afterRow, afterStatement;
    std::string insertedRowid; // of the last row this statement inserted
    for (const auto& trigger : table.triggers) {
        if (!trigger->firesOn(t.kind, setColumns))
            continue;
        const auto& h = trigger->header;
        (h.before ? (h.rowLevel ? beforeRow : beforeStatement) : (h.rowLevel ? afterRow : afterStatement))
            .push_back(trigger.get());
    }

    beginWriteTransaction();
    if (triggerDepth_ >= kMaxTriggerDepth)
        throw oraError(36, "maximum number of recursive SQL levels (50) exceeded");
    const std::string savepoint = quoteIdentifier("ORA$TRIGGERS" + std::to_string(triggerDepth_));
    execSql(db_, "SAVEPOINT " + savepoint);
    struct Depth
    {
        int& depth;
        explicit Depth(int& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
    };
    std::map<std::string, SqliteStatement> writes;
    auto prepared = [&](const std::string& sql) -> sqlite3_stmt* {
        auto it = writes.find(sql);
        if (it == writes.end())
            it = writes.emplace(sql, SqliteStatement(db_, sql)).first;
        return it->second.get();
    };
    auto runWrite = [&](sqlite3_stmt* stmt) {
        int rc;
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
        if (rc != SQLITE_DONE)
            failStatement(rc, static_cast<int>(t.kind));
    };
    int64_t count = 0;
    try {
        Depth depth(triggerDepth_);
        for (auto* list : {&beforeStatement, &beforeRow, &afterRow, &afterStatement})
            for (auto* trigger : *list)
                triggers::prepare(*this, *trigger, table.columns);

        plsql::TriggerCall statementCall;
        statementCall.event = event;
        statementCall.updatedColumns = &setColumns;
        statementCall.columns = &table.columns;
        for (auto* trigger : beforeStatement)
            plsql::runTriggerBody(*plsqlHost_, trigger->code, statementCall);

        std::vector<PendingRow> rows;
        {
            SqliteStatement select(db_, t.rowsSql);
            for (const auto& parameter : t.binds) {
                const BindSet::Variable* variable = binds ? binds->findNormalized(parameter.name) : nullptr;
                if (!variable)
                    throw oraError(1008, "not all variables bound");
                bindSqlValue(select.get(), parameter.index, variable->value);
            }
            int rc;
            while ((rc = sqlite3_step(select.get())) == SQLITE_ROW) {
                PendingRow row;
                int c = 0;
                row.oldValues.resize(width);
                row.newValues.resize(width);
                if (event != Event::Insert) {
                    row.rowid = sqlite3_column_int64(select.get(), c++);
                    for (size_t i = 0; i < width; ++i)
                        row.oldValues[i] =
                            columnValue(select.get(), c++, target.columns[i].type.type == OraType::Date);
                }
                if (event == Event::Update)
                    row.newValues = row.oldValues;
                for (size_t i : t.newColumns)
                    row.newValues[i] =
                        columnValue(select.get(), c++, target.columns[i].type.type == OraType::Date);
                rows.push_back(std::move(row));
            }
            if (rc != SQLITE_DONE)
                failStatement(rc, static_cast<int>(t.kind));
        }

        std::set<size_t> setIndexes(t.newColumns.begin(), t.newColumns.end());
        for (auto& row : rows) {
            std::vector<plsql::PlValue> oldValues, newValues;
            for (size_t i = 0; i < width; ++i) {
                oldValues.push_back(plsql::fromSqlValue(row.oldValues[i]));
                newValues.push_back(plsql::fromSqlValue(row.newValues[i]));
            }
            const std::vector<plsql::PlValue> chosen = newValues;
            plsql::TriggerCall call = statementCall;
            call.newValues = &newValues;
            call.oldValues = &oldValues;
            call.newWritable = true;
            for (auto* trigger : beforeRow)
                if (plsql::triggerConditionHolds(*plsqlHost_, trigger->code, call))
                    plsql::runTriggerBody(*plsqlHost_, trigger->code, call);

            // The write: values a trigger changed go through the column's coercion again.
            std::vector<std::pair<size_t, SqlValue>> values;
            std::string sql;
            auto valueSql = [&](size_t i, int index) {
                if (sameValue(newValues[i], chosen[i])) {
                    values.emplace_back(i, row.newValues[i]);
                    return "?" + std::to_string(index);
                }
                values.emplace_back(i, plsql::toSqlValue(newValues[i]));
                return storedParameter(t.storeSql[i], index);
            };
            const std::string tableName = quoteIdentifier(target.sqliteName);
            if (event == Event::Insert) {
                std::string names, list;
                for (size_t i = 0; i < width; ++i) {
                    if (newValues[i].isNull())
                        continue;
                    names += (names.empty() ? "" : ", ") + quoteIdentifier(target.columns[i].name);
                    list += (list.empty() ? "" : ", ") + valueSql(i, int(values.size() + 1));
                }
                sql = names.empty() ? "INSERT INTO " + tableName + " DEFAULT VALUES"
                                    : "INSERT INTO " + tableName + " (" + names + ") VALUES (" + list + ")";
            } else if (event == Event::Update) {
                std::string set;
                for (size_t i = 0; i < width; ++i) {
                    if (!setIndexes.count(i) && sameValue(newValues[i], chosen[i]))
                        continue;
                    set += (set.empty() ? "" : ", ") + quoteIdentifier(target.columns[i].name) + " = " +
                           valueSql(i, int(values.size() + 1));
                }
                sql = "UPDATE " + tableName + " SET " + set + " WHERE rowid = ?" +
                      std::to_string(values.size() + 1);
            } else {
                sql = "DELETE FROM " + tableName + " WHERE rowid = ?1";
            }
            sqlite3_stmt* stmt = prepared(sql);
            int index = 0;
            for (const auto& [column, value] : values)
                bindSqlValue(stmt, ++index, value);
            if (event != Event::Insert)
                sqlite3_bind_int64(stmt, ++index, row.rowid);
            runWrite(stmt);
            if (event == Event::Insert)
                insertedRowid = encodeRowid(target.objectId, sqlite3_last_insert_rowid(db_));
            ++count;

            call.newWritable = false;
            for (auto* trigger : afterRow)
                if (plsql::triggerConditionHolds(*plsqlHost_, trigger->code, call))
                    plsql::runTriggerBody(*plsqlHost_, trigger->code, call);
        }

        for (auto* trigger : afterStatement)
            plsql::runTriggerBody(*plsqlHost_, trigger->code, statementCall);
        // Rows the triggers inserted elsewhere are not this statement's.
        if (!insertedRowid.empty())
            lastInsertedRowid_ = insertedRowid;
    } catch (...) {
        writes.clear();
        if (!sqlite3_get_autocommit(db_)) {
            sqlite3_exec(db_, ("ROLLBACK TO " + savepoint).c_str(), nullptr, nullptr, nullptr);
            sqlite3_exec(db_, ("RELEASE " + savepoint).c_str(), nullptr, nullptr, nullptr);
        }
        syncTransactionState();
        throw;
    }
    writes.clear();
    execSql(db_, "RELEASE " + savepoint);
    auto cursor = std::make_unique<Cursor>(*this, t.kind, count);
    if (count == 1 && !insertedRowid.empty())
        cursor->setInsertedRowid(insertedRowid);
    return cursor;
}

} // namespace vesk::emu
