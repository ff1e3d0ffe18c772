#pragma once

// A PL/SQL host over a bare SQLite connection, for the interpreter's own tests:
// the SQL the tests embed is plain enough for SQLite to run unchanged (FOR UPDATE
// is dropped), so the interpreter can be tested without the engine's pipeline.

#include "emulator/ora_error.h"
#include "emulator/packages/dbms_output.h"
#include "emulator/plsql/plsql_host.h"
#include "emulator/plsql/plsql_session_state.h"

#include <map>
#include <sqlite3.h>
#include <string>

namespace vesk::emu::plsql::testing {

class SqliteHost : public PlsqlHost
{
public:
    SqliteHost();
    ~SqliteHost() override;

    // Runs SQL directly (setup and checks).
    void run(const std::string& sql);
    std::string scalar(const std::string& sql);
    sqlite3* db() const { return db_; }

    std::unique_ptr<HostRows> query(std::string_view sql, const std::vector<NamedValue>& binds) override;
    int64_t execute(std::string_view sql, const std::vector<NamedValue>& binds) override;
    void commit() override;
    void rollback() override;
    void savepoint(const std::string& name) override;
    void rollbackToSavepoint(const std::string& name) override;
    std::optional<std::vector<HostColumn>> describeTable(const std::string& name) override;
    DbmsOutputBuffer& dbmsOutput() override { return output_; }
    std::string currentSchema() override { return "TEST"; }
    std::optional<StoredUnitRecord> loadStoredUnit(const std::string& owner, const std::string& name,
                                                   const std::string& type) override;
    void saveStoredUnit(const StoredUnitRecord& unit, bool orReplace) override;
    PlsqlSessionState& plsqlState() override { return state_; }

    std::map<std::string, StoredUnitRecord> stored; // "OWNER.NAME TYPE"

    std::vector<std::string> outputLines();
    std::vector<std::string> executed; // statements sent to execute()

private:
    sqlite3_stmt* prepare(std::string_view sql, const std::vector<NamedValue>& binds);
    [[noreturn]] void fail();
    void beginIfNeeded();

    sqlite3* db_ = nullptr;
    DbmsOutputBuffer output_;
    PlsqlSessionState state_;
};

// Host binds held in a map.
class MapBinds : public HostBinds
{
public:
    std::map<std::string, PlValue> values;
    std::optional<PlValue> get(const std::string& name) const override
    {
        auto it = values.find(name);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    bool set(const std::string& name, const PlValue& value) override
    {
        auto it = values.find(name);
        if (it == values.end())
            return false;
        it->second = value;
        return true;
    }
    bool setCursor(const std::string& name, std::unique_ptr<HostRows> rows) override
    {
        if (!values.count(name))
            return false;
        cursors[name] = std::move(rows);
        return true;
    }
    std::map<std::string, std::unique_ptr<HostRows>> cursors;
};

} // namespace vesk::emu::plsql::testing
