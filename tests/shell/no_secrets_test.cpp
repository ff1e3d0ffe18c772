#include "platform/secrets.h"
#include "shell/iKript.h"
#include "shell/secret_settings.h"
#include "support/temp_program_dir.h"
#include "test_secrets.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>

using vesk::shell::SecretSettings;
using vesk::test::TestSecrets;

namespace {

TEST(SecretSettings, CodesAndKeysComeFromTheSecretsFile)
{
    vesk::test::TempProgramDir dir;
    ASSERT_TRUE(TestSecrets::write());
    for (int code = 1; code <= 5; ++code)
        EXPECT_EQ(SecretSettings::passwordOfCode(code), TestSecrets::passwordOfCode(code));
    EXPECT_EQ(SecretSettings::passwordOfCode(0), "");
    EXPECT_EQ(SecretSettings::passwordOfCode(6), "");
    EXPECT_EQ(SecretSettings::auditPassword(), TestSecrets::auditPassword());
    EXPECT_EQ(SecretSettings::loginDataKey().value_or(""), TestSecrets::loginDataKey());
}

TEST(SecretSettings, FileIsCreatedPrivateAndRefusedWhenOthersCanRead)
{
    vesk::test::TempProgramDir dir;
    const QString path = vesk::platform::SecretsFile::defaultPath();
    ASSERT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(SecretSettings::passwordKey(SecretSettings::KeyUse::ReadOnly).has_value());
    ASSERT_TRUE(vesk::shell::TKript::shraniGeslo("ORCL", "SCOTT", "", "Tiger"))
        << "makes the key and the file";
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_TRUE(TestSecrets::write());

    ASSERT_TRUE(QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther | QFile::ReadGroup));
    QString error;
    EXPECT_FALSE(SecretSettings::loginDataKey(&error).has_value());
    EXPECT_TRUE(error.contains("chmod 600")) << error.toStdString();
    EXPECT_EQ(SecretSettings::passwordOfCode(1), "");
    EXPECT_EQ(vesk::shell::TKript::vzemiGeslo("ORCL", "SCOTT"), "");
    EXPECT_FALSE(vesk::shell::TKript::shraniGeslo("ORCL", "SCOTT", "", "Tiger", &error));
}

bool isBuildOrVcsDirectory(const QFileInfo& info)
{
    return info.fileName() == ".git" || info.fileName().startsWith("build") ||
           QFileInfo::exists(info.filePath() + "/CMakeCache.txt");
}

// Walks the source tree, leaving out version control and build directories.
QStringList sourceFiles(const QString& root)
{
    QStringList files;
    QStringList pending{root};
    while (!pending.isEmpty()) {
        const QString current = pending.takeLast();
        QDirIterator it(current, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        while (it.hasNext()) {
            const QFileInfo info(it.next());
            if (info.isDir() && !info.isSymLink()) {
                if (!isBuildOrVcsDirectory(info))
                    pending += info.filePath();
            } else if (info.isFile() && info.size() < 4 * 1024 * 1024) {
                files += info.filePath();
            }
        }
    }
    return files;
}

// The tree the tests were built from: VESK_TEST_SOURCE_DIR when the test
// runner passes it, else two levels above this file.
QString sourceRoot()
{
    const QString given = qEnvironmentVariable("VESK_TEST_SOURCE_DIR");
    if (!given.isEmpty())
        return given;
    return QFileInfo(QStringLiteral(__FILE__)).absoluteDir().absoluteFilePath(QStringLiteral("../.."));
}

TEST(NoSecrets, TestSecretsAppearOnlyInTheirFixture)
{
    const QString root = sourceRoot();
    ASSERT_TRUE(QFileInfo::exists(root + "/CMakeLists.txt")) << root.toStdString();
    const QString fixture = QFileInfo(root + "/tests/shell/test_secrets.h").canonicalFilePath();
    ASSERT_FALSE(fixture.isEmpty());
    const QStringList files = sourceFiles(root);
    EXPECT_GT(files.size(), 10);
    int fixtureHits = 0;
    for (const QString& path : files) {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        for (const QString& secret : TestSecrets::all()) {
            if (!content.contains(secret.toUtf8()))
                continue;
            if (QFileInfo(path).canonicalFilePath() == fixture)
                ++fixtureHits;
            else
                ADD_FAILURE() << "a test secret appears in " << path.toStdString();
        }
    }
    EXPECT_EQ(fixtureHits, TestSecrets::all().size()) << "the search does see the fixture";
}

} // namespace
