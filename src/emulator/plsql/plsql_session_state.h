#pragma once

#include "emulator/instance_services.h"
#include "emulator/plsql/plsql_interpreter.h"

#include <map>
#include <memory>
#include <set>
#include <string>

namespace vesk::emu::plsql {

// A package instantiated in one session: its variables keep their values
// between calls until the session ends or the package is compiled again.
struct PackageInstance
{
    std::shared_ptr<Unit> spec;
    std::shared_ptr<Unit> body;
    std::unique_ptr<Scope> scope;
    std::set<std::string> publicNames; // what the package spec declares
    // The compiles it was made from: another compile since discards it (ORA-04068).
    int64_t specId = 0;
    int64_t specStamp = 0;
    int64_t bodyId = 0;
    int64_t bodyStamp = 0;
};

// What PL/SQL keeps per session beside DBMS_OUTPUT.
class PlsqlSessionState
{
public:
    std::map<std::string, std::shared_ptr<PackageInstance>> packages; // "OWNER.NAME"
    std::map<std::string, std::shared_ptr<Unit>> units;               // parsed stored subprograms by source
    // What built-in packages keep per session (DBMS_PIPE's message buffers,
    // DBMS_SQL's cursors, UTL_FILE's open files): one object per type.
    InstanceServices natives;

    // Compiling a unit again discards what the session holds of it.
    void discard(const std::string& owner, const std::string& name) { packages.erase(owner + "." + name); }
};

} // namespace vesk::emu::plsql
