#pragma once

#include <QDateTime>
#include <QString>

// The version strings and the date of a file, read once at construction from
// the version block that our build writes into executables.
class TIFileInfo
{
public:
    explicit TIFileInfo(const QString& AFileName);

    static QString noFileInfo() { return QStringLiteral("No file info."); }

    const QString& aiCompanyName() const { return FsCompanyName; }
    const QString& aiFileDescription() const { return FsFileDescription; }
    const QString& aiFileVersion() const { return FsFileVersion; }
    const QString& aiInternalName() const { return FsInternalName; }
    const QString& aiLegalCopyright() const { return FsLegalCopyright; }
    const QString& aiLegalTrademarks() const { return FsLegalTrademarks; }
    const QString& aiOriginalFilename() const { return FsOriginalFilename; }
    const QString& aiProductName() const { return FsProductName; }
    const QString& aiProductVersion() const { return FsProductVersion; }
    const QString& aiComments() const { return FsComments; }

    // Major and minor part of the file version ("6.01"); empty when either is missing.
    QString aiVersion() const;
    QString aiRelease() const;
    QString aiBuild() const;

    QDateTime aiFileDate() const { return FdFileDate; }
    QString aiFileDateString() const;
    QString aiFileTimeString() const;

private:
    bool hasVersionInfo() const { return FbHasInfo; }
    QString versionPart(int index) const;

    QString FsFileName;
    QString FsCompanyName;
    QString FsFileDescription;
    QString FsFileVersion;
    QString FsInternalName;
    QString FsLegalCopyright;
    QString FsLegalTrademarks;
    QString FsOriginalFilename;
    QString FsProductName;
    QString FsProductVersion;
    QString FsComments;
    QDateTime FdFileDate;
    bool FbHasInfo = false;
};
