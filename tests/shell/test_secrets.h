#pragma once

#include "platform/secrets.h"

#include <QString>
#include <QStringList>

namespace vesk::test {

// The secrets the shell tests run with, written into the secrets file of the
// test's own program directory. These literals live here and nowhere else in
// the tree; a test checks that.
struct TestSecrets
{
    static QString loginDataKey() { return QStringLiteral("Qk7vTz2W"); }
    static QString passwordOfCode(int code)
    {
        static const QStringList values{"QXVRTK4", "ZPLMWQ7", "HJKRTW52", "MNBVCX83", "WQZJXKV9041"};
        return code >= 1 && code <= 5 ? values[code - 1] : QString();
    }
    static QString auditPassword() { return QStringLiteral("AUDZQX772"); }
    static QStringList all()
    {
        QStringList values{loginDataKey(), auditPassword()};
        for (int code = 1; code <= 5; ++code)
            values += passwordOfCode(code);
        return values;
    }

    // Call with a TempProgramDir alive: the file lands below its config directory.
    static bool write()
    {
        namespace names = platform::secret_names;
        platform::SecretsFile file;
        const QString codeNames[] = {names::kPasswordCode1, names::kPasswordCode2, names::kPasswordCode3,
                                     names::kPasswordCode4, names::kPasswordCode5};
        bool ok = file.setValue(names::kLoginDataDesKey, loginDataKey()) &&
                  file.setValue(names::kAuditPassword, auditPassword());
        for (int code = 1; code <= 5; ++code)
            ok = ok && file.setValue(codeNames[code - 1], passwordOfCode(code));
        return ok;
    }
};

} // namespace vesk::test
