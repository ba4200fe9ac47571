// The spare controls: the rules of a pair as a table of cases, and the
// window "Ersatzposten" with pairs typed into its grid, its refusals and
// question, its one-line report and a German screenshot.

#include "finish/chips/PosReservRules.h"
#include "finish/chips/RlyZielPosReserv.h"

#include "ui_RlyZielPosReserv.h"

#include "data/PmMLComp.h"
#include "data/WKDatenFixture.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Paths.h"
#include "report/RptGrids.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QTest>

namespace rdesk::test {
namespace {

// Tests the rules for a control and its spare twice: directly against the tables, and through the
// window where pairs are typed, saved and reported. The fixture creates an event with five defined
// controls and one stored pair, 33 with 133, which the duplicate cases run into. Window tests
// queue their message answers, type with typePair and then compare stored() with the expected
// pairs. A refused row stays in insert state, so a test has to cancel it or save it again before
// it goes on.
class PosReservTest : public WKDatenFixture
{
protected:
    PosReservTest()
    {
        paths::setProgramName(QStringLiteral("rdesk3"));
        QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
        EXPECT_TRUE(shipped.open(QIODevice::ReadOnly)) << "resources/rdesk3.MLF is missing";
        folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
        translator = std::make_unique<TMLTranslator>();
        translator->SetLanguage(3);
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        // These are the controls that count as defined; 99 and 131 are left out on purpose for the
        // cases that need an undefined code.
        for (int code : {31, 32, 33, 34, 45})
            add(QStringLiteral("PosBes"), {{"CodeNr", code}, {"PBes", QStringLiteral("Posten %1").arg(code)}});
        add(QStringLiteral("PosReserv"), {{"CodeNr", 33}, {"ReserveCodeNr", 133}});
        // Both tables stay open for the whole test, since the rule functions take open tables. The
        // pair 33/133 is added first so that it is there when they open.
        for (auto [t, name] : {std::pair{&pairs, "PosReserv"}, std::pair{&posBes, "PosBes"}}) {
            daten->AttachTable(*t);
            t->SetTableName(QLatin1String(name));
            t->Open();
        }
    }
    ~PosReservTest() override
    {
        if (window) {
            window->close();
            // Lets a deletion posted by close() run while the tables and the message service it
            // may use still exist.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }

    void add(const QString &table, const QList<std::pair<QString, QVariant>> &values)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(table);
        t.Open();
        t.Append();
        for (const auto &v : values)
            t.FieldByName(v.first).SetValue(v.second);
        t.Post();
    }
    // Opens a table of its own on each call, so it does not move the cursor of pairs. The rows
    // come in order of the code, not of saving: 31/131 is listed before 33/133 although it was
    // stored later.
    QList<std::pair<int, int>> stored()
    {
        QList<std::pair<int, int>> out;
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QStringLiteral("PosReserv"));
        t.Open();
        for (t.First(); !t.Eof(); t.Next())
            out.append({t.FieldByName(QStringLiteral("CodeNr")).AsInteger(),
                        t.FieldByName(QStringLiteral("ReserveCodeNr")).AsInteger()});
        return out;
    }

    TRlyZielPosReservForm &showWindow()
    {
        window = new TRlyZielPosReservForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated());
        window->resize(380, 300);
        window->show();
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        return *window;
    }
    static void press(Qt::Key key)
    {
        QWidget *target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key);
    }
    static void type(const QString &text)
    {
        // The focus is looked up for each character, so the text follows the focus if the grid
        // hands it to an editor.
        for (QChar c : text)
            QTest::keyClick(QApplication::focusWidget(), c.toLatin1());
    }
    // A new row typed into the grid: both codes, then Enter saves it.
    void typePair(const QString &code, const QString &spare)
    {
        TPmDBGrid &grid = *window->ui->ChildDBGrid;
        // A new row from the tool button "Neuer Posten" (after a saved row
        // the window waits with the next new one already).
        if (window->ChildDB.State() != db::dsInsert)
            window->miInsert->trigger();
        // A fatal check leaves only this helper; the calling test goes on and shows the damage in
        // its own checks.
        ASSERT_EQ(window->ChildDB.State(), db::dsInsert);
        grid.setFocus();
        for (const auto &[field, text] : {std::pair{QStringLiteral("CodeNr"), code},
                                          std::pair{QStringLiteral("ReserveCodeNr"), spare}}) {
            // The column is found by field name, so the test does not depend on the order of the
            // columns.
            grid.setCurrentIndex(grid.Model()->index(grid.Model()->CurrentRow(), grid.ColumnOfField(field)));
            // Going to the second field leaves the editor of the first one. F2 must reach the grid
            // and not an editor that is still closing.
            ASSERT_TRUE(eventually([&] { return grid.hasFocus(); }));
            // An empty text leaves the cell untouched, which gives a row saved with nothing
            // entered.
            if (text.isEmpty())
                continue;
            press(Qt::Key_F2);
            ASSERT_NE(grid.OpenEditor(), nullptr);
            type(text);
        }
        // The editor of the last field is still open at this point, so saving has to take over its
        // text too.
        window->miPost->trigger(); // "Speichern"
    }

    // As members of the derived class they are destroyed before the fixture's base, which holds
    // the database they are attached to.
    db::Table pairs, posBes;
    ScriptedMessageService msgs;
    std::unique_ptr<TMLTranslator> translator;
    QPointer<TRlyZielPosReservForm> window;
};

TEST_F(PosReservTest, RulesOfAPairInTheirOrder)
{
    using F = TPosReservField;
    struct Case
    {
        int code, spare;
        // The record id of the row being edited, or 0 for a new row. It keeps a row from counting
        // as its own duplicate.
        qint64 self;
        const char *message; // empty: accepted
        F field;
    };
    pairs.Locate(QStringLiteral("CodeNr"), 33);
    const qint64 row33 = pairs.RecordId();
    // A code of -1 means nothing entered. Several rows break more than one rule and so fix the
    // order: -1 is also out of range but reports the incomplete input, and 0 is also undefined but
    // reports the range. With both codes missing, the control is named before the spare.
    const Case cases[] = {
        {-1, -1, 0, "unvollstaendige Eingabe", F::CodeNr},
        {31, -1, 0, "unvollstaendige Eingabe", F::ReserveCodeNr},
        {0, 131, 0, "Erlaubte Werte: 1 - 999", F::CodeNr},
        {1000, 131, 0, "Erlaubte Werte: 1 - 999", F::CodeNr},
        {31, 0, 0, "Erlaubte Werte: 1 - 999", F::ReserveCodeNr},
        {31, 1000, 0, "Erlaubte Werte: 1 - 999", F::ReserveCodeNr},
        {33, 134, 0, "Code-Nr. schon vorhanden", F::CodeNr},
        {31, 133, 0, "Jeder Ersatzposten darf nur einmal verwendet werden.", F::ReserveCodeNr},
        {33, 133, row33, "", F::CodeNr},  // the row itself, unchanged
        {33, 233, row33, "", F::CodeNr},
        {99, 199, 0, "Code-Nr. unbekannt", F::CodeNr},
        {45, 45, 0, "Die Codenummern muessen unterschiedlich sein.", F::ReserveCodeNr},
        {31, 131, 0, "", F::CodeNr},
        {31, 32, 0, "", F::CodeNr}, // a defined spare: the question decides
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1/%2").arg(c.code).arg(c.spare).toStdString());
        const auto refusal = CheckPosReserv(c.code, c.spare, c.self, pairs, posBes);
        if (!*c.message) {
            // The message after << is evaluated only when the check fails, that is, when there is
            // a refusal to read it from.
            EXPECT_FALSE(refusal) << refusal->Message.toStdString();
            continue;
        }
        ASSERT_TRUE(refusal);
        EXPECT_EQ(refusal->Message, QString::fromLatin1(c.message));
        EXPECT_EQ(refusal->Field, c.field);
    }
    // A spare that is itself a defined control passes CheckPosReserv, as 31/32 shows. This
    // separate function detects it, so that the window can ask instead of refusing.
    EXPECT_TRUE(SpareIsDefinedControl(32, posBes));
    EXPECT_FALSE(SpareIsDefinedControl(131, posBes));
}

TEST_F(PosReservTest, PairsTypedIntoTheWindowAreCheckedBeforeTheyAreStored)
{
    TRlyZielPosReservForm &w = showWindow();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Ersatzposten"));

    // A new row saved without typing anything.
    msgs.answer(mrOk, QStringLiteral("nvollst"));
    typePair(QString(), QString());
    EXPECT_EQ(msgs.pendingAnswers(), 0);
    EXPECT_EQ(w.ChildDB.State(), db::dsInsert);
    // Drops the refused row; otherwise typePair would go on in it instead of starting a new one.
    w.miCancel->trigger();

    // A valid pair is stored.
    typePair(QStringLiteral("31"), QStringLiteral("131"));
    EXPECT_EQ(msgs.pendingAnswers(), 0);
    EXPECT_EQ(stored(), (QList<std::pair<int, int>>{{31, 131}, {33, 133}}));
    // After a successful save the window already stands on the next new row, which is dropped
    // here.
    w.miCancel->trigger();

    // Two pairs with the same spare code are refused.
    msgs.answer(mrOk, QStringLiteral("nur einmal"));
    // 34 is defined and has no spare yet, so only the spare 131, stored just before, can cause the
    // refusal.
    typePair(QStringLiteral("34"), QStringLiteral("131"));
    EXPECT_EQ(msgs.pendingAnswers(), 0);
    EXPECT_EQ(w.ChildDB.State(), db::dsInsert);
    w.miCancel->trigger();

    // A spare code that is a defined control: No keeps it out, Yes stores it.
    msgs.answer(mrNo, QStringLiteral("Trotzdem speichern?"));
    typePair(QStringLiteral("34"), QStringLiteral("45"));
    EXPECT_TRUE(msgs.last().caption.startsWith(QStringLiteral("Ersatzposten"))) << msgs.last().caption.toStdString();
    EXPECT_TRUE(msgs.last().text.contains(QLatin1Char('\n')));
    EXPECT_EQ(w.ChildDB.State(), db::dsInsert);
    msgs.answer(mrYes, QStringLiteral("Trotzdem speichern?"));
    // The row still holds 34 and 45 after No, so saving again is enough to bring the question
    // back.
    w.miPost->trigger();
    EXPECT_EQ(msgs.pendingAnswers(), 0);
    EXPECT_EQ(stored(), (QList<std::pair<int, int>>{{31, 131}, {33, 133}, {34, 45}}));

    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    QApplication::processEvents();
    EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/RlyZielPosReserv.png")));
    w.miCancel->trigger(); // the next new row is left
}

TEST_F(PosReservTest, ReportListsEveryPairInTheWindowsOrder)
{
    // This pair makes the two sort orders differ: by code 31 comes first, by spare code 33 does,
    // because 133 is below 200.
    add(QStringLiteral("PosReserv"), {{"CodeNr", 31}, {"ReserveCodeNr", 200}});
    const QString layouts = app->ReportDir + QStringLiteral("/Default");
    QDir().mkpath(layouts);
    QFile::remove(layouts + QStringLiteral("/005110001.rpf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RDESK_RESOURCES_DIR "/Report/Default/005110001.rpf"),
                            layouts + QStringLiteral("/005110001.rpf")));
    TRlyZielPosReservForm &w = showWindow();
    w.fld_indexname->Click(1); // by spare code
    w.miReport->trigger();
    ASSERT_TRUE(eventually([&] { return w.IsReportMode(); }));
    QStringList rows;
    // Rows of other kinds are skipped, so the comparison covers exactly one line for each pair.
    for (int i = 0; i < w.ChildDBReport->Rows.Count(); ++i)
        if (w.ChildDBReport->Rows.Kind(i) == rkLine + 1)
            rows << w.ChildDBReport->Rows.Text(i);
    EXPECT_EQ(rows, QStringList({QStringLiteral("33\t133\t"), QStringLiteral("31\t200\t")}));
}

} // namespace
} // namespace rdesk::test
