/*
 * Wraps a SessionCatalog and passes each lookup through. When a lookup succeeds, it appends the
 * synonyms passed and the final object to resolved_, so after a translation the caller can read
 * what it depended on. Remote lookups go to the session's database links and are never recorded.
 */
#include "emulator/catalog/recording_catalog.h"

#include "emulator/db_links.h"
#include "emulator/session.h"
#include "emulator/sqlite_util.h"

namespace vesk::emu::catalog {

std::vector<ObjectEntry> RecordingCatalog::chain(const std::string& schema, const std::string& name) const
{
    std::vector<ObjectEntry> out;
    // Resolution through inner_ comes first. A name that does not resolve or is not visible yields
    // an empty chain, even if synonyms for it exist.
    auto target = inner_.resolveEntry(schema, name);
    if (!target)
        return out;
    sqlite3* db = session_.connection();
    auto entry =
        schema.empty() ? findObject(db, session_.currentSchema(), name) : findObject(db, schema, name);
    if (!entry && schema.empty())
        entry = findObject(db, "PUBLIC", name);
    // resolveEntry has already succeeded, so looping or linked synonym chains never reach this
    // walk. The 16-hop cap only bounds it.
    for (int hops = 0; entry && entry->type == ObjectType::Synonym && hops < 16; ++hops) {
        out.push_back(*entry);
        SqliteStatement next(db, R"(SELECT OWNER, NAME FROM "SYS.SYN$" WHERE "OBJ#" = ?)");
        next.bind(1, entry->objectId);
        if (!next.step())
            break;
        entry = findObject(db, next.text(0), next.text(1));
    }
    // The last element is always the object resolveEntry reached, even if the synonym walk stopped
    // early.
    out.push_back(*target);
    return out;
}

std::optional<CatalogObject> RecordingCatalog::resolve(const std::string& schema,
                                                       const std::string& name) const
{
    auto object = inner_.resolve(schema, name);
    if (object) {
        auto found = chain(schema, name);
        resolved_.insert(resolved_.end(), found.begin(), found.end());
    }
    return object;
}

std::optional<CatalogObject> RecordingCatalog::resolveRemote(const std::string& schema,
                                                             const std::string& name,
                                                             const std::string& link) const
{
    return session_.dbLinks().remoteObject(schema, name, link);
}

std::optional<CatalogFunction> RecordingCatalog::resolveFunction(const std::vector<std::string>& parts) const
{
    auto function = inner_.resolveFunction(parts);
    if (function) {
        // A packaged function is recorded by its package name under its real owner, so the
        // dependency is on the package, not on the function inside it.
        auto found = chain(function->owner, function->package.empty() ? function->name : function->package);
        resolved_.insert(resolved_.end(), found.begin(), found.end());
    }
    return function;
}

} // namespace vesk::emu::catalog
