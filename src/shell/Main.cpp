#include "shell/Main.h"

#include "platform/interaction.h"
#include "platform/program_dir.h"
#include "platform/textfile.h"
#include "shell/IDialogs.h"
#include "shell/IExec.h"
#include "shell/IFileInfo.h"
#include "shell/login_data.h"
#include "shell/macro_file.h"
#include "shell/main_text_helpers.h"
#include "shell/tool_registry.h"
#include "shell/utility_gates.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

TfmMain* fmMain = nullptr;

namespace vesk::shell {

void clearRegistryLoginData(TfmMain& main)
{
    main.ClearLoginData();
}

MainHooks& mainHooks()
{
    static MainHooks hooks;
    return hooks;
}

} // namespace vesk::shell

using vesk::shell::mainHooks;
using vesk::shell::toolRegistry;

namespace {

constexpr int kDesignWidth = 800;
constexpr int kDesignHeight = 560;

} // namespace

// What a menu entry is and does. Submenus and separators own nothing to run;
// a tool entry opens the registered window class; a command entry runs the
// registered command of that name; an own entry is handled by the main window.
struct TfmMain::MenuItem
{
    enum Kind
    {
        Submenu,
        Separator,
        Tool,
        Command,
        Own
    };
    const char* name;
    const char* parent; // nullptr: on the menu bar
    const char* english;
    const char* slovenian; // nullptr: the English caption in both languages
    Kind kind;
    const char* target = nullptr; // the window class of a tool entry
    bool needsConnection = false; // top-level entries only; submenus carry it for their items
    bool hidden = false;
};

namespace {

using Item = TfmMain::MenuItem;

// The menu mmMain in order, with the Slovenian captions setLanguageTexts uses.
const Item kMenu[] = {
    {"mmConnDisc", nullptr, "&Connect/Setup", "&Prijava/Odjava", Item::Submenu},
    {"mmConnect", "mmConnDisc", "&Connect", "Prijava", Item::Own},
    {"mmDisconnect", "mmConnDisc", "&Disconnect", "Odjava", Item::Own},
    {"mmSetup", "mmConnDisc", "Setup", "Nastavitve", Item::Tool, "TFmSetup"},
    {"mmUserComments", "mmConnDisc", "User Comments", "Komentarji", Item::Tool, "TfmComments"},
    {"mmWorkSheet", nullptr, "&WorkSheet", "P&oizvedbe", Item::Submenu, nullptr, true},
    {"mmNormal", "mmWorkSheet", "&Normal", "Klasične", Item::Own, "TfmWorkSheet"},
    {"mmMasterDetail", "mmWorkSheet", "Master-Detail", "Oče/otrok", Item::Tool, "TfmMasterDetail"},
    {"mmScript", "mmWorkSheet", "&Script", "Skripta", Item::Tool, "TfmSQLPart"},
    {"mmProject", nullptr, "&Version", "&Verzije", Item::Submenu, nullptr, true},
    {"Project1", "mmProject", "Project", "Projekt", Item::Tool, "TfmProject", false, true},
    {"mmVersionCheck", "mmProject", "Version Check", "Verzije", Item::Tool, "TfmCheckVersion"},
    {"mmInstalations", "mmProject", "Instalations", "Instalacije", Item::Tool, "TfmInstUsers", false, true},
    {"mmEditPL", nullptr, "Edit P&L ", "&Urejevalnik", Item::Tool, "TfmEditPL", true},
    {"mmExecScript", nullptr, "execute &Script", "&Skripte", Item::Tool, "TfmScript", true},
    {"mmStructures", nullptr, "Stru&ctures", "S&trukture", Item::Submenu, nullptr, true},
    {"mmTabStru", "mmStructures", "&Tables", "Tabele", Item::Tool, "TfmTableStru"},
    {"mmPLSQLStru", "mmStructures", "PL/SQL blocks", "PL/SQL bloki", Item::Tool, "TfmplSQLStru"},
    {"mmGrantRevokerights", "mmStructures", "Grant/Revoke rigjts", "Pravice", Item::Own, "TfmGrantAll"},
    {"mmStatus", nullptr, "&Errors", "&Napake", Item::Tool, "TfmErrors", true},
    {"mmCompare", nullptr, "&Utilities", "Ra&zno", Item::Submenu, nullptr, true},
    {"mmActivateLargeRB", "mmCompare", "Large RB Online", "Velik RB Online", Item::Command},
    {"mmDravlenLOGactivities", "mmCompare", "Dravlen LOG activities", "Prijava/Odjava", Item::Tool,
     "TfmShowLog"},
    {"mmShowDRAVLENlog", "mmCompare", "Show DRAVLEN log", "Prikaži DRAVLEN log", Item::Tool, "TfmDoraVur"},
    {"mmShowOraclesfile", "mmCompare", "Show Oracle's file", "Prikaži Oracle datoteko", Item::Tool,
     "TfmBeriFile"},
    {"mmPipe", "mmCompare", "Pipes", "Pipe", Item::Tool, "TfmPipes"},
    {"mmSistemskiParametri", "mmCompare", "System Params", "Sistemski parametri", Item::Tool,
     "TfmSistemskiParametri", false, true},
    {"mmRestrictedEnable", "mmCompare", "Restricted Session ON", "Omejitev prijav na Oracle", Item::Command},
    {"mmRestrictedDisable", "mmCompare", "Restricted Session OFF", "Sprostitev prijav na Oracle",
     Item::Command},
    {"mmShowSession", "mmCompare", "Show Unrestricted sessions", "Prikaz nedovoljenih prijav", Item::Command},
    {"mmLongLogin", "mmCompare", "Show logins under...", "Predolge prijave", Item::Tool, "TfmLongLogins"},
    {"mmRefreshTables", "mmCompare", "Refresh &Tables", "Osveževanje tabel", Item::Tool, "TfmRefresh"},
    {"mmCompare2", "mmCompare", "C&ompare", "Primerjava struktur", Item::Tool, "TfmCmpStru"},
    {"mmChecktables", "mmCompare", "C&heck tables", "Preveri tabele", Item::Tool, "TfmValiStru"},
    {"mmRepairtables", "mmCompare", "&Repair table", "Popravi Tabelo", Item::Tool, "TfmRepairTable"},
    {"mmConstraints", "mmCompare", "Search for disabled constraints", "Iskanje ukinjenih konstraintov",
     Item::Tool, "TfmDisRef"},
    {"mmSearchfordisabledtriggers", "mmCompare", "Search for disabled triggers",
     "Iskanje ukinjenih triggerjev", Item::Tool, "TfmDisTrigg"},
    {"mmSQLUtil", "mmCompare", "&SQLUtil", "Razni programi", Item::Tool, "TfmSQLUtl", false, true},
    {"mmTablesreccount", "mmCompare", "Tables-reccount", "Tabele-pomožni progami", Item::Tool,
     "TfmtableUtil"},
    {"mmSistem", "mmCompare", "Oracle-view ", "Oracle-pregled", Item::Tool, "TfmSysCheck"},
    {"mmGenerateProc", "mmCompare", "Generate Replace procedure", "generiraj Replace proceduro", Item::Tool,
     "TfmGenReplProc"},
    {"mmMoreInstalationsCrtica", "mmCompare", nullptr, nullptr, Item::Separator, nullptr, false, true},
    {"mmInstalationsformoreusers", "mmCompare", "Instalations for more users", "Več uporabnikov-hosting",
     Item::Tool, "TfmMoreUsers", false, true},
    {"mmLockAudit", nullptr, "System Jobs", "Sistemska opravila", Item::Submenu},
    {"mmLock", "mmLockAudit", "Lock", "Zaklepanje", Item::Own},
    {"mmAudit", "mmLockAudit", "Auditing", "Auditing", Item::Own},
    {"mmKocka", "mmLockAudit", "Cube", "Kocka", Item::Tool, "TfmKocka", false, true},
    {"mmMonitor", "mmLockAudit", "Monitor", nullptr, Item::Own, "TfmVeskMonitor"},
    {"mmTableLength", "mmLockAudit", "Table's length", "Dolžine tabel", Item::Own, "TFmDolTabel"},
    {"mmAnalyzeTable", "mmLockAudit", "Analyze table", nullptr, Item::Tool, "TfmAly", false, true},
    {"mmAbout", nullptr, "About", "Pomoč", Item::Tool, "TfmAbout"},
    {"mmExit", nullptr, "E&xit", "&Konec", Item::Own},
};

} // namespace

// A button of tbMain: its caption, its hint in both languages, and what it does:
// a window-list button names the kind of window it lists and the menu entry
// that opens a new one.
struct TfmMain::ToolButtonItem
{
    const char* name;
    const char* caption;
    const char* hintEnglish;
    const char* hintSlovenian;
    const char* kind;     // window-list kind, nullptr: no window list
    const char* menuItem; // the menu entry it stands for, nullptr: its own handler
    bool needsConnection;
    QStyle::StandardPixmap icon;
    bool separatorAfter = false;
};

namespace {

using Button = TfmMain::ToolButtonItem;

const Button kToolBar[] = {
    {"tbConnect", "Conn", "Connect to Database", "Prijava", nullptr, nullptr, false, QStyle::SP_DriveNetIcon,
     true},
    {"tbWorkSheet", "", "Work Sheet", "Poizvedbe", "WorkSheet", "mmNormal", true,
     QStyle::SP_FileDialogDetailedView},
    {"tbMasterDetail", "", "Master/Detail Form", "Poizvedbe-Oče/otrok", "fmMasterDetail", "mmMasterDetail",
     false, QStyle::SP_FileDialogListView},
    {"tbWSPart", "", "WorkSheet-SCRIPT", "Poizvedbe-skripta", "fmSQLPart", "mmScript", true,
     QStyle::SP_FileDialogContentsView},
    {"tbEditPL", "Edit", "Edit PL/SQL Script", "Urejevalnik PL/SQL skript", "fmEdit", "mmEditPL", true,
     QStyle::SP_FileIcon},
    {"tbOpenProject", "Project", "Version", "Verzije", nullptr, "mmVersionCheck", true, QStyle::SP_DirIcon},
    {"tbExecScript", "Exec", "Execute Script", "Izvajanje Skript", "fmScript", "mmExecScript", true,
     QStyle::SP_MediaPlay},
    {"tbErrors", "", "Errors", "Pregled napak", "fmErrors", "mmStatus", true, QStyle::SP_MessageBoxWarning},
    {"tbStructures", "", "Table Structures", "Strukture tabel,podatki,odvisnosti,indeksi", "fmTableStru",
     "mmTabStru", true, QStyle::SP_FileDialogInfoView},
    {"tbPLBlocks", "", "PL/SQL structures", "Strukture PL/SQL blokov", "fmplSQLStru", "mmPLSQLStru", true,
     QStyle::SP_FileDialogStart, true},
    {"tbMin", "", "Minimize/Maximize Main Form", "Zmanjševanje glavne forme", nullptr, nullptr, false,
     QStyle::SP_TitleBarShadeButton},
    {"tbOkna", "", "Select Window", "Prikaz odprtih oken", nullptr, nullptr, false,
     QStyle::SP_TitleBarNormalButton, true},
    {"ToolButton4", "", "ToolButton4", nullptr, nullptr, nullptr, false, QStyle::SP_ComputerIcon},
    {"tbExit", "Exit", "Exit", "Izhod iz programa", nullptr, nullptr, false, QStyle::SP_DialogCloseButton},
};

struct SharedText
{
    QString TfmMain::*field;
    const char* english;
    const char* slovenian;
};

const SharedText kSharedTexts[] = {
    {&TfmMain::nizError, "ERROR", "NAPAKA"},
    {&TfmMain::nizStart, "Start", "Začni"},
    {&TfmMain::nizStop, "STOP", "STOP"},
    {&TfmMain::nizCommit, "COMMIT", "POTRDI"},
    {&TfmMain::nizRollback, "ROLLBACK", "NAZAJ"},
    {&TfmMain::nizExit, "E&xit", "&Izhod"},
    {&TfmMain::nizSave, "&Save", "&Shrani"},
    {&TfmMain::nizRefresh, "&Refresh", "&Osveži"},
    {&TfmMain::nizDone, "", "Narejeno."},
    {&TfmMain::nizErrorRB, "ERROR ON PUTING", "NAPAKA PRI POSTAVLJANJU"},
    {&TfmMain::nizWrongVer, "WRONG VERSION", "NAPAČNA VERZIJA"},
    {&TfmMain::nizWrongVerLast, "LAST VERSION:", "ZADNJA VERZIJA:"},
    {&TfmMain::nizWrongVerAll, "ALLOVED VERSIONS:", "DOVOLJENE VERZIJE:"},
    {&TfmMain::nizMissingRights,
     "CHECK  SELECT ANY DICTIONARY(FROM 10G)  or  SELECT ANY TABLE(TILL 10G)  rights !",
     "Preveri  SELECT ANY DICTIONARY(OD 10G)  ali  SELECT ANY TABLE(DO 10G)  pravico !"},
};

bool isSlovenian(const QString& language)
{
    return language == QLatin1String("SLO");
}

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// The window list's order: by name, with the numbers that tell instances
// apart compared as numbers (WorkSheet_2 before WorkSheet_10).
bool windowNameLess(const QString& a, const QString& b)
{
    static const QRegularExpression numbered(QStringLiteral("^(.*?)(\\d+)$"));
    const auto ma = numbered.match(a);
    const auto mb = numbered.match(b);
    if (ma.hasMatch() && mb.hasMatch() && ma.captured(1) == mb.captured(1))
        return ma.captured(2).toLongLong() < mb.captured(2).toLongLong();
    return a < b;
}

} // namespace

// ---------------------------------------------------------------------------
// Creation

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent)
{
    vesk::shell::installMessageDialog();
    fmMain = this;
    setObjectName("fmMain");
    setAttribute(Qt::WA_QuitOnClose, false); // the program ends through programEnds, after the close handling
    resize(kDesignWidth, kDesignHeight);
    buildForm();
    FormCreate();

    connect(&toolRegistry(), &vesk::shell::ToolRegistry::changed, this, &TfmMain::refreshAvailability);
    connect(&ProcessWaits::instance(), &ProcessWaits::allFinished, this, [this] {
        if (closePending_)
            QTimer::singleShot(0, this, &TfmMain::endProgram);
    });
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &TfmMain::runCloseHandlingOnce);
}

TfmMain::~TfmMain()
{
    if (fmMain == this)
        fmMain = nullptr;
}

void TfmMain::buildForm()
{
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    paMainToolBar = new QFrame(central);
    paMainToolBar->setObjectName("paMainToolBar");
    auto* toolLayout = new QVBoxLayout(paMainToolBar);
    toolLayout->setContentsMargins(0, 0, 0, 0);
    tbMain = new QToolBar(paMainToolBar);
    tbMain->setObjectName("tbMain");
    tbMain->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolLayout->addWidget(tbMain);
    layout->addWidget(paMainToolBar);

    paMain = new QFrame(central);
    paMain->setObjectName("paMain");
    paMain->setFrameShape(QFrame::StyledPanel);
    auto* pictureLayout = new QVBoxLayout(paMain);
    Slika = new QLabel(paMain);
    Slika->setObjectName("Slika");
    Slika->setScaledContents(true);
    Slika->setVisible(false);
    pictureLayout->addWidget(Slika);
    auto hiddenMemo = [this](const char* name) {
        auto* memo = new QPlainTextEdit(paMain);
        memo->setObjectName(name);
        memo->setVisible(false);
        return memo;
    };
    meVhod = hiddenMemo("meVhod");
    meVhodParam = hiddenMemo("meVhodParam");
    meVhodParam->setPlainText(QString()); // one empty line
    meMU = hiddenMemo("meMU");
    layout->addWidget(paMain, 1);
    setCentralWidget(central);

    tiCloseForm = new QTimer(this);
    tiCloseForm->setObjectName("tiCloseForm");
    tiCloseForm->setInterval(1000);
    connect(tiCloseForm, &QTimer::timeout, this, &TfmMain::tiCloseFormTimer);

    buildMenu();
    buildToolBar();
    buildPopups();
}

void TfmMain::buildMenu()
{
    QMenuBar* mmMain = menuBar();
    mmMain->setObjectName("mmMain");
    QHash<QString, QMenu*> submenus;
    for (const Item& item : kMenu) {
        QMenu* parentMenu = item.parent ? submenus.value(text(item.parent)) : nullptr;
        QAction* a = nullptr;
        switch (item.kind) {
        case Item::Submenu: {
            QMenu* menu =
                parentMenu ? parentMenu->addMenu(text(item.english)) : mmMain->addMenu(text(item.english));
            menu->setObjectName(text(item.name) + "Menu");
            submenus.insert(text(item.name), menu);
            a = menu->menuAction();
            break;
        }
        case Item::Separator:
            a = parentMenu->addSeparator();
            break;
        default:
            a = parentMenu ? parentMenu->addAction(text(item.english))
                           : mmMain->addAction(text(item.english));
            break;
        }
        a->setObjectName(text(item.name));
        if (item.hidden)
            a->setVisible(false);
        menuItems_.insert(text(item.name), &item);

        std::function<void()> handler;
        const QString target = item.target ? text(item.target) : QString();
        if (item.kind == Item::Tool)
            handler = [this, target] { openTool(target); };
        else if (item.kind == Item::Command)
            handler = [this, name = text(item.name)] {
                reportErrors([this, &name] { toolRegistry().run(name, *this); });
            };
        if (handler) {
            menuHandlers_.insert(text(item.name), handler);
            connect(a, &QAction::triggered, this, handler);
        }
    }
    const auto own = [this](const char* name, void (TfmMain::*slot)()) {
        menuHandlers_.insert(text(name), [this, slot] { (this->*slot)(); });
        connect(action(name), &QAction::triggered, this, slot);
    };
    own("mmConnect", &TfmMain::mmConnectClick);
    own("mmDisconnect", &TfmMain::mmDisconnectClick);
    own("mmNormal", &TfmMain::mmNormalClick);
    own("mmGrantRevokerights", &TfmMain::mmGrantRevokerightsClick);
    own("mmLock", &TfmMain::mmLockClick);
    own("mmAudit", &TfmMain::mmAuditClick);
    own("mmMonitor", &TfmMain::mmMonitorClick);
    own("mmTableLength", &TfmMain::mmTableLengthClick);
    own("mmExit", &TfmMain::endProgram);

    QAction* largeRB = action("mmActivateLargeRB");
    largeRB->setCheckable(true);
    largeRB->setToolTip("Large RB ONLINE, other public RB OFFLINE");
    largeRB->setStatusTip(largeRB->toolTip());
}

void TfmMain::buildToolBar()
{
    for (const Button& b : kToolBar) {
        QAction* a = tbMain->addAction(style()->standardIcon(b.icon), text(b.caption));
        a->setObjectName(text(b.name));
        a->setToolTip(text(b.hintEnglish));
        tbMain->widgetForAction(a)->setObjectName(text(b.name));
        toolButtons_.insert(text(b.name), &b);
        if (b.kind) {
            const QString kind = text(b.kind);
            const QString menuItem = text(b.menuItem);
            connect(a, &QAction::triggered, this,
                    [this, kind, a, menuItem] { windowButtonClick(kind, a, menuHandlers_.value(menuItem)); });
        } else if (b.menuItem) {
            connect(a, &QAction::triggered, this, menuHandlers_.value(text(b.menuItem)));
        }
        if (b.separatorAfter)
            tbMain->addSeparator();
    }
    action("tbConnect")->setCheckable(true);
    connect(action("tbConnect"), &QAction::triggered, this, &TfmMain::tbConnectClick);
    connect(action("tbMin"), &QAction::triggered, this, [this] { toggleMinimizedMain(false); });
    connect(action("tbOkna"), &QAction::triggered, this, &TfmMain::tbOknaClick);
    connect(action("ToolButton4"), &QAction::triggered, this, &TfmMain::ToolButton4Click);
    connect(action("tbExit"), &QAction::triggered, this, &TfmMain::endProgram);
}

void TfmMain::buildPopups()
{
    popMain = new QMenu(this);
    popMain->setObjectName("popMain");
    miGlava = popMain->addAction("ORACLE:");
    miGlava->setObjectName("miGlava");
    popMain->addSeparator();
    miVersion = popMain->addAction(QString());
    miVersion->setObjectName("miVersion");
    miServer = popMain->addAction(QString());
    miServer->setObjectName("miServer");
    miUser = popMain->addAction(QString());
    miUser->setObjectName("miUser");
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { popMain->popup(mapToGlobal(at)); });

    pmOkna = new QMenu(this);
    pmOkna->setObjectName("pmOkna");
}

QAction* TfmMain::action(const char* name) const
{
    return findChild<QAction*>(text(name));
}

// The steps of creation, in their order.
void TfmMain::FormCreate()
{
    FfmLockOra19 = nullptr;
    FfmAuditOra19 = nullptr;
    workSheetStevec = 0;
    visinaCela = height();
    visinaSlika = visinaCela - menuBar()->sizeHint().height() - paMainToolBar->sizeHint().height();
    currLargeRB = "0";
    currMoreInstall = false;
    bHaveToSaveLoginData = false;
    bSaveLoginData = false;
    bUseLoginData = false;
    bClearLoginData = false;
    mcKeys.clear();
    mcUkaz = 0;
    nrMacros = 0;
    mcMacro.clear();
    mcMacroHeader.clear();
    stMacro.clear();
    p_newLine = QString(QChar('\r'));
    prvicNaFormi = true;
    Slika->setVisible(true);

    vesk::shell::settings::readAtStart(*this, screenMetrics(), mainHooks().savedPassword);

    if (mainHooks().readStartParameters)
        mainHooks().readStartParameters(*this);
    datasetStevec = 0;
    if (currCommentsFile.isEmpty())
        currCommentsFile = vesk::shell::settings::programDirWithSeparator();
    const QStringList args = QCoreApplication::arguments();
    if (args.size() > 1 && args.at(1).toUpper().startsWith("@MU_") && mainHooks().loadMultiInstallationMarker)
        mainHooks().loadMultiInstallationMarker(*this);
    setLanguageTexts();
    mainString = windowTitle();
    if (isSlovenian(currLanguage))
        action("mmRefreshTables")->setVisible(false);
    enableConnectedActions(false);
    if (currMinimizedMain == QLatin1String("D"))
        toggleMinimizedMain(true);
}

vesk::shell::ScreenMetrics TfmMain::screenMetrics() const
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect g = s ? s->geometry() : QRect(0, 0, 1024, 768);
    return {g.width(), g.height(), width()};
}

void TfmMain::setLanguageTexts()
{
    const bool slo = isSlovenian(currLanguage);
    for (const SharedText& t : kSharedTexts)
        this->*t.field = text(slo ? t.slovenian : t.english);
    nizMain = slo ? text("PL/SQL urejevalnik") : text("PL/SQL Editor");
    napakaRestricted = slo ? text("NAPAKA PRI DOVOLJENJU ZA PRIJAVO!") : text("ERROR ON RESTRICTED SESSION");
    nizRestricted = slo ? text("Obstajajo nezaželjene prijave! Prekinitev izvajanja skripte?")
                        : text("There are non restricted sessions!  Terminate script execution?");

    for (const Item& item : kMenu) {
        if (item.kind == Item::Separator)
            continue;
        action(item.name)->setText(text(slo && item.slovenian ? item.slovenian : item.english));
    }
    for (const Button& b : kToolBar)
        action(b.name)->setToolTip(text(slo && b.hintSlovenian ? b.hintSlovenian : b.hintEnglish));

    const TIFileInfo info(QCoreApplication::applicationFilePath());
    p_verzijaPLSQL = QString("     Ver.%1 (%2) ").arg(info.aiFileVersion(), info.aiFileDateString());
}

// ---------------------------------------------------------------------------
// Activation

bool TfmMain::event(QEvent* e)
{
    const bool result = QMainWindow::event(e);
    if (e->type() == QEvent::WindowActivate)
        FormActivate();
    return result;
}

bool TfmMain::isMainSessionConnected() const
{
    return mainHooks().sessionConnected && mainHooks().sessionConnected(*this);
}

// The steps of every activation, in their order. The connection dialog and
// the unattended run show windows of their own; the activations they cause
// when they close must not start the steps again.
void TfmMain::FormActivate()
{
    if (inActivation_)
        return;
    inActivation_ = true;
    reportErrors([this] { activationSteps(); });
    inActivation_ = false;
}

void TfmMain::activationSteps()
{
    auto& hooks = mainHooks();

    if (!isMainSessionConnected())
        tbConnectClick();

    QString suffix;
    if (hooks.serverMarkedMultiInstallation && hooks.serverMarkedMultiInstallation(*this)) {
        const bool opened = hooks.openInstallationsTable && hooks.openInstallationsTable(*this);
        if (opened)
            suffix = "  (MULTIUSER)";
        action("mmInstalationsformoreusers")->setVisible(opened);
        action("mmMoreInstalationsCrtica")->setVisible(opened);
    }
    setWindowTitle(nizMain + "  " + connUser + "@" + connServer + "  Oracle:" + ORACLEVersionAll + suffix +
                   p_verzijaPLSQL);

    if (!runParamType.isEmpty() && prvicNaFormi && isMainSessionConnected()) {
        if (currMoreInstall) {
            if (hooks.runUnattendedMultiInstallation)
                hooks.runUnattendedMultiInstallation(*this);
        } else {
            currUserIndex = -1;
            if (hooks.runUnattended)
                hooks.runUnattended(*this);
        }
    }
    prvicNaFormi = false;

    if (!currMacros) {
        currMacros = new QPlainTextEdit(this);
        currMacros->setObjectName("currMacros");
        currMacros->setFixedWidth(600);
        currMacros->setVisible(false);
    }
    currMacros->clear();
    const QString macroPath = vesk::shell::macro_file::macroFilePath(currMacroFile);
    if (QFileInfo::exists(macroPath)) {
        if (const auto macroText = vesk::platform::readTextFile(macroPath))
            currMacros->setPlainText(*macroText);
    }

    declRunParam = false;
    if (hooks.loadMultiInstallationRow)
        hooks.loadMultiInstallationRow(*this);
    action("mmKocka")->setVisible(!currCubeCompany.isEmpty());
}

// Nothing a later step throws may escape an event handler: the user sees it.
void TfmMain::reportErrors(const std::function<void()>& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        vesk::platform::interaction().message(QString::fromUtf8(e.what()), QString(), this);
    } catch (...) {
        vesk::platform::interaction().message(nizError, QString(), this);
    }
}

// The connect sequence of the main session; the connection dialog's unit
// installs it. tbConnect shows pressed while it runs.
void TfmMain::tbConnectClick()
{
    QAction* button = action("tbConnect");
    if (!mainHooks().connectSequence) {
        button->setChecked(false);
        return;
    }
    button->setChecked(true);
    reportErrors([this] { mainHooks().connectSequence(*this); });
    const bool connected = isMainSessionConnected();
    button->setChecked(!connected);
    enableConnectedActions(connected);
}

void TfmMain::mmConnectClick()
{
    connPassword.clear();
    tbConnectClick();
    if (mainHooks().loadMultiInstallationRow)
        reportErrors([this] { mainHooks().loadMultiInstallationRow(*this); });
}

void TfmMain::mmDisconnectClick()
{
    if (mainHooks().disconnectSession)
        reportErrors([this] { mainHooks().disconnectSession(*this); });
    enableConnectedActions(false);
}

void TfmMain::enableConnectedActions(bool connected)
{
    connected_ = connected;
    refreshAvailability();
}

// Whether an entry can do anything now: its window or command is registered,
// the step it needs is installed, and its connection rule holds.
void TfmMain::refreshAvailability()
{
    const auto& registry = toolRegistry();
    const auto& hooks = mainHooks();
    const bool lockOra19 = ORACLEVersion.toInt() > 18;
    const QHash<QString, bool> own = {
        {"mmConnect", bool(hooks.connectSequence)},
        {"mmDisconnect", bool(hooks.disconnectSession)},
        {"mmNormal", registry.hasTool("TfmWorkSheet")},
        {"mmGrantRevokerights", registry.hasTool("TfmGrantAll")},
        {"mmLock", registry.hasTool(lockOra19 ? "TfmLockOra19" : "TfmLock")},
        {"mmAudit", registry.hasTool(lockOra19 ? "TfmAuditOra19" : "TfmAudit")},
        {"mmMonitor", registry.hasTool("TfmVeskMonitor") && hooks.countQuery},
        {"mmTableLength", registry.hasTool("TFmDolTabel") && hooks.countQuery},
        {"mmExit", true},
    };
    QHash<QString, bool> available;
    for (const Item& item : kMenu) {
        const QString name = text(item.name);
        bool on = true;
        switch (item.kind) {
        case Item::Tool:
            on = registry.hasTool(text(item.target));
            break;
        case Item::Command:
            on = registry.hasCommand(name);
            break;
        case Item::Own:
            on = own.value(name);
            break;
        default:
            break;
        }
        available.insert(name, on);
        if (item.needsConnection)
            on = on && connected_;
        if (name == QLatin1String("mmSQLUtil"))
            on = false;
        action(item.name)->setEnabled(on);
    }
    for (const Button& b : kToolBar) {
        bool on = true;
        if (b.menuItem)
            on = available.value(text(b.menuItem));
        else if (QLatin1String(b.name) == QLatin1String("tbConnect"))
            on = bool(hooks.connectSequence);
        else if (QLatin1String(b.name) == QLatin1String("ToolButton4"))
            on = registry.hasTool("TFmSetup");
        if (b.needsConnection)
            on = on && connected_;
        action(b.name)->setEnabled(on);
    }
}

// ---------------------------------------------------------------------------
// Tool windows

QString TfmMain::uniqueWindowName(const QString& base, const QWidget* except) const
{
    QSet<QString> taken;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != except)
            taken.insert(w->objectName());
    if (!taken.contains(base))
        return base;
    for (int n = 1;; ++n) {
        const QString name = base + "_" + QString::number(n);
        if (!taken.contains(name))
            return name;
    }
}

QWidget* TfmMain::openTool(const QString& className, bool autoSave)
{
    QWidget* window = nullptr;
    reportErrors([&] {
        window = toolRegistry().create(className, vesk::shell::ToolRequest{*this, autoSave});
    });
    if (!window)
        return nullptr;
    if (!window->isWindow())
        window->setWindowFlag(Qt::Window, true);
    window->setObjectName(uniqueWindowName(window->objectName(), window));
    if (toolRegistry().showKind(className) == vesk::shell::ToolShow::Modal) {
        QPointer<QWidget> guard(window);
        showModal(window);
        return guard.data();
    }
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

void TfmMain::showModal(QWidget* window)
{
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->exec();
        return;
    }
    QPointer<QWidget> guard(window);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
    QEventLoop loop;
    QTimer poll; // a plain window has no finished signal: wait until it is hidden or gone
    connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!guard || !guard->isVisible())
            loop.quit();
    });
    connect(window, &QObject::destroyed, &loop, &QEventLoop::quit);
    poll.start(50);
    loop.exec();
}

void TfmMain::mmNormalClick()
{
    ++workSheetStevec;
    const int number = workSheetStevec;
    QWidget* window = openTool("TfmWorkSheet");
    if (window)
        window->setObjectName("WorkSheet_" + QString::number(number));
}

void TfmMain::openSingleWindow(QPointer<QWidget>& slot, const QString& className)
{
    if (!slot)
        slot = openTool(className);
    if (slot) {
        if (slot->isMinimized())
            slot->showNormal();
        slot->show();
        slot->raise();
        slot->activateWindow();
    }
}

void TfmMain::mmLockClick()
{
    if (ORACLEVersion.toInt() > 18)
        openSingleWindow(FfmLockOra19, "TfmLockOra19");
    else
        openSingleWindow(fmLock, "TfmLock");
}

void TfmMain::mmAuditClick()
{
    if (ORACLEVersion.toInt() > 18)
        openSingleWindow(FfmAuditOra19, "TfmAuditOra19");
    else
        openSingleWindow(fmAudit, "TfmAudit");
}

void TfmMain::runGate(bool monitor)
{
    const auto counter = mainHooks().countQuery;
    if (!counter)
        return;
    const vesk::shell::GateDecision decision =
        monitor ? vesk::shell::monitorGate(*counter) : vesk::shell::tableLengthGate(*counter);
    if (!decision.open) {
        vesk::platform::interaction().message(decision.message, QString(), this);
        return;
    }
    openTool(monitor ? "TfmVeskMonitor" : "TFmDolTabel");
}

void TfmMain::mmMonitorClick()
{
    runGate(true);
}

void TfmMain::mmTableLengthClick()
{
    runGate(false);
}

void TfmMain::openGrantForm()
{
    openTool("TfmGrantAll");
}

void TfmMain::mmGrantRevokerightsClick()
{
    lastPMFunction = [this] { openGrantForm(); };
    if (showWindowChoice("fmGrantAll", tbMain->widgetForAction(action("tbStructures"))->x()))
        openGrantForm();
}

void TfmMain::ToolButton4Click()
{
    openTool("TFmSetup", true);
}

// ---------------------------------------------------------------------------
// Window lists

QList<QWidget*> TfmMain::applicationWindows() const
{
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = w->windowType();
        if ((type == Qt::Window || type == Qt::Dialog) && w->isVisible() && !w->objectName().isEmpty())
            windows.append(w);
    }
    std::sort(windows.begin(), windows.end(),
              [](QWidget* a, QWidget* b) { return windowNameLess(a->objectName(), b->objectName()); });
    return windows;
}

void TfmMain::addWindowItem(QWidget* window)
{
    QAction* item = pmOkna->addAction(window->windowTitle());
    item->setObjectName(window->objectName());
    connect(item, &QAction::triggered, this, &TfmMain::windowMenuItemClick);
    ++trenOkna;
    aTrenOkna.append(window);
}

bool TfmMain::showWindowChoice(const QString& kind, int buttonLeft)
{
    QCoreApplication::processEvents();
    pmOkna->clear();
    trenOkna = 0;
    aTrenOkna.clear();
    for (QWidget* w : applicationWindows())
        if (w->objectName().startsWith(kind, Qt::CaseSensitive))
            addWindowItem(w);
    if (trenOkna == 0)
        return true;
    QAction* item = pmOkna->addAction("New");
    item->setObjectName("New");
    connect(item, &QAction::triggered, this, &TfmMain::newWindowMenuItemClick);
    pmOkna->popup(QPoint(x() + buttonLeft, y() + 50));
    return false;
}

void TfmMain::windowButtonClick(const QString& kind, QAction* button, std::function<void()> menuHandler)
{
    lastPMFunction = menuHandler;
    if (showWindowChoice(kind, tbMain->widgetForAction(button)->x()) && menuHandler)
        menuHandler();
}

void TfmMain::tbOknaClick()
{
    pmOkna->clear();
    trenOkna = 0;
    aTrenOkna.clear();
    for (QWidget* w : applicationWindows())
        if (w->objectName() != QLatin1String("fmMain"))
            addWindowItem(w);
    if (trenOkna > 0)
        pmOkna->popup(QPoint(x() + 400, y() + 50));
}

void TfmMain::windowMenuItemClick()
{
    auto* item = qobject_cast<QAction*>(sender());
    const qsizetype index = pmOkna->actions().indexOf(item);
    if (index < 0 || index >= aTrenOkna.size() || !aTrenOkna.at(index))
        return;
    QWidget* window = aTrenOkna.at(index);
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
    window->setFocus();
}

void TfmMain::newWindowMenuItemClick()
{
    if (lastPMFunction)
        lastPMFunction();
}

// ---------------------------------------------------------------------------
// Collapsed mode

void TfmMain::toggleMinimizedMain(bool forceCollapse)
{
    if (forceCollapse || !paMain->isHidden()) {
        paMain->setVisible(false);
        resize(width(), visinaCela - visinaSlika + 1);
        move(currMinLeft, currMinTop);
        return;
    }
    resize(width(), visinaCela);
    paMain->setVisible(true);
    const int screenHeight = screenMetrics().screenHeight;
    if (y() + height() > screenHeight)
        move(x(), screenHeight - height() - 30);
}

// ---------------------------------------------------------------------------
// Ending

void TfmMain::endProgram()
{
    close();
}

void TfmMain::tiCloseFormTimer()
{
    tiCloseForm->stop();
    endProgram();
}

bool TfmMain::FormCloseQuery()
{
    if (bClearLoginData && mainHooks().clearLoginData)
        mainHooks().clearLoginData(*this);
    return true;
}

void TfmMain::FormClose()
{
    if (currLargeRB == QLatin1String("D")) {
        currLargeRB = "N";
        action("mmActivateLargeRB")->setChecked(true);
        toolRegistry().run("mmActivateLargeRB", *this);
    }
}

void TfmMain::runCloseHandlingOnce()
{
    if (closeHandled_)
        return;
    closeHandled_ = true;
    reportErrors([this] {
        FormCloseQuery();
        FormClose();
    });
}

void TfmMain::closeEvent(QCloseEvent* e)
{
    if (ProcessWaits::instance().active()) {
        closePending_ = true;
        e->ignore();
        return;
    }
    closePending_ = false;
    runCloseHandlingOnce();
    e->accept();
    emit programEnds();
}

// Text and macro helpers of the tool windows.

void TfmMain::FileDirName(const QString& niz, QString& fileName, QString& FileDir)
{
    vesk::shell::main_text::fileDirName(niz, fileName, FileDir);
}

QString TfmMain::pretvoriDescriptor() const
{
    return vesk::shell::main_text::descriptorText(currDescriptor);
}

QString TfmMain::brezNL(const QString& niz)
{
    return vesk::shell::main_text::withoutLineFeeds(niz);
}

QString TfmMain::getClipboard()
{
    const QClipboard* clipboard = QGuiApplication::clipboard();
    return clipboard ? vesk::shell::main_text::clipboardWord(clipboard->text()) : QString();
}

QString TfmMain::prepareInsertTemplate(bool newline, const QString& niz) const
{
    return vesk::shell::main_text::insertTemplate(newline, niz, getClipboard(), p_newLine);
}

void TfmMain::preberiMacroTipke(QWidget* editForma, QMenu* pmMacros, const std::function<void(QAction*)>& funcMacros)
{
    namespace macros = vesk::shell::macro_file;
    if (mcKeys.isEmpty() && nrMacros == 0) {
        const macros::ParsedMacros parsed = macros::parseMacroText(currMacros ? currMacros->toPlainText() : QString());
        mcMacro.clear();
        mcMacroHeader.clear();
        stMacro.clear();
        for (const macros::KeyMacro& macro : parsed.macros.keyMacros) {
            mcKeys += macro.key;
            mcMacro += macro.text;
        }
        for (const macros::PopupMacro& macro : parsed.macros.popupMacros) {
            mcMacroHeader += macro.title;
            stMacro += macro.text;
        }
        mcUkaz = int(mcMacro.size());
        nrMacros = int(stMacro.size());
        const QString ignored = macros::ignoredEntriesMessage(parsed, currLanguage == QLatin1String("SLO"));
        if (!ignored.isEmpty())
            vesk::platform::interaction().message(ignored, QString(), this);
    }
    if (editForma && pmMacros)
        macros::addPopupMacroItems(editForma, pmMacros, mcMacroHeader.mid(0, nrMacros), funcMacros);
}

QString TfmMain::f_venPodpicje(const QString& niz)
{
    return vesk::shell::main_text::withoutClosingSemicolon(niz);
}

QString TfmMain::postaviLiveQuery(QObject* Sender, const QString& tekst)
{
    const vesk::shell::main_text::LiveQuery live = vesk::shell::main_text::liveQuery(tekst);
    if (live.refusedForGroupBy)
        vesk::platform::interaction().message(QStringLiteral("SQL stavek z GROUP BY ukazom ne morem pretvoriti v LIVE"),
                                              QString(), this);
    return live.text;
}

bool TfmMain::sporocilo(const QString& niz)
{
    return vesk::platform::interaction().question(niz, QString(), this);
}

// The registry login data.

bool TfmMain::SaveLoginData(const QString& AUser, const QString& APassword, const QString& AAlias)
{
    QString error;
    if (vesk::shell::LoginDataStore::save(AUser, APassword, AAlias, &error))
        return true;
    vesk::platform::interaction().message(error, QString(), this);
    return false;
}

bool TfmMain::ReadLoginData()
{
    const auto read = vesk::shell::LoginDataStore::read();
    if (!read.error.isEmpty())
        vesk::platform::interaction().message(read.error, QString(), this);
    if (!read.data)
        return false;
    connUser = read.data->user;
    connPassword = read.data->password;
    connServer = read.data->alias;
    return true;
}

bool TfmMain::ClearLoginData()
{
    QString error;
    if (vesk::shell::LoginDataStore::clear(&error))
        return true;
    vesk::platform::interaction().message(error, QString(), this);
    return false;
}

void TfmMain::applyLoginDataWords()
{
    if (bSaveLoginData)
        bHaveToSaveLoginData = true;
    if (bUseLoginData)
        ReadLoginData();
}
