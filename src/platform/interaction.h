#pragma once

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace vesk::platform {

// Every modal question or message of the program goes through this service, so
// that the GUI shows real dialogs while tests answer from a script and never
// block on a window.
enum class RequestKind
{
    MessageBox,    // a plain message box with an OK button
    Question,      // a Yes/No question
    MessageDialog, // the program's own message dialog (buttons and type below)
    OpenFile,      // a file-open dialog
    SaveFile,      // a file-save dialog
    Input          // a one-line input box
};

// Modal results, valued as the platform's modal results so that callers can
// compare them as the system does.
enum ModalResult : int
{
    mrNone = 0,
    mrOk = 1,
    mrCancel = 2,
    mrAbort = 3,
    mrRetry = 4,
    mrIgnore = 5,
    mrYes = 6,
    mrNo = 7,
    mrClose = 8,
    mrHelp = 9,
    mrTryAgain = 10,
    mrContinue = 11,
    mrAll = 12,
    mrNoToAll = 13,
    mrYesToAll = 14
};

struct InteractionRequest
{
    RequestKind kind = RequestKind::MessageBox;
    QString title;
    QString text;
    // The program's own message dialog: its type (0 warning, 1 error,
    // 2 information, 3 confirmation, 4 custom), its buttons as a bit set in the
    // order Yes, No, OK, Cancel, Abort, Retry, Ignore, All, Help, Edit (bit 0 = Yes),
    // and the help context; the dialog itself is built in the shell.
    int dialogType = 0;
    unsigned buttons = 0;
    int helpContext = 0;
    // File dialogs: the start directory or file, and the filter ("SQL (*.sql)").
    QString directory;
    QString filter;
    // Input box: the value shown at start.
    QString defaultValue;
    QWidget* parent = nullptr;
};

struct InteractionResponse
{
    int result = mrNone;        // the modal result; for a question mrYes or mrNo
    QString text;               // Input: the text entered; file dialogs: the file chosen
    bool accepted() const { return result != mrNone && result != mrCancel; }
};

class InteractionService
{
public:
    virtual ~InteractionService() = default;
    virtual InteractionResponse ask(const InteractionRequest& request) = 0;

    // Conveniences over ask().
    void message(const QString& text, const QString& title = {}, QWidget* parent = nullptr);
    bool question(const QString& text, const QString& title = {}, QWidget* parent = nullptr);
    // Empty when the user cancelled.
    QString openFile(const QString& title, const QString& directory, const QString& filter,
                     QWidget* parent = nullptr);
    QString saveFile(const QString& title, const QString& directory, const QString& filter,
                     QWidget* parent = nullptr);
    // Empty optional-like: accepted == false when cancelled.
    InteractionResponse input(const QString& title, const QString& prompt, const QString& value,
                              QWidget* parent = nullptr);
};

// The service in force. By default the GUI one; tests install a scripted one.
InteractionService& interaction();
// Installs a service (not owned) and returns the one it replaces; nullptr restores the GUI one.
InteractionService* setInteraction(InteractionService* service);

// The handler that shows the program's own message dialog in the GUI; the shell
// installs it at start so that the platform need not know the dialog's layout.
using MessageDialogHandler = std::function<int(const InteractionRequest&)>;
void setMessageDialogHandler(MessageDialogHandler handler);

// Answers requests from a queue and records every request it saw. A request
// that finds no answer gets the cancel result and is recorded as unanswered.
class ScriptedResponder : public InteractionService
{
public:
    ScriptedResponder();
    ~ScriptedResponder() override; // restores the service it replaced

    ScriptedResponder& answer(int result, const QString& text = {});
    // Answers every later request with this result when the queue is empty.
    void setDefault(int result, const QString& text = {});

    InteractionResponse ask(const InteractionRequest& request) override;

    const std::vector<InteractionRequest>& requests() const { return requests_; }
    int unanswered() const { return unanswered_; }
    void clear();

private:
    std::deque<InteractionResponse> queue_;
    std::vector<InteractionRequest> requests_;
    bool hasDefault_ = false;
    InteractionResponse default_;
    int unanswered_ = 0;
    InteractionService* previous_ = nullptr;
};

} // namespace vesk::platform
