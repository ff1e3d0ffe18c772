#include "platform/secrets.h"

#include "platform/inifile.h"
#include "platform/paths.h"
#include "platform/textfile.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vesk::platform {

namespace {

constexpr int kMaxKeyBytes = 4096;

} // namespace

struct SecretsFile::Data
{
    explicit Data(const QString& p) : path(p), ini(p) {}

    QString path;
    IniFile ini;
    mutable QString lastError;

    // Checked on every access, not once: a file made readable while the
    // program runs is refused from then on.
    bool checkPrivate() const
    {
        struct stat st
        {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return true; // missing: holds nothing
        if (!S_ISREG(st.st_mode)) {
            lastError = QStringLiteral("The secrets file %1 is not a regular file.").arg(path);
            return false;
        }
        if (st.st_uid != ::geteuid()) {
            lastError = QStringLiteral("The secrets file %1 belongs to another user; it must belong to you "
                                       "and be readable only by you (chmod 600 %1).")
                            .arg(path);
            return false;
        }
        if ((st.st_mode & 077) != 0) {
            lastError = QStringLiteral("The secrets file %1 can be read or written by other users and is not "
                                       "used. Make it private with: chmod 600 %1")
                            .arg(path);
            return false;
        }
        return true;
    }

    bool ensureFile()
    {
        QString error;
        if (!ensurePrivateDirectory(QFileInfo(path).absolutePath(), &error)) {
            lastError = error;
            return false;
        }
        if (!QFileInfo::exists(path) && !writeFileBytes(path, QByteArray(), &error, 0600)) {
            lastError = error;
            return false;
        }
        return true;
    }
};

QString SecretsFile::defaultPath()
{
    return userConfigDirectory() + QStringLiteral("/secrets.ini");
}

SecretsFile::SecretsFile(const QString& path) : d(std::make_unique<Data>(path)) {}

SecretsFile::~SecretsFile() = default;

QString SecretsFile::fileName() const
{
    return d->path;
}

bool SecretsFile::load()
{
    if (!d->checkPrivate())
        return false;
    if (QFileInfo::exists(d->path) && !QFileInfo(d->path).isReadable()) {
        d->lastError = QStringLiteral("Cannot read the secrets file %1.").arg(d->path);
        return false;
    }
    d->ini.reload();
    return true;
}

QString SecretsFile::value(const QString& name) const
{
    if (!d->checkPrivate())
        return {};
    return d->ini.readString(secret_names::kSection, name);
}

bool SecretsFile::setValue(const QString& name, const QString& value)
{
    if (!d->checkPrivate() || !d->ensureFile() || !d->checkPrivate())
        return false;
    if (!d->ini.writeString(secret_names::kSection, name, value)) {
        // The message names the file and the setting, never the value.
        d->lastError = d->ini.lastError();
        return false;
    }
    return true;
}

QString SecretsFile::ensureRandomKey(const QString& name, int bytes)
{
    if (bytes <= 0 || bytes > kMaxKeyBytes) {
        d->lastError = QStringLiteral("A key of %1 bytes cannot be made.").arg(bytes);
        return {};
    }
    if (!d->checkPrivate())
        return {};
    const QString existing = value(name);
    if (!existing.isEmpty())
        return existing;
    QByteArray raw = randomBytes(bytes);
    const QString key = QString::fromLatin1(raw.toBase64());
    raw.fill('\0');
    return setValue(name, key) ? key : QString();
}

QByteArray randomBytes(int count)
{
    std::vector<quint32> words((size_t(count) + 3) / 4);
    QRandomGenerator::system()->fillRange(words.data(), qsizetype(words.size()));
    QByteArray raw(reinterpret_cast<const char*>(words.data()), count);
    std::fill(words.begin(), words.end(), 0u);
    return raw;
}

QString SecretsFile::lastError() const
{
    return d->lastError;
}

} // namespace vesk::platform
