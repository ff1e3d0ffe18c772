#include "shell/settings.h"
#include "support/temp_program_dir.h"

#include <functional>
#include <gtest/gtest.h>
#include <QFile>

using namespace vesk::shell;

namespace {

const ScreenMetrics kFullHd{1920, 1080, 800};

// The password keeper's part as far as this file goes: the raw entry or nothing.
QString rawSavedPassword(const QString& instance, const QString& user)
{
    return settings::readInstanceKey(instance, user);
}

struct StartCase
{
    const char* what;
    QByteArray ini;
    std::function<void(const MonitorSettings&, const QString& programDir)> check;
};

} // namespace

TEST(MonitorIni, StartUpReadingAppliesDefaultsAndRules)
{
    const StartCase cases[] = {
        {"no file gives the documented defaults",
         {},
         [](const MonitorSettings& s, const QString& dir) {
             EXPECT_EQ(s.currentDateFormat, "DD.MM.YYYY");
             EXPECT_EQ(s.CurrStructureSelected, "D");
             EXPECT_EQ(s.currMacroFile, "VESK_SQL.MCR");
             EXPECT_EQ(s.currEditPLFont, "Ms Sans Serif");
             EXPECT_EQ(s.currLargeRBName, "LARGERB");
             EXPECT_EQ(s.currDescriptor, ",");
             EXPECT_EQ(s.currShowLogType, "LONG");
             EXPECT_EQ(s.currLoader, "IMP80");
             EXPECT_EQ(s.currLanguage, "ANG");
             EXPECT_FALSE(s.currUnicode);
             EXPECT_EQ(s.currCharset, "EASTEUROPE_CHARSET");
             EXPECT_EQ(s.currShrani, "N");
             EXPECT_EQ(s.currMinimizedMain, "N");
             EXPECT_EQ(s.currVerType, "PROCEDURE,FUNCTION,PACKAGE,PACKAGE BODY,TRIGGER");
             EXPECT_EQ(s.currForceOCI, "No");
             EXPECT_EQ(s.currCommentsFile, dir + "/");
             EXPECT_EQ(s.currDRAVLENDir, dir + "/");
             EXPECT_EQ(s.currMinTop, 1080 - 110);
             EXPECT_EQ(s.currMinLeft, 1920 - 800 - 35);
             EXPECT_EQ(s.currEditWidth, 0);
         }},
        {"CURR_USER is upper-cased and becomes the version owner",
         "[PL/SQL]\nCURR_USER=scott\nCURR_LARGERB=bigrb\n",
         [](const MonitorSettings& s, const QString&) {
             EXPECT_EQ(s.connUser, "SCOTT");
             EXPECT_EQ(s.currVerOwner, "SCOTT");
             EXPECT_EQ(s.currLargeRBName, "BIGRB");
         }},
        {"an explicit VER_OWNER wins", "[pl/sql]\ncurr_user=scott\nVER_OWNER=tral\n",
         [](const MonitorSettings& s, const QString&) { EXPECT_EQ(s.currVerOwner, "tral"); }},
        {"only exactly N keeps Unicode off", "[PL/SQL]\nCURR_UNICODE=n\n",
         [](const MonitorSettings& s, const QString&) { EXPECT_TRUE(s.currUnicode); }},
        {"a collapsed top below the screen is pulled up", "[PL/SQL]\nCURR_MIN_TOP=5000\nCURR_MIN_LEFT=40\n",
         [](const MonitorSettings& s, const QString&) {
             EXPECT_EQ(s.currMinTop, 970);
             EXPECT_EQ(s.currMinLeft, 40);
         }},
        {"a value that is no whole number reads as the default",
         "[PL/SQL]\nCURR_MIN_TOP=abc\nCURR_EDIT_WIDTH=12px\nCURR_EDIT_HEIGHT=300\n",
         [](const MonitorSettings& s, const QString&) {
             EXPECT_EQ(s.currMinTop, 970);
             EXPECT_EQ(s.currEditWidth, 0);
             EXPECT_EQ(s.currEditHeight, 300);
         }},
        {"password keeping without an entry gives empty passwords",
         "[PL/"
         "SQL]\nCURR_USER=scott\nCURR_SERVER=DEMO\n[MONITOR]\nCURR_SHRANI=ECM1\n[BAZA_OTHER]\nSCOTT=abc\n",
         [](const MonitorSettings& s, const QString&) {
             EXPECT_EQ(s.currShrani, "ECM1");
             EXPECT_EQ(s.connPassword, "");
             EXPECT_EQ(s.connPasswordUtil, "");
         }},
        {"password keeping finds the entries of the instance",
         "[PL/"
         "SQL]\nCURR_USER=scott\nCURR_SERVER=demo\n[MONITOR]\nCURR_SHRANI=ECM1\n[BAZA_DEMO]\nSCOTT=one\nVESK_"
         "UTIL=two\n",
         [](const MonitorSettings& s, const QString&) {
             EXPECT_EQ(s.connPassword, "one");
             EXPECT_EQ(s.connPasswordUtil, "two");
         }},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(c.what);
        vesk::test::TempProgramDir dir;
        if (!c.ini.isEmpty())
            dir.writeFile("MONITOR.INI", c.ini);
        MonitorSettings s;
        settings::readAtStart(s, kFullHd, rawSavedPassword);
        c.check(s, dir.path());
    }
}

TEST(MonitorIni, SaveWritesEveryKeyBackForTheNextStart)
{
    vesk::test::TempProgramDir dir;
    MonitorSettings out;
    int n = 0;
    auto next = [&n](const char* base) { return QString::fromLatin1(base) + QString::number(++n); };
    out.TmpCurrentEditInitDir = next("/edit/");
    out.CurrentEditInitDir = "ignored: the editor keeps the temporary one current";
    out.currentDateFormat = "YYYY-MM-DD";
    out.CurrentPartFile = next("part");
    out.CurrentPartInitDir = next("partdir");
    out.CurrentMDQInitDir = next("mdqdir");
    out.CurrentMDQLast = next("mdq");
    out.CurrentCheckInitDir = next("check");
    out.CurrentActiveProject = next("project");
    out.CurrentActiveType = next("type");
    out.currentScript = next("script");
    out.currentScriptDir = next("scriptdir");
    out.currentRefreshDir = next("refresh");
    out.CurrStructureSelected = "N";
    out.CurrentUserIpl = next("ipl");
    out.connUser = "TRAL";
    out.connServer = "DEMO";
    out.currVerOwner = "VAROZO";
    out.currLastVer = "1.2,1.3";
    out.currVerFile = next("ver");
    out.currVerType = "PACKAGE,VIEW";
    out.currForceOCI = "Yes";
    out.currLargeRBName = "RB9";
    out.currDescriptor = "#9";
    out.currMacroFile = next("macro");
    out.currEditPLFont = "Mono";
    out.currMinimizedMain = "D";
    out.currMinTop = 12;
    out.currMinLeft = 34;
    out.currCommentsFile = "/comments/";
    out.currShowLogType = "SHORT";
    out.currOwner = "TRAL";
    out.currLoader = "imp";
    out.currLanguage = "SLO";
    out.currEditWidth = 640;
    out.currEditHeight = 480;
    out.currUnicode = true;
    out.currCharset = "RUSSIAN";
    out.currCubeCompany = "C1";
    out.currShrani = "ECM1";
    out.currDRAVLENDir = "/aliases/";
    out.connPassword = "secret";
    out.connPasswordUtil = "secret2";
    ASSERT_TRUE(settings::saveAll(out));

    MonitorSettings in;
    settings::readAtStart(in, kFullHd);
    MonitorSettings expected = out;
    expected.CurrentEditInitDir = out.TmpCurrentEditInitDir;
    expected.currOwnerFile = out.currOwner;
    expected.connPassword.clear(); // the password keeper is not asked here
    expected.connPasswordUtil.clear();
    const auto fields = [](const MonitorSettings& s) {
        return QStringList{s.CurrentEditInitDir,
                           s.TmpCurrentEditInitDir,
                           s.currentDateFormat,
                           s.CurrentPartFile,
                           s.CurrentPartInitDir,
                           s.CurrentMDQInitDir,
                           s.CurrentMDQLast,
                           s.CurrentCheckInitDir,
                           s.CurrentActiveProject,
                           s.CurrentActiveType,
                           s.currentScript,
                           s.currentScriptDir,
                           s.currentRefreshDir,
                           s.CurrStructureSelected,
                           s.CurrentUserIpl,
                           s.connUser,
                           s.connServer,
                           s.currVerOwner,
                           s.currLastVer,
                           s.currVerFile,
                           s.currVerType,
                           s.currForceOCI,
                           s.currLargeRBName,
                           s.currDescriptor,
                           s.currMacroFile,
                           s.currEditPLFont,
                           s.currMinimizedMain,
                           QString::number(s.currMinTop),
                           QString::number(s.currMinLeft),
                           s.currCommentsFile,
                           s.currShowLogType,
                           s.currOwner,
                           s.currOwnerFile,
                           s.currLoader,
                           s.currLanguage,
                           QString::number(s.currEditWidth),
                           QString::number(s.currEditHeight),
                           s.currUnicode ? "Y" : "N",
                           s.currCharset,
                           s.currCubeCompany,
                           s.currShrani,
                           s.currDRAVLENDir,
                           s.connPassword,
                           s.connPasswordUtil};
    };
    EXPECT_EQ(fields(in), fields(expected));

    QFile file(dir.filePath("MONITOR.INI"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    EXPECT_FALSE(text.contains("secret"));
    EXPECT_TRUE(text.contains("CURR_PASSWORD=xxxxx"));
    EXPECT_TRUE(text.contains("CURR_PASSWORDUTIL=xxxxx"));
    EXPECT_TRUE(text.contains("VER_TYPE=PACKAGE,VIEW"));
    EXPECT_TRUE(text.contains("CURR_UNICODE=Y"));
}

TEST(MonitorIni, TypedPositionTextsAreWrittenAsTyped)
{
    vesk::test::TempProgramDir dir;
    MonitorSettings s;
    ASSERT_TRUE(settings::saveAll(s, {"5000", "x", "SLO"}));
    MonitorSettings in;
    settings::readAtStart(in, kFullHd);
    EXPECT_EQ(in.currMinTop, 970);
    EXPECT_EQ(in.currMinLeft, 1920 - 800 - 35);
    EXPECT_EQ(in.currLanguage, "SLO");
}

TEST(MonitorIni, SingleKeyWritersTouchOnlyTheirKeys)
{
    vesk::test::TempProgramDir dir;
    dir.writeFile("MONITOR.INI", "[PL/SQL]\nCURR_LOADER=myimp\n");
    ASSERT_TRUE(settings::writeConnectionDefaults("scott", "DEMO"));
    ASSERT_TRUE(settings::writeLastVersions("6.1,6.2"));
    ASSERT_TRUE(settings::writeSelections({{"TRAL.A", "C1", "X>1"}, {"TRAL.B", "", ""}}));
    ASSERT_TRUE(settings::writeInstanceKey("demo", "Scott", "k"));

    MonitorSettings s;
    settings::readAtStart(s, kFullHd);
    EXPECT_EQ(s.connUser, "SCOTT");
    EXPECT_EQ(s.connServer, "DEMO");
    EXPECT_EQ(s.currLastVer, "6.1,6.2");
    EXPECT_EQ(s.currLoader, "myimp");
    const auto selections = settings::readSelections();
    ASSERT_EQ(selections.size(), 2);
    EXPECT_EQ(selections[0].table, "TRAL.A");
    EXPECT_EQ(selections[0].filter, "X>1");
    EXPECT_EQ(selections[1].table, "TRAL.B");
    EXPECT_EQ(settings::readInstanceKey("Demo", "scott"), "k");
}
