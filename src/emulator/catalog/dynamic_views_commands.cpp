#include "emulator/catalog/dynamic_views_commands.h"

#include "emulator/ora_error.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"

#include <cctype>
#include <charconv>
#include <string>
#include <vector>

namespace vesk::emu {
namespace {

// Words upper-cased; a quoted part stays one word with its quotes.
std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[i]))) {
            ++i;
            continue;
        }
        size_t start = i;
        if (text[i] == '\'') {
            size_t end = text.find('\'', i + 1);
            i = end == std::string_view::npos ? text.size() : end + 1;
            out.emplace_back(text.substr(start, i - start));
            continue;
        }
        while (i < text.size() && !std::isspace(static_cast<unsigned char>(text[i])) && text[i] != '\'')
            ++i;
        std::string word(text.substr(start, i - start));
        for (char& c : word)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out.push_back(std::move(word));
    }
    return out;
}

bool parseNumber(std::string_view text, int64_t& value)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size();
}

void killSession(Session& session, const std::string& quoted)
{
    std::string id = quoted.size() >= 2 && quoted.front() == '\'' && quoted.back() == '\''
                         ? quoted.substr(1, quoted.size() - 2)
                         : std::string();
    size_t comma = id.find(',');
    int64_t sid = 0, serial = 0;
    if (comma == std::string::npos || !parseNumber(std::string_view(id).substr(0, comma), sid) ||
        !parseNumber(std::string_view(id).substr(comma + 1), serial))
        throw oraError(26, "missing or invalid session ID");
    if (sid == session.sid())
        throw oraError(27, "cannot kill current session");
    if (!session.instance().sessionRegistry().kill(sid, serial))
        throw oraError(30, "User session ID does not exist.");
}

} // namespace

bool runAlterSystemCommand(Session& session, std::string_view text)
{
    auto w = words(text);
    if (w.size() >= 3 && w[0] == "KILL" && w[1] == "SESSION") {
        session.requireSystemPrivilege("ALTER SYSTEM");
        killSession(session, w[2]);
        return true;
    }
    return false;
}

void alterRollbackSegment(sqlite3* db, std::string_view name, bool online)
{
    SqliteStatement update(db, R"(UPDATE "SYS.UNDO$" SET STATUS = ?2 WHERE NAME = ?1)");
    update.bind(1, name).bind(2, std::string_view(online ? "ONLINE" : "OFFLINE"));
    update.run();
    if (sqlite3_changes(db) == 0)
        throw oraError(1534, "rollback segment '" + std::string(name) + "' doesn't exist");
}

} // namespace vesk::emu
