#include "shell/IFileInfo.h"

#include "platform/version_block.h"

#include <QFileInfo>
#include <QLocale>

TIFileInfo::TIFileInfo(const QString& AFileName) : FsFileName(AFileName)
{
    const auto block = vesk::platform::readVersionBlock(AFileName);
    FbHasInfo = block.has_value();
    auto entry = [&](const char* name) {
        return block ? block->value(QString::fromLatin1(name)) : noFileInfo();
    };
    FsCompanyName = entry("CompanyName");
    FsFileDescription = entry("FileDescription");
    FsFileVersion = entry("FileVersion");
    FsInternalName = entry("InternalName");
    FsLegalCopyright = entry("LegalCopyright");
    FsLegalTrademarks = entry("LegalTrademarks");
    FsOriginalFilename = entry("OriginalFilename");
    FsProductName = entry("ProductName");
    FsProductVersion = entry("ProductVersion");
    FsComments = entry("Comments");
    FdFileDate = QFileInfo(AFileName).lastModified();
}

QString TIFileInfo::versionPart(int index) const
{
    const QStringList parts = FsFileVersion.split('.');
    return index < parts.size() ? parts.at(index) : QString();
}

QString TIFileInfo::aiVersion() const
{
    if (!hasVersionInfo())
        return noFileInfo();
    const QStringList parts = FsFileVersion.split('.');
    if (parts.size() < 2)
        return {};
    return parts.at(0) + '.' + parts.at(1).rightJustified(2, '0');
}

QString TIFileInfo::aiRelease() const
{
    return hasVersionInfo() ? versionPart(2) : noFileInfo();
}

QString TIFileInfo::aiBuild() const
{
    return hasVersionInfo() ? versionPart(3) : noFileInfo();
}

QString TIFileInfo::aiFileDateString() const
{
    return QLocale().toString(FdFileDate.date(), QLocale::ShortFormat);
}

QString TIFileInfo::aiFileTimeString() const
{
    return QLocale().toString(FdFileDate.time(), QLocale::ShortFormat);
}
