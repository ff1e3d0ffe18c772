#pragma once

#include <memory>
#include <QString>
#include <QStringList>

namespace vesk::platform {

enum class RegistryRoot
{
    CurrentUser,
    LocalMachine
};

// The file standing in for a registry root: the current user's is
// $XDG_CONFIG_HOME/vesk_sql/registry.ini, the local machine's is
// registry.ini in $VESK_MACHINE_DIR (default /etc/vesk_sql).
QString registryFilePath(RegistryRoot root);

// One registry root kept in an INI file: a key is a section named as the
// system names it ("Software\TVKDravlen\Vesk_Sql\LoginData"), its values are
// the section's keys. The file (mode 0600) and its directory (0700) are made
// on the first write. Failures return false and lastError() says why.
class RegistryFile
{
public:
    explicit RegistryFile(RegistryRoot root = RegistryRoot::CurrentUser);
    // A registry kept in a file of one's own choosing.
    explicit RegistryFile(const QString& filePath);
    ~RegistryFile();
    RegistryFile(const RegistryFile&) = delete;
    RegistryFile& operator=(const RegistryFile&) = delete;

    QString fileName() const;

    // A key that begins with `\` is absolute, any other is below the open key.
    // With canCreate a missing key is made; without it, a missing key fails.
    bool openKey(const QString& key, bool canCreate);
    bool openKeyReadOnly(const QString& key);
    void closeKey();
    QString currentKey() const;
    bool keyExists(const QString& key) const;
    // Deletes the key with all keys below it.
    bool deleteKey(const QString& key);
    // The names of the keys directly below the open key.
    QStringList subKeyNames() const;

    // Values of the open key.
    bool valueExists(const QString& name) const;
    QStringList valueNames() const;
    QString readString(const QString& name, const QString& defaultValue = {}) const;
    int readInteger(const QString& name, int defaultValue) const;
    bool readBool(const QString& name, bool defaultValue) const;
    bool writeString(const QString& name, const QString& value);
    bool writeInteger(const QString& name, int value);
    bool writeBool(const QString& name, bool value);
    bool deleteValue(const QString& name);

    QString lastError() const;

private:
    struct Data;
    std::unique_ptr<Data> d;
};

} // namespace vesk::platform
