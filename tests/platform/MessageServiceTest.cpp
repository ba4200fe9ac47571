#include "platform/Errors.h"
#include "platform/MessageService.h"

#include "support/ScriptedMessageService.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

using namespace rdesk;

TEST(MessageService, ScriptedServiceAnswersFromQueueAndRecords)
{
    test::ScriptedMessageService msgs;
    msgs.answer(mrNo, "löschen");
    MessageRequest r;
    r.caption = "Frage";
    r.text = "Wirklich löschen?";
    r.buttons = MsgButton::Yes | MsgButton::No;
    r.focused = MsgButton::No;
    EXPECT_EQ(MessageService::instance().show(r), mrNo);
    ASSERT_EQ(msgs.shown().size(), 1);
    EXPECT_EQ(msgs.last().caption, "Frage");
    EXPECT_EQ(msgs.last().focused, MsgButton::No);
}

TEST(MessageService, UnexpectedBoxFailsTheTest)
{
    EXPECT_NONFATAL_FAILURE(
        {
            test::ScriptedMessageService msgs;
            MessageRequest r;
            r.text = "surprise";
            MessageService::instance().show(r);
        },
        "unexpected message box");
}

TEST(Guard, SilentAbortIsQuietOtherErrorsAreShown)
{
    test::ScriptedMessageService msgs;
    EXPECT_TRUE(runGuarded([] {}));
    EXPECT_FALSE(runGuarded([] { silentAbort(); }));
    EXPECT_TRUE(msgs.shown().isEmpty());

    msgs.answer(mrOk, "kaputt");
    EXPECT_FALSE(runGuarded([] { throw EUserError(QStringLiteral("kaputt")); }));
    EXPECT_EQ(msgs.last().caption, "Fehler");

    int presented = 0;
    setErrorPresenter([&](std::exception_ptr) { ++presented; });
    EXPECT_FALSE(runGuarded([] { throw std::runtime_error("x"); }));
    setErrorPresenter({});
    EXPECT_EQ(presented, 1);
}
