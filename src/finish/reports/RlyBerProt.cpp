/*
 * Lets the user choose runners for a report from a sortable list. The list is a table in memory
 * with one row per runner, joined from the runner, team, category and club tables, and the grid
 * shows that table. Filling rebuilds it and marks every row; PrepareShow only brings the existing
 * rows up to date before the dialog is shown again. The marked rows are read back as runner ids in
 * the list's current order.
 */
#include "finish/reports/RlyBerProt.h"

#include "data/Allgemein.h"
#include "data/Help.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "data/WKDatenAllg.h"
#include "frame/BerAusw.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include "ui_RlyBerProt.h"

#include <QPushButton>

namespace rdesk {

namespace {

const QString IdNr = QStringLiteral("IdNr");

int intOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

WKZeit timeOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? NoTime : f.AsInteger();
}

} // namespace

// Returns null when the constructor gave up with ESilentAbort, so callers must test the result.
// Other exceptions pass through.
TBereichRlyZielProtForm *TBereichRlyZielProtForm::Create(QWidget *owner)
{
    TBereichRlyZielProtForm *form = nullptr;
    try {
        form = new TBereichRlyZielProtForm(owner);
    } catch (const ESilentAbort &) {
        // The tables could not be opened; the message was shown.
        return nullptr;
    }
    return form;
}

TBereichRlyZielProtForm::TBereichRlyZielProtForm(QWidget *owner)
    : TRangeDialog(owner)
    , ui(std::make_unique<Ui::TBereichRlyZielProtForm>())
{
    ui->setupUi(this);
    // The marks must be set before TranslateComponent runs, and on each child as well as the
    // frame. The one caption that differs in this dialog is then set by hand.
    ui->fr_Teiln->setProperty("noTranslation", true);
    for (QObject *part : ui->fr_Teiln->findChildren<QObject *>())
        part->setProperty("noTranslation", true);
    TranslateComponent(this);
    if (auto *all = ui->fr_Teiln->findChild<QPushButton *>(QStringLiteral("btn_Alles")))
        all->setText(TranslateCaption(QStringLiteral("Alles &markieren/loeschen")));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    using db::FieldType;
    // The fields have to be complete before the table is opened further down. Ziel, KatNr, ClubNr
    // and StartNr are there for sorting, beside the texts made for display.
    for (const char *f : {"IdNr", "StIdNr", "LNr", "SIKartenNr", "Ziel", "KatNr", "ClubNr", "StartNr"})
        TeilnStMemDB.AddField(QLatin1String(f), FieldType::Integer);
    TeilnStMemDB.AddField(QStringLiteral("Name"), FieldType::String, 40);
    TeilnStMemDB.AddField(QStringLiteral("Vorname"), FieldType::String, 40);
    TeilnStMemDB.AddField(QStringLiteral("PersonName"), FieldType::String, 82);
    TeilnStMemDB.AddField(QStringLiteral("ZielText"), FieldType::String, 16);
    TeilnStMemDB.AddField(QStringLiteral("KatKurz"), FieldType::String, 30);
    TeilnStMemDB.AddField(QStringLiteral("ClubText"), FieldType::String, 80);

    for (auto [table, name] : {std::pair<db::Table *, const char *>{&TeilnDB, "Teiln"}, {&TeilnStDB, "TeilnSt"},
                               {&ClubDB, "Club"}, {&KatDB, "Kat"}}) {
        if (UrWKDaten)
            UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    try {
        for (db::Table *t : {&TeilnDB, &TeilnStDB, &ClubDB, &KatDB})
            OpenTable(*t);
    } catch (...) {
        // The destructor doesn't run when a constructor throws, so tables already opened are
        // closed here.
        for (db::Table *t : {&TeilnDB, &TeilnStDB, &ClubDB, &KatDB})
            t->Close();
        throw;
    }
    TeilnStMemDB.Open();
    const std::pair<const char *, const char *> labels[] = {
        {"StartNr", "Stnr"}, {"LNr", "Lnr"},         {"PersonName", "Name"},  {"SIKartenNr", "Chip"},
        {"ZielText", "Zielzeit"}, {"KatKurz", "Kategorie"}, {"ClubText", "Staffel"}};
    QStringList shown;
    // The order of this array is also the order of the grid's columns.
    for (const auto &[field, label] : labels) {
        TeilnStMemDB.FieldByName(QLatin1String(field)).SetDisplayLabel(Translate(QLatin1String(label)));
        shown << QLatin1String(field);
    }
    // The fields of the input order are not shown; their titles are the
    // team's and the runner's.
    TeilnStMemDB.FieldByName(QStringLiteral("StIdNr")).SetDisplayLabel(Translate(QStringLiteral("Staffel")));
    TeilnStMemDB.FieldByName(QStringLiteral("IdNr")).SetDisplayLabel(Translate(QStringLiteral("Nr")));
    ui->fr_Teiln->SetDataSet(&TeilnStMemDB);
    ui->fr_Teiln->Grid()->SetMultiSelect(true);
    ui->fr_Teiln->Grid()->SetFieldNames(shown);
    // The two lists belong together by position: the third title, Verein, sorts by
    // ClubNr;StartNr;LNr. The keys name fields of the table in memory and go to its SortOnFields.
    ui->fr_Teiln->IndexCombo()->FillIndexList(
        {QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."), QStringLiteral("Verein"),
         QStringLiteral("Kategorie"), QStringLiteral("Chipnr"), QStringLiteral("Zielzeit")},
        {QStringLiteral("StIdNr;IdNr"), QStringLiteral("StartNr;LNr"), QStringLiteral("ClubNr;StartNr;LNr"),
         QStringLiteral("KatNr;StartNr;LNr"), QStringLiteral("SIKartenNr"), QStringLiteral("Ziel")});

    connectGuarded(ui->btn_Refresh, &QPushButton::clicked, this, &TBereichRlyZielProtForm::btn_RefreshClick);
    connectGuarded(ui->btn_SelectLNr, &QPushButton::clicked, this, &TBereichRlyZielProtForm::btn_SelectLNrClick);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TBereichRlyZielProtForm::btn_OKClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btn_Hilfe, &QPushButton::clicked, this, [] { runGuarded([] { ShowHelpContext(10110); }); });
    // Comes last, because it needs the open tables, the grid and the sort choices set up above.
    FillTeilnSt();
    CenterOnActiveForm(this);
}

// The grid is taken off the table before the table closes, so it doesn't keep hold of a closed
// one.
TBereichRlyZielProtForm::~TBereichRlyZielProtForm()
{
    ui->fr_Teiln->SetDataSet(nullptr);
    TeilnStMemDB.Close();
    for (db::Table *t : {&TeilnDB, &TeilnStDB, &ClubDB, &KatDB})
        t->Close();
}

TBerAuswFrame *TBereichRlyZielProtForm::Frame() const
{
    return ui->fr_Teiln;
}

// Builds the display texts of the current row. The row must be in edit or append state and already
// hold its names and Ziel, as both texts are made from them.
void TBereichRlyZielProtForm::setTexts()
{
    const WKZeit ziel = timeOf(TeilnStMemDB, QStringLiteral("Ziel"));
    TeilnStMemDB.FieldByName(QStringLiteral("PersonName")).SetAsString(PersonName(TeilnStMemDB, NameLayout));
    TeilnStMemDB.FieldByName(QStringLiteral("ZielText"))
        .SetAsString(AbsTimes ? FormatClockTime(ZeroTime, ziel, TimeFormat) : FormatWKZeit(ziel, TimeFormat));
}

// Rebuilds the list from the runner table as last read. Runners whose team can't be found are left
// out. Afterwards every row is marked, so an earlier choice is lost.
void TBereichRlyZielProtForm::FillTeilnSt()
{
    SetHourglass();
    // The grid lets go of the list while it is built anew.
    ui->fr_Teiln->SetDataSet(nullptr);
    TeilnStMemDB.DisableControls();
    try {
        TeilnStMemDB.EmptyTable();
        for (TeilnStDB.First(); !TeilnStDB.Eof(); TeilnStDB.Next()) {
            if (!TeilnDB.Locate(IdNr, intOf(TeilnStDB, QStringLiteral("StIdNr"))))
                continue;
            const int leg = intOf(TeilnStDB, QStringLiteral("LNr"));
            const int katNr = intOf(TeilnDB, QStringLiteral("KatNr"));
            const int clubNr = intOf(TeilnDB, QStringLiteral("ClubNr"));
            TeilnStMemDB.Append();
            for (const char *f : {"IdNr", "StIdNr", "LNr", "SIKartenNr"})
                TeilnStMemDB.FieldByName(QLatin1String(f)).SetAsInteger(intOf(TeilnStDB, QLatin1String(f)));
            for (const char *f : {"Name", "Vorname"})
                TeilnStMemDB.FieldByName(QLatin1String(f)).SetAsString(TeilnStDB.FieldByName(QLatin1String(f)).AsString());
            // Each team row holds one finish per leg, so leg 2 takes Ziel2. A leg outside 1 to 10
            // has no such field and gets NoTime.
            TeilnStMemDB.FieldByName(QStringLiteral("Ziel"))
                .SetAsInteger(leg >= 1 && leg <= 10 ? timeOf(TeilnDB, QStringLiteral("Ziel%1").arg(leg)) : NoTime);
            TeilnStMemDB.FieldByName(QStringLiteral("KatNr")).SetAsInteger(katNr);
            TeilnStMemDB.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(clubNr);
            TeilnStMemDB.FieldByName(QStringLiteral("StartNr")).SetAsInteger(intOf(TeilnDB, QStringLiteral("StartNr")));
            TeilnStMemDB.FieldByName(QStringLiteral("KatKurz")).SetAsString(KatKurzById(katNr, KatDB));
            TeilnStMemDB.FieldByName(QStringLiteral("ClubText")).SetAsString(ClubNameById(clubNr, ClubDB));
            // Only after the names and the finish have been stored in the row, and before Post
            // closes it.
            setTexts();
            TeilnStMemDB.Post();
        }
    } catch (...) {
        // Also on failure the grid gets its table back and the controls are enabled, or the dialog
        // would stay blank.
        TeilnStMemDB.EnableControls();
        ui->fr_Teiln->SetDataSet(&TeilnStMemDB);
        RestoreCursor();
        throw;
    }
    const QString key = ui->fr_Teiln->IndexCombo()->LastIndex;
    // An empty key or -1 means no sorting, and the rows stay in the order they were read.
    if (!key.isEmpty() && key != QStringLiteral("-1"))
        TeilnStMemDB.SortOnFields(key, true, false);
    TeilnStMemDB.EnableControls();
    ui->fr_Teiln->SetDataSet(&TeilnStMemDB);
    ui->fr_Teiln->Grid()->MarkSortColumns();
    ui->fr_Teiln->Grid()->SelectAllRows();
    ui->fr_Teiln->Grid()->AllSelected = true;
    // Compared with the real count, since an empty list has nothing selected even after selecting
    // all.
    ui->fr_Teiln->HasSelection = ui->fr_Teiln->Grid()->SelectedCount() > 0;
    TeilnStMemDB.First();
    ui->fr_Teiln->UpdateCounter(false);
    RestoreCursor();
}

// The tables are read again first; FillTeilnSt alone would only repeat the data they already hold.
void TBereichRlyZielProtForm::btn_RefreshClick()
{
    TeilnDB.Refresh();
    TeilnStDB.Refresh();
    FillTeilnSt();
}

void TBereichRlyZielProtForm::ReadForShow()
{
    PrepareShow();
}

// Updates finish times, chip numbers and texts row by row without adding or removing runners; new
// ones appear only after a refill. Changed settings for name layout and time format take effect
// here too, as setTexts runs on each row.
void TBereichRlyZielProtForm::PrepareShow()
{
    SetHourglass();
    TeilnStDB.Refresh();
    TeilnDB.Refresh();
    TeilnStMemDB.DisableControls();
    try {
        for (TeilnStMemDB.First(); !TeilnStMemDB.Eof(); TeilnStMemDB.Next()) {
            const int leg = intOf(TeilnStMemDB, QStringLiteral("LNr"));
            TeilnStMemDB.Edit();
            // If the team or the runner has gone from its table, the row keeps the value it had.
            if (leg >= 1 && leg <= 10 && TeilnDB.Locate(IdNr, intOf(TeilnStMemDB, QStringLiteral("StIdNr")))) {
                TeilnStMemDB.FieldByName(QStringLiteral("Ziel")).SetAsInteger(timeOf(TeilnDB, QStringLiteral("Ziel%1").arg(leg)));
            }
            if (TeilnStDB.Locate(IdNr, intOf(TeilnStMemDB, IdNr))) {
                TeilnStMemDB.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(intOf(TeilnStDB, QStringLiteral("SIKartenNr")));
            }
            setTexts();
            TeilnStMemDB.Post();
        }
    } catch (...) {
        TeilnStMemDB.EnableControls();
        RestoreCursor();
        throw;
    }
    // Sorted again because the finish times or chip numbers may have changed, and both can be the
    // sort key.
    const QString key = ui->fr_Teiln->IndexCombo()->LastIndex;
    if (!key.isEmpty() && key != QStringLiteral("-1"))
        TeilnStMemDB.SortOnFields(key, true, false);
    TeilnStMemDB.EnableControls();
    TeilnStMemDB.First();
    ui->fr_Teiln->IndexChanged();
    ui->fr_Teiln->UpdateCounter(false);
    RestoreCursor();
}

// Replaces the selection with the runners of one leg: choosing leg 2 after leg 1 leaves only leg 2
// marked. A leg nobody runs leaves nothing marked, which the OK button then refuses.
void TBereichRlyZielProtForm::btn_SelectLNrClick()
{
    if (!MoveFocusTo(ui->btn_SelectLNr))
        silentAbort();
    const int leg = ui->fld_LNrAusw->Value();
    TPmDBAuswahlGrid *grid = ui->fr_Teiln->Grid();
    grid->ClearSelection();
    grid->AllSelected = false;
    for (int row = 0; row < TeilnStMemDB.RecordCount(); ++row) {
        // Reads by row number, so the table's cursor stays where it is; the same number selects
        // the row in the grid.
        const QVariant v = TeilnStMemDB.ValueAt(row, TeilnStMemDB.FieldByName(QStringLiteral("LNr")).Index());
        if (v.toInt() == leg)
            grid->SelectRow(row, true);
    }
    ui->fr_Teiln->HasSelection = grid->SelectedCount() > 0;
    ui->fr_Teiln->UpdateCounter(false);
}

// Closes the dialog only with at least one runner marked. Otherwise silentAbort throws after the
// message, and accept is not reached.
void TBereichRlyZielProtForm::btn_OKClick()
{
    if (!MoveFocusTo(ui->btn_OK))
        return;
    if (ui->fr_Teiln->Grid()->SelectedCount() == 0) {
        ShowError(QStringLiteral("Kein Teilnehmer ausgewaehlt"));
        silentAbort();
    }
    accept();
}

// Goes through the rows in the table's present sort order, so the chosen sorting also sets the
// order of the ids. With no row marked the list is empty.
QList<int> TBereichRlyZielProtForm::MarkedRunnerIds() const
{
    QList<int> ids;
    const TPmDBAuswahlGrid *grid = ui->fr_Teiln->Grid();
    // The const is cast away only to call the table's read functions; no row is changed and the
    // cursor isn't moved by this loop.
    auto &mem = const_cast<db::MemTable &>(TeilnStMemDB);
    const int idField = mem.FieldByName(IdNr).Index();
    for (int row = 0; row < mem.RecordCount(); ++row) {
        if (grid->IsSelected(mem.BookmarkAt(row)))
            ids.append(mem.ValueAt(row, idField).toInt());
    }
    return ids;
}

} // namespace rdesk
