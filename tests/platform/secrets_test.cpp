#include "platform/secrets.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <QFile>
#include <sys/stat.h>

using namespace vesk::platform;
namespace names = vesk::platform::secret_names;

namespace {

unsigned modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

} // namespace

TEST(Secret, FileIsCreatedPrivateAndValuesRoundTrip)
{
    vesk::test::TempProgramDir dir;
    SecretsFile secrets;
    EXPECT_EQ(secrets.fileName(), dir.filePath("config") + "/vesk_sql/secrets.ini");
    EXPECT_TRUE(secrets.load());
    EXPECT_TRUE(secrets.value(names::kAuditPassword).isEmpty());
    ASSERT_TRUE(secrets.setValue(names::kAuditPassword, "a=b;c\"d")) << secrets.lastError().toStdString();
    EXPECT_EQ(modeOf(secrets.fileName()), 0600u);
    EXPECT_EQ(modeOf(dir.filePath("config") + "/vesk_sql"), 0700u);

    SecretsFile again;
    ASSERT_TRUE(again.load());
    EXPECT_EQ(again.value(names::kAuditPassword), "a=b;c\"d");
}

TEST(Secret, FileOthersCanReadIsRefusedWithAMessage)
{
    vesk::test::TempProgramDir dir;
    const QString path = dir.writeFile("config/vesk_sql/secrets.ini", "[SECRETS]\nPasswordCode1=hidden\n");
    for (unsigned mode : {0644u, 0640u, 0604u, 0620u}) {
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), mode), 0);
        SecretsFile secrets;
        EXPECT_FALSE(secrets.load()) << std::oct << mode;
        EXPECT_TRUE(secrets.lastError().contains(path)) << secrets.lastError().toStdString();
        EXPECT_TRUE(secrets.lastError().contains("chmod 600")) << secrets.lastError().toStdString();
        EXPECT_FALSE(secrets.lastError().contains("hidden"));
        EXPECT_TRUE(secrets.value(names::kPasswordCode1).isEmpty());
        EXPECT_FALSE(secrets.setValue(names::kPasswordCode2, "x"));
    }
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    SecretsFile secrets;
    EXPECT_TRUE(secrets.load());
    EXPECT_EQ(secrets.value(names::kPasswordCode1), "hidden");
}

TEST(Secret, RandomKeyIsMadeOnceAndKept)
{
    vesk::test::TempProgramDir dir;
    SecretsFile secrets;
    const QString key = secrets.ensureRandomKey(names::kPasswordKey, 32);
    ASSERT_FALSE(key.isEmpty()) << secrets.lastError().toStdString();
    EXPECT_EQ(QByteArray::fromBase64(key.toLatin1()).size(), 32);
    EXPECT_EQ(secrets.ensureRandomKey(names::kPasswordKey, 32), key);
    SecretsFile other;
    EXPECT_EQ(other.value(names::kPasswordKey), key);
    EXPECT_NE(other.ensureRandomKey(names::kLoginDataDesKey, 32), key);
    EXPECT_TRUE(other.ensureRandomKey("Bad", 0).isEmpty());
}
