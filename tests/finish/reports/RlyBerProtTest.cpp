// The protocol range dialog of the card reports: the runner list, its
// orders, the leg selection, the refresh at every showing and on
// "Aktualisieren", OK without a marked runner, tables that cannot be opened,
// and a German screenshot.

#include "finish/reports/RlyBerProt.h"

#include "data/PmMLComp.h"
#include "data/WKDatenFixture.h"
#include "frame/BerAusw.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/Paths.h"
#include "support/ScriptedMessageService.h"

#include "ui_RlyBerProt.h"

#include <QApplication>
#include <QDir>
#include <QFile>

namespace rdesk::test {
namespace {

// Each test starts from the rows written here and creates the dialog afterwards, so the dialog
// reads finished data. Runner ids are team times ten plus leg; runner 31 names a team 3 that has
// no row and so has to stay out of the list.
class ProtRangeDialog : public WKDatenFixture
{
protected:
    // The translation file is copied into the test folder before the translator is built, because
    // the tests compare German message texts. Times are in tenths of a second counted from the
    // zero time: 24000 is 40 minutes, 18000 is 30.
    ProtRangeDialog()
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
        add(QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 2}});
        add(QStringLiteral("Kat"), {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen"}, {"AnzL", 2}});
        add(QStringLiteral("Club"), {{"ClubNr", 1}, {"Ort", "Bern"}, {"Abk", "OLG"}});
        add(QStringLiteral("Club"), {{"ClubNr", 2}, {"Ort", "Aarau"}, {"Abk", "OLV"}});
        // Team 1: start number 12, club 2, category 1, leg 1 at 0:40:00;
        // team 2: start number 11, club 1, category 2, leg 2 at 0:30:00.
        add(QStringLiteral("Teiln"), {{"IdNr", 1}, {"StartNr", 12}, {"KatNr", 1}, {"ClubNr", 2}, {"Ziel1", 24000}});
        add(QStringLiteral("Teiln"), {{"IdNr", 2}, {"StartNr", 11}, {"KatNr", 2}, {"ClubNr", 1}, {"Ziel2", 18000}});
        runner(11, 1, 1, "Meier", 501);
        runner(12, 1, 2, "Huber", 0);
        runner(21, 2, 1, "Keller", 701);
        runner(22, 2, 2, "Brunner", 702);
        runner(31, 3, 1, "Ohne", 801); // its team does not exist
    }

    // Appends one row through a table object of its own. The names in the values must be fields of
    // that table, and Club rows get no defaults.
    void add(const QString &table, const QList<std::pair<QString, QVariant>> &values)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(table);
        t.Open();
        t.Append();
        // Defaults come before the given values; the other way round they could overwrite what the
        // test asked for.
        if (table == QLatin1String("Kat"))
            daten->SetKatDefaults(t);
        else if (table == QLatin1String("Teiln"))
            daten->SetTeilnDefaults(t);
        else if (table == QLatin1String("TeilnSt"))
            daten->SetTeilnStDefaults(t);
        for (const auto &v : values)
            t.FieldByName(v.first).SetValue(v.second);
        t.Post();
    }
    // The team is linked by its IdNr and not by its start number. A chip of 0 stands for a runner
    // without a card.
    void runner(int id, int team, int leg, const char *name, int chip)
    {
        add(QStringLiteral("TeilnSt"), {{"IdNr", id}, {"StIdNr", team}, {"LNr", leg}, {"Name", name},
                                        {"Vorname", "Eva"}, {"SIKartenNr", chip}});
    }
    // An empty field name deletes the row instead of changing it. The assertion only leaves this
    // helper when the id is not found; the test itself runs on with unchanged data.
    void change(const QString &table, int id, const QString &field, const QVariant &value)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(table);
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), id));
        if (field.isEmpty()) {
            t.Delete();
            return;
        }
        t.Edit();
        t.FieldByName(field).SetValue(value);
        t.Post();
    }

    // Goes through the combo box, so the dialog reorders its list by the same path as for a user's
    // choice.
    static void choose(TBereichRlyZielProtForm &d, int item) { d.Frame()->IndexCombo()->Click(item); }
    // The listed runner ids in the list's order.
    static QList<int> listed(TBereichRlyZielProtForm &d)
    {
        QList<int> ids;
        auto &m = d.TeilnStMemDB;
        for (int row = 0; row < m.RecordCount(); ++row)
            ids << m.ValueAt(row, m.FieldByName(QStringLiteral("IdNr")).Index()).toInt();
        return ids;
    }

    ScriptedMessageService msgs;
    // A pointer, because the translator may only be built in the constructor body, once the file
    // is in the folder.
    std::unique_ptr<TMLTranslator> translator;
};

TEST_F(ProtRangeDialog, ListsEveryRunnerOfAnExistingTeamInTheSixOrders)
{
    std::unique_ptr<TBereichRlyZielProtForm> d(TBereichRlyZielProtForm::Create(nullptr));
    ASSERT_TRUE(d);
    // Runner 31 is absent: team 3 does not exist.
    EXPECT_EQ(listed(*d), QList<int>({11, 12, 21, 22}));
    EXPECT_EQ(d->MarkedRunnerIds(), QList<int>({11, 12, 21, 22}));
    EXPECT_EQ(d->Frame()->CounterText(), QStringLiteral("4/4"));
    struct Case
    {
        int item;
        QList<int> order;
    };
    // Teams 1 and 2 are set up crosswise so that the orders differ: team 2 has the lower start
    // number (11) and club (1), team 1 the lower category. By finish time runner 22 (18000)
    // precedes 11 (24000), while 12 and 21 have no time. Item 0 comes last to show that the
    // initial order returns.
    const Case cases[] = {
        {1, {21, 22, 11, 12}}, // start number, leg
        {2, {21, 22, 11, 12}}, // club number
        {3, {11, 12, 21, 22}}, // category number
        {4, {12, 11, 21, 22}}, // chip (none first)
        {5, {22, 11, 12, 21}}, // finish time, runners without one last
        {0, {11, 12, 21, 22}},
    };
    // The marked ids must follow the new order too, not only the visible rows.
    for (const Case &c : cases) {
        choose(*d, c.item);
        EXPECT_EQ(listed(*d), c.order) << c.item;
        EXPECT_EQ(d->MarkedRunnerIds(), c.order) << c.item;
    }
    // The texts shown: name, finish time, category and club.
    auto &m = d->TeilnStMemDB;
    ASSERT_TRUE(m.Locate(QStringLiteral("IdNr"), 11));
    EXPECT_EQ(m.FieldByName(QStringLiteral("PersonName")).AsString(), QStringLiteral("Eva Meier"));
    EXPECT_EQ(m.FieldByName(QStringLiteral("ZielText")).AsString(), QStringLiteral("40:00"));
    EXPECT_EQ(m.FieldByName(QStringLiteral("KatKurz")).AsString(), QStringLiteral("H21"));
    EXPECT_EQ(m.FieldByName(QStringLiteral("ClubText")).AsString(), QStringLiteral("OLV Aarau"));
    // With absolute times the zero time is added: 324000 + 24000 = 348000 tenths, which is
    // 9:40:00. The new settings reach the rows through PrepareShow.
    d->AbsTimes = true;
    d->ZeroTime = 9 * 36000;
    d->TimeFormat = 1;
    d->PrepareShow();
    ASSERT_TRUE(m.Locate(QStringLiteral("IdNr"), 11));
    EXPECT_EQ(m.FieldByName(QStringLiteral("ZielText")).AsString(), QStringLiteral("9:40:00"));
}

TEST_F(ProtRangeDialog, LegSelectionMarksOnlyThatLegAndOkNeedsAMarkedRunner)
{
    std::unique_ptr<TBereichRlyZielProtForm> d(TBereichRlyZielProtForm::Create(nullptr));
    ASSERT_TRUE(d);
    d->ui->fld_LNrAusw->setText(QStringLiteral("2"));
    ASSERT_TRUE(d->ui->fld_LNrAusw->CheckValue());
    runGuarded([&] { d->btn_SelectLNrClick(); });
    // Legs 1 (11 and 21) lose their mark, but all four runners stay listed, hence 2/4 in the
    // counter.
    EXPECT_EQ(d->MarkedRunnerIds(), QList<int>({12, 22}));
    EXPECT_EQ(d->Frame()->CounterText(), QStringLiteral("2/4"));
    runGuarded([&] { d->btn_OKClick(); });
    EXPECT_EQ(d->result(), QDialog::Accepted);

    // The first OK left the result at Accepted; without this reset the check after the second OK
    // would fail even if the dialog refused it.
    d->setResult(QDialog::Rejected);
    // No runner has leg 7, so the selection empties the marks.
    d->ui->fld_LNrAusw->setText(QStringLiteral("7"));
    ASSERT_TRUE(d->ui->fld_LNrAusw->CheckValue());
    runGuarded([&] { d->btn_SelectLNrClick(); });
    EXPECT_TRUE(d->MarkedRunnerIds().isEmpty());
    // The answer is queued before the click, since the message appears while OK is being handled.
    msgs.answer(mrOk, QStringLiteral("Kein Teilnehmer ausgew"));
    runGuarded([&] { d->btn_OKClick(); });
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_EQ(msgs.last().caption, QStringLiteral("Fehler"));
    // The next showing marks everything again.
    d->PrepareShow();
    EXPECT_EQ(d->MarkedRunnerIds().size(), 4);
}

// Separates two kinds of update: PrepareShow renews the values of listed runners but keeps the set
// of rows, while the refresh button builds the set anew.
TEST_F(ProtRangeDialog, ShowingUpdatesTimesAndChipsAndRefreshAddsAndDropsRunners)
{
    std::unique_ptr<TBereichRlyZielProtForm> d(TBereichRlyZielProtForm::Create(nullptr));
    ASSERT_TRUE(d);
    change(QStringLiteral("TeilnSt"), 12, QStringLiteral("SIKartenNr"), 555);
    // Ziel2 of team 1 is the finish of its second leg, so it must show up at runner 12.
    change(QStringLiteral("Teiln"), 1, QStringLiteral("Ziel2"), 30000);
    change(QStringLiteral("Teiln"), 2, QString(), {}); // team 2 deleted
    runner(13, 1, 3, "Neu", 0);
    d->PrepareShow();
    auto &m = d->TeilnStMemDB;
    // Runner 13 is not yet listed, and 21 and 22 remain although their team was deleted.
    EXPECT_EQ(listed(*d), QList<int>({11, 12, 21, 22}));
    ASSERT_TRUE(m.Locate(QStringLiteral("IdNr"), 12));
    EXPECT_EQ(m.FieldByName(QStringLiteral("SIKartenNr")).AsInteger(), 555);
    EXPECT_EQ(m.FieldByName(QStringLiteral("Ziel")).AsInteger(), 30000);
    ASSERT_TRUE(m.Locate(QStringLiteral("IdNr"), 22));
    EXPECT_EQ(m.FieldByName(QStringLiteral("Ziel")).AsInteger(), 18000); // its team is gone: kept
    runGuarded([&] { d->btn_RefreshClick(); });
    // The rows of 21 and 22 still exist in TeilnSt; they drop out because their team is gone.
    EXPECT_EQ(listed(*d), QList<int>({11, 12, 13}));
}

TEST_F(ProtRangeDialog, TablesThatCannotBeOpenedGiveAMessageAndNoDialog)
{
    {
        // The inner block ends this table object before the dialog tries to open the deleted
        // table.
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(QStringLiteral("TeilnSt"));
        t.DeleteTable();
    }
    msgs.answer(mrOk, QStringLiteral("TeilnSt"));
    TBereichRlyZielProtForm *d = TBereichRlyZielProtForm::Create(nullptr);
    EXPECT_EQ(d, nullptr);
    // Does nothing for the expected null pointer, and frees the dialog if one was created after
    // all.
    delete d;
    EXPECT_EQ(msgs.shown().size(), 1);
}

TEST_F(ProtRangeDialog, ScreenshotInGerman)
{
    std::unique_ptr<TBereichRlyZielProtForm> d(TBereichRlyZielProtForm::Create(nullptr));
    ASSERT_TRUE(d);
    d->TimeFormat = 1;
    d->show();
    // Saving an image does not create missing directories.
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    // Lets pending layout and paint events run before the window is grabbed.
    QApplication::processEvents();
    EXPECT_TRUE(d->grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/RlyBerProt.png")));
    d->hide();
}

} // namespace
} // namespace rdesk::test
