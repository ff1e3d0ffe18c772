#include "emulator/ora_error.h"

#include <cstdio>

namespace vesk::emu {

std::string oraMessage(int code, std::string_view text)
{
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "ORA-%05d: ", code);
    return std::string(prefix).append(text);
}

OraError oraError(int code, std::string_view text, int line, int column)
{
    return OraError(code, oraMessage(code, text), line, column);
}

bool parseOraMessage(std::string_view message, int& code)
{
    if (message.size() < 10 || message.substr(0, 4) != "ORA-")
        return false;
    int value = 0;
    for (size_t i = 4; i < 9; ++i) {
        if (message[i] < '0' || message[i] > '9')
            return false;
        value = value * 10 + (message[i] - '0');
    }
    code = value;
    return true;
}

} // namespace vesk::emu
