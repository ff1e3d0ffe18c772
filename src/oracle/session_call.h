#pragma once

// Private to src/oracle: how queries and data sets reach their session's
// connection. A SessionCall holds the session's call lock (when it is
// thread-safe) for the length of one client call.

#include "oracle/backend.h"
#include "oracle/oracle_session.h"

#include <mutex>

namespace vesk::oracle::detail {

class SessionCall
{
public:
    // EOracleError ORA-03114 when the session is missing or not connected.
    explicit SessionCall(TOracleSession* session);
    ~SessionCall();
    SessionCall(const SessionCall&) = delete;
    SessionCall& operator=(const SessionCall&) = delete;

    Backend& backend() { return *backend_; }
    TOracleSession& session() { return *session_; }

private:
    TOracleSession* session_;
    std::unique_lock<std::recursive_mutex> lock_;
    std::shared_ptr<Backend> backend_;
};

} // namespace vesk::oracle::detail
