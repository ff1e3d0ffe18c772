#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace vesk::test {

// A fresh program directory for one test: VESK_SQL_HOME points at it while the
// object lives, and the per-user and machine files go below it too, so that no
// test ever reads or writes the real home directory.
class TempProgramDir
{
public:
    TempProgramDir();
    ~TempProgramDir();
    TempProgramDir(const TempProgramDir&) = delete;
    TempProgramDir& operator=(const TempProgramDir&) = delete;

    QString path() const { return dir_.path(); }
    QString filePath(const QString& name) const { return dir_.filePath(name); }
    // Writes a file below the directory (raw bytes) and returns its path.
    QString writeFile(const QString& name, const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
    struct Saved
    {
        const char* name;
        QByteArray value;
        bool wasSet;
    };
    Saved saved_[5];
};

} // namespace vesk::test
