#pragma once

#include "emulator/catalog/session_catalog.h"

#include <vector>

namespace vesk::emu::catalog {

// The session's catalog, noting every object a translation resolves (and the
// synonyms it passes on the way): what a view or stored code depends on.
class RecordingCatalog : public CatalogView
{
public:
    explicit RecordingCatalog(Session& session) : session_(session), inner_(session) {}

    std::string currentSchema() const override { return inner_.currentSchema(); }
    std::optional<CatalogObject> resolve(const std::string& schema, const std::string& name) const override;
    std::optional<CatalogFunction> resolveFunction(const std::vector<std::string>& parts) const override;
    // Remote objects are described as the link's user sees them; they are not
    // among the local dependencies.
    std::optional<CatalogObject> resolveRemote(const std::string& schema, const std::string& name,
                                               const std::string& link) const override;

    // The objects resolved so far, in order (repeats included).
    const std::vector<ObjectEntry>& resolved() const { return resolved_; }
    // The synonyms `schema.name` passes through, then what it ends at; empty when unknown.
    std::vector<ObjectEntry> chain(const std::string& schema, const std::string& name) const;

private:
    Session& session_;
    SessionCatalog inner_;
    mutable std::vector<ObjectEntry> resolved_;
};

} // namespace vesk::emu::catalog
