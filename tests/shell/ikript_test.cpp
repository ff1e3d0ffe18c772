#include "platform/inifile.h"
#include "platform/program_dir.h"
#include "shell/iKript.h"
#include "support/temp_program_dir.h"
#include "test_secrets.h"

#include <gtest/gtest.h>
#include <QFile>

using vesk::platform::IniFile;
using vesk::shell::TKript;

namespace {

class IKript : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(vesk::test::TestSecrets::write()); }

    QString settingsPath() const { return vesk::platform::programFile("MONITOR.INI"); }
    QString stored(const QString& section, const QString& key) const
    {
        return IniFile(settingsPath()).readString(section, key, "<missing>");
    }
    QByteArray settingsBytes() const
    {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    vesk::test::TempProgramDir dir;
};

TEST_F(IKript, EntriesFollowTheRulesOfTheSettingsFile)
{
    struct Step
    {
        QString instance, user, fallback, password;
    };
    struct Case
    {
        std::vector<Step> saves;
        QString readInstance, readUser, expected;
        QString section, key, storedValue; // "<sealed>": some non-empty sealed value
        const char* what;
    };
    const Case cases[] = {
        {{{"orcl", "scott", "", "Tiger"}},
         "ORCL",
         "SCOTT",
         "Tiger",
         "BAZA_ORCL",
         "scott",
         "<sealed>",
         "section upper-cased, key as typed, read with other letter case"},
        {{{"ORCL", "SCOTT", "", "Tiger"}, {"ORCL", "SCOTT", "", "*"}},
         "ORCL",
         "SCOTT",
         "Tiger",
         "BAZA_ORCL",
         "SCOTT",
         "<sealed>",
         "\"*\" leaves the entry"},
        {{{"ORCL", "SCOTT", "", "Tiger"}, {"ORCL", "SCOTT", "", ""}},
         "ORCL",
         "SCOTT",
         "",
         "BAZA_ORCL",
         "SCOTT",
         "",
         "an empty password writes an empty value"},
        {{{"ORCL", "", "ADAMS", "Pw1"}},
         "ORCL",
         "ADAMS",
         "Pw1",
         "BAZA_ORCL",
         "ADAMS",
         "<sealed>",
         "the user at the window's opening stands in"},
        {{{"ORCL", "", "", "Pw2"}},
         "ORCL",
         "*****",
         "Pw2",
         "BAZA_ORCL",
         "*****",
         "<sealed>",
         "both names empty: entry *****"},
        {{}, "ORCL", "NOBODY", "", "BAZA_ORCL", "NOBODY", "<missing>", "a missing entry reads as empty"},
    };
    for (const Case& c : cases) {
        IniFile(settingsPath()).eraseSection(c.section);
        for (const Step& s : c.saves)
            ASSERT_TRUE(TKript::shraniGeslo(s.instance, s.user, s.fallback, s.password)) << c.what;
        EXPECT_EQ(TKript::vzemiGeslo(c.readInstance, c.readUser), c.expected) << c.what;
        const QString value = stored(c.section, c.key);
        if (c.storedValue == "<sealed>")
            EXPECT_FALSE(value.isEmpty() || value == "<missing>") << c.what;
        else
            EXPECT_EQ(value, c.storedValue) << c.what;
    }
}

TEST_F(IKript, PasswordsComeBackExactly)
{
    const QString passwords[] = {
        "MiXeD-case_Pw", QString(200, 'x') + "END", "čšžČŠŽ ßü日本", "  blanks around  ", "a=b[c]\r\n;#",
    };
    for (const QString& password : passwords) {
        ASSERT_TRUE(TKript::shraniGeslo("ORCL", "SCOTT", "", password));
        EXPECT_EQ(TKript::vzemiGeslo("ORCL", "SCOTT"), password);
        EXPECT_FALSE(settingsBytes().contains(password.toUtf8())) << "stored in clear";
        EXPECT_FALSE(settingsBytes().contains(password.toUpper().toUtf8())) << "stored in clear";
    }
    EXPECT_EQ(IniFile(settingsPath()).keys("BAZA_ORCL"), QStringList{"SCOTT"}) << "one line, one entry";
}

TEST_F(IKript, ValueMovedToAnotherEntryDoesNotOpen)
{
    ASSERT_TRUE(TKript::shraniGeslo("ORCL", "SCOTT", "", "Tiger"));
    const QString sealed = stored("BAZA_ORCL", "SCOTT");
    IniFile ini(settingsPath());
    ASSERT_TRUE(ini.writeString("BAZA_ORCL", "ADAMS", sealed));
    ASSERT_TRUE(ini.writeString("BAZA_TEST", "SCOTT", sealed));
    ASSERT_TRUE(ini.writeString("BAZA_ORCL", "EDITED", sealed.left(sealed.size() - 4) + "AAA="));
    ASSERT_TRUE(ini.writeString("BAZA_ORCL", "GARBAGE", "not base64 at all!"));

    EXPECT_EQ(TKript::vzemiGeslo("ORCL", "SCOTT"), "Tiger");
    EXPECT_EQ(TKript::vzemiGeslo("ORCL", "ADAMS"), "");
    EXPECT_EQ(TKript::vzemiGeslo("TEST", "SCOTT"), "");
    EXPECT_EQ(TKript::vzemiGeslo("ORCL", "EDITED"), "");
    EXPECT_EQ(TKript::vzemiGeslo("ORCL", "GARBAGE"), "");
    EXPECT_EQ(TKript::deKriptiraj("ORCL", "scott", TKript::kriptiraj("orcl", "SCOTT", "x")), "x");
}

TEST_F(IKript, DesStringsNeedAnEightCharacterKey)
{
    const auto encrypted = TKript::ADEncryptString("scott", " K3yK3yK3 ");
    ASSERT_TRUE(encrypted.has_value()) << "trimmed to 8 characters";
    EXPECT_NE(*encrypted, "scott");
    EXPECT_EQ(TKript::ADDecryptString(*encrypted, "K3yK3yK3"), "scott");
    EXPECT_EQ(TKript::ADDecryptString("", "K3yK3yK3"), "");

    EXPECT_FALSE(TKript::ADEncryptString("scott", "K3yK3yK").has_value()) << "7 characters: no result";
    EXPECT_FALSE(TKript::ADDecryptString(*encrypted, "K3yK3yK").has_value());
    EXPECT_FALSE(TKript::ADEncryptString("scott", "K3yK3yK3y").has_value());
}

} // namespace
