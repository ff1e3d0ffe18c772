#pragma once

#include <optional>
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vesk::platform {

// How a file's bytes were read: a byte-order mark decides, else valid UTF-8 is
// UTF-8, else the Central European Windows code page.
enum class TextEncoding
{
    Utf8,
    Utf8WithBom,
    Utf16LE,
    Utf16BE,
    Windows1250
};

enum class LineEnding
{
    Lf,   // every CR LF, CR and LF becomes LF: what our own files use
    CrLf, // every line end becomes CR LF: formats that fix their bytes
    Keep  // the text is written as given
};

// Never fails: bytes that are not valid UTF-8 read as Windows-1250, which
// maps every byte to a character.
QString decodeText(const QByteArray& bytes, TextEncoding* detected = nullptr);
QString decodeWindows1250(const QByteArray& bytes);
// Characters the code page lacks become the replacement byte.
QByteArray encodeWindows1250(const QString& text, char replacement = '?');

// Splits at CR LF, LF or CR; a line end at the very end opens no further line.
QStringList splitLines(const QString& text);
QString convertLineEndings(const QString& text, LineEnding ending);

// Missing or unreadable files give std::nullopt and a message naming the file.
std::optional<QByteArray> readFileBytes(const QString& path, QString* error = nullptr);
std::optional<QString> readTextFile(const QString& path, QString* error = nullptr,
                                    TextEncoding* detected = nullptr);
std::optional<QStringList> readTextLines(const QString& path, QString* error = nullptr);

// Writes go to a temporary file beside the target that is then renamed over
// it, so a reader never sees half a file and a failed write loses nothing. An
// existing file keeps its permissions; a new one gets newFileMode (POSIX bits,
// e.g. 0600) when given, else the usual 0666 less the umask.
bool writeFileBytes(const QString& path, const QByteArray& bytes, QString* error = nullptr,
                    std::optional<unsigned> newFileMode = std::nullopt);
// UTF-8 without a byte-order mark.
bool writeTextFile(const QString& path, const QString& text, QString* error = nullptr,
                   LineEnding ending = LineEnding::Lf);
// Each line followed by the line end.
bool writeTextLines(const QString& path, const QStringList& lines, QString* error = nullptr,
                    LineEnding ending = LineEnding::Lf);

} // namespace vesk::platform
