#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk::emu {
class Session;
}

namespace vesk::emu::catalog {

// ALTER SYSTEM SET name = value [SCOPE = MEMORY|SPFILE|BOTH]. Only the
// instance's known initialization parameters are accepted (ORA-02065 for any
// other name, as Oracle answers); a static one changes only with SCOPE=SPFILE
// (ORA-02095 otherwise) and then not before a restart, so V$PARAMETER keeps
// the running value; a dynamic one is stored in PARAMETER$ and shows in
// V$PARAMETER at once. ORA-02097 for a value the parameter cannot take.
void setSystemParameter(Session& session, std::string_view name, std::string_view value,
                        std::string_view scope);

// SET TRANSACTION ...: Oracle accepts it only as the first statement of a
// transaction (ORA-01453). USE ROLLBACK SEGMENT needs an online segment
// (ORA-01534 unknown, ORA-01598 offline); nothing else changes here.
void setTransaction(Session& session, std::string_view text);

} // namespace vesk::emu::catalog
