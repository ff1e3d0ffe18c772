#include "shell/login_data.h"

#include "platform/registry_file.h"
#include "shell/iKript.h"
#include "shell/secret_settings.h"

#include <QFileInfo>

namespace vesk::shell {

namespace {

const QString valueUsername = QStringLiteral("Username");
const QString valuePassword = QStringLiteral("Password");
const QString valueAlias = QStringLiteral("Alias");

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

QString cannotOpen(const platform::RegistryFile& registry)
{
    return QStringLiteral("The login data in %1 cannot be opened: %2")
        .arg(registry.fileName(), registry.lastError());
}

bool writeValues(platform::RegistryFile& registry, const QString& user, const QString& password,
                 const QString& alias, QString* error)
{
    if (!registry.openKey(LoginDataStore::registryKey, true)) {
        setError(error, cannotOpen(registry));
        return false;
    }
    if (!registry.writeString(valueUsername, user) || !registry.writeString(valuePassword, password) ||
        !registry.writeString(valueAlias, alias)) {
        setError(error, QStringLiteral("The login data cannot be written to %1: %2")
                            .arg(registry.fileName(), registry.lastError()));
        return false;
    }
    return true;
}

// DES works on the 8-bit code page; a value that does not come back as typed
// is refused instead of being stored changed.
std::optional<QString> encryptExactly(const QString& text, const QString& key, QString* error)
{
    const auto encrypted = TKript::ADEncryptString(text, key);
    if (encrypted && TKript::ADDecryptString(*encrypted, key) == text)
        return encrypted;
    setError(error, encrypted ? QStringLiteral("The login data holds characters that cannot be saved.")
                              : QStringLiteral("The login data key must be 8 characters long."));
    return std::nullopt;
}

} // namespace

const QString LoginDataStore::registryKey = QStringLiteral("Software\\TVKDravlen\\Vesk_Sql\\LoginData");

bool LoginDataStore::save(const QString& AUser, const QString& APassword, const QString& AAlias,
                          QString* error)
{
    const auto key = SecretSettings::loginDataKey(error);
    if (!key)
        return false;
    const auto user = encryptExactly(AUser, *key, error);
    if (!user)
        return false;
    const auto password = encryptExactly(APassword, *key, error);
    if (!password)
        return false;
    platform::RegistryFile registry(platform::RegistryRoot::CurrentUser);
    return writeValues(registry, *user, *password, AAlias, error);
}

bool LoginDataStore::clear(QString* error)
{
    platform::RegistryFile registry(platform::RegistryRoot::CurrentUser);
    return writeValues(registry, QString(), QString(), QString(), error);
}

LoginDataStore::ReadResult LoginDataStore::read()
{
    platform::RegistryFile registry(platform::RegistryRoot::CurrentUser);
    const QFileInfo file(registry.fileName());
    if (file.exists() && (!file.isFile() || !file.isReadable()))
        return {std::nullopt, QStringLiteral("The login data in %1 cannot be opened: it is no readable file.")
                                  .arg(file.filePath())};
    if (!registry.keyExists(registryKey))
        return {};
    if (!registry.openKeyReadOnly(registryKey))
        return {std::nullopt, cannotOpen(registry)};
    const QString storedUser = registry.readString(valueUsername);
    const QString storedPassword = registry.readString(valuePassword);
    const QString alias = registry.readString(valueAlias);
    if (storedUser.isEmpty() || storedPassword.isEmpty() || alias.isEmpty())
        return {};

    QString error;
    const auto key = SecretSettings::loginDataKey(&error);
    if (!key)
        return {std::nullopt, error};
    const auto user = TKript::ADDecryptString(storedUser, *key);
    const auto password = TKript::ADDecryptString(storedPassword, *key);
    if (!user || !password || user->isEmpty() || password->isEmpty())
        return {std::nullopt,
                QStringLiteral("The saved login data cannot be decrypted with the login data key "
                               "of the secrets file; it is not used.")};
    return {LoginData{*user, *password, alias}, QString()};
}

} // namespace vesk::shell
