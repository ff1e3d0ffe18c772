#include "shell/settings.h"

#include "platform/inifile.h"
#include "platform/program_dir.h"

namespace vesk::shell::settings {

namespace {

using platform::IniFile;

// Writes key after key and stops at the first failure, keeping its reason.
class KeyWriter
{
public:
    explicit KeyWriter(const QString& section) : ini_(monitorIniPath()), section_(section) {}

    void section(const QString& name) { section_ = name; }
    void put(const QString& key, const QString& value)
    {
        if (!ok_)
            return;
        if (!ini_.writeString(section_, key, value)) {
            ok_ = false;
            error_ = ini_.lastError();
        }
    }
    bool finish(QString* error) const
    {
        if (!ok_ && error)
            *error = error_;
        return ok_;
    }

private:
    IniFile ini_;
    QString section_;
    bool ok_ = true;
    QString error_;
};

QString selectionKey(const char* prefix, int index)
{
    return QString::fromLatin1(prefix) + QString::number(index);
}

QString instanceSection(const QString& instance)
{
    return QStringLiteral("BAZA_") + instance;
}

} // namespace

QString monitorIniPath()
{
    return platform::programFile(QString::fromLatin1(fileName));
}

QString programDirWithSeparator()
{
    QString dir = platform::programDirectory();
    if (!dir.endsWith('/'))
        dir += '/';
    return dir;
}

int collapsedTop(int value, const ScreenMetrics& screen)
{
    const int limit = screen.screenHeight - 110;
    return (value == 0 || value > limit) ? limit : value;
}

int collapsedLeft(int value, const ScreenMetrics& screen)
{
    const int limit = screen.screenWidth - screen.mainWindowWidth - 35;
    return (value == 0 || value > limit) ? limit : value;
}

void readAtStart(MonitorSettings& s, const ScreenMetrics& screen, const SavedPasswordLookup& lookup)
{
    {
        const IniFile ini(monitorIniPath());
        const QString p = QString::fromLatin1(sectionPlSql);
        auto text = [&](const char* key, const QString& def) {
            return ini.readString(p, QString::fromLatin1(key), def);
        };
        s.CurrentEditInitDir = text("CURR_DIR", {});
        s.TmpCurrentEditInitDir = s.CurrentEditInitDir;
        s.currentDateFormat = text("CURR_DATE_FORMAT", "DD.MM.YYYY");
        s.CurrentPartFile = text("CURR_PART_FILE", {});
        s.CurrentPartInitDir = text("CURR_PART_DIR", {});
        s.CurrentMDQInitDir = text("CURR_MDQ_DIR", {});
        s.CurrentMDQLast = text("CURR_MDQ_LAST", {});
        s.CurrentCheckInitDir = text("CURR_CHECK_DIR", {});
        s.CurrentActiveProject = text("CURR_PROJECT", {});
        s.CurrentActiveType = text("CURR_TYPE", {});
        s.currentScript = text("CURR_SCRIPT", {});
        s.currentScriptDir = text("CURR_SCRIPT_DIR", {});
        s.currentRefreshDir = text("CURR_REFRESH_DIR", {});
        s.CurrStructureSelected = text("CURR_STRU_SELECTED", "D");
        s.CurrentUserIpl = text("CURR_USERIPL", {});
        s.connUser = text("CURR_USER", {}).toUpper();
        s.connServer = text("CURR_SERVER", {});
        s.currVerOwner = text("VER_OWNER", s.connUser);
        s.currLastVer = text("VER_LAST", {});
        s.currVerFile = text("VER_FILE", {});
        s.currVerType = text(keyVerType, "PROCEDURE,FUNCTION,PACKAGE,PACKAGE BODY,TRIGGER");
        s.currForceOCI = text("CURR_FORCE_OCI", "No");
        s.currLargeRBName = text("CURR_LARGERB", "LARGERB").toUpper();
        s.currDescriptor = text("CURR_DESCRIPTOR", ",");
        s.currMacroFile = text("CURR_MACRO_FILE", "VESK_SQL.MCR");
        s.currEditPLFont = text("CURR_EDITPL_FONT", "Ms Sans Serif");
        s.currMinimizedMain = text("CURR_MINIMIZED", "N");
        s.currMinTop = collapsedTop(ini.readInteger(p, "CURR_MIN_TOP", 0), screen);
        s.currMinLeft = collapsedLeft(ini.readInteger(p, "CURR_MIN_LEFT", 0), screen);
        s.currCommentsFile = text("CURR_COMMENT_DIR", {});
        s.currShowLogType = text("CURR_SHOWLOGTYPE", "LONG");
        s.currOwner = text("CURR_OWNER", {});
        s.currOwnerFile = s.currOwner;
        s.currLoader = text("CURR_LOADER", "IMP80");
        s.currLanguage = text("CURR_LANGUAGE", "ANG");
        s.currEditWidth = ini.readInteger(p, "CURR_EDIT_WIDTH", 0);
        s.currEditHeight = ini.readInteger(p, "CURR_EDIT_HEIGHT", 0);
        s.currUnicode = text("CURR_UNICODE", "N") != QLatin1String("N");
        s.currCharset = text("CURR_CHARSET", "EASTEUROPE_CHARSET");

        s.currShrani = ini.readString(sectionMonitor, "CURR_SHRANI", "N");
        s.currDRAVLENDir = ini.readString(sectionAlias, "CURR_DRAVLEN_DIR", {});
        if (s.currDRAVLENDir.isEmpty())
            s.currDRAVLENDir = programDirWithSeparator();

        if (s.currShrani == QLatin1String("ECM1")) {
            s.connPassword = lookup ? lookup(s.connServer, s.connUser) : QString();
            s.connPasswordUtil = lookup ? lookup(s.connServer, QStringLiteral("VESK_UTIL")) : QString();
        }
        s.currCubeCompany = text("CURR_CUBECOMPANY", {});
    }
    if (s.currCommentsFile.isEmpty())
        s.currCommentsFile = programDirWithSeparator();
}

bool saveAll(const MonitorSettings& s, QString* error)
{
    return saveAll(
        s, TypedSettingTexts{QString::number(s.currMinTop), QString::number(s.currMinLeft), s.currLanguage},
        error);
}

bool saveAll(const MonitorSettings& s, const TypedSettingTexts& typed, QString* error)
{
    KeyWriter w(QString::fromLatin1(sectionPlSql));
    w.put("CURR_DIR", s.TmpCurrentEditInitDir);
    w.put("CURR_DATE_FORMAT", s.currentDateFormat);
    w.put("CURR_PART_FILE", s.CurrentPartFile);
    w.put("CURR_PART_DIR", s.CurrentPartInitDir);
    w.put("CURR_MDQ_DIR", s.CurrentMDQInitDir);
    w.put("CURR_MDQ_LAST", s.CurrentMDQLast);
    w.put("CURR_CHECK_DIR", s.CurrentCheckInitDir);
    w.put("CURR_PROJECT", s.CurrentActiveProject);
    w.put("CURR_TYPE", s.CurrentActiveType);
    w.put("CURR_SCRIPT", s.currentScript);
    w.put("CURR_SCRIPT_DIR", s.currentScriptDir);
    w.put("CURR_REFRESH_DIR", s.currentRefreshDir);
    w.put("CURR_STRU_SELECTED", s.CurrStructureSelected);
    w.put("CURR_USERIPL", s.CurrentUserIpl);
    w.put("CURR_USER", s.connUser);
    w.put("CURR_SERVER", s.connServer);
    w.put("VER_OWNER", s.currVerOwner);
    w.put("VER_LAST", s.currLastVer);
    w.put("VER_FILE", s.currVerFile);
    w.put(keyVerType, s.currVerType);
    w.put("CURR_FORCE_OCI", s.currForceOCI);
    w.put("CURR_LARGERB", s.currLargeRBName);
    w.put("CURR_DESCRIPTOR", s.currDescriptor);
    w.put("CURR_MACRO_FILE", s.currMacroFile);
    w.put("CURR_EDITPL_FONT", s.currEditPLFont);
    w.put("CURR_MINIMIZED", s.currMinimizedMain);
    w.put("CURR_MIN_TOP", typed.minTop);
    w.put("CURR_MIN_LEFT", typed.minLeft);
    w.put("CURR_COMMENT_DIR", s.currCommentsFile);
    w.put("CURR_SHOWLOGTYPE", s.currShowLogType);
    w.put("CURR_OWNER", s.currOwner);
    w.put("CURR_LOADER", s.currLoader);
    w.put("CURR_LANGUAGE", typed.language);
    w.put("CURR_EDIT_WIDTH", QString::number(s.currEditWidth));
    w.put("CURR_EDIT_HEIGHT", QString::number(s.currEditHeight));
    w.put("CURR_UNICODE", s.currUnicode ? QStringLiteral("Y") : QStringLiteral("N"));
    w.put("CURR_CHARSET", s.currCharset);
    w.put("CURR_CUBECOMPANY", s.currCubeCompany);
    // The passwords never reach this file; the keys are kept for older readers.
    w.put("CURR_PASSWORD", "xxxxx");
    w.put("CURR_PASSWORDUTIL", "xxxxx");
    w.section(QString::fromLatin1(sectionAlias));
    w.put("CURR_DRAVLEN_DIR", s.currDRAVLENDir);
    w.section(QString::fromLatin1(sectionMonitor));
    w.put("CURR_SHRANI", s.currShrani);
    return w.finish(error);
}

bool writeConnectionDefaults(const QString& user, const QString& server, QString* error)
{
    KeyWriter w(QString::fromLatin1(sectionPlSql));
    w.put("CURR_USER", user);
    w.put("CURR_SERVER", server);
    return w.finish(error);
}

bool writeLastVersions(const QString& value, QString* error)
{
    KeyWriter w(QString::fromLatin1(sectionPlSql));
    w.put("VER_LAST", value);
    return w.finish(error);
}

QList<SavedSelection> readSelections()
{
    const IniFile ini(monitorIniPath());
    const QString sec = QString::fromLatin1(sectionSelected);
    const int count = ini.readInteger(sec, "S_STEVILO", 0);
    QList<SavedSelection> result;
    for (int i = 1; i <= count; ++i)
        result.append({ini.readString(sec, selectionKey("S_TAB", i), {}),
                       ini.readString(sec, selectionKey("S_COL", i), {}),
                       ini.readString(sec, selectionKey("S_FILT", i), {})});
    return result;
}

bool writeSelections(const QList<SavedSelection>& selections, QString* error)
{
    KeyWriter w(QString::fromLatin1(sectionSelected));
    w.put("S_STEVILO", QString::number(selections.size()));
    for (int i = 0; i < selections.size(); ++i) {
        w.put(selectionKey("S_TAB", i + 1), selections[i].table);
        w.put(selectionKey("S_COL", i + 1), selections[i].column);
        w.put(selectionKey("S_FILT", i + 1), selections[i].filter);
    }
    return w.finish(error);
}

QString readInstanceKey(const QString& instance, const QString& user)
{
    return IniFile(monitorIniPath()).readString(instanceSection(instance), user, {});
}

bool writeInstanceKey(const QString& instance, const QString& user, const QString& value, QString* error)
{
    KeyWriter w(instanceSection(instance.toUpper()));
    w.put(user, value);
    return w.finish(error);
}

} // namespace vesk::shell::settings
