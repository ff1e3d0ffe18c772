#pragma once

#include <optional>
#include <QString>

namespace vesk::shell {

// One set of login data (user, password, net alias) kept in the current
// user's registry so that an unattended start can connect without a password
// on its command line. User and password are DES-encrypted under the login
// data key of the secrets file; the alias is plain text.
struct LoginData
{
    QString user;
    QString password;
    QString alias;
};

class LoginDataStore
{
public:
    LoginDataStore() = delete;

    static const QString registryKey; // Software\TVKDravlen\Vesk_Sql\LoginData

    // Each returns false, with the reason in *error, when the secrets file has
    // no usable key, the registry file cannot be opened or written, or a value
    // cannot be encrypted as given.
    static bool save(const QString& AUser, const QString& APassword, const QString& AAlias,
                     QString* error = nullptr);
    static bool clear(QString* error = nullptr);

    struct ReadResult
    {
        // Set only when user, password and alias are all stored and decrypt.
        std::optional<LoginData> data;
        // Why stored data could not be read; empty when there simply is none.
        QString error;
    };
    static ReadResult read();
};

} // namespace vesk::shell
