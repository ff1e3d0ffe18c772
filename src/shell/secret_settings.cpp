#include "shell/secret_settings.h"

#include "platform/secrets.h"

#include <array>

namespace vesk::shell {

namespace {

constexpr int passwordKeyBytes = 32;
constexpr int loginDataKeyLength = 8;

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

QString SecretSettings::passwordOfCode(int code)
{
    namespace names = platform::secret_names;
    static const std::array<const QString*, 5> codeNames{&names::kPasswordCode1, &names::kPasswordCode2,
                                                         &names::kPasswordCode3, &names::kPasswordCode4,
                                                         &names::kPasswordCode5};
    if (code < 1 || code > 5)
        return {};
    platform::SecretsFile secrets;
    if (!secrets.load())
        return {};
    return secrets.value(*codeNames[code - 1]);
}

QString SecretSettings::auditPassword()
{
    platform::SecretsFile secrets;
    if (!secrets.load())
        return {};
    return secrets.value(platform::secret_names::kAuditPassword);
}

std::optional<QString> SecretSettings::loginDataKey(QString* error)
{
    platform::SecretsFile secrets;
    if (!secrets.load()) {
        setError(error, secrets.lastError());
        return std::nullopt;
    }
    const QString key = secrets.value(platform::secret_names::kLoginDataDesKey);
    if (key.trimmed().size() != loginDataKeyLength) {
        setError(error,
                 QStringLiteral("The login data key %1 of the secrets file %2 must be set to 8 characters; "
                                "the login data is neither saved nor read without it.")
                     .arg(platform::secret_names::kLoginDataDesKey, secrets.fileName()));
        return std::nullopt;
    }
    return key;
}

std::optional<QByteArray> SecretSettings::passwordKey(KeyUse use, QString* error)
{
    platform::SecretsFile secrets;
    if (!secrets.load()) {
        setError(error, secrets.lastError());
        return std::nullopt;
    }
    const QString& name = platform::secret_names::kPasswordKey;
    const QString text = use == KeyUse::CreateWhenMissing ? secrets.ensureRandomKey(name, passwordKeyBytes)
                                                          : secrets.value(name);
    if (text.isEmpty()) {
        setError(error, use == KeyUse::CreateWhenMissing ? secrets.lastError()
                                                         : QStringLiteral("No password key is set."));
        return std::nullopt;
    }
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != passwordKeyBytes) {
        setError(error,
                 QStringLiteral("The password key %1 of the secrets file %2 is not %3 bytes in Base64.")
                     .arg(name, secrets.fileName())
                     .arg(passwordKeyBytes));
        return std::nullopt;
    }
    return decoded.decoded;
}

} // namespace vesk::shell
