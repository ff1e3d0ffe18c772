#include "platform/textfile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::platform {

namespace {

// Bytes 0x80..0xFF of Windows-1250; the five bytes the code page leaves
// undefined map to the C1 controls of the same value, as Windows does.
constexpr char16_t kWindows1250High[128] = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString systemError(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool startsWith(const QByteArray& bytes, std::initializer_list<unsigned char> mark)
{
    if (bytes.size() < qsizetype(mark.size()))
        return false;
    qsizetype i = 0;
    for (unsigned char c : mark)
        if (static_cast<unsigned char>(bytes[i++]) != c)
            return false;
    return true;
}

std::optional<QString> strictUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

// When the target is a symbolic link, the file it points at is replaced,
// not the link.
QString finalTarget(const QString& path)
{
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.symLinkTarget();
        if (!target.isEmpty())
            return target;
    }
    return path;
}

} // namespace

QString decodeWindows1250(const QByteArray& bytes)
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        text.append(b < 0x80 ? QChar(b) : QChar(kWindows1250High[b - 0x80]));
    }
    return text;
}

QByteArray encodeWindows1250(const QString& text, char replacement)
{
    QByteArray bytes;
    bytes.reserve(text.size());
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u < 0x80) {
            bytes.append(char(u));
            continue;
        }
        char out = replacement;
        for (int i = 0; i < 128; ++i) {
            if (kWindows1250High[i] == u) {
                out = char(0x80 + i);
                break;
            }
        }
        bytes.append(out);
    }
    return bytes;
}

QString decodeText(const QByteArray& bytes, TextEncoding* detected)
{
    auto report = [detected](TextEncoding e) {
        if (detected)
            *detected = e;
    };
    if (startsWith(bytes, {0xEF, 0xBB, 0xBF})) {
        report(TextEncoding::Utf8WithBom);
        return QString::fromUtf8(QByteArrayView(bytes).sliced(3));
    }
    if (startsWith(bytes, {0xFF, 0xFE})) {
        report(TextEncoding::Utf16LE);
        return QStringDecoder(QStringDecoder::Utf16LE).decode(QByteArrayView(bytes).sliced(2));
    }
    if (startsWith(bytes, {0xFE, 0xFF})) {
        report(TextEncoding::Utf16BE);
        return QStringDecoder(QStringDecoder::Utf16BE).decode(QByteArrayView(bytes).sliced(2));
    }
    if (auto utf8 = strictUtf8(bytes)) {
        report(TextEncoding::Utf8);
        return *utf8;
    }
    report(TextEncoding::Windows1250);
    return decodeWindows1250(bytes);
}

QStringList splitLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c != u'\r' && c != u'\n')
            continue;
        lines.append(text.mid(start, i - start));
        if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

QString convertLineEndings(const QString& text, LineEnding ending)
{
    if (ending == LineEnding::Keep)
        return text;
    const QString eol = ending == LineEnding::CrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString out;
    out.reserve(text.size() + text.size() / 32);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (c == u'\r') {
            if (i + 1 < n && text[i + 1] == u'\n')
                ++i;
            out.append(eol);
        } else if (c == u'\n') {
            out.append(eol);
        } else {
            out.append(c);
        }
    }
    return out;
}

std::optional<QByteArray> readFileBytes(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.exists()) {
        setError(error, QStringLiteral("File %1 does not exist.").arg(path));
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("Cannot open file %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        setError(error, QStringLiteral("Cannot read file %1: %2").arg(path, file.errorString()));
        return std::nullopt;
    }
    return bytes;
}

std::optional<QString> readTextFile(const QString& path, QString* error, TextEncoding* detected)
{
    auto bytes = readFileBytes(path, error);
    if (!bytes)
        return std::nullopt;
    return decodeText(*bytes, detected);
}

std::optional<QStringList> readTextLines(const QString& path, QString* error)
{
    auto text = readTextFile(path, error);
    if (!text)
        return std::nullopt;
    return splitLines(*text);
}

bool writeFileBytes(const QString& path, const QByteArray& bytes, QString* error,
                    std::optional<unsigned> newFileMode)
{
    const QString target = finalTarget(path);
    const QByteArray targetName = QFile::encodeName(target);

    struct stat existing
    {
    };
    const bool exists = ::stat(targetName.constData(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode)) {
        setError(error, QStringLiteral("Cannot write file %1: it is a directory.").arg(path));
        return false;
    }
    // The kernel applies the umask to a new file's mode; an existing file's
    // mode is copied exactly afterwards.
    const mode_t createMode = exists ? 0600 : mode_t(newFileMode.value_or(0666));

    QByteArray tempName;
    int fd = -1;
    for (int attempt = 0; attempt < 20 && fd < 0; ++attempt) {
        tempName = targetName + ".tmp" + QByteArray::number(QRandomGenerator::global()->generate(), 16);
        fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, createMode);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        setError(error, QStringLiteral("Cannot write file %1: %2").arg(path, systemError(errno)));
        return false;
    }
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tempName.constData());
        setError(error, QStringLiteral("Cannot write file %1: %2").arg(path, systemError(err)));
        return false;
    };

    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return fail(errno);
        }
        data += written;
        left -= written;
    }
    if (exists && ::fchmod(fd, existing.st_mode & 07777) != 0)
        return fail(errno);
    if (!exists && newFileMode && ::fchmod(fd, mode_t(*newFileMode)) != 0)
        return fail(errno);
    if (::fsync(fd) != 0)
        return fail(errno);
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tempName.constData());
        setError(error, QStringLiteral("Cannot write file %1: %2").arg(path, systemError(err)));
        return false;
    }
    if (::rename(tempName.constData(), targetName.constData()) != 0) {
        const int err = errno;
        ::unlink(tempName.constData());
        setError(error, QStringLiteral("Cannot write file %1: %2").arg(path, systemError(err)));
        return false;
    }
    return true;
}

bool writeTextFile(const QString& path, const QString& text, QString* error, LineEnding ending)
{
    return writeFileBytes(path, convertLineEndings(text, ending).toUtf8(), error);
}

bool writeTextLines(const QString& path, const QStringList& lines, QString* error, LineEnding ending)
{
    const QString eol = ending == LineEnding::CrLf ? QStringLiteral("\r\n") : QStringLiteral("\n");
    QString text;
    for (const QString& line : lines) {
        text.append(ending == LineEnding::Keep ? line : convertLineEndings(line, ending));
        text.append(eol);
    }
    return writeFileBytes(path, text.toUtf8(), error);
}

} // namespace vesk::platform
