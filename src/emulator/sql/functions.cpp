#include "emulator/sql/functions.h"

#include <sqlite3.h>

namespace vesk::emu {

void registerOracleFunctions(sqlite3* db, SessionContext* context)
{
    (void)db;
    (void)context;
}

} // namespace vesk::emu
