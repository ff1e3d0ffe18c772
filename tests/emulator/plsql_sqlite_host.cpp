#include "plsql_sqlite_host.h"

#include <algorithm>
#include <cctype>

namespace vesk::emu::plsql::testing {

namespace {

class SqliteRows : public HostRows
{
public:
    explicit SqliteRows(sqlite3_stmt* stmt) : stmt_(stmt)
    {
        int n = sqlite3_column_count(stmt_);
        for (int i = 0; i < n; ++i) {
            std::string name = sqlite3_column_name(stmt_, i);
            std::transform(name.begin(), name.end(), name.begin(),
                           [](unsigned char c) { return std::toupper(c); });
            columns_.push_back({name, "VARCHAR2", std::nullopt, std::nullopt, std::nullopt});
        }
    }
    ~SqliteRows() override { sqlite3_finalize(stmt_); }
    const std::vector<HostColumn>& columns() const override { return columns_; }
    bool next(std::vector<PlValue>& row) override
    {
        int rc = sqlite3_step(stmt_);
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE)
                throw oraError(600, sqlite3_errmsg(sqlite3_db_handle(stmt_)));
            return false;
        }
        row.clear();
        for (int i = 0; i < int(columns_.size()); ++i) {
            switch (sqlite3_column_type(stmt_, i)) {
            case SQLITE_INTEGER:
                row.push_back(PlValue::fromInteger(sqlite3_column_int64(stmt_, i)));
                break;
            case SQLITE_FLOAT:
                row.push_back(PlValue::fromDouble(sqlite3_column_double(stmt_, i)));
                break;
            case SQLITE_NULL:
                row.push_back(PlValue());
                break;
            default:
                row.push_back(
                    PlValue::fromText(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, i))));
            }
        }
        return true;
    }

private:
    sqlite3_stmt* stmt_;
    std::vector<HostColumn> columns_;
};

std::string withoutForUpdate(std::string_view sql)
{
    std::string text(sql);
    std::string upper = text;
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](unsigned char c) { return std::toupper(c); });
    auto at = upper.find("FOR UPDATE");
    if (at != std::string::npos)
        text.erase(at);
    // Oracle allows DELETE without FROM; SQLite does not.
    if (upper.rfind("DELETE ", 0) == 0 && upper.compare(upper.find_first_not_of(' ', 7), 4, "FROM") != 0)
        text.insert(7, "FROM ");
    return text;
}

} // namespace

SqliteHost::SqliteHost()
{
    sqlite3_open(":memory:", &db_);
    run("CREATE TABLE DUAL (DUMMY TEXT)");
    run("INSERT INTO DUAL VALUES ('X')");
}

SqliteHost::~SqliteHost()
{
    sqlite3_close(db_);
}

void SqliteHost::fail()
{
    std::string message = sqlite3_errmsg(db_);
    if (message.find("UNIQUE constraint failed") != std::string::npos)
        throw oraError(1, "unique constraint (TEST.PK) violated");
    if (message.find("no such table") != std::string::npos)
        throw oraError(942, "table or view does not exist");
    throw oraError(600, "internal error code, arguments: [" + message + "]");
}

void SqliteHost::run(const std::string& sql)
{
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "";
        sqlite3_free(error);
        throw oraError(600, message);
    }
}

std::string SqliteHost::scalar(const std::string& sql)
{
    auto rows = query(sql, {});
    std::vector<PlValue> row;
    if (!rows->next(row) || row.empty())
        return "<none>";
    return toText(row[0]).value_or("<null>");
}

sqlite3_stmt* SqliteHost::prepare(std::string_view sql, const std::vector<NamedValue>& binds)
{
    std::string text = withoutForUpdate(sql);
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, text.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
        fail();
    for (const auto& bind : binds) {
        int index = sqlite3_bind_parameter_index(stmt, (":" + bind.name).c_str());
        if (!index)
            continue;
        const PlValue& v = bind.value;
        switch (v.kind) {
        case PlValue::Kind::Number:
            if (v.isInteger)
                sqlite3_bind_int64(stmt, index, v.integer);
            else
                sqlite3_bind_double(stmt, index, v.real);
            break;
        case PlValue::Kind::Text:
        case PlValue::Kind::Date:
            sqlite3_bind_text(stmt, index, v.text.c_str(), int(v.text.size()), SQLITE_TRANSIENT);
            break;
        default:
            sqlite3_bind_null(stmt, index);
        }
    }
    return stmt;
}

std::unique_ptr<HostRows> SqliteHost::query(std::string_view sql, const std::vector<NamedValue>& binds)
{
    return std::make_unique<SqliteRows>(prepare(sql, binds));
}

void SqliteHost::beginIfNeeded()
{
    if (sqlite3_get_autocommit(db_))
        run("BEGIN");
}

int64_t SqliteHost::execute(std::string_view sql, const std::vector<NamedValue>& binds)
{
    executed.emplace_back(sql);
    beginIfNeeded();
    sqlite3_stmt* stmt = prepare(sql, binds);
    int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW)
        fail();
    return sqlite3_changes(db_);
}

void SqliteHost::commit()
{
    if (!sqlite3_get_autocommit(db_))
        run("COMMIT");
}

void SqliteHost::rollback()
{
    if (!sqlite3_get_autocommit(db_))
        run("ROLLBACK");
}

void SqliteHost::savepoint(const std::string& name)
{
    beginIfNeeded();
    run("SAVEPOINT " + name);
}

void SqliteHost::rollbackToSavepoint(const std::string& name)
{
    run("ROLLBACK TO " + name);
}

std::optional<std::vector<HostColumn>> SqliteHost::describeTable(const std::string& name)
{
    auto rows = query("SELECT name, type FROM pragma_table_info(:T)", {{"T", PlValue::fromText(name)}});
    std::vector<HostColumn> columns;
    std::vector<PlValue> row;
    while (rows->next(row)) {
        HostColumn column;
        column.name = row[0].text;
        std::string type = row[1].text;
        auto paren = type.find('(');
        column.type = type.substr(0, paren);
        if (paren != std::string::npos)
            column.length = std::stoi(type.substr(paren + 1));
        if (column.type == "NUMBER" && column.length) {
            column.precision = column.length;
            column.length.reset();
        }
        columns.push_back(column);
    }
    if (columns.empty())
        return std::nullopt;
    return columns;
}

std::optional<StoredUnitRecord> SqliteHost::loadStoredUnit(const std::string& owner, const std::string& name,
                                                           const std::string& type)
{
    auto it = stored.find((owner.empty() ? currentSchema() : owner) + "." + name + " " + type);
    if (it == stored.end())
        return std::nullopt;
    return it->second;
}

void SqliteHost::saveStoredUnit(const StoredUnitRecord& unit, bool orReplace)
{
    std::string key = unit.owner + "." + unit.name + " " + unit.type;
    if (!orReplace && stored.count(key))
        throw oraError(955, "name is already used by an existing object");
    stored[key] = unit;
}

std::vector<std::string> SqliteHost::outputLines()
{
    std::vector<std::string> lines;
    while (auto line = output_.getLine())
        lines.push_back(*line);
    return lines;
}

} // namespace vesk::emu::plsql::testing
