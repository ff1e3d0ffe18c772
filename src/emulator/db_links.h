#pragma once

#include "emulator/sql/catalog_view.h"
#include "emulator/sql_value.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace vesk::emu {

class Cursor;
class Session;
struct DatabaseLinkStatement;
struct Statement;

// CREATE / DROP [PUBLIC] DATABASE LINK as `session`: ORA-01031 without the
// privilege, ORA-02011 for a name taken, ORA-02024 for an unknown link. The
// link is not tried at creation, as in Oracle.
void runDatabaseLinkDdl(Session& session, const DatabaseLinkStatement& statement);

// The instance a net alias names: its entry in "aliases.ini" under the
// instance root (section ALIASES, alias=instance, names without case), else
// the alias itself; upper case. The client resolves its logons the same way.
std::string resolveNetAlias(std::string_view alias);

// The database links one session has used: for each, a session on the link's
// instance logged on as the link's user, kept until the local session ends
// or the link is dropped. Names over a link resolve in that session, with its
// privileges and its errors.
//
// A statement whose tables all lie behind one link runs there as a whole (its
// dictionary views answer for the link's user); a statement that mixes local
// and remote tables reads a copy of the remote rows made for that run. The
// remote sessions' changes end with the local session's COMMIT or ROLLBACK.
// A link to the local instance reads through its own session but writes
// through the local session's connection, since one instance file has only
// one writer at a time.
class DbLinks
{
public:
    explicit DbLinks(Session& local);
    ~DbLinks();
    DbLinks(const DbLinks&) = delete;
    DbLinks& operator=(const DbLinks&) = delete;

    struct Connection
    {
        std::string key; // "<owner#>/<link name>"
        bool sameInstance = false;
        std::unique_ptr<Session> session;
    };

    // The open connection of link `name` as the session names it (its own
    // private link first, then a public one; "L" also finds "L.DOMAIN"),
    // logging on when needed. ORA-02019 for an unknown link; the remote's
    // logon errors (ORA-01017, ORA-12154, ...) as they come.
    Connection& open(const std::string& name);

    // Runs `statement` on the link when every name in it lies behind the same
    // link; nullptr when it does not (the local translation takes it then).
    std::unique_ptr<Cursor> runRemote(const Statement& statement, BindSet* binds);
    // `schema.name@link` for a local statement: the remote object's columns
    // over a temporary copy of its rows (a table of the local file itself for
    // a link to the local instance). nullopt when the link's user cannot see it.
    std::optional<CatalogObject> localCopy(const std::string& schema, const std::string& name,
                                           const std::string& link);
    // The remote object as the link's user sees it (PL/SQL %ROWTYPE, describe).
    std::optional<CatalogObject> remoteObject(const std::string& schema, const std::string& name,
                                              const std::string& link);

    // The local session commits or rolls back: so do the remote sessions.
    void endTransactions(bool commit);
    // Any thread: cancels what the remote sessions run.
    void cancel() noexcept;
    // DROP DATABASE LINK: its connection ends.
    void close(const std::string& key);

private:
    Session& local_;
    std::mutex mutex_; // guards connections_ against cancel() from other threads
    std::map<std::string, std::unique_ptr<Connection>> connections_;
    std::map<std::string, std::string> copies_; // remote object -> its temporary table
    int copyCounter_ = 0;
};

} // namespace vesk::emu
