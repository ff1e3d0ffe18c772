#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace vesk::emu {

// An Oracle error: the ORA (or PLS) code, the full message as Oracle prints it
// ("ORA-00942: table or view does not exist") and, when known, the 1-based line
// and column inside the statement text as the client sent it.
class OraError : public std::exception
{
public:
    OraError(int code, std::string message, int line = 0, int column = 0)
        : code_(code), message_(std::move(message)), line_(line), column_(column)
    {
    }

    int code() const noexcept { return code_; }
    const std::string& message() const noexcept { return message_; }
    int line() const noexcept { return line_; }
    int column() const noexcept { return column_; }
    void setPosition(int line, int column)
    {
        line_ = line;
        column_ = column;
    }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    int code_;
    std::string message_;
    int line_;
    int column_;
};

// "ORA-%05d: " + text, the form every error of the instance takes.
std::string oraMessage(int code, std::string_view text);
// Builds an OraError from a code and its text.
OraError oraError(int code, std::string_view text, int line = 0, int column = 0);
// SQLite reports errors raised inside our SQL functions as their message; this
// turns such a message ("ORA-01476: divisor is equal to zero") back into an error.
// Returns false when the message is not of that form.
bool parseOraMessage(std::string_view message, int& code);

} // namespace vesk::emu
