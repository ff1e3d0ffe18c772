#pragma once

#include <string>
#include <string_view>

namespace vesk::emu {

// Passwords are kept only as salted PBKDF2-HMAC-SHA256 hashes, in the text form
// "PBKDF2-SHA256$<iterations>$<salt hex>$<hash hex>", so that the cost can be
// raised later without breaking stored hashes.
std::string hashPassword(std::string_view password);
// Compares in constant time; false for a malformed stored hash.
bool verifyPassword(std::string_view password, std::string_view storedHash);

} // namespace vesk::emu
