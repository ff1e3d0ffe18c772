#include "platform/gui_interaction.h"

#include <array>
#include <map>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace vesk::platform {

namespace {

MessageDialogHandler& handlerSlot()
{
    static MessageDialogHandler handler;
    return handler;
}

struct DialogButton
{
    const char* caption;
    int result;
    QMessageBox::ButtonRole role;
};

// Yes, No, OK, Cancel, Abort, Retry, Ignore, All, Help, Edit; Edit answers as
// Retry does, and All has a result of its own beyond the named constants.
constexpr std::array<DialogButton, 10> dialogButtons{{
    {"&Yes", mrYes, QMessageBox::YesRole},
    {"&No", mrNo, QMessageBox::NoRole},
    {"&OK", mrOk, QMessageBox::AcceptRole},
    {"&Cancel", mrCancel, QMessageBox::RejectRole},
    {"&Abort", mrAbort, QMessageBox::RejectRole},
    {"&Repeat", mrRetry, QMessageBox::AcceptRole},
    {"&Ignore", mrIgnore, QMessageBox::AcceptRole},
    {"A&ll", mrAll, QMessageBox::AcceptRole},
    {"&Help", mrNone, QMessageBox::HelpRole},
    {"&Edit", mrRetry, QMessageBox::AcceptRole},
}};

QMessageBox::Icon iconOfDialogType(int dialogType)
{
    switch (dialogType) {
    case 0:
        return QMessageBox::Warning;
    case 1:
        return QMessageBox::Critical;
    case 2:
        return QMessageBox::Information;
    case 3:
        return QMessageBox::Question;
    default:
        return QMessageBox::NoIcon;
    }
}

// Only used until the shell installs the program's own dialog.
int showFallbackMessageDialog(const InteractionRequest& request)
{
    QMessageBox box(iconOfDialogType(request.dialogType), request.title, request.text, QMessageBox::NoButton,
                    request.parent);
    std::map<QAbstractButton*, int> results;
    for (int bit = 0; bit < int(dialogButtons.size()); ++bit) {
        if ((request.buttons & (1u << bit)) == 0 || dialogButtons[bit].role == QMessageBox::HelpRole)
            continue;
        QPushButton* button =
            box.addButton(QString::fromUtf8(dialogButtons[bit].caption), dialogButtons[bit].role);
        results[button] = dialogButtons[bit].result;
    }
    if (results.empty())
        results[box.addButton(QMessageBox::Ok)] = mrOk;
    box.exec();
    const auto found = results.find(box.clickedButton());
    return found == results.end() ? int(mrCancel) : found->second;
}

InteractionResponse showMessageBox(const InteractionRequest& request)
{
    QMessageBox::information(request.parent, request.title, request.text);
    return {mrOk, {}};
}

InteractionResponse showQuestion(const InteractionRequest& request)
{
    const auto button = QMessageBox::question(request.parent, request.title, request.text,
                                              QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return {button == QMessageBox::Yes ? int(mrYes) : int(mrNo), {}};
}

InteractionResponse showFileDialog(const InteractionRequest& request)
{
    const QString file =
        request.kind == RequestKind::OpenFile
            ? QFileDialog::getOpenFileName(request.parent, request.title, request.directory, request.filter)
            : QFileDialog::getSaveFileName(request.parent, request.title, request.directory, request.filter);
    if (file.isEmpty())
        return {mrCancel, {}};
    return {mrOk, file};
}

InteractionResponse showInput(const InteractionRequest& request)
{
    bool ok = false;
    const QString text = QInputDialog::getText(request.parent, request.title, request.text, QLineEdit::Normal,
                                               request.defaultValue, &ok);
    if (!ok)
        return {mrCancel, {}};
    return {mrOk, text};
}

} // namespace

int messageDialogButtonResult(int bit)
{
    if (bit < 0 || bit >= int(dialogButtons.size()))
        return mrNone;
    return dialogButtons[bit].result;
}

const MessageDialogHandler& messageDialogHandler()
{
    return handlerSlot();
}

void setMessageDialogHandler(MessageDialogHandler handler)
{
    handlerSlot() = std::move(handler);
}

InteractionResponse GuiInteraction::ask(const InteractionRequest& request)
{
    switch (request.kind) {
    case RequestKind::MessageBox:
        return showMessageBox(request);
    case RequestKind::Question:
        return showQuestion(request);
    case RequestKind::MessageDialog:
        if (const auto& handler = messageDialogHandler())
            return {handler(request), {}};
        return {showFallbackMessageDialog(request), {}};
    case RequestKind::OpenFile:
    case RequestKind::SaveFile:
        return showFileDialog(request);
    case RequestKind::Input:
        return showInput(request);
    }
    return {mrCancel, {}};
}

} // namespace vesk::platform
