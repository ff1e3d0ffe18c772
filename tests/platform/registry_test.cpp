#include "platform/registry_file.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <sys/stat.h>

using namespace vesk::platform;

namespace {

const QString kLoginData = R"(Software\TVKDravlen\Vesk_Sql\LoginData)";

unsigned modeOf(const QString& path)
{
    struct stat st
    {
    };
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Registry, RootsLiveWhereTheEnvironmentSays)
{
    vesk::test::TempProgramDir dir;
    EXPECT_EQ(registryFilePath(RegistryRoot::CurrentUser), dir.filePath("config") + "/vesk_sql/registry.ini");
    EXPECT_EQ(registryFilePath(RegistryRoot::LocalMachine), dir.filePath("machine") + "/registry.ini");
}

TEST(Registry, FileIsPrivateFromCreationAndKeysKeepTheirNames)
{
    vesk::test::TempProgramDir dir;
    RegistryFile reg;
    ASSERT_TRUE(reg.openKey(kLoginData, true)) << reg.lastError().toStdString();
    ASSERT_TRUE(reg.writeString("LastUser", "TRAL"));
    ASSERT_TRUE(reg.writeInteger("Count", 3));
    EXPECT_EQ(modeOf(reg.fileName()), 0600u);
    EXPECT_EQ(modeOf(dir.filePath("config") + "/vesk_sql"), 0700u);
    EXPECT_EQ(fileBytes(reg.fileName()),
              "[Software\\TVKDravlen\\Vesk_Sql\\LoginData]\nLastUser=TRAL\nCount=3\n");

    RegistryFile other;
    ASSERT_TRUE(other.openKeyReadOnly(R"(\software\tvkdravlen\VESK_SQL\logindata\)"));
    EXPECT_EQ(other.readString("lastuser"), "TRAL");
    EXPECT_EQ(other.readInteger("COUNT", 0), 3);
    EXPECT_EQ(other.valueNames(), (QStringList{"LastUser", "Count"}));
    EXPECT_FALSE(other.writeString("LastUser", "X"));
    EXPECT_FALSE(other.lastError().isEmpty());
}

TEST(Registry, KeysOpenRelativeAndDeleteWithTheirSubkeys)
{
    vesk::test::TempProgramDir dir;
    RegistryFile reg;
    ASSERT_TRUE(reg.openKey(R"(Software\TVKDravlen)", true));
    ASSERT_TRUE(reg.openKey(R"(Vesk_Sql\Forms)", true));
    EXPECT_EQ(reg.currentKey(), R"(Software\TVKDravlen\Vesk_Sql\Forms)");
    ASSERT_TRUE(reg.writeBool("Maximized", true));
    // Without the leading backslash this would be a key below Forms.
    ASSERT_TRUE(reg.openKey("\\" + kLoginData, true));
    ASSERT_TRUE(reg.writeString("A", "1"));
    ASSERT_TRUE(reg.deleteValue("A"));
    EXPECT_FALSE(reg.valueExists("A"));
    EXPECT_FALSE(reg.deleteValue("A"));

    ASSERT_TRUE(reg.openKey(R"(\Software\TVKDravlen\Vesk_Sql)", false));
    EXPECT_EQ(reg.subKeyNames(), (QStringList{"Forms", "LoginData"}));
    ASSERT_TRUE(reg.deleteKey(R"(\Software\TVKDravlen\Vesk_Sql)"));
    EXPECT_TRUE(reg.currentKey().isEmpty());
    EXPECT_FALSE(reg.keyExists(kLoginData));
    EXPECT_TRUE(reg.keyExists(R"(Software\TVKDravlen)"));
}

TEST(Registry, FailuresAreReportedNotThrown)
{
    vesk::test::TempProgramDir dir;
    RegistryFile reg;
    EXPECT_FALSE(reg.openKey(R"(Software\Missing)", false));
    EXPECT_TRUE(reg.lastError().contains("Missing")) << reg.lastError().toStdString();
    EXPECT_FALSE(reg.writeString("x", "y"));
    EXPECT_EQ(reg.readString("x", "default"), "default");

    // A machine directory that cannot be made (a file stands in its place).
    dir.writeFile("blocked", "file");
    qputenv("VESK_MACHINE_DIR", dir.filePath("blocked/sub").toUtf8());
    RegistryFile machine(RegistryRoot::LocalMachine);
    EXPECT_FALSE(machine.openKey(kLoginData, true));
    EXPECT_FALSE(machine.lastError().isEmpty());
}
