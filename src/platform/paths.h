#pragma once

#include <QString>

namespace vesk::platform {

// Turns a path as the system writes it into a path on this machine: `\` and
// `/` both separate, the result uses `/`; "c:\prenos\x.sql" lands below the
// directory the drive letter maps to (section DRIVES of MONITOR.INI in the
// program directory, key = letter, value = directory; by default
// $XDG_DATA_HOME/vesk_sql/drives/<letter>); a component that does not exist
// as spelled is matched without case (the system upper-cases file names); a
// component that matches nothing is kept as named, so new files are created
// as named. A trailing separator is kept.
//
// Gives an empty string and a message in *error for paths that cannot be
// mapped: network paths (\\server\share) and ".." that climbs out of a drive.
QString resolvePath(const QString& path, QString* error = nullptr);

// The directory that drive letter maps to (without a trailing `/`).
QString driveRoot(QChar letter);

// The per-user settings directory: $XDG_CONFIG_HOME/vesk_sql, by default
// ~/.config/vesk_sql. Not created here.
QString userConfigDirectory();
// Creates dir (and its parents) when missing; the directory itself is created
// with mode 0700. An existing directory is left as it is.
bool ensurePrivateDirectory(const QString& dir, QString* error = nullptr);

// The directory part up to and including the last separator (either kind,
// or the colon of a bare drive: "c:x.sql" gives "c:"); empty when there is none.
QString fileDirName(const QString& path);
// What follows that directory part.
QString fileNamePart(const QString& path);

} // namespace vesk::platform
