/*
 * Helpers shared by both kinds of job: ASCII case and whitespace handling, date arithmetic over
 * canonical date text by way of seconds, and evaluation of a date expression by a SELECT in a
 * session. Job records can be written in two ways: inside a session's own transaction, or on a
 * separate connection with its own immediate transaction. The rest log a job session on as the
 * job's user and compile a block without running it.
 */
#include "emulator/jobs/job_support.h"

#include "emulator/cursor.h"
#include "emulator/instance.h"
#include "emulator/ora_error.h"
#include "emulator/plsql/plsql_runner.h"
#include "emulator/plsql/session_host.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"
#include "emulator/values/oracle_date.h"

namespace vesk::emu::jobs {

// Only ASCII a-z change; any other byte, multibyte text included, is copied as is.
std::string upperText(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string trimText(std::string_view text)
{
    // Only space, tab, CR and LF are trimmed; text made only of those gives an empty string.
    size_t begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    size_t end = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(begin, end - begin + 1));
}

namespace {

int64_t secondsOf(const std::string& date)
{
    OraDate parsed;
    // Text that is not a canonical date raises ORA-01858, so callers get an Oracle error rather
    // than a wrong count.
    if (!parseCanonicalDate(date, parsed))
        throw oraError(1858, "a non-numeric character was found where a numeric was expected");
    return dateToSeconds(parsed);
}

} // namespace

std::string addSeconds(const std::string& date, int64_t seconds)
{
    // Works by a round trip through seconds, so carries into the next minute, hour or day are
    // handled there; 10:59:30 plus 60 gives 11:00:30.
    return canonicalDateText(secondsToDate(secondsOf(date) + seconds));
}

int64_t secondsBetween(const std::string& later, const std::string& earlier)
{
    return secondsOf(later) - secondsOf(earlier);
}

std::optional<std::string> evaluateDate(Session& session, const std::string& expression)
{
    // The expression is spliced into the query and runs in `session`, so that user's privileges
    // and current schema apply. No row gives nullopt.
    auto cursor = session.execute("SELECT " + expression + " FROM DUAL");
    if (!cursor->next())
        return std::nullopt;
    const SqlValue& value = cursor->value(0);
    if (value.isNull())
        return std::nullopt;
    OraDate parsed;
    // A value that is not of Date kind is still accepted if its text parses as a canonical date;
    // otherwise ORA-23319 names the expression. Either way, value.text is returned.
    if (value.kind != SqlValue::Kind::Date && !parseCanonicalDate(value.text, parsed))
        throw oraError(23319, "parameter value \"" + expression + "\" is not appropriate");
    return value.text;
}

void writeInSession(Session& session, const std::function<void(sqlite3*)>& change)
{
    session.beginWriteTransaction();
    try {
        // Any exception from `change` rolls the session back and is rethrown, so nothing is
        // committed halfway.
        change(session.connection());
    } catch (...) {
        session.rollback();
        throw;
    }
    session.commit();
}

BookkeepingConnection::BookkeepingConnection(const Instance& instance) : db_(instance.openConnection())
{
    // Job sessions end their transactions before the queue writes; only a
    // user's long transaction makes it wait.
    sqlite3_busy_timeout(db_, 60000);
}

BookkeepingConnection::~BookkeepingConnection()
{
    sqlite3_close_v2(db_);
}

void BookkeepingConnection::write(const std::function<void(sqlite3*)>& change)
{
    // BEGIN IMMEDIATE takes the write lock up front, so a read-then-update inside `change` cannot
    // be split by another writer.
    execSql(db_, "BEGIN IMMEDIATE");
    try {
        change(db_);
        execSql(db_, "COMMIT");
    } catch (...) {
        // The ROLLBACK's own result is ignored so that the original exception propagates.
        sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

std::unique_ptr<Session> logonJobSession(Instance& instance, const std::string& user,
                                         const std::string& schema)
{
    // The job session does not keep its instance alive: the instance stops
    // its jobs, and so ends their sessions, before it goes.
    std::shared_ptr<Instance> unowned(std::shared_ptr<Instance>(), &instance);
    auto session = Session::logonTrusted(unowned, user);
    // The schema is set only when it differs from the user, since logon already starts in the
    // user's own schema.
    if (!schema.empty() && schema != user)
        session->setCurrentSchema(schema);
    ClientInfo info;
    info.program = "ORACLE.EXE (J000)";
    info.module = "DBMS_SCHEDULER";
    info.osUser = "SYSTEM";
    info.machine = "localhost";
    session->setClientInfo(info);
    return session;
}

void checkBlock(Session& session, const std::string& block)
{
    plsql::checkAnonymousBlock(session.plsqlHost(), block);
}

} // namespace vesk::emu::jobs
