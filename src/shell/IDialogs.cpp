#include "shell/IDialogs.h"

#include "platform/interaction.h"
#include "shell/Main.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace vesk::shell {

namespace {

struct DialogSettings
{
    QString caption;
    bool captionTaken = false;
    LanguageProvider languageProvider;
    HelpHandler helpHandler;
    // The position asked of MessageDialogPos travels beside the request, which
    // carries no position, to the handler that shows the dialog.
    QPoint pendingPosition{-1, -1};
};

DialogSettings& dialogSettings()
{
    static DialogSettings value;
    return value;
}

QString programTitle()
{
    const QString path = QCoreApplication::applicationFilePath();
    return path.isEmpty() ? QString() : QFileInfo(path).completeBaseName();
}

std::optional<QStyle::StandardPixmap> iconOfType(int dlgType)
{
    switch (dlgType) {
    case mtWarning:
        return QStyle::SP_MessageBoxWarning;
    case mtError:
        return QStyle::SP_MessageBoxCritical;
    case mtInformation:
        return QStyle::SP_MessageBoxInformation;
    case mtConfirmation:
        return QStyle::SP_MessageBoxQuestion;
    default:
        return std::nullopt;
    }
}

QSize screenSize()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        return screen->geometry().size();
    return {1024, 768};
}

class PendingPosition
{
public:
    PendingPosition(int x, int y) : saved_(dialogSettings().pendingPosition)
    {
        dialogSettings().pendingPosition = {x, y};
    }
    ~PendingPosition() { dialogSettings().pendingPosition = saved_; }
    PendingPosition(const PendingPosition&) = delete;
    PendingPosition& operator=(const PendingPosition&) = delete;

private:
    QPoint saved_;
};

} // namespace

TMessageForm::TMessageForm() : QDialog(nullptr, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("MessageForm"));
}

void TMessageForm::reject()
{
    done(platform::mrCancel);
}

void TMessageForm::keyPressEvent(QKeyEvent* event)
{
    // Escape presses the cancel button only; without one it does nothing,
    // so a notice cannot be dismissed by accident as "cancel".
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        if (cancelButton_)
            cancelButton_->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TMessageForm::buttonClicked(int modalResult)
{
    if (modalResult != platform::mrNone) {
        done(modalResult);
        return;
    }
    if (const HelpHandler& help = dialogSettings().helpHandler)
        help(helpContext_);
}

std::unique_ptr<TMessageForm> BuildMessageDialog(const QString& Msg, int DlgType, MsgDlgButtons Buttons)
{
    auto form = std::make_unique<TMessageForm>();
    const QFontMetrics fm(form->font());
    const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const auto icon = iconOfType(DlgType);

    MessageDialogMetrics metrics;
    metrics.averageCharWidth = fm.horizontalAdvance(alphabet) / 52;
    metrics.charHeight = fm.height();
    metrics.screenSize = screenSize();
    metrics.hasIcon = icon.has_value();
    const int limit = messageTextWidthLimit(metrics.screenSize);
    metrics.textSize =
        fm.boundingRect(QRect(0, 0, limit, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, Msg).size();
    if (Msg.isEmpty())
        metrics.textSize = {0, 0};
    const MessageDialogLayout layout =
        layoutMessageDialog(metrics, Buttons, isSlovenianLanguage(currentLanguage()));

    form->setWindowTitle(messageDialogCaption());
    form->setFixedSize(layout.clientSize);
    form->move(layout.position);

    if (layout.imageBounds) {
        auto* image = new QLabel(form.get());
        image->setObjectName(QStringLiteral("Image"));
        image->setPixmap(form->style()->standardIcon(*icon, nullptr, form.get()).pixmap(kMessageIconSize));
        image->setGeometry(*layout.imageBounds);
    }
    auto* message = new QLabel(form.get());
    message->setObjectName(QStringLiteral("Message"));
    // Messages carry table names, SQL and error texts: never read them as markup.
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    message->setText(Msg);
    message->setGeometry(layout.messageBounds);

    for (const MessageButtonLayout& spec : layout.buttons) {
        auto* button = new QPushButton(spec.caption, form.get());
        button->setObjectName(spec.name);
        button->setGeometry(spec.bounds);
        const int result = spec.modalResult;
        QObject::connect(button, &QPushButton::clicked, form.get(),
                         [f = form.get(), result] { f->buttonClicked(result); });
        if (spec.bit == layout.defaultBit) {
            button->setDefault(true);
            form->defaultButton_ = button;
        }
        if (spec.bit == layout.cancelBit)
            form->cancelButton_ = button;
    }
    if (form->defaultButton_)
        form->defaultButton_->setFocus();
    return form;
}

void prepareMessageForm(TMessageForm& form, int helpContext, int x, int y)
{
    form.setBackgroundRole(QPalette::Button);
    form.setAutoFillBackground(true);
    const QPoint position = form.pos();
    form.setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint |
                        Qt::WindowCloseButtonHint);
    form.setMinimumSize(0, 0);
    form.setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    form.setHelpContext(helpContext);
    form.move(placeMessageDialog(position, x, y));
    // A new window style re-creates the window, which forgets its focus.
    if (QPushButton* button = form.defaultButton())
        button->setFocus();
}

int showMessageDialog(const platform::InteractionRequest& request)
{
    const QPoint position = dialogSettings().pendingPosition;
    std::unique_ptr<TMessageForm> form =
        BuildMessageDialog(request.text, request.dialogType, request.buttons);
    prepareMessageForm(*form, request.helpContext, position.x(), position.y());
    return form->exec();
}

int MessageDialog(const QString& Msg, int DlgType, MsgDlgButtons Buttons, int HelpCtx)
{
    return MessageDialogPos(Msg, DlgType, Buttons, HelpCtx, -1, -1);
}

int MessageDialogPos(const QString& Msg, int DlgType, MsgDlgButtons Buttons, int HelpCtx, int X, int Y)
{
    platform::InteractionRequest request;
    request.kind = platform::RequestKind::MessageDialog;
    request.title = messageDialogCaption();
    request.text = Msg;
    request.dialogType = DlgType;
    request.buttons = Buttons & kMessageButtonMask;
    request.helpContext = HelpCtx;
    const PendingPosition pending(X, Y);
    return platform::interaction().ask(request).result;
}

void installMessageDialog()
{
    DialogSettings& s = dialogSettings();
    s.caption = programTitle();
    s.captionTaken = true;
    platform::setMessageDialogHandler(&showMessageDialog);
}

QString messageDialogCaption()
{
    DialogSettings& s = dialogSettings();
    if (!s.captionTaken) {
        s.caption = programTitle();
        s.captionTaken = true;
    }
    return s.caption;
}

void setLanguageProvider(LanguageProvider provider)
{
    dialogSettings().languageProvider = std::move(provider);
}

QString currentLanguage()
{
    if (const LanguageProvider& provider = dialogSettings().languageProvider)
        return provider();
    return fmMain ? fmMain->currLanguage : QString();
}

void setHelpHandler(HelpHandler handler)
{
    dialogSettings().helpHandler = std::move(handler);
}

} // namespace vesk::shell
