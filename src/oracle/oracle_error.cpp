#include "oracle/oracle_error.h"

namespace vesk::oracle {

EOracleError::EOracleError(int code, const QString& message, int line, int position)
    : code_(code), message_(message), line_(line), position_(position), utf8_(message.toStdString())
{
}

EOracleError EOracleError::make(int code, const QString& text, int line, int position)
{
    return EOracleError(code, QStringLiteral("ORA-%1: %2").arg(code, 5, 10, QLatin1Char('0')).arg(text), line,
                        position);
}

} // namespace vesk::oracle
