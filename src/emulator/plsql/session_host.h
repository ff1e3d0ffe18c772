#pragma once

#include "emulator/packages/dbms_output.h"
#include "emulator/plsql/plsql_host.h"
#include "emulator/plsql/plsql_runner.h"
#include "emulator/plsql/plsql_session_state.h"
#include "emulator/sql_value.h"

#include <functional>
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
    // ALTER PROCEDURE|FUNCTION|PACKAGE x COMPILE [BODY] (or the declarations alone); true when errors remain.
    bool alterCompile(const std::string& owner, const std::string& name, const std::string& type,
                      bool bodyOnly, bool specOnly);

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
    std::optional<StoredUnitRecord> loadStoredUnitHeader(const std::string& owner, const std::string& name,
                                                         const std::string& type) override;
    void saveStoredUnit(const StoredUnitRecord& unit, bool orReplace) override;
    void saveCompiledUnit(const StoredUnitRecord& unit, bool implicit) override;
    void dropStoredUnit(const std::string& owner, const std::string& name, const std::string& type) override;
    std::vector<ObjectRef> resolveObject(const std::string& schema, const std::string& name) override;
    std::optional<OraError> checkSql(std::string_view sql, std::vector<ObjectRef>& named) override;
    // The same, with the unit's own catalog rows (a trigger's) written in the
    // same DDL transaction once the object number is known.
    void saveStoredUnit(const StoredUnitRecord& unit, bool orReplace,
                        const std::function<void(int64_t objectId)>& alsoInTransaction);
    std::unique_ptr<RightsScope> runAsOwner(const std::string& owner) override;
    bool mayExecute(const StoredUnitRecord& unit) override;
    PlsqlSessionState& plsqlState() override { return state_; }
    void checkCancel() override;
    Session* engineSession() override { return &session_; }
    std::optional<PlValue> lastInsertedRowid() override;

private:
    // The status, errors, references and arguments of a compile, on the stored unit `id`.
    void writeCompile(int64_t id, const StoredUnitRecord& unit);
    std::optional<StoredUnitRecord> load(const std::string& owner, const std::string& name,
                                         const std::string& type, bool withSource);

    Session& session_;
    DbmsOutputBuffer output_;
    PlsqlSessionState state_;
};

} // namespace vesk::emu::plsql
