// The combination selection dialog on a fixture event.

#include "courses/forking/RlyBerKombi.h"

#include "data/WKDatenFixture.h"
#include "frame/BerAusw.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include <QDir>
#include <QElapsedTimer>

using namespace rdesk;

namespace {

// Gives the test one event with three courses of very different size and a single team.
// Combinations are variants to the power of parts: course 1 has 3^1 = 3, course 2 has 2^2 = 4 and
// course 3 has 10^10, which is far too many to list.
class KombiDialog : public test::WKDatenFixture
{
protected:
    KombiDialog()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        const QString f = eventFolder(1);
        for (auto [nr, tb, var] : {std::tuple{1, 1, 3}, std::tuple{2, 2, 2}, std::tuple{3, 10, 10}})
            addRow(f, QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), nr}, {QStringLiteral("Bez"), QStringLiteral("Bahn %1").arg(nr)},
                                                 {QStringLiteral("AnzTb"), tb}, {QStringLiteral("AnzVar"), var}});
        // Leg 1 runs course 2 and leg 2 runs course 3. No leg runs course 1, so none of its
        // combinations can be marked as used.
        addRow(f, QStringLiteral("Kat"), {{QStringLiteral("KatNr"), 1}, {QStringLiteral("AnzL"), 2},
                                          {QStringLiteral("BahnNr1"), 2}, {QStringLiteral("BahnNr2"), 3}});
        addRow(f, QStringLiteral("Teiln"), {{QStringLiteral("IdNr"), 1}, {QStringLiteral("KatNr"), 1}});
        // Stored in lower case on purpose: the list is expected to mark 2AB as used, so the
        // comparison has to ignore case.
        addRow(f, QStringLiteral("TeilnSt"), {{QStringLiteral("IdNr"), 1}, {QStringLiteral("StIdNr"), 1},
                                              {QStringLiteral("LNr"), 1}, {QStringLiteral("Var"), QStringLiteral("ab")}});
        // J is the tenth letter, so this is a valid string for 10 parts in 10 variants.
        addRow(f, QStringLiteral("TeilnSt"), {{QStringLiteral("IdNr"), 2}, {QStringLiteral("StIdNr"), 1},
                                              {QStringLiteral("LNr"), 2}, {QStringLiteral("Var"), QStringLiteral("JJJJJJJJJJ")}});
    }

    // Flattens each row to course number, string and a star when Anz is not 0, so one list
    // comparison covers content, order and use.
    static QStringList rows(TBereichRlyKombiForm &d)
    {
        QStringList out;
        for (d.KombiMemDB.First(); !d.KombiMemDB.Eof(); d.KombiMemDB.Next())
            out << d.KombiMemDB.FieldByName(QStringLiteral("BahnNr")).AsString()
                       + d.KombiMemDB.FieldByName(QStringLiteral("Var")).AsString()
                       + (d.KombiMemDB.FieldByName(QStringLiteral("Anz")).AsInteger() ? QStringLiteral("*") : QString());
        d.KombiMemDB.First();
        return out;
    }
};

} // namespace

TEST_F(KombiDialog, ListsEveryCombinationAndOnlyTheUsedOnesOfAHugeCourse)
{
    TBereichRlyKombiForm dialog(nullptr);
    // The answer is queued before ShowKombis because the message comes up while that call is still
    // running.
    messages.answer(mrOk, QStringLiteral("3 Bahn 3")); // 10 parts x 10 variants: refused at once
    QElapsedTimer timer;
    timer.start();
    dialog.ShowKombis();
    // Not listed and then dropped: the 10^10 combinations would take hours
    // (and more memory than a machine has); the dialog's own work takes a
    // few seconds at most, also under the sanitizers on a busy machine.
    EXPECT_LT(timer.elapsed(), 60000);
    // Courses 1 and 2 appear in full, used or not. Course 3 contributes only the string that a
    // runner already holds.
    EXPECT_EQ(rows(dialog), (QStringList{"1A", "1B", "1C", "2AA", "2AB*", "2BA", "2BB", "3JJJJJJJJJJ*"}));

    dialog.SetUsedOnly(true);
    EXPECT_EQ(rows(dialog), (QStringList{"2AB*", "3JJJJJJJJJJ*"}));
    messages.answer(mrOk, QStringLiteral("Keine Kombination ausgewaehlt"));
    // No row is selected yet, so OK has to stop with the message and must not accept the dialog.
    EXPECT_FALSE(runGuarded([&] { dialog.btn_OKClick(); }));
    dialog.Frame()->Grid()->SelectRow(0, true);
    dialog.btn_OKClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);

    dialog.SetUsedOnly(false);
    // Starts on 1A. The first jump skips 1B and 1C and lands on 2AA, the second reaches course 3,
    // and the third finds no further course and ends at Eof.
    dialog.KombiMemDB.First();
    dialog.btn_JumpBahnClick();
    EXPECT_EQ(dialog.KombiMemDB.FieldByName(QStringLiteral("Var")).AsString(), QStringLiteral("AA"));
    dialog.btn_JumpBahnClick();
    dialog.btn_JumpBahnClick();
    EXPECT_TRUE(dialog.KombiMemDB.Eof());

    dialog.resize(420, 480);
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    EXPECT_TRUE(dialog.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_kombinationen.png")));
}
