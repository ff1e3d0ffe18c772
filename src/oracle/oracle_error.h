#pragma once

#include <exception>
#include <QString>
#include <string>

namespace vesk::oracle {

// The one exception of the client layer: the ORA code, the full text as Oracle
// prints it ("ORA-00942: table or view does not exist") and where the error
// lies inside the statement text as it was sent (1-based; 0 when unknown).
class EOracleError : public std::exception
{
public:
    EOracleError(int code, const QString& message, int line = 0, int position = 0);

    int ErrorCode() const noexcept { return code_; }
    const QString& Message() const noexcept { return message_; }
    int ErrorLine() const noexcept { return line_; }
    int ErrorPosition() const noexcept { return position_; }
    const char* what() const noexcept override { return utf8_.c_str(); }

    // "ORA-%05d: text".
    static EOracleError make(int code, const QString& text, int line = 0, int position = 0);

private:
    int code_;
    QString message_;
    int line_;
    int position_;
    std::string utf8_;
};

// Codes the client layer itself raises.
namespace ora {
inline constexpr int NotConnected = 3114; // not connected to ORACLE
inline constexpr int NotAllVariablesBound = 1008;
inline constexpr int UserCancel = 1013;
inline constexpr int ResourceBusy = 54;
inline constexpr int UnknownAlias = 12154;
inline constexpr int NoDataFound = 1403;
inline constexpr int ValueError = 6502;
} // namespace ora

} // namespace vesk::oracle
