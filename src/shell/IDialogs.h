#pragma once

#include "shell/message_dialog_layout.h"

#include <functional>
#include <memory>
#include <QDialog>
#include <QString>

class QLabel;
class QPushButton;

namespace vesk::platform {
struct InteractionRequest;
}

namespace vesk::shell {

// The program's own message box: an icon by type, a word-wrapped text and one
// button per member of the set. It stays on top of the other windows and can
// be resized.
class TMessageForm : public QDialog
{
    Q_OBJECT

public:
    TMessageForm();

    void setHelpContext(int context) { helpContext_ = context; }
    int helpContext() const { return helpContext_; }

    QPushButton* defaultButton() const { return defaultButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

    // Closing by the close box answers as Cancel does.
    void reject() override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    friend std::unique_ptr<TMessageForm> BuildMessageDialog(const QString& Msg, int DlgType,
                                                            MsgDlgButtons Buttons);
    void buttonClicked(int modalResult);

    int helpContext_ = 0;
    QPushButton* defaultButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// Shows the dialog (through the interaction service, so tests answer it) and
// returns the modal result of the button that closed it, or 2 for the close box.
int MessageDialog(const QString& Msg, int DlgType, MsgDlgButtons Buttons, int HelpCtx);
// As MessageDialog; X and Y (when >= 0) place the window instead of centring it.
int MessageDialogPos(const QString& Msg, int DlgType, MsgDlgButtons Buttons, int HelpCtx, int X, int Y);
// Creates and lays out the dialog without showing it.
std::unique_ptr<TMessageForm> BuildMessageDialog(const QString& Msg, int DlgType, MsgDlgButtons Buttons);

// What MessageDialogPos does to a built dialog before showing it: the window
// style, the help context and the position.
void prepareMessageForm(TMessageForm& form, int helpContext, int x, int y);

// Shows the dialog for a request of the interaction service; installed as its
// message-dialog handler by installMessageDialog().
int showMessageDialog(const vesk::platform::InteractionRequest& request);
// Called once at program start, before the main window exists: takes the
// window caption and makes the interaction service show this dialog.
void installMessageDialog();

// The caption of every message dialog: the program file's name without its
// extension, taken when the dialog is installed.
QString messageDialogCaption();

// The language the captions follow ("SLO" = Slovenian): the main window's
// currLanguage; tests may replace the provider (nullptr restores the default).
using LanguageProvider = std::function<QString()>;
void setLanguageProvider(LanguageProvider provider);
QString currentLanguage();

// What the Help button calls with the dialog's help context; the program has
// no help file, so by default nothing happens and the dialog stays open.
using HelpHandler = std::function<void(int helpContext)>;
void setHelpHandler(HelpHandler handler);

} // namespace vesk::shell
