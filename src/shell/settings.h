#pragma once

#include <functional>
#include <QList>
#include <QString>

namespace vesk::shell {

// The values of MONITOR.INI as the main window holds them for the whole run.
// TfmMain inherits these fields, so every tool reads and changes them as
// fmMain->currLanguage and the like; only the settings window's Save and the
// few single-key writers below bring changes back to the file.
struct MonitorSettings
{
    // Section "PL/SQL".
    QString CurrentEditInitDir;
    QString TmpCurrentEditInitDir;
    QString currentDateFormat = "DD.MM.YYYY";
    QString CurrentPartFile;
    QString CurrentPartInitDir;
    QString CurrentMDQInitDir;
    QString CurrentMDQLast;
    QString CurrentCheckInitDir;
    QString CurrentActiveProject;
    QString CurrentActiveType;
    QString currentScript;
    QString currentScriptDir;
    QString currentRefreshDir;
    QString CurrStructureSelected = "D";
    QString CurrentUserIpl;
    QString connUser;
    QString connServer;
    QString currVerOwner;
    QString currLastVer;
    QString currVerFile;
    QString currVerType = "PROCEDURE,FUNCTION,PACKAGE,PACKAGE BODY,TRIGGER";
    QString currForceOCI = "No";
    QString currLargeRBName = "LARGERB";
    QString currDescriptor = ",";
    QString currMacroFile = "VESK_SQL.MCR";
    QString currEditPLFont = "Ms Sans Serif";
    QString currMinimizedMain = "N";
    int currMinTop = 0;
    int currMinLeft = 0;
    QString currCommentsFile;
    QString currShowLogType = "LONG";
    QString currOwner;
    QString currOwnerFile;
    QString currLoader = "IMP80";
    QString currLanguage = "ANG";
    int currEditWidth = 0;
    int currEditHeight = 0;
    bool currUnicode = false;
    QString currCharset = "EASTEUROPE_CHARSET";
    QString currCubeCompany;
    // Section "MONITOR".
    QString currShrani = "N";
    // Section "ALIAS".
    QString currDRAVLENDir;

    // Passwords of the connection; filled from the password keeper when
    // currShrani is "ECM1", never written to MONITOR.INI in clear.
    QString connPassword;
    QString connPasswordUtil;
};

// What the collapsed main window's default position is computed from.
struct ScreenMetrics
{
    int screenWidth = 0;
    int screenHeight = 0;
    int mainWindowWidth = 0;
};

// Looks up a remembered password (instance, user); empty when none is kept.
using SavedPasswordLookup = std::function<QString(const QString& instance, const QString& user)>;

namespace settings {

inline constexpr const char* fileName = "MONITOR.INI";
inline constexpr const char* sectionPlSql = "PL/SQL";
inline constexpr const char* sectionMonitor = "MONITOR";
inline constexpr const char* sectionAlias = "ALIAS";
inline constexpr const char* sectionSelected = "SELECTED";
// The version-check object types are read and written under this one key, so
// that what the settings window saves is what the next start reads.
inline constexpr const char* keyVerType = "VER_TYPE";

// MONITOR.INI in the program directory, built anew for every access.
QString monitorIniPath();
// The program directory with its trailing separator, the default of the
// comment and net-alias directories.
QString programDirWithSeparator();

// The start-up reading: every key with its default and rule, then the
// remembered passwords when currShrani is "ECM1" (lookup may be empty: no
// passwords are known then). Leaves the fields it does not own untouched.
void readAtStart(MonitorSettings& s, const ScreenMetrics& screen, const SavedPasswordLookup& lookup = {});

// The collapsed window's position rules, also used when the screen changes.
int collapsedTop(int value, const ScreenMetrics& screen);
int collapsedLeft(int value, const ScreenMetrics& screen);

// What the settings window writes as typed instead of from the fields.
struct TypedSettingTexts
{
    QString minTop;
    QString minLeft;
    QString language;
};

// The settings window's Save: every "PL/SQL" key, "ALIAS" CURR_DRAVLEN_DIR and
// "MONITOR" CURR_SHRANI. Returns false with the reason in error when the file
// cannot be written; the keys written before the failure stay written.
bool saveAll(const MonitorSettings& s, QString* error = nullptr);
bool saveAll(const MonitorSettings& s, const TypedSettingTexts& typed, QString* error = nullptr);

// The connection dialog's "Save ": CURR_USER as typed and CURR_SERVER.
bool writeConnectionDefaults(const QString& user, const QString& server, QString* error = nullptr);
// The last-version store: VER_LAST alone.
bool writeLastVersions(const QString& value, QString* error = nullptr);

// The table-structure browser's saved selections ("SELECTED").
struct SavedSelection
{
    QString table;
    QString column;
    QString filter;
};
QList<SavedSelection> readSelections();
bool writeSelections(const QList<SavedSelection>& selections, QString* error = nullptr);

// The password keeper's per-instance sections "BAZA_" + instance: the reader
// looks the section up as passed, the writer upper-cases the instance; section
// names compare without case, so both meet.
QString readInstanceKey(const QString& instance, const QString& user);
bool writeInstanceKey(const QString& instance, const QString& user, const QString& value,
                      QString* error = nullptr);

} // namespace settings
} // namespace vesk::shell
