// The control network window on a fixture event, offscreen.

#include "courses/network/RlyBahnPosBes.h"

#include "data/WKDatenFixture.h"
#include "platform/Errors.h"

#include <QDir>
#include <QFontDatabase>
#include <QPointer>

using namespace rdesk;

namespace {

class PostennetzWindow : public test::WKDatenFixture
{
protected:
    PostennetzWindow()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
    }
    ~PostennetzWindow() override
    {
        if (window)
            delete window.data();
    }
    void addControl(int code, int typ)
    {
        addRow(eventFolder(1), QStringLiteral("PosBes"), {{QStringLiteral("CodeNr"), code}, {QStringLiteral("PTyp"), typ},
                                                          {QStringLiteral("PBes"), QStringLiteral("Posten %1").arg(code)}});
    }
    TRlyBahnPostennetzForm &openWindow()
    {
        window = new TRlyBahnPostennetzForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated()); // not shown: no font notice
        return *window;
    }
    bool stored(int code) { return value(eventFolder(1), QStringLiteral("PosBes"), QStringLiteral("CodeNr"), code, QStringLiteral("PBes")).isValid(); }
    QPointer<TRlyBahnPostennetzForm> window;
};

} // namespace

TEST_F(PostennetzWindow, NewControlsAreNumberedAndCheckedAgainstTheRangeOfTheirKind)
{
    TRlyBahnPostennetzForm &w = openWindow();
    w.miInsertClick();
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("CodeNr")).AsInteger(), 1);
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("PBes")).AsString(), QStringLiteral("Posten 1"));
    EXPECT_EQ(w.ChildDB.FieldByName(QStringLiteral("PTyp")).DisplayText(), QStringLiteral("Posten"));
    messages.answer(mrOk, QStringLiteral("Erlaubte Werte: 31 - 999"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    w.ChildDB.FieldByName(QStringLiteral("PTyp")).SetText(QStringLiteral("Start"));
    w.miPostClick();
    EXPECT_TRUE(stored(1));
    w.miCancelClick(); // ends the series of new controls
}

TEST_F(PostennetzWindow, ACodeInUseIsNeitherChangedNorDeletedAlsoInASpareControlPair)
{
    addControl(2, 1);
    addControl(45, 0);
    addControl(60, 0);
    addControl(70, 0);
    addRow(eventFolder(1), QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), 1}, {QStringLiteral("StartCodeNr"), 2}});
    addRow(eventFolder(1), QStringLiteral("BahnTeil"), {{QStringLiteral("IdNr"), 1}, {QStringLiteral("BahnNr"), 1},
                                                        {QStringLiteral("TbNr"), 1}, {QStringLiteral("Var"), QStringLiteral("A")},
                                                        {QStringLiteral("CodeNr1"), 45}});
    addRow(eventFolder(1), QStringLiteral("PosReserv"), {{QStringLiteral("CodeNr"), 60}, {QStringLiteral("ReserveCodeNr"), 61}});
    TRlyBahnPostennetzForm &w = openWindow();
    struct Case
    {
        int code;
        const char *message;
    };
    for (const Case &c : {Case{2, "Code-Nr. wird noch in einer Bahn verwendet"},
                          Case{45, "Code-Nr. wird noch in einer Bahn verwendet"},
                          Case{60, "Code-Nr. wird noch als Reserveposten verwendet"}}) {
        ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("CodeNr"), c.code));
        messages.answer(mrYes, QStringLiteral("Posten wirklich loeschen?"));
        messages.answer(mrOk, QLatin1String(c.message));
        runGuarded([&] { w.miDeleteClick(); });
        EXPECT_TRUE(stored(c.code)) << c.code;
    }
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("CodeNr"), 45));
    w.ChildDB.Edit();
    w.ChildDB.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(46);
    messages.answer(mrOk, QStringLiteral("Code-Nr. wird noch in einer Bahn verwendet"));
    EXPECT_FALSE(runGuarded([&] { w.miPostClick(); }));
    w.miCancelClick();
    ASSERT_TRUE(w.ChildDB.Locate(QStringLiteral("CodeNr"), 70));
    messages.answer(mrYes, QStringLiteral("Posten wirklich loeschen?"));
    w.miDeleteClick();
    EXPECT_FALSE(stored(70));

    w.resize(560, 300);
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_postennetz.png")));
}
