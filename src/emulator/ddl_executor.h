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
    void execute(const Statement& statement);

private:
    Session& session_;
};

} // namespace vesk::emu
