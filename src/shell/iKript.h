#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

namespace vesk::shell {

// Keeps remembered database passwords in the "BAZA_<instance>" sections of
// MONITOR.INI and encrypts the short strings of the registry login data.
//
// A remembered password is sealed with AES-256-GCM under the password key of
// the per-user secrets file, bound to the instance and the entry's user name
// (both compared without case), and stored as Base64 of nonce + ciphertext +
// tag. A value that was moved to another entry, edited or sealed under another
// key does not open and reads as the empty string.
class TKript
{
public:
    TKript() = delete;

    // Seals the exact password niz for user kljuc on instance instanca. An empty
    // password stays empty; an empty result for a non-empty password means the
    // password key could not be had (the secrets file is missing and cannot be
    // created), so nothing may be remembered.
    static QString kriptiraj(const QString& instanca, const QString& kljuc, const QString& niz);
    // Opens what kriptiraj sealed for the same instance and user; anything that
    // does not open gives the empty string.
    static QString deKriptiraj(const QString& instanca, const QString& kljuc, const QString& niz);

    // The remembered password of user upor on instance instanca, or the empty
    // string when none is remembered or it does not open.
    static QString vzemiGeslo(const QString& instanca, const QString& upor);
    // Remembers geslo for upor (fall-back uporTren, then "*****") on instance
    // instanca; "*" changes nothing, an empty password is stored as an empty
    // value. Returns false, with the reason in *error, when nothing was written
    // although something should have been.
    static bool shraniGeslo(const QString& instanca, const QString& upor, const QString& uporTren,
                            const QString& geslo, QString* error = nullptr);

    // DES with the platform's DES, key = the 8 characters of Key after trimming.
    // A key of any other length gives no result (std::nullopt); so does input
    // that does not decrypt. The caller reports it. An empty input decrypts to
    // the empty string without touching DES.
    static std::optional<QString> ADEncryptString(const QString& StringToEncrypt, const QString& Key);
    static std::optional<QString> ADDecryptString(const QString& StringToDencrypt, const QString& Key);

    // The section of instance instanca in MONITOR.INI.
    static QString sectionName(const QString& instanca);
    // The entry name shraniGeslo writes for these names.
    static QString entryName(const QString& upor, const QString& uporTren);
};

// The sealing itself, with the key passed in, so that it does not depend on
// where the key lives.
namespace password_seal {
inline constexpr int keySize = 32;
// Empty text seals to empty text; a key of the wrong size gives the empty string.
QString seal(const QByteArray& key, const QString& instance, const QString& user, const QString& password);
// std::nullopt when the text does not open under this key for this instance and user.
std::optional<QString> open(const QByteArray& key, const QString& instance, const QString& user,
                            const QString& sealed);
} // namespace password_seal

} // namespace vesk::shell
