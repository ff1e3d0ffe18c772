#include "shell/message_dialog_layout.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace vesk::shell {

namespace {

// Edit answers as Retry does: tools that offer it treat it as "try again after
// a correction".
constexpr std::array<MessageButtonDefinition, kMessageButtonCount> kButtons{{
    {"Yes", "&Yes", "&Da", 6},
    {"No", "&No", "&Ne", 7},
    {"OK", "&OK", "&OK", 1},
    {"Cancel", "&Cancel", "&Prekliči", 2},
    {"Abort", "&Abort", "Pre&kini", 3},
    {"Retry", "&Repeat", "Po&novi", 4},
    {"Ignore", "&Ignore", "Prez&ri", 5},
    {"All", "A&ll", "&Vse", mrAllButton},
    {"Help", "&Help", "Po&moč", 0},
    {"Popravi", "&Edit", "&Popravi", 4},
}};

constexpr int kYes = 0, kNo = 1, kOK = 2, kCancel = 3, kRetry = 5, kIgnore = 6;

bool has(MsgDlgButtons buttons, int bit)
{
    return (buttons & (1u << bit)) != 0;
}

} // namespace

const MessageButtonDefinition& messageButtonDefinition(int bit)
{
    return kButtons.at(std::size_t(bit));
}

bool isSlovenianLanguage(const QString& language)
{
    return language == QLatin1String("SLO");
}

int mulDiv(int number, int numerator, int denominator)
{
    if (denominator == 0)
        return -1;
    const long long product = static_cast<long long>(number) * numerator;
    const long long half = std::llabs(denominator) / 2;
    const bool negative = (product < 0) != (denominator < 0);
    const long long magnitude = (std::llabs(product) + half) / std::llabs(denominator);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

int messageTextWidthLimit(const QSize& screenSize)
{
    return screenSize.width() / 2;
}

int defaultButtonBit(MsgDlgButtons buttons)
{
    for (int bit : {kOK, kYes, kRetry})
        if (has(buttons, bit))
            return bit;
    return -1;
}

int cancelButtonBit(MsgDlgButtons buttons)
{
    for (int bit : {kCancel, kNo, kIgnore, kOK})
        if (has(buttons, bit))
            return bit;
    return -1;
}

QPoint placeMessageDialog(const QPoint& centred, int x, int y)
{
    return {x >= 0 ? x : centred.x(), y >= 0 ? y : centred.y()};
}

MessageDialogLayout layoutMessageDialog(const MessageDialogMetrics& metrics, MsgDlgButtons buttons,
                                        bool slovenian)
{
    buttons &= kMessageButtonMask;
    const int cx = metrics.averageCharWidth;
    const int cy = metrics.charHeight;
    const int horzMargin = mulDiv(8, cx, 4);
    const int vertMargin = mulDiv(8, cy, 8);
    const int horzSpacing = mulDiv(10, cx, 4);
    const int vertSpacing = mulDiv(10, cy, 8);
    const int buttonWidth = mulDiv(50, cx, 4);
    const int buttonHeight = mulDiv(14, cy, 8);
    const int buttonSpacing = mulDiv(4, cx, 4);

    const int textWidth = metrics.textSize.width();
    const int textHeight = metrics.textSize.height();
    int iconTextWidth = textWidth;
    int iconTextHeight = textHeight;
    if (metrics.hasIcon) {
        iconTextWidth += kMessageIconSize + horzSpacing;
        iconTextHeight = std::max(iconTextHeight, kMessageIconSize);
    }

    int buttonCount = 0;
    for (int bit = 0; bit < kMessageButtonCount; ++bit)
        buttonCount += has(buttons, bit) ? 1 : 0;
    const int buttonGroupWidth =
        buttonCount > 0 ? buttonCount * buttonWidth + (buttonCount - 1) * buttonSpacing : 0;

    MessageDialogLayout layout;
    layout.clientSize = {std::max(iconTextWidth, buttonGroupWidth) + 2 * horzMargin,
                         iconTextHeight + buttonHeight + vertSpacing + 2 * vertMargin};
    const QSize window = layout.clientSize + metrics.frameExtra;
    layout.position = {metrics.screenSize.width() / 2 - window.width() / 2,
                       metrics.screenSize.height() / 2 - window.height() / 2};
    if (metrics.hasIcon)
        layout.imageBounds = QRect(horzMargin, vertMargin, kMessageIconSize, kMessageIconSize);
    layout.messageBounds = QRect(iconTextWidth - textWidth + horzMargin, vertMargin, textWidth, textHeight);

    int left = (layout.clientSize.width() - buttonGroupWidth) / 2;
    const int top = iconTextHeight + vertMargin + vertSpacing;
    for (int bit = 0; bit < kMessageButtonCount; ++bit) {
        if (!has(buttons, bit))
            continue;
        const MessageButtonDefinition& definition = kButtons[std::size_t(bit)];
        layout.buttons.push_back({bit, QString::fromLatin1(definition.name),
                                  QString::fromUtf8(slovenian ? definition.slovenian : definition.english),
                                  definition.modalResult, QRect(left, top, buttonWidth, buttonHeight)});
        left += buttonWidth + buttonSpacing;
    }
    layout.defaultBit = defaultButtonBit(buttons);
    layout.cancelBit = cancelButtonBit(buttons);
    return layout;
}

} // namespace vesk::shell
