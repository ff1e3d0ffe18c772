#pragma once

#include "emulator/catalog/catalog_schema.h"
#include "emulator/sql/catalog_view.h"

#include <cstdint>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace vesk::emu {
class Session;
}

namespace vesk::emu::catalog {

// One row of OBJ$ with its owner's name.
struct ObjectEntry
{
    int64_t objectId = 0;
    int64_t ownerId = 0;
    std::string owner;
    std::string name;
    ObjectType type = ObjectType::Table;
};

// Looks an object up by owner and name in the namespace of `type`.
std::optional<ObjectEntry> findObject(sqlite3* db, std::string_view owner, std::string_view name,
                                      int nameSpace = 1);
std::optional<ObjectEntry> findObjectById(sqlite3* db, int64_t objectId);
std::vector<CatalogColumn> loadColumns(sqlite3* db, int64_t objectId);
DataType dataTypeFromCatalog(std::string_view name, std::optional<int64_t> length,
                             std::optional<int64_t> precision, std::optional<int64_t> scale);
ObjectKind objectKindOf(ObjectType type);

// The catalog as the translator of one session sees it: the current schema
// first, then public synonyms; synonyms are followed to their target.
class SessionCatalog : public CatalogView
{
public:
    explicit SessionCatalog(Session& session) : session_(session) {}

    std::string currentSchema() const override;
    std::optional<CatalogObject> resolve(const std::string& schema, const std::string& name) const override;
    std::optional<CatalogFunction> resolveFunction(const std::vector<std::string>& parts) const override;
    std::optional<CatalogObject> resolveRemote(const std::string& schema, const std::string& name,
                                               const std::string& link) const override;
    // True when a translation through this view read objects over a link.
    bool readsLinks() const { return readsLinks_; }

    // The full description of a known object (tables, views, sequences).
    CatalogObject describe(const ObjectEntry& entry) const;
    // Resolves to the OBJ$ row (synonyms followed); nullopt when not visible.
    std::optional<ObjectEntry> resolveEntry(const std::string& schema, const std::string& name) const;
    // Every object resolved from now on is also added to `log` (the statement
    // pipeline checks the privileges a statement needs on them).
    void logAccessTo(std::vector<ObjectEntry>* log) { accessLog_ = log; }

private:
    // Oracle shows another schema's object only to those granted it (directly,
    // through PUBLIC or a role) or holding the matching ANY privilege; to the
    // others it does not exist (ORA-00942).
    bool visible(const ObjectEntry& entry) const;

    Session& session_;
    mutable bool readsLinks_ = false;
    std::vector<ObjectEntry>* accessLog_ = nullptr;
};

} // namespace vesk::emu::catalog
