#include "platform/paths.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <QDir>

using namespace vesk::platform;

TEST(Path, FileDirNameAndFileNamePart)
{
    struct Case
    {
        const char* path;
        const char* dir;
        const char* name;
    } const cases[] = {
        {R"(c:\prenos\x.sql)", R"(c:\prenos\)", "x.sql"},
        {"/tmp/a/b.txt", "/tmp/a/", "b.txt"},
        {R"(c:\mixed/sep\f)", R"(c:\mixed/sep\)", "f"},
        {"c:x.sql", "c:", "x.sql"},
        {"plain.sql", "", "plain.sql"},
        {R"(c:\dir\)", R"(c:\dir\)", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileDirName(c.path), c.dir) << c.path;
        EXPECT_EQ(fileNamePart(c.path), c.name) << c.path;
    }
}

TEST(Path, DriveLettersMapThroughDrivesSectionOrDefault)
{
    vesk::test::TempProgramDir dir;
    QDir().mkpath(dir.filePath("mapped_a"));
    dir.writeFile("monitor.ini", QString("[drives]\nA=%1\n").arg(dir.filePath("mapped_a")).toUtf8());
    QString error;
    EXPECT_EQ(resolvePath(R"(a:\new\File.sql)", &error), dir.filePath("mapped_a") + "/new/File.sql");
    EXPECT_TRUE(error.isEmpty());
    // Unmapped letters go below the data directory, which the test redirected.
    const QString cRoot = dir.filePath("data") + "/vesk_sql/drives/c";
    EXPECT_EQ(resolvePath(R"(C:\prenos\x.sql)"), cRoot + "/prenos/x.sql");
    EXPECT_TRUE(QDir(cRoot).exists());
    EXPECT_EQ(resolvePath(R"(c:\prenos\)"), cRoot + "/prenos/");
    EXPECT_EQ(resolvePath("c:/a/./b/../x"), cRoot + "/a/x");
    EXPECT_EQ(resolvePath(R"(c:\)"), cRoot + "/");
}

TEST(Path, BothSeparatorsGiveForwardSlashes)
{
    vesk::test::TempProgramDir dir;
    const QString native = dir.path();
    QString backslashed = native + R"(\sub\file.txt)";
    EXPECT_EQ(resolvePath(backslashed), native + "/sub/file.txt");
    EXPECT_EQ(resolvePath(native + "//sub///file.txt"), native + "/sub/file.txt");
}

TEST(Path, UpperCasedNamesFindExistingFilesWithoutCase)
{
    vesk::test::TempProgramDir dir;
    const QString root = dir.filePath("data") + "/vesk_sql/drives/c";
    QDir().mkpath(root + "/Prenos/Skripte");
    QFile f(root + "/Prenos/Skripte/Izvoz.sql");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    EXPECT_EQ(resolvePath(R"(C:\PRENOS\SKRIPTE\IZVOZ.SQL)"), root + "/Prenos/Skripte/Izvoz.sql");
    // The first missing component and everything below it stay as named.
    EXPECT_EQ(resolvePath(R"(C:\PRENOS\NOVO\IZVOZ.SQL)"), root + "/Prenos/NOVO/IZVOZ.SQL");
    // An exact match wins over one that differs only by case.
    QDir().mkpath(root + "/PRENOS");
    EXPECT_EQ(resolvePath(R"(C:\PRENOS\x)"), root + "/PRENOS/x");
}

TEST(Path, UnmappablePathsAreRefusedWithAMessage)
{
    vesk::test::TempProgramDir dir;
    const char* const refused[] = {R"(\\server\share\x.sql)", "//server/share", R"(c:\..\..\etc\passwd)",
                                   R"(c:\a\..\..\x)", ""};
    for (const char* path : refused) {
        QString error;
        EXPECT_TRUE(resolvePath(path, &error).isEmpty()) << path;
        EXPECT_FALSE(error.isEmpty()) << path;
    }
    QString error;
    resolvePath(R"(\\server\share)", &error);
    EXPECT_TRUE(error.contains(R"(\\server\share)")) << error.toStdString();
}
