#include "platform/version_block.h"
#include "shell/IFileInfo.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QFileInfo>

namespace {

QMap<QString, QString> entriesWithVersion(const QString& version)
{
    return {{"CompanyName", "Maker"},        {"FileDescription", "Loader"},
            {"FileVersion", version},        {"InternalName", "imp"},
            {"LegalCopyright", "(C)"},       {"LegalTrademarks", ""},
            {"OriginalFilename", "imp.exe"}, {"ProductName", "Loader"},
            {"ProductVersion", version},     {"Comments", "none"}};
}

// A file that carries a block among other bytes, as an executable does.
QString fileWithBlock(const vesk::test::TempProgramDir& dir, const QString& name, const QString& version)
{
    return dir.writeFile(name, QByteArray(300, '\x7f') +
                                   vesk::platform::makeVersionBlock(entriesWithVersion(version)) +
                                   QByteArray(200, '\0'));
}

} // namespace

TEST(FileInfo, VersionPartsFollowTheFileVersion)
{
    const struct
    {
        const char* fileVersion;
        const char* version;
        const char* release;
        const char* build;
    } cases[] = {
        {"6.1.1.8", "6.01", "1", "8"},
        {"10.12", "10.12", "", ""},
        {"7", "", "", ""},
    };
    vesk::test::TempProgramDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileVersion);
        const TIFileInfo info(fileWithBlock(dir, "prog.bin", c.fileVersion));
        EXPECT_EQ(info.aiFileVersion(), c.fileVersion);
        EXPECT_EQ(info.aiVersion(), c.version);
        EXPECT_EQ(info.aiRelease(), c.release);
        EXPECT_EQ(info.aiBuild(), c.build);
        EXPECT_EQ(info.aiCompanyName(), "Maker");
        EXPECT_EQ(info.aiOriginalFilename(), "imp.exe");
        EXPECT_EQ(info.aiComments(), "none");
    }
}

TEST(FileInfo, AFileWithoutBlockHasNoFileInfo)
{
    vesk::test::TempProgramDir dir;
    // The marker alone, or a block whose payload was changed, is no block.
    QByteArray damaged = vesk::platform::makeVersionBlock(entriesWithVersion("1.2.3.4"));
    damaged.replace("Maker", "Other");
    const QString path = dir.writeFile("plain.bin", "VESK-VERSION-BLOCK:00000010:zz" + damaged);
    const TIFileInfo info(path);
    for (const QString& value :
         {info.aiCompanyName(), info.aiFileDescription(), info.aiFileVersion(), info.aiInternalName(),
          info.aiLegalCopyright(), info.aiLegalTrademarks(), info.aiOriginalFilename(), info.aiProductName(),
          info.aiProductVersion(), info.aiComments(), info.aiVersion(), info.aiRelease(), info.aiBuild()})
        EXPECT_EQ(value, "No file info.");
    EXPECT_EQ(info.aiFileDate(), QFileInfo(path).lastModified());
    EXPECT_FALSE(info.aiFileDateString().isEmpty());
    EXPECT_FALSE(info.aiFileTimeString().isEmpty());
}

TEST(FileInfo, OurExecutableCarriesItsVersion)
{
    // The test program itself only contains the reader; the program carries the block.
    EXPECT_EQ(TIFileInfo(QCoreApplication::applicationFilePath()).aiFileVersion(), "No file info.");

    const QString program = QCoreApplication::applicationDirPath() + "/../src/app/vesk_sql";
    ASSERT_TRUE(QFileInfo::exists(program)) << "build vesk_sql first: " << program.toStdString();
    const TIFileInfo info(program);
    EXPECT_EQ(info.aiFileVersion(), "1.0.0.1");
    EXPECT_EQ(info.aiProductVersion(), "1.0.0.1");
    EXPECT_EQ(info.aiVersion(), "1.00");
    EXPECT_EQ(info.aiRelease(), "0");
    EXPECT_EQ(info.aiBuild(), "1");
    EXPECT_EQ(info.aiOriginalFilename(), "vesk_sql");
    EXPECT_EQ(info.aiFileDate(), QFileInfo(program).lastModified());
}
