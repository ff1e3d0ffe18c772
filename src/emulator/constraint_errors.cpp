#include "emulator/constraint_errors.h"

#include "emulator/sqlite_util.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace vesk::emu {
namespace {

struct ColumnRef
{
    std::string owner;
    std::string table;
    std::string column;
};

// "OWNER.T.C": SQLite's table name "OWNER.T" and the column.
std::optional<ColumnRef> splitColumnRef(std::string_view item)
{
    auto first = item.find('.');
    auto last = item.rfind('.');
    if (first == std::string_view::npos || last == first)
        return std::nullopt;
    return ColumnRef{std::string(item.substr(0, first)),
                     std::string(item.substr(first + 1, last - first - 1)),
                     std::string(item.substr(last + 1))};
}

std::string quoted(const ColumnRef& ref)
{
    return "(\"" + ref.owner + "\".\"" + ref.table + "\".\"" + ref.column + "\")";
}

// The unique index (named as its constraint for keys) whose columns are exactly these.
std::optional<std::string> uniqueIndexName(sqlite3* db, const std::vector<ColumnRef>& refs)
{
    SqliteStatement indexes(db, R"(SELECT i."OBJ#", o.NAME FROM "SYS.IND$" i
                                   JOIN "SYS.OBJ$" o ON o."OBJ#" = i."OBJ#"
                                   JOIN "SYS.OBJ$" t ON t."OBJ#" = i."BO#"
                                   JOIN "SYS.USER$" u ON u."USER#" = t."OWNER#"
                                   WHERE u.NAME = ?1 AND t.NAME = ?2 AND i.UNIQUENESS = 'UNIQUE')");
    indexes.bind(1, refs.front().owner).bind(2, refs.front().table);
    std::set<std::string> wanted;
    for (const auto& r : refs)
        wanted.insert(r.column);
    while (indexes.step()) {
        SqliteStatement columns(db,
                                R"(SELECT c.NAME FROM "SYS.ICOL$" ic JOIN "SYS.IND$" i ON i."OBJ#" = ic."OBJ#"
                                       JOIN "SYS.COL$" c ON c."OBJ#" = i."BO#" AND c."COL#" = ic."COL#"
                                       WHERE ic."OBJ#" = ?)");
        columns.bind(1, indexes.integer(0));
        std::set<std::string> have;
        while (columns.step())
            have.insert(columns.text(0));
        if (have == wanted)
            return indexes.text(1);
    }
    return std::nullopt;
}

} // namespace

std::optional<OraError> mapConstraintError(sqlite3* db, std::string_view message, StatementKind kind)
{
    constexpr std::string_view unique = "UNIQUE constraint failed: ";
    constexpr std::string_view notNull = "NOT NULL constraint failed: ";
    constexpr std::string_view check = "CHECK constraint failed: ";
    if (message.starts_with(unique)) {
        std::vector<ColumnRef> refs;
        std::string_view rest = message.substr(unique.size());
        // An index over expressions is named, not its columns: "index 'OWNER.NAME#I'".
        constexpr std::string_view byIndex = "index '";
        if (rest.starts_with(byIndex)) {
            std::string_view name = rest.substr(byIndex.size());
            name = name.substr(0, name.find('\''));
            if (name.ends_with("#I"))
                name.remove_suffix(2);
            return oraError(1, "unique constraint (" + std::string(name) + ") violated");
        }
        while (!rest.empty()) {
            auto comma = rest.find(", ");
            if (auto ref = splitColumnRef(rest.substr(0, comma)))
                refs.push_back(*ref);
            rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 2);
        }
        if (refs.empty())
            return std::nullopt;
        std::string name = uniqueIndexName(db, refs).value_or("SYS_C0000000");
        return oraError(1, "unique constraint (" + refs.front().owner + "." + name + ") violated");
    }
    if (message.starts_with(notNull)) {
        auto ref = splitColumnRef(message.substr(notNull.size()));
        if (!ref)
            return std::nullopt;
        if (kind == StatementKind::Update)
            return oraError(1407, "cannot update " + quoted(*ref) + " to NULL");
        return oraError(1400, "cannot insert NULL into " + quoted(*ref));
    }
    if (message.starts_with(check)) {
        return oraError(2290,
                        "check constraint (" + std::string(message.substr(check.size())) + ") violated");
    }
    return std::nullopt;
}

} // namespace vesk::emu
