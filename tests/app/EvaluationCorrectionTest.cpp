// Corrections at the jury table keep the times: a mispunched SI-card 5 and a
// mispunched SI-card 6 corrected in "Chips auswerten" through the window's
// menu and dialogs and saved with Enter keep the leg's finish, the next
// leg's start and their card row, apart from the corrected punch and the
// status; a finish the user only passed through is not re-read from its
// shorter display. A chip moved to another runner leaves its former leg as
// "Chip loeschen" does.

#include "EvalWindowFixture.h"

#include "finish/evaluation/SIInsertCodeDlg.h"
#include "finish/evaluation/SIStempelDlg.h"
#include "finish/readout/FinishRule.h"

#include "frame/ModalDriver.h"
#include "frame/PmComp.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QMap>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace rdesk::test {
namespace {

using Row = QMap<QString, QVariant>;

class EvaluationCorrectionTest : public EvalWindowFixture
{
protected:
    // The card as the reader decodes it: no start punch, a check punch 5:00
    // after the zero time without a control code; an SI-card 5 (`kind` 5)
    // with 12-hour times, one more in its punch count and no code on its
    // finish either.
    static TWaitingCard decoded(const TWaitingCard &read, int kind)
    {
        auto card = std::make_shared<TControlCard>(*read.SI);
        card->StartRecord = {0, -1, NoTime};
        card->CheckRecord = {0, kind == 6 ? 1 : -1, ZeroTime + 5 * M};
        if (kind == 5) {
            card->CardKind = 5;
            card->PunchCount = std::uint8_t(card->PunchCount + 1);
            card->FinishRecord.Code = 0;
            card->FinishRecord.Day = -1;
            for (int i = 0; i < card->PunchCount; ++i)
                card->Punches[std::size_t(i)].Day = -1;
        }
        TWaitingCard out;
        out.SI = card;
        return out;
    }
    // A card with its finish `tenths` later.
    static TWaitingCard finishLater(const TWaitingCard &card, WKZeit tenths)
    {
        auto later = std::make_shared<TControlCard>(*card.SI);
        later->FinishRecord.Time += tenths;
        TWaitingCard out;
        out.SI = later;
        return out;
    }

    // Every stored field of runner `runnerId`'s card row.
    Row cardRow(int runnerId)
    {
        Row row;
        siTeiln.Refresh();
        if (!siTeiln.Locate(QStringLiteral("IdNr"), runnerId))
            return row;
        for (int i = 0; i < siTeiln.FieldCount(); ++i)
            row.insert(siTeiln.Fields(i).FieldName(), siTeiln.Fields(i).Value());
        return row;
    }
    // The punches of a card row as code and stored time.
    static QList<std::pair<int, int>> punchesOf(const Row &row)
    {
        QList<std::pair<int, int>> out;
        for (int k = 1; k <= MaxRecordPunches; ++k) {
            const int code = row.value(QStringLiteral("SIP%1").arg(k)).toInt();
            if (code <= 0)
                break;
            out.append({code, row.value(QStringLiteral("SIZeit%1").arg(k)).toInt()});
        }
        return out;
    }
    // The card row without its punches, its edit time and its save count.
    static Row withoutEdits(Row row)
    {
        for (auto it = row.begin(); it != row.end();) {
            const QString &name = it.key();
            const bool punch = name.startsWith(QLatin1String("SIP")) || name.startsWith(QLatin1String("SITag"))
                               || name.startsWith(QLatin1String("SIZeit"));
            const bool numbered = punch && name.back().isDigit();
            if (numbered || name == QLatin1String("SIManzeit") || name == QLatin1String("SICnt"))
                it = row.erase(it);
            else
                ++it;
        }
        return row;
    }
    // The three leg fields of a team the corrections must keep.
    struct Leg
    {
        int ziel, nextStart, status;
        bool operator==(const Leg &) const = default;
    };
    Leg leg1(int teamId) { return legOf(teamId, 1); }
    Leg legOf(int teamId, int leg)
    {
        return {teamInt(teamId, QStringLiteral("Ziel%1").arg(leg)), teamInt(teamId, QStringLiteral("Start%1").arg(leg + 1)),
                teamInt(teamId, QStringLiteral("NcKen%1").arg(leg))};
    }

    // "Aktionen" > "Posten einfuegen (aktueller Laeufer)": the code typed
    // into the dialog "Posten werten".
    void countControl(int code)
    {
        QMenu *actions = window->findChild<QMenu *>(QStringLiteral("miAktionen"));
        ASSERT_NE(actions, nullptr);
        ASSERT_TRUE(actions->isEnabled());
        bool asked = false;
        whenModal<TSIInsertCodeForm>([&asked, code](TSIInsertCodeForm &d) {
            asked = true;
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Posten werten"));
            d.fld_Inscode->lineEdit()->selectAll();
            QTest::keyClicks(d.fld_Inscode->lineEdit(), QString::number(code));
            d.btn_OK->click();
        });
        window->miSIPostenEinfuegenEinzeln->trigger();
        EXPECT_TRUE(asked);
    }
    // A double click on punch line `line` and the code typed into the
    // dialog "Stempel bearbeiten".
    void editPunch(int line, int code)
    {
        QListWidget *list = window->ui->fld_Stempel;
        const QRect rect = list->visualItemRect(list->item(line));
        bool asked = false;
        whenModal<TSIStempelForm>([&asked, code](TSIStempelForm &d) {
            asked = true;
            EXPECT_EQ(d.windowTitle(), QStringLiteral("Stempel bearbeiten"));
            d.fld_CodeNr->selectAll();
            QTest::keyClicks(d.fld_CodeNr, QString::number(code));
            d.btn_OK->click();
        });
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, rect.center());
        EXPECT_TRUE(asked);
    }
    // Enter in the punch list saves, as the status bar says.
    void saveWithEnter()
    {
        // The window has the activation back from the dialog.
        EXPECT_TRUE(eventually([this] { return QApplication::activeWindow() == window.data(); }));
        window->ui->fld_Stempel->setFocus();
        pressKey(Qt::Key_Return);
    }
};

TEST_F(EvaluationCorrectionTest, CorrectedCardsKeepTheirFinishTheNextStartAndTheirRow)
{
    enum class Route { CountControl, EditPunch };
    struct Case
    {
        const char *name;
        int team;
        TWaitingCard card;
        Route route;
        // The punches after the correction, as codes.
        QList<int> codes;
    };
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    setCfg();
    begin();
    const Case cases[] = {
        {"SI-card 5, missing control counted", 1, decoded(siCard(1001, {31, 33}, 60), 5), Route::CountControl,
         {31, 32, 33}},
        {"SI-card 6, wrong code edited", 2, decoded(siCard(2001, {31, 39, 33}, 65), 6), Route::EditPunch,
         {31, 32, 33}},
    };
    for (const Case &c : cases)
        read(c.card);
    QMap<int, Leg> legsBefore;
    QMap<int, Row> rowsBefore;
    for (const Case &c : cases) {
        legsBefore[c.team] = leg1(c.team);
        rowsBefore[c.team] = cardRow(c.team * 10 + 1);
        ASSERT_EQ(legsBefore[c.team].status, 3) << c.name;
        ASSERT_LT(legsBefore[c.team].ziel, NoTime) << c.name;
        ASSERT_EQ(legsBefore[c.team].nextStart, legsBefore[c.team].ziel) << c.name;
    }

    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (w.TeamId() != c.team)
            gridDown(1);
        ASSERT_EQ(w.RunnerId(), c.team * 10 + 1);
        // The card's finish and check are shown as read, whatever their code.
        EXPECT_EQ(w.ui->fld_ZielStempel->Value(), legsBefore[c.team].ziel);
        EXPECT_FALSE(w.ui->fld_ZielStempel->text().isEmpty());
        EXPECT_EQ(w.ui->fld_CheckStempel->Value(), 5 * M);
        EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("Fehler"));
        if (c.route == Route::CountControl)
            countControl(32);
        else
            editPunch(2, 32);
        ASSERT_TRUE(w.Modified());
        EXPECT_EQ(w.ui->fld_IsFehlstempel->text(), QStringLiteral("OK"));
        saveWithEnter();
        EXPECT_FALSE(w.Modified());

        const Leg expected{legsBefore[c.team].ziel, legsBefore[c.team].nextStart, 0};
        EXPECT_EQ(leg1(c.team), expected);
        const Row after = cardRow(c.team * 10 + 1);
        const Row &before = rowsBefore[c.team];
        EXPECT_EQ(withoutEdits(after), withoutEdits(before));
        EXPECT_DOUBLE_EQ(after.value(QStringLiteral("SIManzeit")).toDouble(), 46100.5);
        EXPECT_EQ(after.value(QStringLiteral("SICnt")).toInt(), before.value(QStringLiteral("SICnt")).toInt() + 1);
        // The punches: the corrected one, the others with their times.
        const QList<std::pair<int, int>> punchesBefore = punchesOf(before), punchesAfter = punchesOf(after);
        QList<int> codes;
        for (const auto &p : punchesAfter)
            codes << p.first;
        EXPECT_EQ(codes, c.codes);
        for (const auto &p : punchesBefore) {
            if (c.codes.contains(p.first)) {
                EXPECT_TRUE(punchesAfter.contains(p)) << p.first;
            }
        }
        // Shown again from the tables: the same finish.
        EXPECT_EQ(w.ui->fld_ZielStempel->Value(), legsBefore[c.team].ziel);
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(EvaluationCorrectionTest, AFinishOnlyPassedThroughKeepsItsSeconds)
{
    addTeam(1, {1001, 1002, 1003});
    setCfg();
    begin();
    // Finish at 60:35; the window shows minutes only.
    read(finishLater(decoded(siCard(1001, {31, 39, 33}, 60), 6), 35 * 10));
    const Leg before = leg1(1);
    ASSERT_EQ(before.ziel, 60 * M + 350);
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    // "Zeitformat": two down from minutes and seconds to minutes.
    w.ui->fld_RptzeitFormat->setFocus();
    pressKey(Qt::Key_Down);
    pressKey(Qt::Key_Down);
    ASSERT_EQ(w.ui->fld_RptzeitFormat->WKZeitTyp(), MMM);
    ASSERT_TRUE(w.ui->fld_ZielStempel->isEnabled());
    EXPECT_EQ(w.ui->fld_ZielStempel->text().trimmed(), QStringLiteral("60"));
    // Tab through the card's finish, then correct the punch and save.
    w.ui->fld_ZielStempel->setFocus();
    QTest::keyClick(w.ui->fld_ZielStempel, Qt::Key_Tab);
    editPunch(2, 32);
    saveWithEnter();
    EXPECT_FALSE(w.Modified());
    EXPECT_EQ(leg1(1), (Leg{before.ziel, before.nextStart, 0}));
}

TEST_F(EvaluationCorrectionTest, AMovedChipLeavesItsLegAsChipLoeschenDoes)
{
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    addTeam(3, {3001, 3002, 3003});
    setCfg();
    begin();
    read(siCard(1001, {31, 32, 33}, 60));
    read(siCard(3001, {31, 32, 33}, 70));
    ASSERT_EQ(leg1(1), (Leg{60 * M, 60 * M, 0}));
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();

    // Team 1's chip goes to leg 1 of team 2.
    w.miSIKarteVerschieben->trigger();
    ASSERT_TRUE(w.MoveMode());
    gridDown(1);
    ASSERT_EQ(w.RunnerId(), 21);
    messages.answer(mrYes, QStringLiteral("bereits einen Chip")); // registered with 2001
    w.ui->btn_Verschieben->click();
    EXPECT_FALSE(w.MoveMode());
    EXPECT_EQ(leg1(2), (Leg{60 * M, 60 * M, 0}));

    // Team 3's chip deleted, its number kept.
    gridDown(1);
    ASSERT_EQ(w.RunnerId(), 31);
    messages.answer(mrYes, QStringLiteral("wird gelöscht"));
    messages.answer(mrYes, QStringLiteral("Chipnummer erhalten"));
    w.miDelete->trigger();
    EXPECT_EQ(leg1(3), (Leg{NoTime, NoTime, 0}));

    // The leg the chip left looks like the leg whose chip was deleted.
    EXPECT_EQ(leg1(1), leg1(3));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// Where a leg's finish came from decides what "Chip verschieben" and "Chip
// loeschen" leave of it, by the rule the card arrival takes the finish from
// a card with: finish and next start cleared where the card gave them, a
// finish typed at the finish desk kept with the next runner's start.
struct LeftFinish
{
    const char *name;
    int finishType; // SPORTident/FinishType (finish from the cards on)
    int leg;
    bool fromCard;  // the card gave the leg its finish
};

void PrintTo(const LeftFinish &c, std::ostream *os)
{
    *os << c.name;
}

class EvaluationLeftFinishTest : public EvaluationCorrectionTest, public ::testing::WithParamInterface<LeftFinish>
{
};

TEST_P(EvaluationLeftFinishTest, MoveAndDeleteClearTheFinishOnlyWhereTheCardGaveIt)
{
    const LeftFinish &c = GetParam();
    addTeam(1, {1001, 1002, 1003});
    addTeam(2, {2001, 2002, 2003});
    addTeam(3, {3001, 3002, 3003});
    setCfg(c.finishType);
    begin(true, c.finishType);
    const int first = 21 + 10 * c.leg;
    const QString ziel = QStringLiteral("Ziel%1").arg(c.leg), next = QStringLiteral("Start%1").arg(c.leg + 1);
    for (const int team : {1, 3}) {
        read(siCard(1000 * team + c.leg, {first, first + 1, first + 2}, 55 + team));
        if (!c.fromCard) {
            // The finish typed at "Zielzeiten eingeben", with the changeover.
            setTeam(team, ziel, (50 + team) * M);
            setTeam(team, next, (50 + team) * M);
        }
    }
    const Leg team1 = legOf(1, c.leg), team3 = legOf(3, c.leg);
    ASSERT_NE(team1.ziel, NoTime);
    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    for (int leg = 1; leg < c.leg; ++leg)
        w.ui->btn_TeilnStDown->click();
    ASSERT_EQ(w.RunnerId(), 10 + c.leg);

    // Team 1's chip goes to the runner of the same leg of team 2.
    w.miSIKarteVerschieben->trigger();
    ASSERT_TRUE(w.MoveMode());
    gridDown(1);
    ASSERT_EQ(w.RunnerId(), 20 + c.leg);
    messages.answer(mrYes, QStringLiteral("bereits einen Chip")); // registered with a chip of his own
    w.ui->btn_Verschieben->click();
    ASSERT_FALSE(w.MoveMode());
    ASSERT_EQ(cardChip(20 + c.leg), 1000 + c.leg);

    // Team 3's chip deleted, its number kept.
    gridDown(1);
    ASSERT_EQ(w.RunnerId(), 30 + c.leg);
    messages.answer(mrYes, QStringLiteral("wird gelöscht"));
    messages.answer(mrYes, QStringLiteral("Chipnummer erhalten"));
    w.miDelete->trigger();
    ASSERT_FALSE(hasCardRow(30 + c.leg));
    EXPECT_EQ(messages.pendingAnswers(), 0);

    const Leg cleared{NoTime, NoTime, 0};
    EXPECT_EQ(legOf(1, c.leg), c.fromCard ? cleared : team1);
    EXPECT_EQ(legOf(3, c.leg), c.fromCard ? cleared : team3);
}

INSTANTIATE_TEST_SUITE_P(
    FinishTypes, EvaluationLeftFinishTest,
    ::testing::Values(LeftFinish{"TimingLeg1", 0, 1, true}, LeftFinish{"TimingLastLeg", 0, 3, true},
                      LeftFinish{"FinishOrderLeg1", 1, 1, false}, LeftFinish{"RelayModeLeg1", 2, 1, true},
                      LeftFinish{"RelayModeLastLeg", 2, 3, false}),
    [](const ::testing::TestParamInfo<LeftFinish> &info) { return std::string(info.param.name); });

// The finish of a chip moved, swapped or deleted at the jury table: the
// runner who gets a card gets what the card arrival would give him for it on
// his leg (also in relay mode before the last leg), and a finish typed at
// the finish desk (after a card without finish punch, over the card's, or
// for a runner without card) stays where it was typed.
struct MovedFinish
{
    const char *name;
    int finishType; // SPORTident/FinishType (finish from the cards on)
    int leg;
};

void PrintTo(const MovedFinish &c, std::ostream *os)
{
    *os << c.name;
}

class EvaluationMovedFinishTest : public EvaluationCorrectionTest, public ::testing::WithParamInterface<MovedFinish>
{
protected:
    // "Chip verschieben" on the runner of (`team`, leg) and the move
    // panel's `button` on the runner of (`target`, leg).
    void moveChip(int team, int target, int leg, QPushButton *button)
    {
        goToRunner(team, leg);
        moveChipTo(target, leg, button);
    }
};

TEST_P(EvaluationMovedFinishTest, TheCardsFinishGoesWithItAndATypedFinishStays)
{
    const MovedFinish &c = GetParam();
    const int n = c.leg;
    for (int team = 1; team <= 7; ++team)
        addTeam(team, {team * 100 + 1, team * 100 + 2, team * 100 + 3});
    setCfg(c.finishType);
    begin(true, c.finishType);
    const int first = 21 + 10 * n;
    // The card of leg n of `team` read at the finish, its finish punch at
    // `minutes` after the zero time or none.
    const auto readCard = [&](int team, int minutes, bool finishPunch) {
        TWaitingCard card = siCard(team * 100 + n, {first, first + 1, first + 2}, minutes);
        if (!finishPunch)
            std::const_pointer_cast<TControlCard>(card.SI)->FinishRecord = {};
        read(card);
    };
    readCard(1, 61, true);      // moved onto team 2, which has no card
    readCard(3, 63, true);      // swapped with team 5's
    readCard(5, 65, true);
    typeAtDesk(5, n, 55 * M);   // typed over the card's finish
    readCard(4, 64, false);
    typeAtDesk(4, n, 54 * M);   // typed after a card without finish punch; moved onto team 6
    typeAtDesk(6, n, 56 * M);   // no card: the finish typed
    readCard(7, 67, true);
    typeAtDesk(7, n, 57 * M);   // typed over the card's finish; deleted

    // What the card arrival gives the leg for a card with its finish at
    // `minutes`, and what a finish typed at the desk leaves.
    const bool takes = ArrivalTakesFinish(true, c.finishType, n, 3);
    const auto arrived = [&](int minutes) {
        const WKZeit f = takes ? minutes * M : NoTime;
        return LegState{f, n < 3 ? f : -1, 0};
    };
    const auto typed = [&](int minutes) { return LegState{minutes * M, n < 3 ? minutes * M : -1, 0}; };
    const LegState none{NoTime, n < 3 ? NoTime : -1, 0};
    ASSERT_EQ(legState(1, n), arrived(61));
    ASSERT_EQ(legState(3, n), arrived(63));
    ASSERT_EQ(legState(5, n), typed(55));

    TRlyZielSIKartenAuswertenForm &w = openFromMenu();
    // Every target is registered with a chip of his own.
    messages.answer(mrYes, QStringLiteral("bereits einen Chip"));
    moveChip(1, 2, n, w.ui->btn_Verschieben);
    EXPECT_EQ(legState(1, n), none);
    EXPECT_EQ(legState(2, n), arrived(61));
    EXPECT_EQ(cardChip(20 + n), 100 + n);

    moveChip(3, 5, n, w.ui->btn_Tauschen);
    EXPECT_EQ(legState(3, n), arrived(65));
    EXPECT_EQ(legState(5, n), typed(55));
    EXPECT_EQ(cardChip(30 + n), 500 + n);

    messages.answer(mrYes, QStringLiteral("bereits einen Chip"));
    moveChip(4, 6, n, w.ui->btn_Verschieben);
    EXPECT_EQ(legState(4, n), typed(54));
    EXPECT_EQ(legState(6, n), typed(56));
    EXPECT_EQ(cardChip(60 + n), 400 + n);

    goToRunner(7, n);
    messages.answer(mrYes, QStringLiteral("wird gelöscht"));
    messages.answer(mrYes, QStringLiteral("Chipnummer erhalten"));
    w.miDelete->trigger();
    EXPECT_FALSE(hasCardRow(70 + n));
    EXPECT_EQ(legState(7, n), typed(57));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    FinishTypes, EvaluationMovedFinishTest,
    ::testing::Values(MovedFinish{"TimingLeg1", 0, 1}, MovedFinish{"RelayModeMiddleLeg", 2, 2},
                      MovedFinish{"RelayModeLastLeg", 2, 3}),
    [](const ::testing::TestParamInfo<MovedFinish> &info) { return std::string(info.param.name); });

} // namespace
} // namespace rdesk::test
