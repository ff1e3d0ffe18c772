#pragma once

#include <QString>
#include <QStringList>

namespace vesk::oracle {

// The instance root: VESK_INSTANCES, else ~/.local/share/vesk_sql/instances.
QString instanceRoot();

// The client's list of net aliases: every instance under the instance root
// (one "<NAME>.db" file each) and every alias of the aliases file there
// ("aliases.ini", section ALIASES, alias=instance), upper case, sorted,
// without duplicates.
QStringList netAliases();

// The instance a net alias names: the aliases file's entry, else the alias
// itself; upper case, surrounding blanks removed. An empty alias stays empty.
QString resolveNetAlias(const QString& alias);

} // namespace vesk::oracle
