#include "platform/interaction.h"
#include "shell/IDialogs.h"
#include "shell/Main.h"
#include "support/temp_program_dir.h"

#include <gtest/gtest.h>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace vesk::shell;
using vesk::platform::RequestKind;
using vesk::platform::ScriptedResponder;

namespace {

// Sets the language the captions follow for one test.
class LanguageGuard
{
public:
    explicit LanguageGuard(const QString& language)
    {
        setLanguageProvider([language] { return language; });
    }
    ~LanguageGuard() { setLanguageProvider(nullptr); }
};

QStringList buttonNames(const MessageDialogLayout& layout)
{
    QStringList names;
    for (const MessageButtonLayout& button : layout.buttons)
        names << button.name;
    return names;
}

QString nameOfBit(int bit)
{
    return bit < 0 ? QStringLiteral("-") : QString::fromLatin1(messageButtonDefinition(bit).name);
}

TEST(MessageDialogLayoutTest, DefaultAndEscapeButtonsOfEachSet)
{
    struct Case
    {
        MsgDlgButtons buttons;
        const char* defaultButton;
        const char* escapeButton;
    };
    const Case cases[] = {
        {mbYesNo, "Yes", "No"},
        {mbYesNoCancel, "Yes", "Cancel"},
        {mbOK, "OK", "OK"},
        {mbOK | mbCancel, "OK", "Cancel"},
        {mbYes, "Yes", "-"},
        {mbAbort | mbRetry | mbIgnore, "Retry", "Ignore"},
        {mbRetry | mbCancel, "Retry", "Cancel"},
        {mbHelp, "-", "-"},
        {mbAll | mbEdit, "-", "-"},
        {0, "-", "-"},
        {mbYes | mbNo | 0xFC00u, "Yes", "No"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nameOfBit(defaultButtonBit(c.buttons & kMessageButtonMask)), c.defaultButton) << c.buttons;
        EXPECT_EQ(nameOfBit(cancelButtonBit(c.buttons & kMessageButtonMask)), c.escapeButton) << c.buttons;
    }
}

TEST(MessageDialogLayoutTest, ButtonsStandInTheFixedOrderWithTheirCaptionsAndResults)
{
    MessageDialogMetrics metrics{6, 13, QSize(200, 13), true, QSize(1024, 768), {}};
    const MessageDialogLayout all = layoutMessageDialog(metrics, 0xFFFF, false);
    EXPECT_EQ(buttonNames(all), QStringList({"Yes", "No", "OK", "Cancel", "Abort", "Retry", "Ignore", "All",
                                             "Help", "Popravi"}));
    const QStringList english{"&Yes",    "&No",     "&OK",  "&Cancel", "&Abort",
                              "&Repeat", "&Ignore", "A&ll", "&Help",   "&Edit"};
    const QStringList slovenian{"&Da",     "&Ne",     "&OK",  "&Prekliči", "Pre&kini",
                                "Po&novi", "Prez&ri", "&Vse", "Po&moč",    "&Popravi"};
    const int results[] = {6, 7, 1, 2, 3, 4, 5, 12, 0, 4};
    const MessageDialogLayout slo = layoutMessageDialog(metrics, 0x3FF, true);
    for (int i = 0; i < kMessageButtonCount; ++i) {
        EXPECT_EQ(all.buttons[i].caption, english[i]);
        EXPECT_EQ(slo.buttons[i].caption, slovenian[i]);
        EXPECT_EQ(all.buttons[i].modalResult, results[i]) << i;
        if (i > 0) {
            EXPECT_EQ(all.buttons[i].bounds.left(),
                      all.buttons[i - 1].bounds.left() + all.buttons[i - 1].bounds.width() + 6);
        }
    }
}

TEST(MessageDialogLayoutTest, SizesInDialogUnitsOfTheFont)
{
    // cx 6, cy 13: margins 12 and 13, spacing 15 and 16, buttons 75 x 23 apart by 6.
    MessageDialogMetrics metrics{6, 13, QSize(200, 26), true, QSize(1024, 768), {}};
    const MessageDialogLayout layout = layoutMessageDialog(metrics, mbYesNo, false);
    EXPECT_EQ(layout.clientSize, QSize(200 + 32 + 15 + 2 * 12, 32 + 23 + 16 + 2 * 13));
    EXPECT_EQ(layout.imageBounds, QRect(12, 13, 32, 32));
    EXPECT_EQ(layout.messageBounds, QRect(32 + 15 + 12, 13, 200, 26)) << "the text stands right of the icon";
    const int groupWidth = 2 * 75 + 6;
    EXPECT_EQ(layout.buttons[0].bounds,
              QRect((layout.clientSize.width() - groupWidth) / 2, 32 + 13 + 16, 75, 23));
    EXPECT_EQ(layout.position,
              QPoint(512 - layout.clientSize.width() / 2, 384 - layout.clientSize.height() / 2));

    metrics.hasIcon = false;
    const MessageDialogLayout custom = layoutMessageDialog(metrics, 0, false);
    EXPECT_FALSE(custom.imageBounds.has_value());
    EXPECT_EQ(custom.messageBounds.left(), 12) << "without an icon the text starts at the margin";
    EXPECT_TRUE(custom.buttons.empty());
    EXPECT_EQ(custom.clientSize.width(), 200 + 2 * 12) << "without buttons the width follows the text";

    metrics.textSize = QSize(20, 13);
    const MessageDialogLayout narrow = layoutMessageDialog(metrics, mbYesNoCancel, false);
    EXPECT_EQ(narrow.clientSize.width(), 3 * 75 + 2 * 6 + 2 * 12)
        << "a short text: the buttons set the width";
}

TEST(MessageDialogLayoutTest, MulDivRoundsHalfAwayFromZero)
{
    EXPECT_EQ(mulDiv(8, 13, 8), 13);
    EXPECT_EQ(mulDiv(10, 13, 8), 16);  // 16.25
    EXPECT_EQ(mulDiv(14, 13, 8), 23);  // 22.75
    EXPECT_EQ(mulDiv(10, 5, 4), 13);   // 12.5
    EXPECT_EQ(mulDiv(-10, 5, 4), -13); // -12.5
    EXPECT_EQ(mulDiv(1, 1, 0), -1);
}

TEST(MessageDialogLayoutTest, PlacementTakesOnlyTheGivenCoordinates)
{
    const QPoint centred(300, 200);
    struct Case
    {
        int x, y;
        QPoint expected;
    };
    const Case cases[] = {
        {-1, -1, {300, 200}}, {100, -1, {100, 200}}, {-1, 50, {300, 50}}, {0, 0, {0, 0}}, {-5, 7, {300, 7}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(placeMessageDialog(centred, c.x, c.y), c.expected) << c.x << "," << c.y;
}

TEST(MessageDialogLanguageTest, OnlyExactlySloGivesSlovenian)
{
    EXPECT_TRUE(isSlovenianLanguage("SLO"));
    for (const char* other : {"slo", "Slo", "ENG", "", "SLO "})
        EXPECT_FALSE(isSlovenianLanguage(other)) << other;
}

class MessageFormTest : public ::testing::Test
{
protected:
    static QPushButton* button(TMessageForm& form, const char* name)
    {
        return form.findChild<QPushButton*>(QString::fromLatin1(name));
    }
    static void press(QWidget& form, Qt::Key key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(&form, &event);
    }
};

TEST_F(MessageFormTest, YesNoQuestionAnswersEscapeWithNo)
{
    auto form = BuildMessageDialog(QStringLiteral("Commit?"), mtConfirmation, mbYesNo);
    ASSERT_NE(form->findChild<QLabel*>("Image"), nullptr);
    EXPECT_EQ(form->findChild<QLabel*>("Message")->text(), QStringLiteral("Commit?"));
    QPushButton* yes = button(*form, "Yes");
    QPushButton* no = button(*form, "No");
    ASSERT_TRUE(yes && no);
    EXPECT_EQ(yes->text(), QStringLiteral("&Yes"));
    EXPECT_TRUE(yes->isDefault());
    EXPECT_FALSE(no->isDefault());
    EXPECT_EQ(form->cancelButton(), no);

    form->show();
    press(*form, Qt::Key_Escape);
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), 7);
}

TEST_F(MessageFormTest, ButtonClosesWithItsResult)
{
    auto form = BuildMessageDialog(QStringLiteral("x"), mtInformation, mbYesNoCancel | mbAll);
    form->show();
    button(*form, "All")->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), 12);
}

TEST_F(MessageFormTest, SlovenianCaptionsFollowTheLanguage)
{
    {
        LanguageGuard slovenian("SLO");
        auto form = BuildMessageDialog(QStringLiteral("Briši?"), mtConfirmation, mbYesNo);
        EXPECT_EQ(button(*form, "Yes")->text(), QStringLiteral("&Da"));
        EXPECT_EQ(button(*form, "No")->text(), QStringLiteral("&Ne"));
    }
    LanguageGuard lower("slo");
    auto form = BuildMessageDialog(QStringLiteral("x"), mtConfirmation, mbYesNo);
    EXPECT_EQ(button(*form, "Yes")->text(), QStringLiteral("&Yes"));
}

TEST_F(MessageFormTest, HelpStaysOpenAndTheCloseBoxAnswersCancel)
{
    int helpAsked = -1;
    setHelpHandler([&](int context) { helpAsked = context; });
    auto form = BuildMessageDialog(QStringLiteral("x"), mtWarning, mbHelp);
    prepareMessageForm(*form, 4711, -1, -1);
    EXPECT_EQ(form->defaultButton(), nullptr);
    EXPECT_EQ(form->cancelButton(), nullptr);
    form->show();

    button(*form, "Help")->click();
    EXPECT_TRUE(form->isVisible()) << "Help does not close";
    EXPECT_EQ(helpAsked, 4711);
    press(*form, Qt::Key_Escape);
    EXPECT_TRUE(form->isVisible()) << "no button answers Escape";

    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), 2);
    setHelpHandler(nullptr);
}

TEST_F(MessageFormTest, LongTextWrapsAndTheDialogGrowsInHeight)
{
    const int halfScreen = QGuiApplication::primaryScreen()->geometry().width() / 2;
    auto shortForm = BuildMessageDialog(QStringLiteral("short"), mtCustom, mbOK);
    auto longForm = BuildMessageDialog(QStringLiteral("word ").repeated(200), mtCustom, mbOK);
    const QLabel* message = longForm->findChild<QLabel*>("Message");
    EXPECT_LE(message->width(), halfScreen);
    EXPECT_GT(message->height(), 3 * shortForm->findChild<QLabel*>("Message")->height());
    EXPECT_LT(longForm->width(), halfScreen + 100);
    EXPECT_EQ(longForm->findChild<QLabel*>("Image"), nullptr);
}

TEST_F(MessageFormTest, GivenCoordinatesPlaceTheWindow)
{
    auto form = BuildMessageDialog(QStringLiteral("x"), mtError, mbOK);
    const QPoint centred = form->pos();
    prepareMessageForm(*form, 0, 100, -1);
    EXPECT_EQ(form->pos(), QPoint(100, centred.y()));
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(form->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << "the window can be resized";
}

TEST(MessageDialogTest, AsksTheInteractionServiceAndReturnsItsAnswer)
{
    ScriptedResponder responder;
    responder.answer(6).answer(2);
    EXPECT_EQ(MessageDialog(QStringLiteral("Delete the row?"), mtConfirmation, mbYesNo | 0x8000u, 17), 6);
    EXPECT_EQ(MessageDialogPos(QStringLiteral("Stop?"), mtWarning, mbYesNoCancel, 0, 10, 20), 2);
    ASSERT_EQ(responder.requests().size(), 2u);
    const auto& first = responder.requests()[0];
    EXPECT_EQ(first.kind, RequestKind::MessageDialog);
    EXPECT_EQ(first.text, QStringLiteral("Delete the row?"));
    EXPECT_EQ(first.dialogType, int(mtConfirmation));
    EXPECT_EQ(first.buttons, unsigned(mbYesNo)) << "bits above the tenth are dropped";
    EXPECT_EQ(first.helpContext, 17);
    EXPECT_EQ(first.title, messageDialogCaption());
    EXPECT_FALSE(messageDialogCaption().isEmpty());
    EXPECT_FALSE(messageDialogCaption().contains('.'));
}

TEST(MessageDialogTest, CaptionsFollowTheMainWindowLanguage)
{
    vesk::test::TempProgramDir dir;
    ScriptedResponder responder;
    TfmMain main;
    main.currLanguage = QStringLiteral("SLO");
    auto slovenian = BuildMessageDialog(QStringLiteral("x"), mtConfirmation, mbYesNo);
    EXPECT_EQ(slovenian->findChild<QPushButton*>("No")->text(), QStringLiteral("&Ne"));
    main.currLanguage = QStringLiteral("ANG");
    auto english = BuildMessageDialog(QStringLiteral("x"), mtConfirmation, mbYesNo);
    EXPECT_EQ(english->findChild<QPushButton*>("No")->text(), QStringLiteral("&No"));
}

} // namespace
