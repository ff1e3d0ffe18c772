#include "platform/registry_file.h"

#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/textfile.h"

#include <QDir>
#include <QFileInfo>

namespace vesk::platform {

namespace {

const QString kFileName = QStringLiteral("registry.ini");

QString normalizedKey(const QString& key)
{
    return key.split(u'\\', Qt::SkipEmptyParts).join(u'\\');
}

bool isBelow(const QString& key, const QString& parent)
{
    return parent.isEmpty() || key.startsWith(parent + u'\\', Qt::CaseInsensitive);
}

} // namespace

QString registryFilePath(RegistryRoot root)
{
    if (root == RegistryRoot::CurrentUser)
        return userConfigDirectory() + u'/' + kFileName;
    QString machine = qEnvironmentVariable("VESK_MACHINE_DIR");
    if (machine.isEmpty())
        machine = QStringLiteral("/etc/vesk_sql");
    return QDir::cleanPath(machine) + u'/' + kFileName;
}

struct RegistryFile::Data
{
    explicit Data(const QString& p) : path(p), ini(p) {}

    QString path;
    IniFile ini;
    QString current;
    bool open = false;
    bool readOnly = false;
    QString lastError;

    bool fail(const QString& text)
    {
        lastError = text;
        return false;
    }

    QString absoluteKey(const QString& key) const
    {
        const QString relative = normalizedKey(key);
        if (key.startsWith(u'\\') || !open || current.isEmpty())
            return relative;
        return relative.isEmpty() ? current : current + u'\\' + relative;
    }

    bool exists(const QString& absolute) const
    {
        if (absolute.isEmpty())
            return true;
        for (const QString& section : ini.sections())
            if (section.compare(absolute, Qt::CaseInsensitive) == 0 || isBelow(section, absolute))
                return true;
        return false;
    }

    bool checkReadable()
    {
        const QFileInfo info(path);
        if (info.exists() && !info.isReadable())
            return fail(QStringLiteral("Cannot read the registry file %1.").arg(path));
        return true;
    }

    // The file is private to its owner from the moment it exists.
    bool ensureFile()
    {
        QString error;
        if (!ensurePrivateDirectory(QFileInfo(path).absolutePath(), &error))
            return fail(error);
        if (!QFileInfo::exists(path) && !writeFileBytes(path, QByteArray(), &error, 0600))
            return fail(error);
        return true;
    }

    bool createKey(const QString& absolute)
    {
        if (!ensureFile())
            return false;
        QString error;
        auto text = readTextFile(path, &error);
        if (!text)
            return fail(error);
        if (!text->isEmpty() && !text->endsWith(u'\n') && !text->endsWith(u'\r'))
            text->append(u'\n');
        if (!text->isEmpty())
            text->append(u'\n');
        text->append(u'[' + absolute + QStringLiteral("]\n"));
        if (!writeTextFile(path, *text, &error))
            return fail(error);
        return true;
    }

    bool checkWritable()
    {
        if (!open)
            return fail(QStringLiteral("No registry key is open in %1.").arg(path));
        if (readOnly)
            return fail(QStringLiteral("Registry key %1 is open for reading only.").arg(current));
        return ensureFile();
    }

    bool checkValueName(const QString& name)
    {
        if (name.trimmed().isEmpty())
            return fail(QStringLiteral("A registry value needs a name (key %1).").arg(current));
        return true;
    }

    bool afterIniWrite(bool ok)
    {
        if (!ok)
            lastError = ini.lastError();
        return ok;
    }
};

RegistryFile::RegistryFile(RegistryRoot root) : d(std::make_unique<Data>(registryFilePath(root))) {}

RegistryFile::RegistryFile(const QString& filePath) : d(std::make_unique<Data>(filePath)) {}

RegistryFile::~RegistryFile() = default;

QString RegistryFile::fileName() const
{
    return d->path;
}

bool RegistryFile::openKey(const QString& key, bool canCreate)
{
    const QString absolute = d->absoluteKey(key);
    if (absolute.isEmpty())
        return d->fail(QStringLiteral("Cannot open registry key \"%1\": no key name given.").arg(key));
    if (absolute.contains(u']') || absolute.contains(u'\n') || absolute.contains(u'\r'))
        return d->fail(QStringLiteral("Invalid registry key name \"%1\".").arg(key));
    if (!d->checkReadable())
        return false;
    if (!d->exists(absolute)) {
        if (!canCreate)
            return d->fail(QStringLiteral("Registry key %1 does not exist.").arg(absolute));
        if (!d->createKey(absolute))
            return false;
    }
    d->current = absolute;
    d->open = true;
    d->readOnly = false;
    return true;
}

bool RegistryFile::openKeyReadOnly(const QString& key)
{
    if (!openKey(key, false))
        return false;
    d->readOnly = true;
    return true;
}

void RegistryFile::closeKey()
{
    d->current.clear();
    d->open = false;
    d->readOnly = false;
}

QString RegistryFile::currentKey() const
{
    return d->current;
}

bool RegistryFile::keyExists(const QString& key) const
{
    const QString absolute = d->absoluteKey(key);
    return !absolute.isEmpty() && d->exists(absolute);
}

bool RegistryFile::deleteKey(const QString& key)
{
    const QString absolute = d->absoluteKey(key);
    if (absolute.isEmpty())
        return d->fail(QStringLiteral("Cannot delete registry key \"%1\": no key name given.").arg(key));
    if (!d->exists(absolute))
        return d->fail(QStringLiteral("Registry key %1 does not exist.").arg(absolute));
    for (const QString& section : d->ini.sections()) {
        if (section.compare(absolute, Qt::CaseInsensitive) == 0 || isBelow(section, absolute)) {
            if (!d->ini.eraseSection(section))
                return d->afterIniWrite(false);
        }
    }
    if (d->open && (d->current.compare(absolute, Qt::CaseInsensitive) == 0 || isBelow(d->current, absolute)))
        closeKey();
    return true;
}

QStringList RegistryFile::subKeyNames() const
{
    const QString parent = d->open ? d->current : QString();
    QStringList names;
    for (const QString& section : d->ini.sections()) {
        const QString key = normalizedKey(section);
        if (!isBelow(key, parent))
            continue;
        const QString rest = parent.isEmpty() ? key : key.mid(parent.size() + 1);
        const QString child = rest.section(u'\\', 0, 0);
        if (!child.isEmpty() && !names.contains(child, Qt::CaseInsensitive))
            names.append(child);
    }
    return names;
}

bool RegistryFile::valueExists(const QString& name) const
{
    return d->open && d->ini.valueExists(d->current, name);
}

QStringList RegistryFile::valueNames() const
{
    return d->open ? d->ini.keys(d->current) : QStringList();
}

QString RegistryFile::readString(const QString& name, const QString& defaultValue) const
{
    return d->open ? d->ini.readString(d->current, name, defaultValue) : defaultValue;
}

int RegistryFile::readInteger(const QString& name, int defaultValue) const
{
    return d->open ? d->ini.readInteger(d->current, name, defaultValue) : defaultValue;
}

bool RegistryFile::readBool(const QString& name, bool defaultValue) const
{
    return d->open ? d->ini.readBool(d->current, name, defaultValue) : defaultValue;
}

bool RegistryFile::writeString(const QString& name, const QString& value)
{
    if (!d->checkValueName(name) || !d->checkWritable())
        return false;
    return d->afterIniWrite(d->ini.writeString(d->current, name, value));
}

bool RegistryFile::writeInteger(const QString& name, int value)
{
    return writeString(name, QString::number(value));
}

bool RegistryFile::writeBool(const QString& name, bool value)
{
    return writeString(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool RegistryFile::deleteValue(const QString& name)
{
    if (!d->checkWritable())
        return false;
    if (!d->ini.valueExists(d->current, name))
        return d->fail(QStringLiteral("Registry value %1 does not exist in key %2.").arg(name, d->current));
    return d->afterIniWrite(d->ini.deleteKey(d->current, name));
}

QString RegistryFile::lastError() const
{
    return d->lastError;
}

} // namespace vesk::platform
