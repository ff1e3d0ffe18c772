#pragma once

#include "emulator/sql/ast.h"

#include <string_view>

namespace vesk::emu {

// Parses one SQL statement as a client sends it (a trailing ';' is allowed and
// ignored; PL/SQL blocks and stored code keep their text). Errors are OraError
// with Oracle's code and the 1-based line and column of the offending token:
// ORA-00900 invalid SQL statement, ORA-00933 SQL command not properly ended,
// ORA-00936 missing expression, ORA-00907 missing right parenthesis, ORA-00904
// invalid identifier, ORA-00923 FROM keyword not found where expected, ...
StatementPtr parseStatement(std::string_view text);

// Parses a lone expression or condition (a column DEFAULT, a CHECK condition).
ExprPtr parseExpression(std::string_view text);

// Parses a lone query (the text of a view).
SelectPtr parseQuery(std::string_view text);

} // namespace vesk::emu
