#pragma once

#include <optional>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <vector>

namespace vesk::shell {

// The message dialog's buttons, one bit each in this fixed order; bits above
// the tenth are ignored.
enum MsgDlgButton : unsigned
{
    mbYes = 1u << 0,
    mbNo = 1u << 1,
    mbOK = 1u << 2,
    mbCancel = 1u << 3,
    mbAbort = 1u << 4,
    mbRetry = 1u << 5,
    mbIgnore = 1u << 6,
    mbAll = 1u << 7,
    mbHelp = 1u << 8,
    mbEdit = 1u << 9
};
using MsgDlgButtons = unsigned;
constexpr MsgDlgButtons mbYesNo = mbYes | mbNo;
constexpr MsgDlgButtons mbYesNoCancel = mbYes | mbNo | mbCancel;
constexpr int kMessageButtonCount = 10;
constexpr MsgDlgButtons kMessageButtonMask = (1u << kMessageButtonCount) - 1;

// The dialog type, passed by ordinal; it chooses the icon.
enum MsgDlgType : int
{
    mtWarning = 0,
    mtError = 1,
    mtInformation = 2,
    mtConfirmation = 3,
    mtCustom = 4
};

// The All button answers with a result of its own, beyond the usual ones.
constexpr int mrAllButton = 12;

struct MessageButtonDefinition
{
    const char* name;      // component name
    const char* english;   // caption
    const char* slovenian; // caption when the language is "SLO"
    int modalResult;       // 0: the button does not close the dialog
};

// The definition of the button of one bit (0..9).
const MessageButtonDefinition& messageButtonDefinition(int bit);

// Whether the program's language asks for Slovenian captions (exactly "SLO").
bool isSlovenianLanguage(const QString& language);

// Multiply, then divide, rounding half away from zero, as the desktop
// platform's MulDiv does; dialog units become pixels with it.
int mulDiv(int number, int numerator, int denominator);

// What the layout needs to know of the dialog's font, message and screen.
struct MessageDialogMetrics
{
    int averageCharWidth = 0; // width of "A".."Z""a".."z" div 52
    int charHeight = 0;       // height of that text
    QSize textSize;           // the message measured word-wrapped within screen width div 2
    bool hasIcon = false;
    QSize screenSize;
    QSize frameExtra; // what the window frame adds to the client size
};

struct MessageButtonLayout
{
    int bit = 0;
    QString name;
    QString caption;
    int modalResult = 0;
    QRect bounds;
};

struct MessageDialogLayout
{
    QSize clientSize;
    QPoint position; // top left of the window, centred on the screen
    std::optional<QRect> imageBounds;
    QRect messageBounds;
    std::vector<MessageButtonLayout> buttons;
    int defaultBit = -1; // the button that Enter presses, -1 = none
    int cancelBit = -1;  // the button that Escape presses, -1 = none
};

constexpr int kMessageIconSize = 32;

// The width within which the message is measured (and wrapped).
int messageTextWidthLimit(const QSize& screenSize);

// Lays out a dialog with these buttons, in dialog units of its font.
MessageDialogLayout layoutMessageDialog(const MessageDialogMetrics& metrics, MsgDlgButtons buttons,
                                        bool slovenian);

// A given coordinate (>= 0) replaces the centred one; a negative one keeps it.
QPoint placeMessageDialog(const QPoint& centred, int x, int y);

// The button Enter presses and the one Escape presses for a set of buttons.
int defaultButtonBit(MsgDlgButtons buttons);
int cancelButtonBit(MsgDlgButtons buttons);

} // namespace vesk::shell
