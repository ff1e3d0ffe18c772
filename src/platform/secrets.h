#pragma once

#include <memory>
#include <QByteArray>
#include <QString>

namespace vesk::platform {

// The names of the settings in the secrets file (section SECRETS). The
// values never appear in the source; each installation has its own.
namespace secret_names {
inline const QString kSection = QStringLiteral("SECRETS");
inline const QString kLoginDataDesKey = QStringLiteral("LoginDataDesKey");
inline const QString kPasswordCode1 = QStringLiteral("PasswordCode1");
inline const QString kPasswordCode2 = QStringLiteral("PasswordCode2");
inline const QString kPasswordCode3 = QStringLiteral("PasswordCode3");
inline const QString kPasswordCode4 = QStringLiteral("PasswordCode4");
inline const QString kPasswordCode5 = QStringLiteral("PasswordCode5");
inline const QString kAuditPassword = QStringLiteral("AuditPassword");
// The key of the authenticated encryption of remembered passwords.
inline const QString kPasswordKey = QStringLiteral("PasswordKey");
} // namespace secret_names

// The per-user secrets file ($XDG_CONFIG_HOME/vesk_sql/secrets.ini): the
// built-in passwords and keys as named settings. Only its owner may read it:
// a file that anyone else can read or write is refused, with a message that
// names the file and the command that mends it. Values are never logged.
class SecretsFile
{
public:
    static QString defaultPath();

    explicit SecretsFile(const QString& path = defaultPath());
    ~SecretsFile();
    SecretsFile(const SecretsFile&) = delete;
    SecretsFile& operator=(const SecretsFile&) = delete;

    QString fileName() const;

    // Checks that the file is private to its owner; a missing file is fine
    // (and holds no values). False with lastError() otherwise.
    bool load();
    // Empty when the name is missing or the file is refused.
    QString value(const QString& name) const;
    // Creates the file with mode 0600 (its directory 0700) when missing.
    bool setValue(const QString& name, const QString& value);
    // Stores a fresh random key of that many bytes (Base64) unless the name
    // already has a value; gives the value, or an empty string on failure.
    QString ensureRandomKey(const QString& name, int bytes);

    QString lastError() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

// Bytes from the system's random source, for keys and nonces.
QByteArray randomBytes(int count);

} // namespace vesk::platform
