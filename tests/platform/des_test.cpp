#include "platform/des.h"

#include <gtest/gtest.h>
#include <QStringDecoder>

using namespace vesk::platform;

namespace {

QByteArray hex(const char* text)
{
    return QByteArray::fromHex(text);
}

// The text whose Windows-1250 form is exactly these bytes, so that a block of
// the published vectors goes through the string operation unchanged.
QString textOfBytes(const QByteArray& bytes)
{
    QStringDecoder decoder("windows-1250");
    return decoder.decode(bytes);
}

} // namespace

TEST(DesString, MatchesPublishedBlockVectors)
{
    struct Case
    {
        const char* key;
        const char* plain;
        const char* cipher;
        const char* what;
    };
    const Case cases[] = {
        {"133457799BBCDFF1", "0123456789ABCDEF", "85E813540F0AB405", "the classic worked example"},
        {"0101010101010101", "0000000000000000", "8CA64DE9C1B123A7", "a weak key is still used"},
        {"0E329232EA6D0D73", "8787878787878787", "0000000000000000", "a second published pair"},
    };
    for (const Case& c : cases) {
        const std::optional<QString> encrypted = desEncryptString(textOfBytes(hex(c.plain)), hex(c.key));
        ASSERT_TRUE(encrypted) << c.what;
        const QByteArray raw = QByteArray::fromBase64(encrypted->toLatin1());
        // One block of text plus one whole block of padding.
        ASSERT_EQ(raw.size(), 16) << c.what;
        EXPECT_EQ(raw.left(8).toHex().toUpper(), QByteArray(c.cipher)) << c.what;
    }
}

TEST(DesString, RoundTripsTextOfAnyLength)
{
    const QByteArray key = "Kljuc123";
    const QString texts[] = {
        "", "a", "TRAL", "exactly8", "sixteen chars!!!", QString::fromUtf8("Geslo s črkami č š ž Č Š Ž"),
    };
    for (const QString& text : texts) {
        const std::optional<QString> encrypted = desEncryptString(text, key);
        ASSERT_TRUE(encrypted) << text.toStdString();
        EXPECT_NE(*encrypted, text);
        const std::optional<QString> decrypted = desDecryptString(*encrypted, key);
        ASSERT_TRUE(decrypted) << text.toStdString();
        EXPECT_EQ(*decrypted, text);
    }
}

TEST(DesString, EncryptsTheCentralEuropeanCodePageNotUtf8)
{
    // Three letters are three bytes in Windows-1250: one block, no second one.
    const std::optional<QString> encrypted = desEncryptString(QString::fromUtf8("čšž"), "12345678");
    ASSERT_TRUE(encrypted);
    EXPECT_EQ(QByteArray::fromBase64(encrypted->toLatin1()).size(), 8);
}

TEST(DesString, KeyMustBeExactlyEightBytes)
{
    EXPECT_FALSE(desEncryptString("x", "1234567"));
    EXPECT_FALSE(desEncryptString("x", "123456789"));
    EXPECT_FALSE(desDecryptString("", "1234567"));
    EXPECT_TRUE(desEncryptString("x", "12345678"));
}

TEST(DesString, ParityBitsOfTheKeyDoNotMatter)
{
    const auto a = desEncryptString("parity", hex("133457799BBCDFF1"));
    const auto b = desEncryptString("parity", hex("123456789ABCDEF0"));
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a, *b);
}

TEST(DesString, RefusesDamagedCipherText)
{
    const QByteArray key = "Kljuc123";
    const QString good = *desEncryptString("password", key);
    struct Case
    {
        QString text;
        const char* what;
    };
    const Case cases[] = {
        {"not base64 !", "characters outside Base64"},
        {QString::fromLatin1(QByteArray("1234567").toBase64()), "not a whole block"},
        {good.left(good.size() - 4), "cut short"},
        {QString::fromLatin1(QByteArray(16, 'x').toBase64()), "padding does not check"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(desDecryptString(c.text, key)) << c.what;
    EXPECT_FALSE(desDecryptString(good, "Other123")) << "wrong key";
    EXPECT_EQ(desDecryptString("", key), QString());
}
