#pragma once

// Pieces the DBMS_JOB and DBMS_SCHEDULER halves of the job queue share.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>

namespace vesk::emu {
class Instance;
class Session;
} // namespace vesk::emu

namespace vesk::emu::jobs {

// NEXT_DATE of a broken job, as Oracle parks it.
inline constexpr const char* kNeverDate = "4000-01-01 00:00:00";
// Oracle marks a job broken after this many failures in a row.
inline constexpr int64_t kMaxJobFailures = 16;

// Canonical date text plus seconds; seconds between two of them.
std::string addSeconds(const std::string& date, int64_t seconds);
int64_t secondsBetween(const std::string& later, const std::string& earlier);

// A date expression (INTERVAL, a PL/SQL repeat interval) evaluated in `session`
// as SELECT <expression> FROM DUAL; nullopt when it is NULL.
std::optional<std::string> evaluateDate(Session& session, const std::string& expression);

// Changes made by the job queue itself: in `session`'s transaction, committed
// at the end (DBMS_JOB.RUN and the scheduler's calls commit, as Oracle's do).
void writeInSession(Session& session, const std::function<void(sqlite3*)>& change);

// A connection of the job queue's own for the bookkeeping of jobs that run in
// sessions of their own: a cancelled job session must not lose its records.
class BookkeepingConnection
{
public:
    explicit BookkeepingConnection(const Instance& instance);
    ~BookkeepingConnection();
    BookkeepingConnection(const BookkeepingConnection&) = delete;
    BookkeepingConnection& operator=(const BookkeepingConnection&) = delete;
    sqlite3* get() const { return db_; }
    // BEGIN IMMEDIATE, change, COMMIT (ROLLBACK when it throws).
    void write(const std::function<void(sqlite3*)>& change);

private:
    sqlite3* db_ = nullptr;
};

// A session of the job's user for one run, as Oracle's job slaves log on:
// no password, the job's schema current, V$SESSION shows the job slave.
std::unique_ptr<Session> logonJobSession(Instance& instance, const std::string& user,
                                         const std::string& schema);

// Compiles an anonymous block in `session` without running it: ORA-06550 with
// the PL/SQL errors when it does not compile (SUBMIT with no_parse => FALSE).
void checkBlock(Session& session, const std::string& block);

std::string upperText(std::string_view text);
std::string trimText(std::string_view text);

} // namespace vesk::emu::jobs
