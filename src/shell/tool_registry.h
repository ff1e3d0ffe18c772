#pragma once

#include <functional>
#include <QHash>
#include <QObject>
#include <QString>

class QWidget;
class TfmMain;

namespace vesk::shell {

// How the main window shows a tool window once its factory has built it.
enum class ToolShow
{
    Normal, // shown and left to itself
    Modal   // shown modally; the main window waits until it closes
};

// What the factory of a tool window gets: the main window (its fields are the
// program's state) and the options a menu entry passes on.
struct ToolRequest
{
    TfmMain& main;
    bool autoSave = false; // the settings window saves and closes by itself
};

// Builds a tool window (parented to the main window, named as its form; the
// main window gives further instances distinct names). Returns nullptr when
// it decided not to open after all.
using ToolFactory = std::function<QWidget*(const ToolRequest&)>;
// A menu command of the main window that opens no window of its own.
using ToolCommand = std::function<void(TfmMain&)>;

// The one place where tool windows make themselves known to the main window's
// menu and toolbar. A window class registers under its class name
// (registerTool("TfmWorkSheet", ...)); a command that is a main-window
// operation of a later unit registers under its menu item's name
// (registerCommand("mmActivateLargeRB", ...)). An entry whose window or command
// is not registered stays in the menu, disabled.
class ToolRegistry : public QObject
{
    Q_OBJECT
public:
    static ToolRegistry& instance();

    void registerTool(const QString& className, ToolFactory factory, ToolShow show = ToolShow::Normal);
    void registerCommand(const QString& menuItemName, ToolCommand command);
    void unregister(const QString& name);

    bool hasTool(const QString& className) const { return tools_.contains(className); }
    bool hasCommand(const QString& menuItemName) const { return commands_.contains(menuItemName); }
    // Builds the window; nullptr when the class is not registered or the factory refused.
    QWidget* create(const QString& className, const ToolRequest& request) const;
    ToolShow showKind(const QString& className) const;
    // Runs the command; false when none is registered.
    bool run(const QString& menuItemName, TfmMain& main) const;

signals:
    void changed();

private:
    struct Tool
    {
        ToolFactory factory;
        ToolShow show = ToolShow::Normal;
    };
    QHash<QString, Tool> tools_;
    QHash<QString, ToolCommand> commands_;
};

inline ToolRegistry& toolRegistry()
{
    return ToolRegistry::instance();
}

} // namespace vesk::shell
