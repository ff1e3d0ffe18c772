#include "platform/interaction.h"
#include "platform/registry_file.h"
#include "platform/secrets.h"
#include "shell/login_data.h"
#include "shell/Main.h"
#include "shell/secret_settings.h"
#include "support/temp_program_dir.h"
#include "test_secrets.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>

using vesk::platform::RegistryFile;
using vesk::platform::RegistryRoot;
using vesk::shell::LoginDataStore;

namespace {

class LoginData : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(vesk::test::TestSecrets::write()); }

    QString storedValue(const QString& name) const
    {
        RegistryFile registry(RegistryRoot::CurrentUser);
        if (!registry.openKeyReadOnly(LoginDataStore::registryKey))
            return "<no key>";
        return registry.valueExists(name) ? registry.readString(name) : "<missing>";
    }
    void store(const QString& name, const QString& value)
    {
        RegistryFile registry(RegistryRoot::CurrentUser);
        ASSERT_TRUE(registry.openKey(LoginDataStore::registryKey, true));
        ASSERT_TRUE(registry.writeString(name, value));
    }

    vesk::test::TempProgramDir dir;
};

TEST_F(LoginData, SaveReadAndClear)
{
    QString error;
    ASSERT_TRUE(LoginDataStore::save("scott", "Tiger#1", "ORCL", &error)) << error.toStdString();
    EXPECT_EQ(storedValue("Alias"), "ORCL") << "the alias is plain text";
    EXPECT_NE(storedValue("Username"), "scott");
    EXPECT_NE(storedValue("Password"), "Tiger#1");

    const auto read = LoginDataStore::read();
    ASSERT_TRUE(read.data.has_value()) << read.error.toStdString();
    EXPECT_EQ(read.data->user, "scott") << "as stored, not upper-cased";
    EXPECT_EQ(read.data->password, "Tiger#1");
    EXPECT_EQ(read.data->alias, "ORCL");

    ASSERT_TRUE(LoginDataStore::clear(&error)) << error.toStdString();
    for (const char* name : {"Username", "Password", "Alias"})
        EXPECT_EQ(storedValue(name), "") << name << " stays, empty";
    const auto cleared = LoginDataStore::read();
    EXPECT_FALSE(cleared.data.has_value());
    EXPECT_TRUE(cleared.error.isEmpty());

    EXPECT_FALSE(LoginDataStore::save(QString::fromUtf8("иван"), "x", "ORCL", &error))
        << "a name the code page lacks is refused, not stored changed";
    EXPECT_EQ(storedValue("Username"), "");
}

TEST_F(LoginData, IncompleteOrForeignDataIsNotUsed)
{
    EXPECT_FALSE(LoginDataStore::read().data.has_value()) << "nothing stored";

    store("Alias", "ORCL");
    auto read = LoginDataStore::read();
    EXPECT_FALSE(read.data.has_value()) << "only the alias";
    EXPECT_TRUE(read.error.isEmpty());

    store("Username", "bm90IERFUw==");
    store("Password", "bm90IERFUw==");
    read = LoginDataStore::read();
    EXPECT_FALSE(read.data.has_value()) << "values that do not decrypt count as empty";
    EXPECT_FALSE(read.error.isEmpty());
}

TEST_F(LoginData, UnreadableRegistryIsReported)
{
    const QString path = vesk::platform::registryFilePath(RegistryRoot::CurrentUser);
    ASSERT_TRUE(QDir().mkpath(path)) << "a directory where the file should be";
    QString error;
    EXPECT_FALSE(LoginDataStore::save("scott", "tiger", "ORCL", &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    const auto read = LoginDataStore::read();
    EXPECT_FALSE(read.data.has_value());
    EXPECT_TRUE(read.error.contains(path)) << read.error.toStdString();
}

TEST_F(LoginData, StartWordsSetTheMainWindowsFlagsAndFields)
{
    vesk::platform::ScriptedResponder responder;
    TfmMain main;
    main.connUser = "OLD";
    main.connServer = "OLDSRV";

    main.bUseLoginData = true;
    store("Alias", "ORCL");
    main.applyLoginDataWords();
    EXPECT_EQ(main.connUser, "OLD") << "only the alias stored: nothing changes";
    EXPECT_FALSE(main.bHaveToSaveLoginData);

    ASSERT_TRUE(main.SaveLoginData("scott", "Tiger#1", "ORCL"));
    main.bSaveLoginData = true;
    main.applyLoginDataWords();
    EXPECT_TRUE(main.bHaveToSaveLoginData) << "the next connect of the main session saves";
    EXPECT_EQ(main.connUser, "scott") << "used in lower case as stored";
    EXPECT_EQ(main.connPassword, "Tiger#1");
    EXPECT_EQ(main.connServer, "ORCL");
    EXPECT_TRUE(responder.requests().empty());

    main.bClearLoginData = true;
    main.close();
    EXPECT_EQ(storedValue("Username"), "") << "cleared by the close query";
    EXPECT_EQ(storedValue("Alias"), "");
}

TEST_F(LoginData, MainWindowReportsFailuresAndCarriesOn)
{
    vesk::platform::ScriptedResponder responder;
    responder.setDefault(vesk::platform::mrOk);
    TfmMain main;
    main.connUser = "OLD";
    store("Username", "bm90IERFUw==");
    store("Password", "bm90IERFUw==");
    store("Alias", "ORCL");
    EXPECT_FALSE(main.ReadLoginData());
    EXPECT_EQ(main.connUser, "OLD");
    ASSERT_EQ(responder.requests().size(), 1u);
    EXPECT_TRUE(responder.requests()[0].text.contains("cannot be decrypted"));
}

TEST(LoginDataWithoutSecrets, OperationsReportTheMissingKey)
{
    vesk::test::TempProgramDir dir;
    QString error;
    EXPECT_FALSE(LoginDataStore::save("scott", "tiger", "ORCL", &error));
    EXPECT_TRUE(error.contains("LoginDataDesKey")) << error.toStdString();
    EXPECT_EQ(vesk::shell::SecretSettings::passwordOfCode(1), "");
    EXPECT_EQ(vesk::shell::SecretSettings::auditPassword(), "");
}

} // namespace
