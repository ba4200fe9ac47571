/*
 * Exercises message boxes, the error guard and the placing of boxes without a dialog on the
 * screen. While a ScriptedMessageService lives, MessageService::instance() leads to it: the test
 * queues answers, the code shows its boxes, and the test then looks at the recorded requests. The
 * guard functions turn a thrown error into such a box, or into nothing for a silent abort, so the
 * same record shows what the user would have seen. The placement test is plain geometry.
 */
#include "platform/Errors.h"
#include "platform/MessageService.h"

#include "support/ScriptedMessageService.h"

#include <gtest/gtest.h>
#include <gtest/gtest-spi.h>

using namespace rdesk;

TEST(MessageService, ScriptedServiceAnswersFromQueueAndRecords)
{
    test::ScriptedMessageService msgs;
    // The answer has to be queued before the box appears. The text given with it is a part of the
    // text the box will carry.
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
    // The macro passes only if the block raises exactly one non-fatal failure holding these words.
    // The service is created inside the block, so it is gone again before the next test.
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
    // A silent abort counts as failure for the caller, although the user sees nothing.
    EXPECT_FALSE(runGuarded([] { silentAbort(); }));
    EXPECT_TRUE(msgs.shown().isEmpty());

    msgs.answer(mrOk, "kaputt");
    EXPECT_FALSE(runGuarded([] { throw EUserError(QStringLiteral("kaputt")); }));
    EXPECT_EQ(msgs.last().caption, "Fehler");

    int presented = 0;
    // Here the error goes to the presenter and not to a box; no answer is queued, so a box would
    // fail the test.
    setErrorPresenter([&](std::exception_ptr) { ++presented; });
    EXPECT_FALSE(runGuarded([] { throw std::runtime_error("x"); }));
    // The presenter is global and holds a reference to the local counter, so it must be taken out
    // before the test ends.
    setErrorPresenter({});
    EXPECT_EQ(presented, 1);
}

namespace {

// Has neither signals nor declared slots, so it needs no Q_OBJECT; the connections use member
// pointers.
class GuardedReceiver : public QObject
{
public:
    void Fail() { throw EUserError(QStringLiteral("Handler gescheitert")); }
    void Count() { ++calls; }
    int calls = 0;
};

// Q_OBJECT in a source file needs the .moc include further down, after the class.
class GuardedSender : public QObject
{
    Q_OBJECT
signals:
    void fired(int value);
};

} // namespace

TEST(Guard, GuardedConnectionsShowTheErrorAndEndWithTheReceiver)
{
    test::ScriptedMessageService msgs;
    GuardedSender sender;
    // Held by pointer so that the test can end the receiver while the sender still lives.
    auto receiver = std::make_unique<GuardedReceiver>();
    connectGuarded(&sender, &GuardedSender::fired, receiver.get(), &GuardedReceiver::Count);
    connectGuarded(&sender, &GuardedSender::fired, receiver.get(), &GuardedReceiver::Fail);
    // The receiver is given as context, so this lambda's connection ends with it like the other
    // two.
    connectGuarded(&sender, &GuardedSender::fired, receiver.get(), [] { silentAbort(); });

    msgs.answer(mrOk, "Handler gescheitert");
    emit sender.fired(1); // no exception leaves the signal
    EXPECT_EQ(receiver->calls, 1);
    // The queued answer was used, which proves that the box of Fail appeared.
    EXPECT_EQ(msgs.pendingAnswers(), 0);
    EXPECT_EQ(msgs.shown().size(), 1); // the silent abort shows nothing

    receiver.reset();
    emit sender.fired(2); // the connections ended with the receiver
    // If Fail still ran, it would ask for a second box, for which no answer is queued.
    EXPECT_EQ(msgs.shown().size(), 1);
}

#include "MessageServiceTest.moc"

// A box placed clear of an area covers none of it and stays on the screen,
// on the first side with room (below, above, right, left); without room on
// any side it goes to the screen's corner farthest from the area.
TEST(MessageService, ABoxIsPlacedClearOfTheAreaItAsksAbout)
{
    const QRect screen(0, 0, 800, 600);
    const QSize box(300, 100);
    // In the last row the centre of x 700..799 is 749, so the left edge would be 749 - 150 = 599.
    // The box would end past 800, so it is held at 800 - 300 = 500. Beside an area the height is
    // centred likewise: 299 - 50 = 249.
    const struct
    {
        const char *name;
        QRect area;
        QPoint expected;
    } cases[] = {
        // (QRect::center of x 100..499 is 299: the box's left is 299 - 150)
        {"room below", QRect(100, 100, 400, 200), QPoint(149, 300)},
        {"room above only", QRect(100, 350, 400, 200), QPoint(149, 250)},
        {"room right only", QRect(0, 50, 400, 500), QPoint(400, 249)},
        {"room left only", QRect(350, 50, 450, 500), QPoint(50, 249)},
        {"no room: the far corner", QRect(40, 40, 700, 500), QPoint(500, 500)},
        {"centred below, kept on the screen", QRect(700, 10, 100, 50), QPoint(500, 60)},
    };
    for (const auto &c : cases) {
        const QPoint at = PlaceClearOf(box, c.area, screen);
        EXPECT_EQ(at, c.expected) << c.name;
        const QRect placed(at, box);
        // Only this case may overlap: the box starts at 500, 500, while the area reaches to 739,
        // 539.
        if (QLatin1String(c.name) != QLatin1String("no room: the far corner")) {
            EXPECT_FALSE(placed.intersects(c.area)) << c.name;
            EXPECT_TRUE(screen.contains(placed)) << c.name;
        }
    }
}
