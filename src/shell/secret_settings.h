#pragma once

#include <optional>
#include <QByteArray>
#include <QString>

namespace vesk::shell {

// The deployment's secrets as the shell uses them: the passwords behind the
// start parameters' password codes, the audit user's password, the DES key of
// the registry login data and the key that seals remembered passwords. They
// live in the per-user secrets file, never in the program.
class SecretSettings
{
public:
    SecretSettings() = delete;

    // The password that code "1" to "5" stands for; empty for any other code,
    // a missing setting, a missing file or a file that is refused.
    static QString passwordOfCode(int code);
    static QString auditPassword();

    // The 8-character DES key of the login data; std::nullopt, with the reason
    // in *error, when the file lacks it or is refused.
    static std::optional<QString> loginDataKey(QString* error = nullptr);

    enum class KeyUse
    {
        ReadOnly,         // reading a remembered password: no key, nothing to open
        CreateWhenMissing // remembering one: the first one makes the key
    };
    // The 32-byte key that seals remembered passwords.
    static std::optional<QByteArray> passwordKey(KeyUse use, QString* error = nullptr);
};

} // namespace vesk::shell
