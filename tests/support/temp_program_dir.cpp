#include "support/temp_program_dir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace vesk::test {

namespace {
const char* const kRedirected[] = {"VESK_SQL_HOME", "XDG_CONFIG_HOME", "VESK_MACHINE_DIR", "VESK_INSTANCES",
                                   "XDG_DATA_HOME"};
}

TempProgramDir::TempProgramDir()
{
    const QString subdirs[] = {"", "config", "machine", "instances", "data"};
    for (int i = 0; i < 5; ++i) {
        saved_[i] = {kRedirected[i], qgetenv(kRedirected[i]), qEnvironmentVariableIsSet(kRedirected[i])};
        const QString target = subdirs[i].isEmpty() ? dir_.path() : dir_.filePath(subdirs[i]);
        QDir().mkpath(target);
        qputenv(kRedirected[i], target.toUtf8());
    }
}

TempProgramDir::~TempProgramDir()
{
    for (const Saved& s : saved_) {
        if (s.wasSet)
            qputenv(s.name, s.value);
        else
            qunsetenv(s.name);
    }
}

QString TempProgramDir::writeFile(const QString& name, const QByteArray& bytes) const
{
    const QString full = dir_.filePath(name);
    QDir().mkpath(QFileInfo(full).path());
    QFile f(full);
    if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        f.write(bytes);
    return full;
}

} // namespace vesk::test
