#include "platform/program_dir.h"

#include <QCoreApplication>
#include <QDir>

namespace vesk::platform {

QString programDirectory()
{
    const QString home = qEnvironmentVariable("VESK_SQL_HOME");
    if (!home.isEmpty())
        return QDir::cleanPath(home);
    return QCoreApplication::applicationDirPath();
}

QString programFile(const QString& name)
{
    return QDir(programDirectory()).filePath(name);
}

} // namespace vesk::platform
