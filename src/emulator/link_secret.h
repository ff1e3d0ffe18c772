#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vesk::emu {

// Database link passwords are kept sealed (AES-256-GCM) under a key of the
// instance, which lives in a file of its own beside the instance file (mode
// 0600), never in the database: a copy of the instance file alone does not
// give the remote passwords away. `context` binds the sealed text to its link
// (owner and name), so that it cannot be moved to another link's row.
class LinkSecret
{
public:
    // The key file of the instance file `instanceFile` ("<NAME>.linkkey").
    static std::filesystem::path keyFileOf(const std::filesystem::path& instanceFile);

    explicit LinkSecret(const std::filesystem::path& instanceFile);

    // Hex text: nonce, cipher text, tag.
    std::string seal(std::string_view password, std::string_view context) const;
    // ORA-01017 when the text was not sealed by this key for this context (the
    // remote cannot be logged on to without the right password either).
    std::string open(std::string_view sealed, std::string_view context) const;

private:
    std::string key_; // 32 bytes
};

} // namespace vesk::emu
