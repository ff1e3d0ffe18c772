#include "platform/des.h"

#include <nettle/des.h>
#include <QStringDecoder>
#include <QStringEncoder>

namespace vesk::platform {

namespace {

constexpr const char* codePage = "windows-1250";

// Qt without ICU knows no Windows code pages; Latin-1 then keeps ASCII text
// working and loses only the Central European letters.
QByteArray toCodePage(const QString& text)
{
    QStringEncoder encoder(codePage);
    if (!encoder.isValid())
        return text.toLatin1();
    return encoder.encode(text);
}

QString fromCodePage(const QByteArray& bytes)
{
    QStringDecoder decoder(codePage);
    if (!decoder.isValid())
        return QString::fromLatin1(bytes);
    return decoder.decode(bytes);
}

std::optional<des_ctx> makeContext(const QByteArray& key8)
{
    if (key8.size() != DES_KEY_SIZE)
        return std::nullopt;
    uint8_t key[DES_KEY_SIZE];
    des_fix_parity(DES_KEY_SIZE, key, reinterpret_cast<const uint8_t*>(key8.constData()));
    des_ctx context;
    // A zero return only flags a weak key; the schedule is set up all the same.
    des_set_key(&context, key);
    return context;
}

uint8_t* bytes(QByteArray& data)
{
    return reinterpret_cast<uint8_t*>(data.data());
}

} // namespace

std::optional<QString> desEncryptString(const QString& plain, const QByteArray& key8)
{
    const std::optional<des_ctx> context = makeContext(key8);
    if (!context)
        return std::nullopt;
    QByteArray data = toCodePage(plain);
    const int padding = DES_BLOCK_SIZE - data.size() % DES_BLOCK_SIZE;
    data.append(padding, char(padding));
    des_encrypt(&*context, size_t(data.size()), bytes(data), bytes(data));
    return QString::fromLatin1(data.toBase64());
}

std::optional<QString> desDecryptString(const QString& cipherText, const QByteArray& key8)
{
    const std::optional<des_ctx> context = makeContext(key8);
    if (!context)
        return std::nullopt;
    if (cipherText.isEmpty())
        return QString();
    const auto decoded =
        QByteArray::fromBase64Encoding(cipherText.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty() || decoded.decoded.size() % DES_BLOCK_SIZE != 0)
        return std::nullopt;
    QByteArray data = decoded.decoded;
    des_decrypt(&*context, size_t(data.size()), bytes(data), bytes(data));
    const int padding = uint8_t(data.back());
    if (padding < 1 || padding > DES_BLOCK_SIZE)
        return std::nullopt;
    for (int i = data.size() - padding; i < data.size(); ++i) {
        if (uint8_t(data[i]) != padding)
            return std::nullopt;
    }
    data.chop(padding);
    return fromCodePage(data);
}

} // namespace vesk::platform
