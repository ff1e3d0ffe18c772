#include "platform/gui_interaction.h"
#include "platform/interaction.h"

#include <gtest/gtest.h>

using namespace vesk::platform;

TEST(ScriptedResponder, AnswersInOrderAndRecordsEachRequest)
{
    ScriptedResponder responder;
    responder.answer(mrYes).answer(mrOk, "/tmp/a.sql").answer(mrOk, "typed");

    EXPECT_TRUE(interaction().question("Commit?", "Title"));
    EXPECT_EQ(interaction().openFile("Open", "/tmp", "SQL (*.sql)"), "/tmp/a.sql");
    const InteractionResponse input = interaction().input("Name", "Enter a name", "start");
    EXPECT_TRUE(input.accepted());
    EXPECT_EQ(input.text, "typed");

    ASSERT_EQ(responder.requests().size(), 3u);
    EXPECT_EQ(responder.requests()[0].kind, RequestKind::Question);
    EXPECT_EQ(responder.requests()[0].text, "Commit?");
    EXPECT_EQ(responder.requests()[0].title, "Title");
    EXPECT_EQ(responder.requests()[1].kind, RequestKind::OpenFile);
    EXPECT_EQ(responder.requests()[1].directory, "/tmp");
    EXPECT_EQ(responder.requests()[1].filter, "SQL (*.sql)");
    EXPECT_EQ(responder.requests()[2].kind, RequestKind::Input);
    EXPECT_EQ(responder.requests()[2].text, "Enter a name");
    EXPECT_EQ(responder.requests()[2].defaultValue, "start");
    EXPECT_EQ(responder.unanswered(), 0);
}

TEST(ScriptedResponder, WithoutAnswerCancelsAndCountsUnanswered)
{
    ScriptedResponder responder;
    EXPECT_FALSE(interaction().question("Delete?"));
    EXPECT_TRUE(interaction().saveFile("Save", "", "").isEmpty());
    EXPECT_FALSE(interaction().input("Name", "Enter", "x").accepted());
    EXPECT_EQ(responder.unanswered(), 3);
    EXPECT_EQ(responder.requests().size(), 3u);

    responder.clear();
    EXPECT_EQ(responder.unanswered(), 0);
    EXPECT_TRUE(responder.requests().empty());
}

TEST(ScriptedResponder, DefaultAnswersOnceTheQueueIsEmpty)
{
    ScriptedResponder responder;
    responder.answer(mrNo);
    responder.setDefault(mrYes);
    EXPECT_FALSE(interaction().question("first"));
    EXPECT_TRUE(interaction().question("second"));
    EXPECT_TRUE(interaction().question("third"));
    EXPECT_EQ(responder.unanswered(), 0);
}

TEST(ScriptedResponder, MessageDialogCarriesTypeButtonsAndHelpContext)
{
    ScriptedResponder responder;
    responder.answer(mrNo);
    InteractionRequest request;
    request.kind = RequestKind::MessageDialog;
    request.text = "CHANGE STATUS?";
    request.dialogType = 3;
    request.buttons = 3;
    request.helpContext = 42;
    EXPECT_EQ(interaction().ask(request).result, mrNo);
    ASSERT_EQ(responder.requests().size(), 1u);
    EXPECT_EQ(responder.requests()[0].dialogType, 3);
    EXPECT_EQ(responder.requests()[0].buttons, 3u);
    EXPECT_EQ(responder.requests()[0].helpContext, 42);
}

TEST(ScriptedResponder, RestoresThePreviousServiceWhenDestroyed)
{
    InteractionService* const before = &interaction();
    {
        ScriptedResponder outer;
        EXPECT_EQ(&interaction(), &outer);
        {
            ScriptedResponder inner;
            EXPECT_EQ(&interaction(), &inner);
            interaction().message("to inner");
            EXPECT_EQ(inner.requests().size(), 1u);
            EXPECT_TRUE(outer.requests().empty());
        }
        EXPECT_EQ(&interaction(), &outer);
    }
    EXPECT_EQ(&interaction(), before);
}

TEST(GuiInteraction, MessageDialogGoesToTheInstalledHandler)
{
    InteractionService* const previous = setInteraction(nullptr);
    int seenButtons = -1;
    setMessageDialogHandler([&](const InteractionRequest& request) {
        seenButtons = int(request.buttons);
        return int(mrNo);
    });
    InteractionRequest request;
    request.kind = RequestKind::MessageDialog;
    request.buttons = 11;
    const int result = interaction().ask(request).result;
    setMessageDialogHandler({});
    setInteraction(previous);

    EXPECT_EQ(result, mrNo);
    EXPECT_EQ(seenButtons, 11);
}

TEST(GuiInteraction, MessageDialogButtonsAnswerWithTheirModalResults)
{
    // Yes, No, OK, Cancel, Abort, Retry, Ignore, All, Help, Edit.
    const int expected[] = {6, 7, 1, 2, 3, 4, 5, 12, 0, 4};
    for (int bit = 0; bit < 10; ++bit)
        EXPECT_EQ(messageDialogButtonResult(bit), expected[bit]) << "bit " << bit;
    EXPECT_EQ(messageDialogButtonResult(10), mrNone);
}
