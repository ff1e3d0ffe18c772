#pragma once

#include "emulator/plsql/plsql_ast.h"

#include <string_view>

namespace vesk::emu::plsql {

// Parses an anonymous block ([<<label>>] [DECLARE ...] BEGIN ... END;). A trailing
// '/' line is not part of the text. Throws CompileError with the position of the
// first token it cannot use (PLS-00103).
Unit parseAnonymousBlock(std::string_view text);

} // namespace vesk::emu::plsql
