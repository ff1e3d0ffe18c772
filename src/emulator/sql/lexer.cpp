#include "emulator/sql/lexer.h"

#include "emulator/ora_error.h"

namespace vesk::emu {

std::vector<Token> tokenize(std::string_view text)
{
    (void)text;
    return {Token{}};
}

} // namespace vesk::emu
