#pragma once

#include "emulator/sql/ast.h"

namespace vesk::emu {

class Session;

// Executes DDL and DCL statements: every change to the catalog and the SQLite
// schema happens in one transaction of the session (Session::runDdl), so a
// failed statement leaves nothing behind.
class DdlExecutor
{
public:
    explicit DdlExecutor(Session& session) : session_(session) {}
    // True when the object was created with compilation errors (CREATE FORCE VIEW).
    bool execute(const Statement& statement);

private:
    Session& session_;
};

} // namespace vesk::emu
