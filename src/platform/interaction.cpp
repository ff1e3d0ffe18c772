#include "platform/interaction.h"

#include "platform/gui_interaction.h"

namespace vesk::platform {

namespace {

InteractionService*& installedService()
{
    static InteractionService* service = nullptr;
    return service;
}

InteractionService& guiService()
{
    static GuiInteraction service;
    return service;
}

InteractionRequest makeRequest(RequestKind kind, const QString& title, const QString& text, QWidget* parent)
{
    InteractionRequest request;
    request.kind = kind;
    request.title = title;
    request.text = text;
    request.parent = parent;
    return request;
}

} // namespace

InteractionService& interaction()
{
    if (InteractionService* service = installedService())
        return *service;
    return guiService();
}

InteractionService* setInteraction(InteractionService* service)
{
    InteractionService* previous = installedService();
    installedService() = service;
    return previous;
}

void InteractionService::message(const QString& text, const QString& title, QWidget* parent)
{
    ask(makeRequest(RequestKind::MessageBox, title, text, parent));
}

bool InteractionService::question(const QString& text, const QString& title, QWidget* parent)
{
    return ask(makeRequest(RequestKind::Question, title, text, parent)).result == mrYes;
}

QString InteractionService::openFile(const QString& title, const QString& directory, const QString& filter,
                                     QWidget* parent)
{
    InteractionRequest request = makeRequest(RequestKind::OpenFile, title, {}, parent);
    request.directory = directory;
    request.filter = filter;
    const InteractionResponse response = ask(request);
    return response.accepted() ? response.text : QString();
}

QString InteractionService::saveFile(const QString& title, const QString& directory, const QString& filter,
                                     QWidget* parent)
{
    InteractionRequest request = makeRequest(RequestKind::SaveFile, title, {}, parent);
    request.directory = directory;
    request.filter = filter;
    const InteractionResponse response = ask(request);
    return response.accepted() ? response.text : QString();
}

InteractionResponse InteractionService::input(const QString& title, const QString& prompt,
                                              const QString& value, QWidget* parent)
{
    InteractionRequest request = makeRequest(RequestKind::Input, title, prompt, parent);
    request.defaultValue = value;
    return ask(request);
}

ScriptedResponder::ScriptedResponder() : previous_(setInteraction(this)) {}

ScriptedResponder::~ScriptedResponder()
{
    // Only undo our own installation: a responder made later and still alive
    // keeps its place.
    if (installedService() == this)
        setInteraction(previous_);
}

ScriptedResponder& ScriptedResponder::answer(int result, const QString& text)
{
    queue_.push_back({result, text});
    return *this;
}

void ScriptedResponder::setDefault(int result, const QString& text)
{
    hasDefault_ = true;
    default_ = {result, text};
}

InteractionResponse ScriptedResponder::ask(const InteractionRequest& request)
{
    requests_.push_back(request);
    if (!queue_.empty()) {
        InteractionResponse response = queue_.front();
        queue_.pop_front();
        return response;
    }
    if (hasDefault_)
        return default_;
    ++unanswered_;
    return {mrCancel, {}};
}

void ScriptedResponder::clear()
{
    queue_.clear();
    requests_.clear();
    hasDefault_ = false;
    default_ = {};
    unanswered_ = 0;
}

} // namespace vesk::platform
