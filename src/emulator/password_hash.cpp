#include "emulator/password_hash.h"

#include <cstdint>
#include <nettle/pbkdf2.h>
#include <stdexcept>
#include <sys/random.h>
#include <vector>

namespace vesk::emu {
namespace {

constexpr unsigned defaultIterations = 10000;
constexpr size_t saltBytes = 16;
constexpr size_t hashBytes = 32;
constexpr std::string_view scheme = "PBKDF2-SHA256";

std::string toHex(const uint8_t* data, size_t size)
{
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += digits[data[i] >> 4];
        out += digits[data[i] & 15];
    }
    return out;
}

bool fromHex(std::string_view text, std::vector<uint8_t>& out)
{
    if (text.size() % 2)
        return false;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    return true;
}

std::vector<uint8_t> derive(std::string_view password, const std::vector<uint8_t>& salt, unsigned iterations)
{
    std::vector<uint8_t> out(hashBytes);
    pbkdf2_hmac_sha256(password.size(), reinterpret_cast<const uint8_t*>(password.data()), iterations,
                       salt.size(), salt.data(), out.size(), out.data());
    return out;
}

} // namespace

std::string hashPassword(std::string_view password)
{
    std::vector<uint8_t> salt(saltBytes);
    size_t filled = 0;
    while (filled < salt.size()) {
        ssize_t got = getrandom(salt.data() + filled, salt.size() - filled, 0);
        if (got < 0)
            throw std::runtime_error("no random source for the password salt");
        filled += static_cast<size_t>(got);
    }
    auto hash = derive(password, salt, defaultIterations);
    return std::string(scheme) + "$" + std::to_string(defaultIterations) + "$" +
           toHex(salt.data(), salt.size()) + "$" + toHex(hash.data(), hash.size());
}

bool verifyPassword(std::string_view password, std::string_view storedHash)
{
    auto next = [&storedHash](std::string_view& part) {
        auto pos = storedHash.find('$');
        part = storedHash.substr(0, pos);
        storedHash = pos == std::string_view::npos ? std::string_view() : storedHash.substr(pos + 1);
    };
    std::string_view name, iterText, saltText, hashText;
    next(name);
    next(iterText);
    next(saltText);
    hashText = storedHash;
    if (name != scheme || iterText.empty() || iterText.size() > 9)
        return false;
    unsigned iterations = 0;
    for (char c : iterText) {
        if (c < '0' || c > '9')
            return false;
        iterations = iterations * 10 + static_cast<unsigned>(c - '0');
    }
    std::vector<uint8_t> salt, expected;
    if (iterations == 0 || !fromHex(saltText, salt) || !fromHex(hashText, expected) ||
        expected.size() != hashBytes)
        return false;
    auto actual = derive(password, salt, iterations);
    uint8_t diff = 0;
    for (size_t i = 0; i < hashBytes; ++i)
        diff |= static_cast<uint8_t>(actual[i] ^ expected[i]);
    return diff == 0;
}

} // namespace vesk::emu
