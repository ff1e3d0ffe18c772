/*
 * Answers name lookups for SQL translation by reading SYS.OBJ$, SYS.USER$, SYS.SYN$, SYS.COL$,
 * SYS.SOURCE$ and SYS.OBJAUTH$ on the session's connection. resolveEntry finds a name in the given
 * schema, or in the current schema and then PUBLIC. It then follows synonyms and filters the
 * result through visible(). resolve and resolveFunction build on resolveEntry, and describe turns
 * an entry into columns and an SQLite table name. resolve recompiles views whose status is 5
 * before describing them.
 */
#include "emulator/catalog/session_catalog.h"

#include "emulator/catalog/view_compiler.h"
#include "emulator/db_links.h"
#include "emulator/ora_error.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"

#include <cctype>

namespace vesk::emu::catalog {
namespace {

// NULL becomes nullopt, so dataTypeFromCatalog can tell a missing length from a length of 0.
std::optional<int64_t> optionalInteger(const SqliteStatement& stmt, int column)
{
    if (stmt.isNull(column))
        return std::nullopt;
    return stmt.integer(column);
}

// The declared RETURN type of function `name` in the stored source of
// `objectId` (the function itself or its package spec). Only the
// type family matters to SQL: numbers, dates, text.
DataType returnTypeIn(sqlite3* db, int64_t objectId, const std::string& name)
{
    SqliteStatement lines(db, R"(SELECT SOURCE FROM "SYS.SOURCE$" WHERE "OBJ#" = ?1 ORDER BY LINE)");
    lines.bind(1, objectId);
    std::string source;
    while (lines.step())
        source += lines.optionalText(0).value_or("");
    // The source is upper-cased but name is not. name therefore matches only when it is already
    // upper-case.
    for (auto& c : source)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    DataType type;
    size_t at = source.find("FUNCTION " + name);
    if (at == std::string::npos)
        return type;
    size_t ret = source.find("RETURN", at);
    if (ret == std::string::npos)
        return type;
    // ret + 6 skips the word RETURN, and at most 8 characters are kept. This is why PLS_INTEGER
    // and BINARY_INTEGER are tested by 8-character prefixes. "RETURN  pls_integer IS" yields
    // "PLS_INTE", which maps to Number. VARCHAR2 and any other word leave the default DataType.
    size_t start = source.find_first_not_of(" \t\r\n", ret + 6);
    std::string word = start == std::string::npos ? "" : source.substr(start, 8);
    if (word.starts_with("NUMBER") || word.starts_with("INTEGER") || word.starts_with("PLS_INTE") ||
        word.starts_with("BINARY_I") || word.starts_with("FLOAT"))
        type.type = OraType::Number;
    else if (word.starts_with("DATE"))
        type.type = OraType::Date;
    return type;
}

// The column order must match the SELECT lists in findObject and findObjectById. TYPE# is cast
// straight to ObjectType.
ObjectEntry readEntry(const SqliteStatement& stmt)
{
    return ObjectEntry{stmt.integer(0), stmt.integer(1), stmt.text(2), stmt.text(3),
                       static_cast<ObjectType>(stmt.integer(4))};
}

} // namespace

std::optional<ObjectEntry> findObject(sqlite3* db, std::string_view owner, std::string_view name,
                                      int nameSpace)
{
    SqliteStatement find(db, R"(SELECT o."OBJ#", o."OWNER#", u.NAME, o.NAME, o."TYPE#"
                                FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                                WHERE u.NAME = ?1 AND o.NAME = ?2 AND o.NAMESPACE = ?3)");
    // Owner and name are compared exactly, with no case folding, and only in the namespace given.
    find.bind(1, owner).bind(2, name).bind(3, int64_t(nameSpace));
    if (!find.step())
        return std::nullopt;
    return readEntry(find);
}

std::optional<ObjectEntry> findObjectById(sqlite3* db, int64_t objectId)
{
    SqliteStatement find(db, R"(SELECT o."OBJ#", o."OWNER#", u.NAME, o.NAME, o."TYPE#"
                                FROM "SYS.OBJ$" o JOIN "SYS.USER$" u ON u."USER#" = o."OWNER#"
                                WHERE o."OBJ#" = ?1)");
    find.bind(1, objectId);
    if (!find.step())
        return std::nullopt;
    return readEntry(find);
}

DataType dataTypeFromCatalog(std::string_view name, std::optional<int64_t> length,
                             std::optional<int64_t> precision, std::optional<int64_t> scale)
{
    DataType type;
    struct Name
    {
        std::string_view text;
        OraType type;
    };
    static constexpr Name names[] = {{"VARCHAR2", OraType::Varchar2}, {"CHAR", OraType::Char},
                                     {"NUMBER", OraType::Number},     {"FLOAT", OraType::Float},
                                     {"DATE", OraType::Date},         {"LONG", OraType::Long},
                                     {"CLOB", OraType::Clob},         {"BLOB", OraType::Blob},
                                     {"RAW", OraType::Raw},           {"ROWID", OraType::Rowid}};
    // A name missing from the table leaves the default type.
    for (const auto& n : names)
        if (n.text == name)
            type.type = n.type;
    // Length is kept only for VARCHAR2, CHAR and RAW, while precision and scale are kept for any
    // type. ("NUMBER", null, 10, 2) gives Number with precision 10 and scale 2.
    if (type.type == OraType::Varchar2 || type.type == OraType::Char || type.type == OraType::Raw)
        if (length)
            type.length = static_cast<int>(*length);
    if (precision)
        type.precision = static_cast<int>(*precision);
    if (scale)
        type.scale = static_cast<int>(*scale);
    return type;
}

std::vector<CatalogColumn> loadColumns(sqlite3* db, int64_t objectId)
{
    SqliteStatement read(db, R"(SELECT NAME, DATA_TYPE, DATA_LENGTH, DATA_PRECISION, DATA_SCALE, NULLABLE,
                                DATA_DEFAULT FROM "SYS.COL$" WHERE "OBJ#" = ? ORDER BY "COL#")");
    read.bind(1, objectId);
    std::vector<CatalogColumn> columns;
    while (read.step()) {
        CatalogColumn column;
        column.name = read.text(0);
        column.type = dataTypeFromCatalog(read.text(1), optionalInteger(read, 2), optionalInteger(read, 3),
                                          optionalInteger(read, 4));
        // Any NULLABLE value other than "N", including an empty one, counts as nullable.
        column.nullable = read.text(5) != "N";
        column.defaultText = read.optionalText(6);
        columns.push_back(std::move(column));
    }
    return columns;
}

ObjectKind objectKindOf(ObjectType type)
{
    switch (type) {
    case ObjectType::Table:
        return ObjectKind::Table;
    case ObjectType::View:
        return ObjectKind::View;
    case ObjectType::Sequence:
        return ObjectKind::Sequence;
    case ObjectType::Procedure:
        return ObjectKind::Procedure;
    case ObjectType::Function:
        return ObjectKind::Function;
    case ObjectType::Package:
        return ObjectKind::Package;
    default:
        return ObjectKind::Other;
    }
}

std::string SessionCatalog::currentSchema() const
{
    return session_.currentSchema();
}

std::optional<ObjectEntry> SessionCatalog::resolveEntry(const std::string& schema,
                                                        const std::string& name) const
{
    sqlite3* db = session_.connection();
    std::optional<ObjectEntry> entry;
    // A qualified name is looked up only in its schema. An unqualified one tries the current
    // schema first, so a private object hides a PUBLIC synonym of the same name.
    if (!schema.empty()) {
        entry = findObject(db, schema, name);
    } else {
        entry = findObject(db, session_.currentSchema(), name);
        if (!entry)
            entry = findObject(db, "PUBLIC", name);
    }
    // Synonyms lead on, also to other synonyms; a loop ends in ORA-01775.
    for (int hops = 0; entry && entry->type == ObjectType::Synonym; ++hops) {
        // Up to 17 synonyms are followed. Meeting an 18th raises ORA-01775, which is how a cycle
        // ends.
        if (hops > 16)
            throw oraError(1775, "looping chain of synonyms");
        SqliteStatement target(db, R"(SELECT OWNER, NAME, NODE FROM "SYS.SYN$" WHERE "OBJ#" = ?)");
        target.bind(1, entry->objectId);
        // A synonym without a SYN$ row resolves to nothing.
        if (!target.step())
            return std::nullopt;
        if (!target.isNull(2))
            return std::nullopt; // a synonym over a database link: links come later
        // The target is looked up only in the named owner's schema, with no PUBLIC fallback. A
        // missing target ends the loop with no entry.
        entry = findObject(db, target.text(0), target.text(1));
    }
    // Visibility is checked only on the final object, not on the synonyms passed.
    if (entry && !visible(*entry))
        return std::nullopt;
    // Only visible entries reach accessLog_.
    if (entry && accessLog_)
        accessLog_->push_back(*entry);
    return entry;
}

std::optional<CatalogFunction> SessionCatalog::resolveFunction(const std::vector<std::string>& parts) const
{
    // When the SYS.SOURCE$ table is absent, no stored function resolves.
    if (parts.empty() || parts.size() > 3 ||
        !queryInteger(session_.connection(), "SELECT 1 FROM sqlite_master WHERE name = 'SYS.SOURCE$'"))
        return std::nullopt;
    const std::string& name = parts.back();
    auto packaged = [&](const std::string& schema,
                        const std::string& package) -> std::optional<CatalogFunction> {
        auto entry = resolveEntry(schema, package);
        if (!entry || entry->type != ObjectType::Package)
            return std::nullopt;
        return CatalogFunction{entry->owner, entry->name, name,
                               returnTypeIn(session_.connection(), entry->objectId, name)};
    };
    // Three parts are schema.package.function. Two parts are first tried as package.function, then
    // as schema.function. For ["HR","F"], if HR resolves to a package, F is taken from it;
    // otherwise function F is looked up in schema HR.
    if (parts.size() == 3)
        return packaged(parts[0], parts[1]);
    if (parts.size() == 2) {
        if (auto f = packaged("", parts[0]))
            return f;
    }
    auto entry = resolveEntry(parts.size() == 2 ? parts[0] : "", name);
    if (!entry || entry->type != ObjectType::Function)
        return std::nullopt;
    return CatalogFunction{entry->owner, "", entry->name,
                           returnTypeIn(session_.connection(), entry->objectId, entry->name)};
}

bool SessionCatalog::visible(const ObjectEntry& entry) const
{
    const bool sessionRights = session_.sessionRightsInForce();
    if ((sessionRights && session_.isSysDba()) || entry.owner == session_.rightsUser())
        return true;
    // An object grant to the user, to PUBLIC or to one of the user's roles
    // (inside definer-rights code the owner's roles do not count).
    sqlite3* db = session_.connection();
    // The bind order here is ?1 object id and ?2 user id, the reverse of the queries in
    // object_privileges.cpp. Under session rights, grants to roles held through roles count.
    // Otherwise only direct and PUBLIC grants count.
    SqliteStatement granted(db, sessionRights ? R"(
        WITH RECURSIVE grantees(id) AS (
          SELECT ?2 UNION SELECT 1
          UNION SELECT r."ROLE#" FROM "SYS.ROLEAUTH$" r JOIN grantees g ON r."GRANTEE#" = g.id)
        SELECT 1 FROM "SYS.OBJAUTH$" a JOIN grantees g ON a."GRANTEE#" = g.id WHERE a."OBJ#" = ?1 LIMIT 1)"
                                              : R"(
        SELECT 1 FROM "SYS.OBJAUTH$" WHERE "OBJ#" = ?1 AND "GRANTEE#" IN (?2, 1) LIMIT 1)");
    granted.bind(1, entry.objectId).bind(2, session_.rightsUserId());
    if (granted.step())
        return true;
    // The ANY privileges: SYS's objects only through SELECT ANY DICTIONARY.
    if (entry.owner == "SYS")
        return session_.hasSystemPrivilege("SELECT ANY DICTIONARY");
    switch (entry.type) {
    case ObjectType::Table:
    case ObjectType::View:
        // Any one of the four table ANY privileges makes a table or view visible, since each of
        // them needs the object to be found.
        return session_.hasSystemPrivilege("SELECT ANY TABLE") ||
               session_.hasSystemPrivilege("INSERT ANY TABLE") ||
               session_.hasSystemPrivilege("UPDATE ANY TABLE") ||
               session_.hasSystemPrivilege("DELETE ANY TABLE");
    case ObjectType::Sequence:
        return session_.hasSystemPrivilege("SELECT ANY SEQUENCE");
    case ObjectType::Procedure:
    case ObjectType::Function:
    case ObjectType::Package:
        return session_.hasSystemPrivilege("EXECUTE ANY PROCEDURE");
    // Types not listed are visible without any grant.
    default:
        return true;
    }
}

CatalogObject SessionCatalog::describe(const ObjectEntry& entry) const
{
    CatalogObject object;
    object.kind = objectKindOf(entry.type);
    object.owner = entry.owner;
    object.name = entry.name;
    object.objectId = entry.objectId;
    // Only tables and views get an SQLite table name "OWNER.NAME" and columns, and only tables get
    // a rowid.
    if (entry.type == ObjectType::Table || entry.type == ObjectType::View) {
        object.sqliteName = entry.owner + "." + entry.name;
        object.columns = loadColumns(session_.connection(), entry.objectId);
        object.hasRowid = entry.type == ObjectType::Table;
    }
    return object;
}

std::optional<CatalogObject> SessionCatalog::resolveRemote(const std::string& schema, const std::string& name,
                                                           const std::string& link) const
{
    // readsLinks_ is set even when the remote lookup finds nothing.
    readsLinks_ = true;
    return session_.dbLinks().localCopy(schema, name, link);
}

std::optional<CatalogObject> SessionCatalog::resolve(const std::string& schema, const std::string& name) const
{
    auto entry = resolveEntry(schema, name);
    if (!entry)
        return std::nullopt;
    if (entry->type == ObjectType::View) {
        // Something it reads changed since it was made: it is compiled again on use.
        SqliteStatement status(session_.connection(), R"(SELECT STATUS FROM "SYS.OBJ$" WHERE "OBJ#" = ?1)");
        status.bind(1, entry->objectId);
        // Status 5 triggers recompileView. If that fails, viewHasErrors handles the entry; on
        // success, describe then reads the recompiled view's columns.
        if (status.step() && status.integer(0) == 5 && !recompileView(session_, *entry))
            viewHasErrors(*entry);
    }
    return describe(*entry);
}

} // namespace vesk::emu::catalog
