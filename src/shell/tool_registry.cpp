#include "shell/tool_registry.h"

namespace vesk::shell {

ToolRegistry& ToolRegistry::instance()
{
    static ToolRegistry registry;
    return registry;
}

void ToolRegistry::registerTool(const QString& className, ToolFactory factory, ToolShow show)
{
    tools_.insert(className, Tool{std::move(factory), show});
    emit changed();
}

void ToolRegistry::registerCommand(const QString& menuItemName, ToolCommand command)
{
    commands_.insert(menuItemName, std::move(command));
    emit changed();
}

void ToolRegistry::unregister(const QString& name)
{
    if (tools_.remove(name) + commands_.remove(name) > 0)
        emit changed();
}

QWidget* ToolRegistry::create(const QString& className, const ToolRequest& request) const
{
    const auto it = tools_.constFind(className);
    if (it == tools_.cend() || !it->factory)
        return nullptr;
    return it->factory(request);
}

ToolShow ToolRegistry::showKind(const QString& className) const
{
    return tools_.value(className).show;
}

bool ToolRegistry::run(const QString& menuItemName, TfmMain& main) const
{
    const auto it = commands_.constFind(menuItemName);
    if (it == commands_.cend() || !*it)
        return false;
    (*it)(main);
    return true;
}

} // namespace vesk::shell
