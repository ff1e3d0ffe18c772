#pragma once

#include <optional>
#include <QByteArray>
#include <QMap>
#include <QString>

namespace vesk::platform {

// The version block that our build writes into each executable, standing in for
// the file version resource. Layout (ASCII, one run of bytes):
//   marker, 8 hex digits giving the payload length, ':', 64 hex digits of the
//   payload's SHA-256, ':', payload
// where the payload is UTF-8 lines "Name=Value\n". The length and the hash make
// the marker alone (for instance the reader's own copy of it) no block.

// The block for these entries, as the build writes it.
QByteArray makeVersionBlock(const QMap<QString, QString>& entries);

// The entries of the first valid block in the file; nullopt when the file has
// none or cannot be read.
std::optional<QMap<QString, QString>> readVersionBlock(const QString& path);
// The same over bytes already in memory.
std::optional<QMap<QString, QString>> findVersionBlock(const QByteArray& bytes);

} // namespace vesk::platform
