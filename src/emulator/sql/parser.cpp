#include "emulator/sql/parser.h"

#include "emulator/ora_error.h"

namespace vesk::emu {

StatementPtr parseStatement(std::string_view text)
{
    (void)text;
    throw oraError(900, "invalid SQL statement", 1, 1);
}

ExprPtr parseExpression(std::string_view text)
{
    (void)text;
    throw oraError(936, "missing expression", 1, 1);
}

SelectPtr parseQuery(std::string_view text)
{
    (void)text;
    throw oraError(900, "invalid SQL statement", 1, 1);
}

} // namespace vesk::emu
