#pragma once

#include "emulator/plsql/plsql_ast.h"

#include <functional>
#include <string_view>

namespace vesk::emu::plsql {

// Parses an anonymous block ([<<label>>] [DECLARE ...] BEGIN ... END;). A trailing
// '/' line is not part of the text. Throws CompileError with the position of the
// first token it cannot use (PLS-00103).
std::shared_ptr<Unit> parseAnonymousBlock(std::string_view text);
// The same, with the tokens adjusted before parsing (a trigger's :NEW and :OLD).
std::shared_ptr<Unit> parseAnonymousBlock(std::string_view text,
                                          const std::function<void(std::vector<Tok>&)>& adjustTokens);

// Parses stored code from its keyword on: PROCEDURE ..., FUNCTION ...,
// PACKAGE ..., PACKAGE BODY ... (the text CREATE [OR REPLACE] left out).
std::shared_ptr<Unit> parseStoredUnit(std::string_view source);

} // namespace vesk::emu::plsql
