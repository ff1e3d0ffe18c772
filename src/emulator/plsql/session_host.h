#pragma once

#include "emulator/packages/dbms_output.h"
#include "emulator/plsql/plsql_host.h"
#include "emulator/plsql/plsql_runner.h"
#include "emulator/plsql/plsql_session_state.h"
#include "emulator/sql_value.h"

#include <memory>
#include <string_view>

namespace vesk::emu {
class Session;
}

namespace vesk::emu::plsql {

PlValue fromSqlValue(const SqlValue& value);
SqlValue toSqlValue(const PlValue& value);

// The PL/SQL side of one engine session: embedded SQL runs through
// Session::execute, stored code lives in the catalog (OBJ$ with SOURCE$ and
// ERROR$), and the DBMS_OUTPUT buffer and package state last as long as the
// session.
class SessionHost final : public PlsqlHost
{
public:
    explicit SessionHost(Session& session);
    ~SessionHost() override;

    // A DECLARE/BEGIN block with the client's binds (may be null).
    void runBlock(std::string_view text, BindSet* binds);
    // CREATE [OR REPLACE] PROCEDURE/FUNCTION/PACKAGE [BODY]; true when stored with errors.
    bool createStoredCode(std::string_view text);

    std::unique_ptr<HostRows> query(std::string_view sql, const std::vector<NamedValue>& binds) override;
    int64_t execute(std::string_view sql, const std::vector<NamedValue>& binds) override;
    void commit() override;
    void rollback() override;
    void savepoint(const std::string& name) override;
    void rollbackToSavepoint(const std::string& name) override;
    std::optional<std::vector<HostColumn>> describeTable(const std::string& name) override;
    DbmsOutputBuffer& dbmsOutput() override { return output_; }
    std::string currentSchema() override;
    std::optional<StoredUnitRecord> loadStoredUnit(const std::string& owner, const std::string& name,
                                                   const std::string& type) override;
    void saveStoredUnit(const StoredUnitRecord& unit, bool orReplace) override;
    PlsqlSessionState& plsqlState() override { return state_; }
    void checkCancel() override;

private:
    Session& session_;
    DbmsOutputBuffer output_;
    PlsqlSessionState state_;
};

} // namespace vesk::emu::plsql
