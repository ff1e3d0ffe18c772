#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vesk::emu {

// What the SQL functions registered on a session's SQLite connection may ask of
// the session they run in. The engine's session implements it; the functions
// never reach the catalog or the instance in any other way.
class SessionContext
{
public:
    virtual ~SessionContext() = default;

    // NLS_DATE_FORMAT of the session, as Oracle format model text ("DD-MON-RR").
    virtual std::string nlsDateFormat() const = 0;
    // The instance clock, "YYYY-MM-DD HH24:MI:SS" (tests can set and advance it).
    virtual std::string sysdate() const = 0;
    virtual std::string sessionUser() const = 0;   // USER
    virtual int64_t sessionUserId() const = 0;     // UID
    virtual std::string currentSchema() const = 0; // SYS_CONTEXT('USERENV','CURRENT_SCHEMA')
    virtual int64_t currentSchemaId() const = 0;   // USERENV('SCHEMAID')
    virtual int64_t sid() const = 0;
    // SYS_CONTEXT(namespace, parameter); nullopt when unknown (the function then
    // returns NULL, as Oracle does for an unset parameter of USERENV).
    virtual std::optional<std::string> sysContext(const std::string& ns,
                                                  const std::string& parameter) const = 0;
    // Sequences: NEXTVAL and CURRVAL of OWNER.NAME (already resolved); they throw
    // OraError (ORA-08002 for CURRVAL before NEXTVAL, ORA-02289 for none).
    virtual int64_t sequenceNextval(const std::string& owner, const std::string& name) = 0;
    virtual int64_t sequenceCurrval(const std::string& owner, const std::string& name) = 0;
    // A cancel of the running call was asked for: DML checks it row by row
    // (ora_cancel_point) to end only its own statement.
    virtual bool cancelRequested() const noexcept { return false; }
};

} // namespace vesk::emu
