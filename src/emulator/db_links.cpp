/*
 * Manages the database links of one local session. runDatabaseLinkDdl adds and removes SYS.LINK$
 * rows, and findLink picks the private or public row a name reaches. DbLinks::open logs on once
 * per link and caches the remote session under the key "<owner#>/<name>". runRemote translates a
 * statement against WhollyRemoteCatalog, which throws on the first name not behind a single link,
 * so only wholly remote statements run there. localCopy copies a remote table into a temporary
 * table for mixed statements. The password is sealed with an owner.name context at creation and
 * opened with the same context at logon.
 */
#include "emulator/db_links.h"

#include "emulator/catalog/catalog_schema.h"
#include "emulator/catalog/session_catalog.h"
#include "emulator/cursor.h"
#include "emulator/instance.h"
#include "emulator/link_secret.h"
#include "emulator/ora_error.h"
#include "emulator/session.h"
#include "emulator/sql/ast.h"
#include "emulator/sql/translator.h"
#include "emulator/sqlite_util.h"
#include "emulator/values/oracle_text.h"

#include <fstream>

namespace vesk::emu {
namespace {

// Strips spaces, tabs and line ends from both ends: "  ab \n" gives "ab", and an empty or
// all-blank input gives an empty string.
std::string trimmed(std::string_view text)
{
    size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(start, end - start + 1));
}

// The text the link's owner and name seal its password with.
std::string secretContext(const std::string& owner, const std::string& name)
{
    // Sealing in runDatabaseLinkDdl and opening in DbLinks::open both build this text from the
    // link's owner and name, so the two must agree: owner "APP" and link "L" give "APP.L".
    return owner + "." + name;
}

// A user name as the logon takes it: exact names that are not plain upper
// case identifiers go in double quotes.
std::string logonName(const std::string& user)
{
    // "APP" stays APP, while "app" or "My User" is wrapped in double quotes so the logon keeps the
    // exact case.
    return user == upperText(user) ? user : "\"" + user + "\"";
}

// SQLITE_TRANSIENT makes SQLite take its own copy of text and blob bytes, so the bytes need not
// outlive the bind; dates travel as their text form.
void bindCopied(sqlite3_stmt* stmt, int index, const SqlValue& value)
{
    switch (value.kind) {
    case SqlValue::Kind::Null:
        sqlite3_bind_null(stmt, index);
        break;
    case SqlValue::Kind::Integer:
        sqlite3_bind_int64(stmt, index, value.integer);
        break;
    case SqlValue::Kind::Real:
        sqlite3_bind_double(stmt, index, value.real);
        break;
    case SqlValue::Kind::Text:
    case SqlValue::Kind::Date:
        sqlite3_bind_text(stmt, index, value.text.data(), static_cast<int>(value.text.size()),
                          SQLITE_TRANSIENT);
        break;
    case SqlValue::Kind::Blob:
        sqlite3_bind_blob(stmt, index, value.text.data(), static_cast<int>(value.text.size()),
                          SQLITE_TRANSIENT);
        break;
    }
}

// Thrown while trying a statement on a link when a name in it is local or
// behind another link: the statement is then translated locally.
struct NotWhollyRemote
{
};

// The catalog a statement is tried against to run on one link: names over
// that link resolve on the remote session, anything else gives up.
class WhollyRemoteCatalog : public CatalogView
{
public:
    explicit WhollyRemoteCatalog(DbLinks& links) : links_(links) {}

    std::string currentSchema() const override
    {
        // Until a remote name has resolved there is no link to take a schema from, so a request
        // for the current schema at that point means the statement is not wholly remote.
        if (!link_)
            throw NotWhollyRemote{};
        return link_->session->currentSchema();
    }
    std::optional<CatalogObject> resolve(const std::string&, const std::string&) const override
    {
        // Any local object name ends the attempt, whether or not it would resolve.
        throw NotWhollyRemote{};
    }
    std::optional<CatalogFunction> resolveFunction(const std::vector<std::string>&) const override
    {
        // Any function call keeps the statement local.
        throw NotWhollyRemote{};
    }
    std::optional<CatalogObject> resolveRemote(const std::string& schema, const std::string& name,
                                               const std::string& link) const override
    {
        // open logs on the first time and returns the cached connection after; its own errors,
        // such as ORA-02019 for an unknown link, are not NotWhollyRemote and so leave runRemote as
        // errors.
        DbLinks::Connection& connection = links_.open(link);
        // A second, different link in the same statement gives up; two names that reach the same
        // owner#/name row return the same cached connection and count as one link.
        if (link_ && link_ != &connection)
            throw NotWhollyRemote{};
        link_ = &connection;
        // The object is looked up in the remote session's catalog, so the link user's privileges
        // decide what is visible.
        return catalog::SessionCatalog(*connection.session).resolve(schema, name);
    }

    DbLinks::Connection* link() const { return link_; }

private:
    DbLinks& links_;
    // Mutable because the resolve methods are const; it records the first link a name went over
    // and stays null when none did.
    mutable DbLinks::Connection* link_ = nullptr;
};

// One SYS.LINK$ row with its owner's name; host is empty when HOST is NULL, while user and
// sealedPassword stay unset when NULL.
struct LinkRow
{
    int64_t ownerId = 0;
    std::string owner;
    std::string name;
    std::string host;
    std::optional<std::string> user;
    std::optional<std::string> sealedPassword;
};

// The link `name` as a session of `userId` sees it: its own private link
// first, then a public one; a name without a domain also finds "NAME.DOMAIN".
std::optional<LinkRow> findLink(sqlite3* db, int64_t userId, const std::string& name, bool publicOnly = false,
                                bool exact = false)
{
    // With ?3 = 1 only the exact name matches; otherwise a row named name plus '.' and more also
    // matches. Rows of owner ?1 sort before rows of owner 1, an exact name before a longer one,
    // then by name, and LIMIT 1 keeps the first: with links L.A and L.B and no plain L, "L" gives
    // L.A.
    SqliteStatement find(db, R"(SELECT l."OWNER#", u.NAME, l.NAME, l.HOST, l.USERID, l.PASSWORDX
                                FROM "SYS.LINK$" l JOIN "SYS.USER$" u ON u."USER#" = l."OWNER#"
                                WHERE l."OWNER#" IN (?1, 1) AND (l.NAME = ?2 OR
                                      (?3 = 0 AND substr(l.NAME, 1, length(?2) + 1) = ?2 || '.'))
                                ORDER BY l."OWNER#" = 1, l.NAME <> ?2, l.NAME LIMIT 1)");
    // publicOnly binds publicUserId in place of the session user, so a private link of the session
    // is not found.
    find.bind(1, publicOnly ? catalog::publicUserId : userId).bind(2, name).bind(3, int64_t(exact ? 1 : 0));
    if (!find.step())
        return std::nullopt;
    LinkRow row;
    row.ownerId = find.integer(0);
    row.owner = find.text(1);
    row.name = find.text(2);
    row.host = find.optionalText(3).value_or("");
    row.user = find.optionalText(4);
    row.sealedPassword = find.optionalText(5);
    return row;
}

} // namespace

// ------------------------------------------------------------------ aliases

std::string resolveNetAlias(std::string_view alias)
{
    // The file is read afresh on each call; when it is missing the stream fails, the loop runs
    // zero times and the upper-cased alias comes back.
    std::string name = upperText(trimmed(alias));
    if (name.empty())
        return name;
    std::ifstream in(Instance::root() / "aliases.ini");
    std::string line;
    bool inSection = false;
    while (std::getline(in, line)) {
        std::string text = trimmed(line);
        // Blank lines and lines starting with ';' are skipped.
        if (text.empty() || text.front() == ';')
            continue;
        if (text.front() == '[') {
            size_t close = text.find(']');
            // Each bracketed header switches the section; only entries under a header reading
            // ALIASES, in any case, count, and a header without ']' ends the section.
            inSection =
                close != std::string::npos && upperText(trimmed(text.substr(1, close - 1))) == "ALIASES";
            continue;
        }
        size_t eq = text.find('=');
        if (!inSection || eq == std::string::npos)
            continue;
        // Keys compare trimmed and upper-cased, so "dev = x" matches alias "Dev"; the first
        // matching line wins.
        if (upperText(trimmed(text.substr(0, eq))) == name) {
            std::string target = upperText(trimmed(text.substr(eq + 1)));
            // An entry with nothing after '=' falls back to the alias itself.
            return target.empty() ? name : target;
        }
    }
    return name;
}

// ------------------------------------------------------------------ DDL

void runDatabaseLinkDdl(Session& session, const DatabaseLinkStatement& s)
{
    // Errors of both CREATE and DROP are placed at the link name.
    const int line = s.namePos.line;
    const int column = s.namePos.column;
    sqlite3* db = session.connection();
    if (s.kind == StatementKind::CreateDatabaseLink) {
        // The privilege check comes before any catalog read, so a user lacking it gets ORA-01031
        // even when the name is taken.
        session.requireSystemPrivilege(s.isPublic ? "CREATE PUBLIC DATABASE LINK" : "CREATE DATABASE LINK");
        const int64_t ownerId = s.isPublic ? catalog::publicUserId : session.sessionUserId();
        const std::string owner = s.isPublic ? std::string("PUBLIC") : session.sessionUser();
        std::optional<std::string> sealed;
        // A link created without a password stores NULL here, and DbLinks::open refuses its logon
        // with ORA-01017.
        if (s.password)
            sealed = LinkSecret(session.instance().file()).seal(*s.password, secretContext(owner, s.name));
        session.runDdl([&] {
            // The duplicate check is per owner, so a private link and a public one may share a
            // name.
            SqliteStatement exists(db, R"(SELECT 1 FROM "SYS.LINK$" WHERE "OWNER#" = ?1 AND NAME = ?2)");
            exists.bind(1, ownerId).bind(2, s.name);
            if (exists.step())
                throw oraError(2011, "duplicate database link name", line, column);
            SqliteStatement insert(db,
                                   R"(INSERT INTO "SYS.LINK$" ("OWNER#", NAME, CTIME, HOST, USERID, PASSWORDX)
                                          VALUES (?1, ?2, ?3, ?4, ?5, ?6))");
            // HOST keeps the alias as written; resolveNetAlias maps it only when the link is
            // opened.
            insert.bind(1, ownerId).bind(2, s.name).bind(3, session.instance().now()).bind(4, s.alias);
            if (s.user)
                insert.bind(5, s.user->text);
            else
                insert.bindNull(5);
            insert.bind(6, sealed);
            insert.run();
        });
        return;
    }
    // DROP matches the exact name only: PUBLIC looks at public links alone, otherwise the
    // session's own private link comes first.
    auto row = findLink(db, session.sessionUserId(), s.name, s.isPublic, true);
    // A match of the wrong kind counts as missing: DROP DATABASE LINK L that finds only a public L
    // gives ORA-02024.
    if (!row || (row->ownerId == catalog::publicUserId) != s.isPublic)
        throw oraError(2024, "database link not found", line, column);
    if (s.isPublic)
        session.requireSystemPrivilege("DROP PUBLIC DATABASE LINK");
    session.runDdl([&] {
        SqliteStatement drop(db, R"(DELETE FROM "SYS.LINK$" WHERE "OWNER#" = ?1 AND NAME = ?2)");
        drop.bind(1, row->ownerId).bind(2, row->name);
        drop.run();
    });
    // The key is built exactly as open builds it, so a connection this session had open on the
    // link is closed and the next use of the name looks the link up again.
    session.dbLinks().close(std::to_string(row->ownerId) + "/" + row->name);
}

// ------------------------------------------------------------------ DbLinks

DbLinks::DbLinks(Session& local) : local_(local) {}

DbLinks::~DbLinks() = default;

DbLinks::Connection& DbLinks::open(const std::string& name)
{
    // The catalog row is read on every call, before the cache, so the choice between a private and
    // a public link follows the current rows; only the logged-on session is cached.
    auto row = findLink(local_.connection(), local_.sessionUserId(), name);
    if (!row)
        throw oraError(2019, "connection description for remote database not found");
    std::string key = std::to_string(row->ownerId) + "/" + row->name;
    if (auto it = connections_.find(key); it != connections_.end())
        return *it->second;
    // A link without a user or a password cannot log on.
    if (!row->user || !row->sealedPassword)
        throw oraError(1017, "invalid username/password; logon denied");
    std::string password =
        LinkSecret(local_.instance().file()).open(*row->sealedPassword, secretContext(row->owner, row->name));
    // The alias is resolved at each new logon, so a change in aliases.ini reaches links not yet
    // open in this session.
    auto instance = Instance::open(resolveNetAlias(row->host));
    auto connection = std::make_unique<Connection>();
    connection->key = key;
    // True when the link points back at the instance this session runs in, which runRemote and
    // localCopy treat apart.
    connection->sameInstance = instance.get() == &local_.instance();
    connection->session = instance->logon(logonName(*row->user), password);
    ClientInfo info;
    info.program = "oracle@" + local_.instance().name();
    info.machine = local_.instance().name();
    info.osUser = local_.userName();
    connection->session->setClientInfo(std::move(info));
    // The lock covers only the map insert; the logon above runs without it.
    std::lock_guard lock(mutex_);
    return *(connections_[key] = std::move(connection));
}

std::unique_ptr<Cursor> DbLinks::runRemote(const Statement& statement, BindSet* binds)
{
    // Translation doubles as the test: the catalog throws on the first local name or second link,
    // and nullptr hands the statement to the local translator.
    WhollyRemoteCatalog catalog(*this);
    TranslatedStatement translated;
    try {
        translated = Translator(catalog).translate(statement);
    } catch (const NotWhollyRemote&) {
        return nullptr;
    }
    Connection* link = catalog.link();
    // No name went over a link: a purely local statement.
    if (!link)
        return nullptr;
    local_.markLinkTransaction();
    // SELECT ... FOR UPDATE counts as writing.
    const bool writes = translated.kind != StatementKind::Select || translated.forUpdate;
    // On the local instance, a write, and also a read while the local session holds the write
    // lock, goes through the local session; every other statement runs in the link's session.
    Session& runner = link->sameInstance && (writes || local_.holdsWriteLock()) ? local_ : *link->session;
    return runner.executeTranslated(std::move(translated), binds);
}

std::optional<CatalogObject> DbLinks::remoteObject(const std::string& schema, const std::string& name,
                                                   const std::string& link)
{
    Connection& connection = open(link);
    return catalog::SessionCatalog(*connection.session).resolve(schema, name);
}

std::optional<CatalogObject> DbLinks::localCopy(const std::string& schema, const std::string& name,
                                                const std::string& link)
{
    Connection& connection = open(link);
    auto object = catalog::SessionCatalog(*connection.session).resolve(schema, name);
    // Only tables and views of another instance are copied; anything else, an object the link user
    // cannot see (nullopt), or any object on the local instance comes back as the remote catalog
    // describes it.
    if (!object || connection.sameInstance ||
        (object->kind != ObjectKind::Table && object->kind != ObjectKind::View))
        return object;

    sqlite3* db = local_.connection();
    // The key of a copy, such as "12/L|APP.T" for APP.T over link L of owner 12; a new request for
    // the same object replaces the earlier copy, so each use reads current rows.
    const std::string copyKey = connection.key + "|" + object->owner + "." + object->name;
    if (auto old = copies_.find(copyKey); old != copies_.end()) {
        // A cursor still reading the old copy keeps it; it goes with the session then.
        sqlite3_exec(db, ("DROP TABLE IF EXISTS temp." + quoteIdentifier(old->second)).c_str(), nullptr,
                     nullptr, nullptr);
        copies_.erase(old);
    }
    // Tables are named LINK$1, LINK$2 and so on from a counter kept per DbLinks, so a name is not
    // reused within the session.
    const std::string table = "LINK$" + std::to_string(++copyCounter_);
    std::string columns;
    std::string values;
    for (const auto& c : object->columns) {
        columns += (columns.empty() ? "" : ", ") + quoteIdentifier(c.name);
        values += values.empty() ? "?" : ", ?";
    }
    // Columns carry no declared type, so each value keeps the type it is bound with.
    execSql(db, "CREATE TEMP TABLE " + quoteIdentifier(table) + " (" + columns + ")");
    copies_[copyKey] = table;
    auto rows = connection.session->execute("SELECT * FROM " + quoteIdentifier(object->owner) + "." +
                                            quoteIdentifier(object->name));
    SqliteStatement insert(db, "INSERT INTO temp." + quoteIdentifier(table) + " VALUES (" + values + ")");
    while (rows->next()) {
        for (size_t i = 0; i < object->columns.size(); ++i)
            bindCopied(insert.get(), static_cast<int>(i + 1), rows->value(i));
        insert.run();
    }
    // The object now describes the copy: the temporary table, read as a view without rowid and
    // with no object number.
    object->sqliteName = table;
    object->objectId = 0;
    object->hasRowid = false;
    object->kind = ObjectKind::View;
    return object;
}

void DbLinks::endTransactions(bool commit)
{
    for (auto& [key, connection] : connections_) {
        Session& remote = *connection->session;
        // Remote sessions with nothing open are skipped; the rest follow the local COMMIT or
        // ROLLBACK.
        if (!remote.inTransaction())
            continue;
        if (commit)
            remote.commit();
        else
            remote.rollback();
    }
}

void DbLinks::cancel() noexcept
{
    // The lock keeps another thread's close or open from changing the map while each remote
    // session is cancelled.
    std::lock_guard lock(mutex_);
    for (auto& [key, connection] : connections_)
        connection->session->cancel();
}

void DbLinks::close(const std::string& key)
{
    // The connection is moved out under the lock and destroyed when the function returns, after
    // the lock is released, so the remote session's teardown does not hold mutex_ while cancel
    // waits on it.
    std::unique_ptr<Connection> closing;
    {
        std::lock_guard lock(mutex_);
        auto it = connections_.find(key);
        if (it == connections_.end())
            return;
        closing = std::move(it->second);
        connections_.erase(it);
    }
}

} // namespace vesk::emu
