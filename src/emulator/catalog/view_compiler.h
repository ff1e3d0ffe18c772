#pragma once

#include "emulator/catalog/session_catalog.h"

namespace vesk::emu::catalog {

// A view marked INVALID (something it reads was changed or dropped) is
// compiled again from its stored text when it is next used or by ALTER VIEW
// ... COMPILE: the SQLite view, its columns and dependencies are made anew
// and it becomes VALID; when its query no longer translates it stays INVALID
// with the error in ERROR$ and the function returns false. Writes in the
// session's transaction when one is open, else in a short one of its own.
bool recompileView(Session& session, const ObjectEntry& view);

// ORA-04063 for a view that stays invalid.
[[noreturn]] void viewHasErrors(const ObjectEntry& view);

} // namespace vesk::emu::catalog
