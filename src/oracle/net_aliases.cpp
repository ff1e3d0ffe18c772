#include "oracle/net_aliases.h"

#include "platform/inifile.h"

#include <algorithm>
#include <QDir>
#include <QStandardPaths>

namespace vesk::oracle {

namespace {
const QString aliasSection = QStringLiteral("ALIASES");

QString aliasFile()
{
    return QDir(instanceRoot()).filePath(QStringLiteral("aliases.ini"));
}
} // namespace

QString instanceRoot()
{
    const QString env = qEnvironmentVariable("VESK_INSTANCES");
    if (!env.isEmpty())
        return env;
    return QDir::homePath() + QStringLiteral("/.local/share/vesk_sql/instances");
}

QStringList netAliases()
{
    QStringList names;
    const QDir root(instanceRoot());
    for (const QFileInfo& f : root.entryInfoList({QStringLiteral("*.db")}, QDir::Files))
        names.push_back(f.completeBaseName().toUpper());
    const platform::IniFile ini(aliasFile());
    for (const QString& key : ini.keys(aliasSection))
        names.push_back(key.trimmed().toUpper());
    names.removeAll(QString());
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

QString resolveNetAlias(const QString& alias)
{
    const QString name = alias.trimmed().toUpper();
    if (name.isEmpty())
        return name;
    const platform::IniFile ini(aliasFile());
    const QString target = ini.readString(aliasSection, name).trimmed();
    return target.isEmpty() ? name : target.toUpper();
}

} // namespace vesk::oracle
