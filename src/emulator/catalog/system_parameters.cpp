/*
 * Handles ALTER SYSTEM SET and SET TRANSACTION for one session. setSystemParameter finds the name
 * in a fixed table of known parameters, checks and normalizes the value by its kind and range, and
 * then writes it to PARAMETER$ as an upsert. It uses the session's open write transaction if there
 * is one, and otherwise a short transaction of its own. setTransaction only checks that no
 * transaction is open and, for USE ROLLBACK SEGMENT, that the named segment exists in UNDO$ and is
 * online.
 */
#include "emulator/catalog/system_parameters.h"

#include "emulator/ora_error.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"

#include <cctype>
#include <vector>

namespace vesk::emu::catalog {
namespace {

// How a value is checked: Text is stored exactly as given, Integer must parse and fall in range,
// and Boolean must be TRUE or FALSE in any case.
enum class ValueKind
{
    Text,
    Integer,
    Boolean
};

// One accepted parameter. isStatic parameters reject every scope except SPFILE.
struct KnownParameter
{
    const char* name;
    bool isStatic;
    ValueKind kind;
    // Inclusive bounds, read only when kind is Integer; Text and Boolean entries leave them at 0.
    long long minimum = 0;
    long long maximum = 0;
};

// The initialization parameters of an Oracle 19 instance that tools and
// administrators set; the rest of Oracle's list has no meaning here.
constexpr KnownParameter knownParameters[] = {
    {"aq_tm_processes", false, ValueKind::Integer, 0, 40},
    {"audit_trail", true, ValueKind::Text},
    {"background_dump_dest", false, ValueKind::Text},
    {"compatible", true, ValueKind::Text},
    {"control_files", true, ValueKind::Text},
    {"core_dump_dest", false, ValueKind::Text},
    {"cursor_sharing", false, ValueKind::Text},
    {"db_block_size", true, ValueKind::Integer, 2048, 32768},
    {"db_cache_size", false, ValueKind::Integer, 0, 1LL << 50},
    {"db_domain", true, ValueKind::Text},
    {"db_file_multiblock_read_count", false, ValueKind::Integer, 0, 1024},
    {"db_files", true, ValueKind::Integer, 1, 65534},
    {"db_name", true, ValueKind::Text},
    {"db_recovery_file_dest", false, ValueKind::Text},
    {"db_recovery_file_dest_size", false, ValueKind::Integer, 0, 1LL << 50},
    {"diagnostic_dest", false, ValueKind::Text},
    {"dispatchers", false, ValueKind::Text},
    {"fast_start_mttr_target", false, ValueKind::Integer, 0, 3600},
    {"global_names", false, ValueKind::Boolean},
    {"instance_name", true, ValueKind::Text},
    {"job_queue_processes", false, ValueKind::Integer, 0, 4000},
    {"large_pool_size", false, ValueKind::Integer, 0, 1LL << 50},
    {"local_listener", false, ValueKind::Text},
    {"log_archive_dest", false, ValueKind::Text},
    {"log_archive_dest_1", false, ValueKind::Text},
    {"log_archive_format", true, ValueKind::Text},
    {"log_buffer", true, ValueKind::Integer, 0, 1LL << 40},
    {"log_checkpoint_interval", false, ValueKind::Integer, 0, 1LL << 31},
    {"log_checkpoint_timeout", false, ValueKind::Integer, 0, 1LL << 31},
    {"max_dump_file_size", false, ValueKind::Text},
    {"memory_target", false, ValueKind::Integer, 0, 1LL << 50},
    {"nls_date_format", false, ValueKind::Text},
    {"nls_language", false, ValueKind::Text},
    {"nls_territory", false, ValueKind::Text},
    {"open_cursors", false, ValueKind::Integer, 0, 65535},
    {"optimizer_mode", false, ValueKind::Text},
    {"parallel_max_servers", false, ValueKind::Integer, 0, 3600},
    {"pga_aggregate_target", false, ValueKind::Integer, 0, 1LL << 50},
    {"processes", true, ValueKind::Integer, 6, 20000},
    {"recyclebin", false, ValueKind::Text},
    {"remote_login_passwordfile", true, ValueKind::Text},
    {"resource_limit", false, ValueKind::Boolean},
    {"service_names", false, ValueKind::Text},
    {"sessions", true, ValueKind::Integer, 1, 65536},
    {"sga_target", false, ValueKind::Integer, 0, 1LL << 50},
    {"shared_pool_size", false, ValueKind::Integer, 0, 1LL << 50},
    {"shared_servers", false, ValueKind::Integer, 0, 20000},
    {"sql_trace", false, ValueKind::Boolean},
    {"statistics_level", false, ValueKind::Text},
    {"timed_statistics", false, ValueKind::Boolean},
    {"undo_management", true, ValueKind::Text},
    {"undo_retention", false, ValueKind::Integer, 0, 1LL << 31},
    {"undo_tablespace", false, ValueKind::Text},
    {"user_dump_dest", false, ValueKind::Text},
    // Static in Oracle; here UTL_FILE reads it when a file is opened, so it
    // changes at once (the instance never restarts).
    {"utl_file_dir", false, ValueKind::Text},
    {"workarea_size_policy", false, ValueKind::Text},
};

// Byte-wise ASCII case folding. The cast to unsigned char keeps bytes above 127 out of tolower's
// undefined range.
std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string upper(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

// Sizes may carry K, M or G, as in Oracle.
std::optional<long long> integerValue(std::string_view text)
{
    // An empty text is never a number, so an empty value for an Integer parameter ends in
    // ORA-02097.
    if (text.empty())
        return std::nullopt;
    long long value = 0;
    size_t i = 0;
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
        // Stops before value*10 can leave long long. No accepted maximum is near this bound, so
        // such inputs fail anyway.
        if (value > (1LL << 52))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    if (i == 0)
        return std::nullopt;
    // One character after the digits must be a unit. For example, "8K" reads 8, stops at i=1,
    // finds i+1 == 2 == size, and returns 8 << 10 = 8192. "8KB" stops at i=1 with 3 characters, so
    // it returns nullopt.
    if (i + 1 == text.size()) {
        char unit = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
        if (unit == 'K')
            value <<= 10;
        else if (unit == 'M')
            value <<= 20;
        else if (unit == 'G')
            value <<= 30;
        else
            return std::nullopt;
    } else if (i != text.size()) {
        // Two or more characters after the digits, so anything like "10 M" or "5MB" is rejected.
        return std::nullopt;
    }
    return value;
}

// Shared by the range and Boolean checks so they raise the same ORA-02097.
OraError invalidValue()
{
    return oraError(2097, "parameter cannot be modified because specified value is invalid");
}

} // namespace

void setSystemParameter(Session& session, std::string_view name, std::string_view value,
                        std::string_view scope)
{
    // Matching ignores case, and the lower-case form is also the NAME key stored in PARAMETER$.
    std::string key = lower(name);
    const KnownParameter* known = nullptr;
    // Linear scan of a few dozen entries. The names are distinct, so at most one matches.
    for (const auto& p : knownParameters)
        if (key == p.name)
            known = &p;
    if (!known)
        throw oraError(2065, "illegal option for ALTER SYSTEM");
    // Text values are kept verbatim; the branches below replace the string for the other kinds.
    std::string stored(value);
    if (known->kind == ValueKind::Integer) {
        auto number = integerValue(value);
        if (!number || *number < known->minimum || *number > known->maximum)
            throw invalidValue();
        // Stores the expanded number, so "1M" is saved as "1048576" and later readers never see
        // unit suffixes.
        stored = std::to_string(*number);
    } else if (known->kind == ValueKind::Boolean) {
        // Booleans are stored in upper case, so "true" and "True" are both saved as "TRUE".
        stored = upper(value);
        if (stored != "TRUE" && stored != "FALSE")
            throw invalidValue();
    }
    std::string where = upper(scope);
    // SPFILE is checked before the static test, so a static parameter with SCOPE=SPFILE succeeds
    // but nothing is written. Any other scope text, including an empty one, falls through to the
    // in-memory path.
    if (where == "SPFILE")
        return; // takes effect at the next startup: the running value stays
    if (known->isStatic)
        throw oraError(2095, "specified initialization parameter cannot be modified");
    // The upsert keeps one row per NAME. Setting the same parameter again replaces its value
    // instead of failing on the key.
    sqlite3* db = session.connection();
    SqliteStatement store(db, R"(INSERT INTO "SYS.PARAMETER$" (NAME, VALUE) VALUES (?1, ?2)
                                  ON CONFLICT (NAME) DO UPDATE SET VALUE = excluded.VALUE)");
    store.bind(1, key).bind(2, stored);
    // Inside a transaction the session holds the write lock, so the value is
    // written there; otherwise in a short transaction of its own.
    if (session.holdsWriteLock()) {
        store.run();
        return;
    }
    // The write is committed on its own, so it stays even if the session never commits anything
    // else; a failure rolls back and rethrows the original error.
    session.beginWriteTransaction();
    try {
        store.run();
    } catch (...) {
        session.rollback();
        throw;
    }
    session.commit();
}

// Only USE ROLLBACK SEGMENT is examined. Every other form passes once the transaction check
// succeeds.
void setTransaction(Session& session, std::string_view text)
{
    if (session.inTransaction())
        throw oraError(1453, "SET TRANSACTION must be first statement of transaction");
    // USE ROLLBACK SEGMENT name
    std::vector<std::string> words;
    std::string word;
    // The extra trailing space flushes the last word. Words are split on whitespace and
    // upper-cased as they are collected.
    for (char c : std::string(text) + " ") {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!word.empty())
                words.push_back(upper(word));
            word.clear();
        } else {
            word += c;
        }
    }
    // Too few words or another leading phrase returns quietly, which is how READ ONLY and other
    // options are accepted.
    if (words.size() < 4 || words[0] != "USE" || words[1] != "ROLLBACK" || words[2] != "SEGMENT")
        return;
    std::string segment = words[3];
    // Strips one pair of surrounding double quotes. The word is already upper-case at this point,
    // so the UNDO$ lookup compares the capitalized text.
    if (segment.size() >= 2 && segment.front() == '"' && segment.back() == '"')
        segment = segment.substr(1, segment.size() - 2);
    SqliteStatement find(session.connection(), R"(SELECT STATUS FROM "SYS.UNDO$" WHERE NAME = ?)");
    find.bind(1, segment);
    // No row means no segment of that name. A row with any STATUS other than ONLINE is reported as
    // not online.
    if (!find.step())
        throw oraError(1534, "rollback segment '" + segment + "' doesn't exist");
    if (find.text(0) != "ONLINE")
        throw oraError(1598, "rollback segment '" + segment + "' is not online");
}

} // namespace vesk::emu::catalog
