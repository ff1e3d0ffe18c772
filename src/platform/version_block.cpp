#include "platform/version_block.h"

#include <QCryptographicHash>
#include <QFile>

namespace vesk::platform {

namespace {

constexpr int kLengthDigits = 8;
constexpr int kHashDigits = 64;

// Built at run time from two halves so that this reader carries no ready-made
// marker of its own; the structure check below would refuse it anyway.
const QByteArray& marker()
{
    static const QByteArray m = QByteArray("VESK-VERSION") + QByteArray("-BLOCK:");
    return m;
}

QByteArray payloadHash(const QByteArray& payload)
{
    return QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex();
}

bool isHex(const QByteArray& text)
{
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return false;
    return true;
}

std::optional<QMap<QString, QString>> parseAt(const QByteArray& bytes, qsizetype start)
{
    qsizetype pos = start + marker().size();
    if (pos + kLengthDigits + 1 + kHashDigits + 1 > bytes.size())
        return std::nullopt;
    const QByteArray lengthText = bytes.mid(pos, kLengthDigits);
    if (!isHex(lengthText) || bytes.at(pos + kLengthDigits) != ':')
        return std::nullopt;
    bool ok = false;
    const qsizetype length = lengthText.toLongLong(&ok, 16);
    pos += kLengthDigits + 1;
    const QByteArray hash = bytes.mid(pos, kHashDigits).toLower();
    if (!ok || !isHex(hash) || bytes.at(pos + kHashDigits) != ':')
        return std::nullopt;
    pos += kHashDigits + 1;
    if (length > bytes.size() - pos)
        return std::nullopt;
    const QByteArray payload = bytes.mid(pos, length);
    if (payloadHash(payload) != hash)
        return std::nullopt;

    QMap<QString, QString> entries;
    for (const QByteArray& line : payload.split('\n')) {
        const qsizetype eq = line.indexOf('=');
        if (eq > 0)
            entries.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    return entries;
}

} // namespace

QByteArray makeVersionBlock(const QMap<QString, QString>& entries)
{
    QByteArray payload;
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        QString value = it.value();
        value.replace('\n', ' ');
        payload += it.key().toUtf8() + '=' + value.toUtf8() + '\n';
    }
    return marker() + QByteArray::number(payload.size(), 16).rightJustified(kLengthDigits, '0') + ':' +
           payloadHash(payload) + ':' + payload;
}

std::optional<QMap<QString, QString>> findVersionBlock(const QByteArray& bytes)
{
    for (qsizetype at = bytes.indexOf(marker()); at >= 0; at = bytes.indexOf(marker(), at + 1)) {
        if (auto entries = parseAt(bytes, at))
            return entries;
    }
    return std::nullopt;
}

std::optional<QMap<QString, QString>> readVersionBlock(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Executables are mapped rather than copied where the file system allows it.
    if (uchar* mapped = file.map(0, file.size())) {
        const QByteArray view = QByteArray::fromRawData(reinterpret_cast<const char*>(mapped), file.size());
        auto result = findVersionBlock(view);
        file.unmap(mapped);
        return result;
    }
    return findVersionBlock(file.readAll());
}

} // namespace vesk::platform
