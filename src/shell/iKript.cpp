#include "shell/iKript.h"

#include "platform/des.h"
#include "platform/inifile.h"
#include "platform/program_dir.h"
#include "platform/secrets.h"
#include "shell/secret_settings.h"

#include <array>
#include <nettle/gcm.h>
#include <nettle/memops.h>

namespace vesk::shell {

namespace {

constexpr int nonceSize = GCM_IV_SIZE;
constexpr int tagSize = GCM_DIGEST_SIZE;
constexpr auto settingsFileName = "MONITOR.INI";

const uint8_t* bytes(const QByteArray& data)
{
    return reinterpret_cast<const uint8_t*>(data.constData());
}

uint8_t* bytes(QByteArray& data)
{
    return reinterpret_cast<uint8_t*>(data.data());
}

// Binds a sealed password to its entry: a value copied into another user's or
// another instance's entry then fails to open instead of logging on elsewhere.
QByteArray associatedData(const QString& instance, const QString& user)
{
    QByteArray data("vesk_sql remembered password");
    data += '\0';
    data += instance.toUpper().toUtf8();
    data += '\0';
    data += user.toUpper().toUtf8();
    return data;
}

QByteArray randomNonce()
{
    return platform::randomBytes(nonceSize);
}

// Each character's low byte is one byte of the DES key.
std::optional<QByteArray> desKey(const QString& key)
{
    const QString trimmed = key.trimmed();
    if (trimmed.size() != 8)
        return std::nullopt;
    QByteArray raw;
    for (const QChar c : trimmed)
        raw += static_cast<char>(c.unicode() & 0xFF);
    return raw;
}

QString settingsFile()
{
    return platform::programFile(settingsFileName);
}

QString sealWithKeptKey(const QString& instance, const QString& user, const QString& password, QString* error)
{
    const auto key = SecretSettings::passwordKey(SecretSettings::KeyUse::CreateWhenMissing, error);
    if (!key)
        return {};
    return password_seal::seal(*key, instance, user, password);
}

} // namespace

namespace password_seal {

QString seal(const QByteArray& key, const QString& instance, const QString& user, const QString& password)
{
    if (password.isEmpty() || key.size() != keySize)
        return {};
    const QByteArray plain = password.toUtf8();
    const QByteArray nonce = randomNonce();
    const QByteArray ad = associatedData(instance, user);

    gcm_aes256_ctx ctx;
    gcm_aes256_set_key(&ctx, bytes(key));
    gcm_aes256_set_iv(&ctx, nonceSize, bytes(nonce));
    gcm_aes256_update(&ctx, static_cast<size_t>(ad.size()), bytes(ad));

    QByteArray out = nonce;
    out.resize(nonceSize + plain.size() + tagSize);
    uint8_t* cipher = bytes(out) + nonceSize;
    gcm_aes256_encrypt(&ctx, static_cast<size_t>(plain.size()), cipher, bytes(plain));
    gcm_aes256_digest(&ctx, tagSize, cipher + plain.size());
    return QString::fromLatin1(out.toBase64());
}

std::optional<QString> open(const QByteArray& key, const QString& instance, const QString& user,
                            const QString& sealed)
{
    if (key.size() != keySize)
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(sealed.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() < nonceSize + tagSize)
        return std::nullopt;
    const QByteArray& data = decoded.decoded;
    const qsizetype cipherSize = data.size() - nonceSize - tagSize;
    const QByteArray ad = associatedData(instance, user);

    gcm_aes256_ctx ctx;
    gcm_aes256_set_key(&ctx, bytes(key));
    gcm_aes256_set_iv(&ctx, nonceSize, bytes(data));
    gcm_aes256_update(&ctx, static_cast<size_t>(ad.size()), bytes(ad));

    QByteArray plain(cipherSize, '\0');
    gcm_aes256_decrypt(&ctx, static_cast<size_t>(cipherSize), bytes(plain), bytes(data) + nonceSize);
    std::array<uint8_t, tagSize> tag{};
    gcm_aes256_digest(&ctx, tagSize, tag.data());
    if (!memeql_sec(tag.data(), bytes(data) + nonceSize + cipherSize, tagSize))
        return std::nullopt;
    return QString::fromUtf8(plain);
}

} // namespace password_seal

QString TKript::sectionName(const QString& instanca)
{
    return QStringLiteral("BAZA_") + instanca.toUpper();
}

QString TKript::entryName(const QString& upor, const QString& uporTren)
{
    if (!upor.isEmpty())
        return upor;
    if (!uporTren.isEmpty())
        return uporTren;
    return QStringLiteral("*****");
}

QString TKript::kriptiraj(const QString& instanca, const QString& kljuc, const QString& niz)
{
    if (niz.isEmpty())
        return {};
    return sealWithKeptKey(instanca, kljuc, niz, nullptr);
}

QString TKript::deKriptiraj(const QString& instanca, const QString& kljuc, const QString& niz)
{
    if (niz.isEmpty())
        return {};
    const auto key = SecretSettings::passwordKey(SecretSettings::KeyUse::ReadOnly, nullptr);
    if (!key)
        return {};
    return password_seal::open(*key, instanca, kljuc, niz).value_or(QString());
}

QString TKript::vzemiGeslo(const QString& instanca, const QString& upor)
{
    const platform::IniFile ini(settingsFile());
    const QString value = ini.readString(sectionName(instanca), upor);
    if (value.isEmpty())
        return {};
    return deKriptiraj(instanca, upor, value);
}

bool TKript::shraniGeslo(const QString& instanca, const QString& upor, const QString& uporTren,
                         const QString& geslo, QString* error)
{
    if (geslo == QLatin1String("*"))
        return true;
    // Sealed for the entry it is written under, so that an entry saved under a
    // fall-back name reads back under that same name.
    const QString entry = entryName(upor, uporTren);
    QString value;
    if (!geslo.isEmpty()) {
        value = sealWithKeptKey(instanca, entry, geslo, error);
        if (value.isEmpty())
            return false;
    }
    platform::IniFile ini(settingsFile());
    if (!ini.writeString(sectionName(instanca), entry, value)) {
        if (error)
            *error = ini.lastError();
        return false;
    }
    return true;
}

std::optional<QString> TKript::ADEncryptString(const QString& StringToEncrypt, const QString& Key)
{
    const auto key = desKey(Key);
    if (!key)
        return std::nullopt;
    return platform::desEncryptString(StringToEncrypt, *key);
}

std::optional<QString> TKript::ADDecryptString(const QString& StringToDencrypt, const QString& Key)
{
    const auto key = desKey(Key);
    if (!key)
        return std::nullopt;
    if (StringToDencrypt.isEmpty())
        return QString();
    return platform::desDecryptString(StringToDencrypt, *key);
}

} // namespace vesk::shell
