#include "platform/paths.h"

#include "platform/inifile.h"
#include "platform/program_dir.h"

#include <cerrno>
#include <cstring>
#include <QDir>
#include <QFileInfo>
#include <sys/stat.h>

namespace vesk::platform {

namespace {

const QString kSettingsFile = QStringLiteral("MONITOR.INI");
const QString kDrivesSection = QStringLiteral("DRIVES");

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

bool isDriveLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

bool hasDrive(const QString& path)
{
    return path.size() >= 2 && isDriveLetter(path[0]) && path[1] == u':';
}

bool isSeparator(QChar c)
{
    return c == u'/' || c == u'\\';
}

bool existsOnDisk(const QString& path)
{
    // A dangling link still occupies its name.
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

// The entry of dir whose name equals name: exactly when there is one,
// otherwise ignoring case (the first in sorted order when several differ
// only by case). Empty when nothing matches.
QString matchEntry(const QString& dir, const QString& name)
{
    const QString exact = dir == u'/' ? u'/' + name : dir + u'/' + name;
    if (existsOnDisk(exact))
        return name;
    const QDir d(dir);
    if (!d.exists())
        return {};
    const QStringList entries =
        d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& entry : entries)
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return entry;
    return {};
}

QString join(const QString& dir, const QString& name)
{
    return dir.endsWith(u'/') ? dir + name : dir + u'/' + name;
}

QString settingsFilePath()
{
    const QString dir = programDirectory();
    const QString found = matchEntry(dir, kSettingsFile);
    return join(dir, found.isEmpty() ? kSettingsFile : found);
}

QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty())
        return xdg;
    return QDir::homePath() + QStringLiteral("/.local/share");
}

// Follows the components below base, matching each without case when the
// exact name is missing; from the first component that matches nothing on,
// the rest is kept as named.
QString resolveBelow(const QString& base, const QStringList& components)
{
    QString current = base;
    bool searching = true;
    for (const QString& component : components) {
        if (searching) {
            const QString found = matchEntry(current, component);
            if (!found.isEmpty()) {
                current = join(current, found);
                continue;
            }
            searching = false;
        }
        current = join(current, component);
    }
    return current;
}

} // namespace

QString driveRoot(QChar letter)
{
    const QString lower = QString(letter).toLower();
    const IniFile settings(settingsFilePath());
    QString root = settings.readString(kDrivesSection, lower).trimmed();
    if (root.isEmpty())
        root = settings.readString(kDrivesSection, lower + u':').trimmed();
    if (root.isEmpty()) {
        // Like a drive on the system the programs came from, the default
        // drive is always there.
        root = dataHome() + QStringLiteral("/vesk_sql/drives/") + lower;
        QDir().mkpath(root);
    } else if (QDir::isRelativePath(root)) {
        root = QDir(programDirectory()).filePath(root);
    }
    return QDir::cleanPath(root);
}

QString resolvePath(const QString& path, QString* error)
{
    if (path.trimmed().isEmpty()) {
        setError(error, QStringLiteral("No file name given."));
        return {};
    }
    QString unified = path;
    unified.replace(u'\\', u'/');
    if (unified.startsWith(QStringLiteral("//"))) {
        setError(error, QStringLiteral("Network path %1 cannot be used: only local paths and drive letters "
                                       "(mapped in section [DRIVES] of MONITOR.INI) are supported.")
                            .arg(path));
        return {};
    }
    const bool trailingSeparator = unified.endsWith(u'/');

    QString base;
    QStringList components;
    const bool onDrive = hasDrive(unified);
    if (onDrive) {
        base = driveRoot(unified[0]);
        unified = unified.mid(2);
    } else if (unified.startsWith(u'/')) {
        base = QStringLiteral("/");
    } else {
        base = QDir::currentPath();
    }
    for (const QString& part : unified.split(u'/', Qt::SkipEmptyParts)) {
        if (part == u'.')
            continue;
        if (part == QStringLiteral("..")) {
            if (!components.isEmpty()) {
                components.removeLast();
                continue;
            }
            if (onDrive) {
                setError(error, QStringLiteral("Path %1 leaves drive %2: through \"..\" and is refused.")
                                    .arg(path, QString(path[0]).toUpper()));
                return {};
            }
            if (base != u'/')
                base = QFileInfo(base).path();
            continue;
        }
        components.append(part);
    }

    QString resolved = resolveBelow(base, components);
    if (trailingSeparator && !resolved.endsWith(u'/'))
        resolved.append(u'/');
    if (error)
        error->clear();
    return resolved;
}

QString userConfigDirectory()
{
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/vesk_sql"));
}

bool ensurePrivateDirectory(const QString& dir, QString* error)
{
    const QFileInfo info(dir);
    if (info.isDir())
        return true;
    if (info.exists()) {
        setError(error,
                 QStringLiteral("Cannot create directory %1: a file of that name is in the way.").arg(dir));
        return false;
    }
    const QString parent = info.absolutePath();
    if (!QDir().mkpath(parent)) {
        setError(error, QStringLiteral("Cannot create directory %1.").arg(parent));
        return false;
    }
    if (::mkdir(QFile::encodeName(dir).constData(), 0700) != 0 && errno != EEXIST) {
        setError(error, QStringLiteral("Cannot create directory %1: %2")
                            .arg(dir, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    return true;
}

QString fileDirName(const QString& path)
{
    for (qsizetype i = path.size() - 1; i >= 0; --i)
        if (isSeparator(path[i]))
            return path.left(i + 1);
    if (hasDrive(path))
        return path.left(2);
    return {};
}

QString fileNamePart(const QString& path)
{
    return path.mid(fileDirName(path).size());
}

} // namespace vesk::platform
