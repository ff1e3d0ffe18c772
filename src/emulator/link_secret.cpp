#include "emulator/link_secret.h"

#include "emulator/ora_error.h"

#include <cerrno>
#include <fcntl.h>
#include <nettle/gcm.h>
#include <nettle/memops.h>
#include <stdexcept>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::emu {
namespace {

constexpr size_t keySize = 32;

void randomBytes(unsigned char* out, size_t size)
{
    size_t filled = 0;
    while (filled < size) {
        ssize_t got = getrandom(out + filled, size - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw std::runtime_error("no random source for the database link key");
        }
        filled += static_cast<size_t>(got);
    }
}

std::string readKey(const std::filesystem::path& file)
{
    int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string key(keySize, '\0');
    ssize_t got = ::read(fd, key.data(), keySize);
    ::close(fd);
    if (got != static_cast<ssize_t>(keySize))
        throw std::runtime_error("the database link key file " + file.string() + " is damaged");
    return key;
}

// Writes a new key beside the instance; two processes that race agree on the
// first key linked into place.
std::string createKey(const std::filesystem::path& file)
{
    std::string key(keySize, '\0');
    randomBytes(reinterpret_cast<unsigned char*>(key.data()), keySize);
    std::filesystem::path temp = file;
    temp += "." + std::to_string(::getpid()) + ".new";
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        throw std::runtime_error("cannot write the database link key file " + file.string());
    bool written = ::write(fd, key.data(), keySize) == static_cast<ssize_t>(keySize) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot write the database link key file " + file.string());
    }
    int linked = ::link(temp.c_str(), file.c_str());
    int linkError = errno;
    ::unlink(temp.c_str());
    if (linked != 0) {
        if (linkError == EEXIST)
            return readKey(file);
        throw std::runtime_error("cannot write the database link key file " + file.string());
    }
    return key;
}

std::string toHex(const unsigned char* data, size_t size)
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

bool fromHex(std::string_view text, std::string& out)
{
    if (text.size() % 2)
        return false;
    auto nibble = [](char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    out.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        int hi = nibble(text[i]);
        int lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

const uint8_t* bytes(std::string_view text)
{
    return reinterpret_cast<const uint8_t*>(text.data());
}

} // namespace

std::filesystem::path LinkSecret::keyFileOf(const std::filesystem::path& instanceFile)
{
    std::filesystem::path file = instanceFile;
    file.replace_extension(".linkkey");
    return file;
}

LinkSecret::LinkSecret(const std::filesystem::path& instanceFile)
{
    std::filesystem::path file = keyFileOf(instanceFile);
    key_ = readKey(file);
    if (key_.empty())
        key_ = createKey(file);
}

std::string LinkSecret::seal(std::string_view password, std::string_view context) const
{
    unsigned char nonce[GCM_IV_SIZE];
    randomBytes(nonce, sizeof nonce);
    gcm_aes256_ctx ctx;
    gcm_aes256_set_key(&ctx, bytes(key_));
    gcm_aes256_set_iv(&ctx, sizeof nonce, nonce);
    gcm_aes256_update(&ctx, context.size(), bytes(context));
    std::string cipher(password.size(), '\0');
    gcm_aes256_encrypt(&ctx, password.size(), reinterpret_cast<uint8_t*>(cipher.data()), bytes(password));
    unsigned char tag[GCM_DIGEST_SIZE];
    gcm_aes256_digest(&ctx, sizeof tag, tag);
    return toHex(nonce, sizeof nonce) + toHex(bytes(cipher), cipher.size()) + toHex(tag, sizeof tag);
}

std::string LinkSecret::open(std::string_view sealed, std::string_view context) const
{
    std::string raw;
    if (!fromHex(sealed, raw) || raw.size() < GCM_IV_SIZE + GCM_DIGEST_SIZE)
        throw oraError(1017, "invalid username/password; logon denied");
    std::string_view all(raw);
    std::string_view nonce = all.substr(0, GCM_IV_SIZE);
    std::string_view cipher = all.substr(GCM_IV_SIZE, all.size() - GCM_IV_SIZE - GCM_DIGEST_SIZE);
    std::string_view tag = all.substr(all.size() - GCM_DIGEST_SIZE);
    gcm_aes256_ctx ctx;
    gcm_aes256_set_key(&ctx, bytes(key_));
    gcm_aes256_set_iv(&ctx, nonce.size(), bytes(nonce));
    gcm_aes256_update(&ctx, context.size(), bytes(context));
    std::string plain(cipher.size(), '\0');
    gcm_aes256_decrypt(&ctx, cipher.size(), reinterpret_cast<uint8_t*>(plain.data()), bytes(cipher));
    unsigned char expected[GCM_DIGEST_SIZE];
    gcm_aes256_digest(&ctx, sizeof expected, expected);
    if (!memeql_sec(expected, bytes(tag), GCM_DIGEST_SIZE))
        throw oraError(1017, "invalid username/password; logon denied");
    return plain;
}

} // namespace vesk::emu
