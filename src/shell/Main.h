#pragma once

#include "shell/iKript.h"
#include "shell/settings.h"

#include <functional>
#include <memory>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

class QAction;
class QCloseEvent;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QTimer;
class QToolBar;
class TfmMain;

namespace vesk::shell {
class CountQuerySession;
}

// One table of the system check: owner and table joined by a point, and its rows.
class TTableInfo
{
public:
    QString Name;
    int Count = 0;
};

namespace vesk::shell {

// The login data's step at the end, installed unless a test replaces it.
void clearRegistryLoginData(TfmMain& main);

// The steps of the main window that belong to units built on top of it: the
// start parameters, the password keeper, the connect sequence, the
// multi-installation and unattended runs, the registry login data. Each unit
// installs its step here before the main window is created; a step that is
// not installed does nothing, and the menu entries that need it stay disabled.
struct MainHooks
{
    // Creation.
    SavedPasswordLookup savedPassword = &TKript::vzemiGeslo;   // remembered passwords
    std::function<void(TfmMain&)> readStartParameters;         // start words acting at creation
    std::function<void(TfmMain&)> loadMultiInstallationMarker; // first parameter "@MU_..."
    // The main session.
    std::function<void(TfmMain&)> connectSequence;        // the body of tbConnectClick
    std::function<bool(const TfmMain&)> sessionConnected; // osOracle connected
    std::function<void(TfmMain&)> disconnectSession;      // osOracle logged off
    std::shared_ptr<CountQuerySession> countQuery;        // the scratch data set quDynDS
    // Activation.
    std::function<bool(TfmMain&)> serverMarkedMultiInstallation; // connServer in the marker file
    std::function<bool(TfmMain&)> openInstallationsTable;        // VESK_INSTALATIONS opens
    std::function<void(TfmMain&)> runUnattended;                 // one installation
    std::function<void(TfmMain&)> runUnattendedMultiInstallation;
    std::function<void(TfmMain&)> loadMultiInstallationRow;
    // Ending.
    std::function<void(TfmMain&)> clearLoginData = clearRegistryLoginData; // CLEARLOGINDATA given at start
};

MainHooks& mainHooks();

} // namespace vesk::shell

// The main window: the program's frame, its menu and toolbar, the list of open
// windows, and the run-wide state that every tool reads and writes. The
// settings of MONITOR.INI are its inherited public fields.
class TfmMain : public QMainWindow, public vesk::shell::MonitorSettings
{
    Q_OBJECT
public:
    // The rows of the menu and toolbar tables (defined beside the form).
    struct MenuItem;
    struct ToolButtonItem;

    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // The program ends here, whoever ends it: the close query and the close
    // handling run once, also for the ends that used to stop the message loop
    // directly. A close asked for while ExecuteAndWait waits happens when it returns.
    void endProgram();

    // Opens a registered tool window by its class name the way the menu does
    // (the main window names further instances apart); nullptr when the class
    // is not registered or did not open. Modal windows have closed on return.
    QWidget* openTool(const QString& className, bool autoSave = false);

    // Shared texts (English or Slovenian after setLanguageTexts).
    QString nizError, nizStart, nizStop, nizCommit, nizRollback, nizExit, nizSave, nizRefresh, nizDone;
    QString nizErrorRB, nizWrongVer, nizWrongVerLast, nizWrongVerAll, nizMissingRights;

    // Run state.
    QString mainString;
    QString p_newLine;
    int workSheetStevec = 0;
    int datasetStevec = 0;
    QString currLargeRB = "0";
    bool currMoreInstall = false;
    bool bSaveLoginData = false;
    bool bUseLoginData = false;
    bool bClearLoginData = false;
    bool pAutoG = false;
    bool p_ScriptAudit = false;
    int currUserIndex = -1;
    QString ORACLEVersion = "8";
    QString ORACLEVersionDod = "0";
    QString ORACLEVersionAll = "8.xxx";
    // Macro tables, parsed from currMacros once per run.
    QString mcKeys;
    int mcUkaz = 0;
    int nrMacros = 0;
    // The system counts macro entries from 1: its entry i is index i - 1 here.
    QStringList mcMacro;       // texts of the key macros, in the order of mcKeys
    QStringList mcMacroHeader; // titles of the popup macros
    QStringList stMacro;       // texts of the popup macros

    // Text and macro helpers the tool windows call (rules in main_text_helpers.h).
    static void FileDirName(const QString& niz, QString& fileName, QString& FileDir);
    QString pretvoriDescriptor() const;
    static QString brezNL(const QString& niz);
    static QString getClipboard();
    QString prepareInsertTemplate(bool newline, const QString& niz) const;
    // Gives an editor window its popup macro items, parsing the macro text first
    // when this run has no macros yet.
    void preberiMacroTipke(QWidget* editForma, QMenu* pmMacros, const std::function<void(QAction*)>& funcMacros);
    static QString f_venPodpicje(const QString& niz);
    QString postaviLiveQuery(QObject* Sender, const QString& tekst);
    bool sporocilo(const QString& niz);

    // The registry login data. Failures are reported to the user and the
    // program carries on without login data; the results say whether it worked.
    bool SaveLoginData(const QString& AUser, const QString& APassword, const QString& AAlias);
    bool ReadLoginData();
    bool ClearLoginData();
    // A CONNECT without a password: SAVELOGINDATA makes the next connect of the
    // main session save what was typed, USELOGINDATA takes the saved data.
    void applyLoginDataWords();

    // What the start parameters set at creation.
    bool declRunParam = false;
    QString runParamType, runParamValue1, runParamValue2, runParamValue3;
    bool prvicNaFormi = true;
    bool bHaveToSaveLoginData = false;

    // Hidden memos of the run and the macro text.
    QPlainTextEdit* meVhod = nullptr;
    QPlainTextEdit* meVhodParam = nullptr;
    QPlainTextEdit* meMU = nullptr;
    QPlainTextEdit* currMacros = nullptr;
    QTimer* tiCloseForm = nullptr;

    bool isMainSessionConnected() const;

public slots:
    void FormActivate();
    void tbConnectClick();
    void enableConnectedActions(bool connected);

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private slots:
    void tiCloseFormTimer();
    void tbOknaClick();
    void windowMenuItemClick();
    void newWindowMenuItemClick();
    void mmConnectClick();
    void mmDisconnectClick();
    void mmNormalClick();
    void mmMonitorClick();
    void mmTableLengthClick();
    void mmLockClick();
    void mmAuditClick();
    void mmGrantRevokerightsClick();
    void ToolButton4Click();

signals:
    // The main window has closed: the program ends.
    void programEnds();

private:
    void FormCreate();
    void activationSteps();
    void reportErrors(const std::function<void()>& step);
    void buildForm();
    void buildMenu();
    void buildToolBar();
    void buildPopups();
    void refreshAvailability();
    bool FormCloseQuery();
    void FormClose();
    void runCloseHandlingOnce();
    void setLanguageTexts();
    void toggleMinimizedMain(bool forceCollapse);
    bool showWindowChoice(const QString& kind, int buttonLeft);
    void windowButtonClick(const QString& kind, QAction* button, std::function<void()> menuHandler);
    QList<QWidget*> applicationWindows() const;
    void addWindowItem(QWidget* window);
    void openGrantForm();
    void openSingleWindow(QPointer<QWidget>& slot, const QString& className);
    void runGate(bool monitor);
    void showModal(QWidget* window);
    QString uniqueWindowName(const QString& base, const QWidget* except) const;
    vesk::shell::ScreenMetrics screenMetrics() const;
    QAction* action(const char* name) const;

    // Components.
    QFrame* paMainToolBar = nullptr;
    QToolBar* tbMain = nullptr;
    QFrame* paMain = nullptr;
    QLabel* Slika = nullptr;
    QMenu* popMain = nullptr;
    QAction* miGlava = nullptr;
    QAction* miVersion = nullptr;
    QAction* miServer = nullptr;
    QAction* miUser = nullptr;
    QMenu* pmOkna = nullptr;

    // The window list: the windows behind the items of pmOkna, in list order.
    int trenOkna = 0;
    QList<QPointer<QWidget>> aTrenOkna;
    std::function<void()> lastPMFunction;

    int visinaCela = 0;
    int visinaSlika = 0;
    QString nizMain, napakaRestricted, nizRestricted;
    QString p_verzijaPLSQL;
    QPointer<QWidget> FfmLockOra19, FfmAuditOra19, fmLock, fmAudit;

    QHash<QString, std::function<void()>> menuHandlers_;
    QHash<QString, const MenuItem*> menuItems_;
    QHash<QString, const ToolButtonItem*> toolButtons_;

    bool connected_ = false;
    bool inActivation_ = false;
    bool closeHandled_ = false;
    bool closePending_ = false;
};

// The one main window of the program; set while it exists.
extern TfmMain* fmMain;
