#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

namespace vesk::platform {

// DES for short strings such as the saved login data: the text in the
// Windows-1250 code page, DES in ECB mode with PKCS#5 padding, Base64 text.
// The key is exactly 8 bytes (the low bit of each byte is DES parity and does
// not change the result); any other length gives no result. Weak DES keys are
// accepted, since values written with them must stay readable.
std::optional<QString> desEncryptString(const QString& plain, const QByteArray& key8);

// The inverse. Text that is not Base64, not a whole number of blocks, or does
// not end in valid padding (which is what a wrong key gives, almost always)
// yields no result; empty text decrypts to empty text.
std::optional<QString> desDecryptString(const QString& cipherText, const QByteArray& key8);

} // namespace vesk::platform
