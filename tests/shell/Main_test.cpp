#include "platform/interaction.h"
#include "shell/IExec.h"
#include "shell/Main.h"
#include "shell/tool_registry.h"
#include "shell/utility_gates.h"
#include "support/temp_program_dir.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>
#include <QAction>
#include <QFile>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTimer>

using vesk::shell::mainHooks;
using vesk::shell::toolRegistry;
using vesk::test::waitUntil;

namespace {

// Each test starts from a clean program directory, no installed steps and no
// registered windows, and leaves it so.
class MainWindow : public ::testing::Test
{
protected:
    void SetUp() override { mainHooks() = {}; }
    void TearDown() override
    {
        for (const char* name :
             {"TfmWorkSheet", "TfmEditPL", "TfmVeskMonitor", "TFmDolTabel", "mmActivateLargeRB"})
            toolRegistry().unregister(name);
        mainHooks() = {};
    }

    void writeSettings(const QByteArray& plsql) { dir_.writeFile("MONITOR.INI", "[PL/SQL]\n" + plsql); }

    // A tool window as its unit would build it: a child window named as its form.
    static void registerWindow(const QString& className, const QString& formName)
    {
        toolRegistry().registerTool(className, [formName](const vesk::shell::ToolRequest& request) {
            auto* w = new QWidget(&request.main, Qt::Window);
            w->setObjectName(formName);
            w->setWindowTitle(formName + " window");
            return w;
        });
    }

    static QAction* act(TfmMain& main, const char* name) { return main.findChild<QAction*>(name); }
    static QStringList listed(TfmMain& main)
    {
        QStringList names;
        for (QAction* a : main.findChild<QMenu*>("pmOkna")->actions())
            names << a->objectName();
        return names;
    }

    vesk::test::TempProgramDir dir_;
};

} // namespace

TEST_F(MainWindow, LanguageSetsCaptionsHintsAndSharedTexts)
{
    {
        TfmMain main;
        EXPECT_EQ(act(main, "mmConnDisc")->text(), "&Connect/Setup");
        EXPECT_EQ(act(main, "tbWorkSheet")->toolTip(), "Work Sheet");
        EXPECT_TRUE(act(main, "mmRefreshTables")->isVisible());
        EXPECT_EQ(main.nizError, "ERROR");
        EXPECT_EQ(main.nizDone, "");
    }
    writeSettings("CURR_LANGUAGE=SLO\n");
    TfmMain main;
    EXPECT_EQ(act(main, "mmConnDisc")->text(), "&Prijava/Odjava");
    EXPECT_EQ(act(main, "mmNormal")->text(), QString::fromUtf8("Klasične"));
    EXPECT_EQ(act(main, "mmTableLength")->text(), QString::fromUtf8("Dolžine tabel"));
    EXPECT_EQ(act(main, "mmExit")->text(), "&Konec");
    EXPECT_EQ(act(main, "tbMasterDetail")->toolTip(), QString::fromUtf8("Poizvedbe-Oče/otrok"));
    EXPECT_EQ(act(main, "tbMin")->toolTip(), QString::fromUtf8("Zmanjševanje glavne forme"));
    EXPECT_EQ(act(main, "ToolButton4")->toolTip(), "ToolButton4");
    EXPECT_FALSE(act(main, "mmRefreshTables")->isVisible());
    EXPECT_EQ(act(main, "mmMonitor")->text(), "Monitor");
    EXPECT_EQ(act(main, "mmAnalyzeTable")->text(), "Analyze table");
    EXPECT_EQ(main.nizDone, "Narejeno.");
    EXPECT_EQ(main.nizMissingRights,
              "Preveri  SELECT ANY DICTIONARY(OD 10G)  ali  SELECT ANY TABLE(DO 10G)  pravico !");
}

TEST_F(MainWindow, StartsCollapsedAndRestoresInsideTheScreen)
{
    writeSettings("CURR_MINIMIZED=D\nCURR_MIN_TOP=300\nCURR_MIN_LEFT=40\n");
    TfmMain main;
    main.show();
    // The left edge obeys the real screen: a small screen pulls it further left.
    const QRect screen = main.screen()->geometry();
    const QPoint collapsedAt(vesk::shell::settings::collapsedLeft(40, {screen.width(), screen.height(), 800}),
                             300);
    auto* paMain = main.findChild<QWidget*>("paMain");
    const int fullHeight = 560;
    EXPECT_TRUE(paMain->isHidden());
    EXPECT_EQ(main.pos(), collapsedAt);
    EXPECT_LT(main.height(), 150);

    act(main, "tbMin")->trigger();
    EXPECT_FALSE(paMain->isHidden());
    EXPECT_EQ(main.height(), fullHeight);
    EXPECT_LE(main.y() + main.height(), main.screen()->geometry().height());

    act(main, "tbMin")->trigger();
    EXPECT_TRUE(paMain->isHidden());
    EXPECT_EQ(main.pos(), collapsedAt);
}

TEST_F(MainWindow, EntriesWithoutTheirWindowStayDisabled)
{
    registerWindow("TfmEditPL", "fmEditPL");
    mainHooks().sessionConnected = [](const TfmMain&) { return true; };
    TfmMain main;
    EXPECT_FALSE(act(main, "tbConnect")->isEnabled()); // no connection dialog installed
    EXPECT_FALSE(act(main, "mmEditPL")->isEnabled());  // not connected yet
    main.enableConnectedActions(true);
    EXPECT_TRUE(act(main, "mmEditPL")->isEnabled());
    EXPECT_TRUE(act(main, "tbEditPL")->isEnabled());
    EXPECT_FALSE(act(main, "mmTabStru")->isEnabled());
    EXPECT_FALSE(act(main, "tbStructures")->isEnabled());
    EXPECT_TRUE(act(main, "mmTabStru")->isVisible());
    EXPECT_TRUE(act(main, "tbExit")->isEnabled());

    registerWindow("TfmWorkSheet", "WorkSheet"); // a window registered later enables its entries
    EXPECT_TRUE(act(main, "tbWorkSheet")->isEnabled());
    main.enableConnectedActions(false);
    EXPECT_FALSE(act(main, "tbWorkSheet")->isEnabled());
}

TEST_F(MainWindow, WindowListsOpenAtOnceOrOfferTheOpenWindows)
{
    registerWindow("TfmWorkSheet", "WorkSheet");
    registerWindow("TfmEditPL", "fmEditPL");
    TfmMain main;
    main.enableConnectedActions(true);
    auto* pmOkna = main.findChild<QMenu*>("pmOkna");

    act(main, "tbOkna")->trigger();
    EXPECT_TRUE(listed(main).isEmpty());
    EXPECT_FALSE(pmOkna->isVisible());

    act(main, "tbWorkSheet")->trigger();
    EXPECT_EQ(main.workSheetStevec, 1);
    ASSERT_NE(main.findChild<QWidget*>("WorkSheet_1"), nullptr);
    EXPECT_FALSE(pmOkna->isVisible());
    act(main, "mmEditPL")->trigger();
    act(main, "mmEditPL")->trigger(); // a second editor gets a name of its own
    EXPECT_NE(main.findChild<QWidget*>("fmEditPL_1"), nullptr);

    act(main, "tbWorkSheet")->trigger();
    EXPECT_EQ(listed(main), QStringList({"WorkSheet_1", "New"}));
    EXPECT_TRUE(pmOkna->isVisible());
    pmOkna->actions().last()->trigger();
    EXPECT_NE(main.findChild<QWidget*>("WorkSheet_2"), nullptr);

    act(main, "tbEditPL")->trigger();
    EXPECT_EQ(listed(main), QStringList({"fmEditPL", "fmEditPL_1", "New"}));

    act(main, "tbOkna")->trigger();
    EXPECT_EQ(listed(main), QStringList({"WorkSheet_1", "WorkSheet_2", "fmEditPL", "fmEditPL_1"}));
    auto* editor = main.findChild<QWidget*>("fmEditPL_1");
    editor->showMinimized();
    pmOkna->actions().at(3)->trigger();
    EXPECT_FALSE(editor->isMinimized());

    // The list is not limited to a hundred windows.
    while (main.workSheetStevec < 105)
        act(main, "mmNormal")->trigger();
    act(main, "tbWorkSheet")->trigger();
    EXPECT_EQ(listed(main).size(), 106);
    EXPECT_EQ(listed(main).at(104), "WorkSheet_105");
}

TEST_F(MainWindow, ActivationConnectsSetsTheCaptionAndRunsOnlyOnce)
{
    bool connected = false;
    int dialogs = 0;
    int runs = 0;
    mainHooks().sessionConnected = [&](const TfmMain&) { return connected; };
    mainHooks().connectSequence = [&](TfmMain& m) {
        ++dialogs;
        connected = true;
        m.connUser = "TRAL";
        m.connServer = "DEMO";
        m.ORACLEVersionAll = "19.0.0.0.0";
    };
    mainHooks().readStartParameters = [](TfmMain& m) {
        m.declRunParam = true;
        m.runParamType = "SCRIPT";
    };
    mainHooks().runUnattended = [&](TfmMain& m) {
        ++runs;
        EXPECT_EQ(m.currUserIndex, -1);
    };
    TfmMain main;
    EXPECT_TRUE(main.declRunParam);
    main.FormActivate();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(main.declRunParam);
    EXPECT_TRUE(main.windowTitle().startsWith("PL/SQL Editor  TRAL@DEMO  Oracle:19.0.0.0.0     Ver."));
    EXPECT_TRUE(act(main, "tbWorkSheet")->isEnabled() || !toolRegistry().hasTool("TfmWorkSheet"));
    EXPECT_FALSE(act(main, "tbConnect")->isChecked());
    EXPECT_FALSE(act(main, "mmKocka")->isVisible());

    main.currCubeCompany = "C1";
    main.FormActivate();
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(act(main, "mmKocka")->isVisible());

    connected = false; // after "&Disconnect" the next activation opens the dialog again
    main.FormActivate();
    EXPECT_EQ(dialogs, 2);
}

TEST_F(MainWindow, UtilityTablesGateTheMonitorAndTableLengthWindows)
{
    struct FakeCounts : vesk::shell::CountQuerySession
    {
        int monitorTables = 0;
        int lengthTables = 0;
        int count(const QString& sql, const QString& column) override
        {
            EXPECT_EQ(column, "stev");
            return sql.contains("VMON_") ? monitorTables : lengthTables;
        }
    };
    auto counts = std::make_shared<FakeCounts>();
    mainHooks().countQuery = counts;
    registerWindow("TfmVeskMonitor", "fmVeskMonitor");
    registerWindow("TFmDolTabel", "FmDolTabel");
    vesk::platform::ScriptedResponder responder;
    responder.setDefault(vesk::platform::mrOk);
    TfmMain main;

    const struct
    {
        const char* menuItem;
        int monitorTables, lengthTables;
        const char* window;
        const char* message; // nullptr: the window opens
    } cases[] = {
        {"mmMonitor", 1, 0, "fmVeskMonitor", "Potrebna je nastavitev"},
        {"mmMonitor", 2, 0, "fmVeskMonitor", nullptr},
        {"mmTableLength", 0, 2, "FmDolTabel", "INIT NEEDED"},
        {"mmTableLength", 0, 4, "FmDolTabel", "INIT NEEDED"},
        {"mmTableLength", 0, 3, "FmDolTabel", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.menuItem) + " " + std::to_string(c.monitorTables + c.lengthTables));
        responder.clear();
        counts->monitorTables = c.monitorTables;
        counts->lengthTables = c.lengthTables;
        delete main.findChild<QWidget*>(c.window);
        act(main, c.menuItem)->trigger();
        if (c.message) {
            ASSERT_EQ(responder.requests().size(), 1u);
            EXPECT_EQ(responder.requests()[0].text, c.message);
            EXPECT_EQ(main.findChild<QWidget*>(c.window), nullptr);
        } else {
            EXPECT_TRUE(responder.requests().empty());
            EXPECT_NE(main.findChild<QWidget*>(c.window), nullptr);
        }
    }
}

TEST_F(MainWindow, EveryEndRunsTheCloseHandlingOnce)
{
    int cleared = 0;
    int switched = 0;
    mainHooks().clearLoginData = [&](TfmMain&) { ++cleared; };
    toolRegistry().registerCommand("mmActivateLargeRB", [&](TfmMain&) { ++switched; });

    const std::function<void(TfmMain&)> ends[] = {
        [](TfmMain& m) { act(m, "mmExit")->trigger(); },
        [](TfmMain& m) { act(m, "tbExit")->trigger(); },
        [](TfmMain& m) { m.tiCloseForm->start(); }, // end of an unattended run
        [](TfmMain& m) { m.endProgram(); },         // the connection dialog's Exit and the others
        [](TfmMain& m) { QTimer::singleShot(0, &m, [&m] { m.endProgram(); }); }, // asked for during a wait
    };
    int index = 0;
    for (const auto& end : ends) {
        SCOPED_TRACE(index++);
        cleared = switched = 0;
        TfmMain main;
        int ended = 0;
        QObject::connect(&main, &TfmMain::programEnds, [&] { ++ended; });
        main.bClearLoginData = true;
        main.currLargeRB = "D";
        main.show();
        end(main);
        if (index == 5) {
            // The program waits for an outside process: the close waits for it.
            vesk::test::TempProgramDir wait;
            const QString release = wait.filePath("release");
            bool openDuringWait = false;
            QTimer::singleShot(50, [&] {
                openDuringWait = main.isVisible();
                QFile(release).open(QIODevice::WriteOnly);
            });
            ExecuteAndWait(QString(R"(sh -c "while [ ! -e '%1' ]; do sleep 0.01; done")").arg(release));
            EXPECT_TRUE(openDuringWait);
        }
        ASSERT_TRUE(waitUntil([&] { return !main.isVisible(); }, 5000));
        main.endProgram(); // a second end changes nothing
        EXPECT_EQ(cleared, 1);
        EXPECT_EQ(switched, 1);
        EXPECT_EQ(main.currLargeRB, "N");
        EXPECT_GE(ended, 1);
    }
}

TEST_F(MainWindow, AFailingStepIsShownAndNeverEscapes)
{
    toolRegistry().registerCommand("mmActivateLargeRB",
                                   [](TfmMain&) { throw std::runtime_error("ORA-01031"); });
    mainHooks().connectSequence = [](TfmMain&) { throw std::runtime_error("TNS: no listener"); };
    vesk::platform::ScriptedResponder responder;
    responder.setDefault(vesk::platform::mrOk);
    TfmMain main;
    main.enableConnectedActions(true);
    act(main, "mmActivateLargeRB")->trigger();
    main.FormActivate();
    ASSERT_EQ(responder.requests().size(), 2u);
    EXPECT_EQ(responder.requests()[0].text, "ORA-01031");
    EXPECT_EQ(responder.requests()[1].text, "TNS: no listener");
    EXPECT_TRUE(act(main, "tbConnect")->isChecked()); // still not connected
}
