/*
 * Runs the dialog that chooses what a start list covers: the kind of list, the marked records and
 * the print options. The checked kind button leads: ReportMode turns it into a mode, visibleFrame
 * maps the mode to one of five selection grids, and MarkAll, SelectedKeys and CheckInput work on
 * that grid. The constructor opens the form's own tables, collects the start times of the
 * categories in a memory table and marks all rows before it connects the signals. Afterwards the
 * choices live in the widgets, and OK closes the dialog only when CheckInput agrees.
 */
#include "startlists/lists/RlyBerStl.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/WKDatenAllg.h"
#include "frame/BerAusw.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "startlists/lists/StlListRows.h"

#include "ui_RlyBerStl.h"

#include <QPushButton>

#include <algorithm>
#include <initializer_list>
#include <tuple>
#include <set>

namespace rdesk {

namespace {

// Record filter for categories and teams. The null test comes first so that a record without a
// category is kept and only the reserve category drops out.
bool notReserve(db::DataSet &t)
{
    const db::Field &k = t.FieldByName(QStringLiteral("KatNr"));
    return k.IsNull() || k.AsInteger() != ReserveKatNr;
}

// Looked up by the position chosen in fld_RptSubIndex, so the order here has to follow the entries
// of that combo.
const char *const SubIndexes[] = {"", "StartNr", "ClubNrKat", "KatNr"};

} // namespace

TBereichRlyStartlistenForm::TBereichRlyStartlistenForm(QWidget *owner)
    : TRangeDialog(owner), ui(std::make_unique<Ui::TBereichRlyStartlistenForm>())
{
    ui->setupUi(this);
    // The selection frames translate themselves.
    setWindowTitle(Translate(windowTitle()));
    for (QObject *o : std::initializer_list<QObject *>{ui->gb_Typ, ui->gb_Sub, ui->gb_Layout, ui->gb_KatTyp,
                                                      ui->btn_OK, ui->btn_Cancel, ui->btn_Hilfe})
        TranslateComponent(o);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // Without a configuration the box starts unchecked.
    ui->fld_MitNamen->setChecked(RlyAppCfg && RlyAppCfg->PrintNames);
    ui->fld_RptSubIndex->setCurrentIndex(1);

    // Each table gets its data source and name here, before OpenTable opens it further down.
    for (auto [table, name] : {std::pair{&KatDB, "Kat"}, std::pair{&ClubDB, "Club"}, std::pair{&TeilnDB, "Teiln"},
                               std::pair{&BahnenDB, "Bahnen"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    // The filter reaches further than the grid: FillStartZeiten walks KatDB too, so a time that
    // only the reserve category has does not get into the list of start times.
    KatDB.SetOnFilterRecord(notReserve);
    KatDB.SetFiltered(true);
    TeilnDB.SetOnFilterRecord(notReserve);
    TeilnDB.SetFiltered(true);
    // The start times are no table of the event, so they get a memory table with one field. It
    // keeps the name StartZ1 even when FillStartZeiten fills it from NotStartZ1.
    StartZeitDB.AddField(QStringLiteral("StartZ1"), db::FieldType::Integer);
    StartZeitDB.Open();
    m_startZ = new TPmFieldEXWKZeit(this);
    m_startZ->SetWKZeitTyp(MMM);
    m_startZ->SetField(StartZeitDB, QStringLiteral("StartZ1"));
    for (db::Table *t : {&KatDB, &BahnenDB, &ClubDB, &TeilnDB})
        OpenTable(*t);
    TeilnDB.SetIndexName(QStringLiteral("StartNr"));
    const std::tuple<db::DataSet *, const char *, const char *> labels[] = {
        {&KatDB, "KatNr", "Nr"},          {&KatDB, "KatKurz", "Kurz"},     {&KatDB, "KatLang", "Lang"},
        {&ClubDB, "ClubNr", "Nr"},        {&ClubDB, "Abk", "Abk"},         {&ClubDB, "Ort", "Ort"},
        {&ClubDB, "Nat", "Nat"},          {&TeilnDB, "StartNr", "Stnr"},   {&TeilnDB, "KatNr", "Kategorie"},
        {&TeilnDB, "ClubNr", "Verein"},   {&TeilnDB, "StBez", "Bez"},      {&StartZeitDB, "StartZ1", "Startzeit"},
        {&BahnenDB, "BahnNr", "Nr"},      {&BahnenDB, "Bez", "Bezeichnung"}};
    for (const auto &[table, field, label] : labels)
        table->FieldByName(QLatin1String(field)).SetDisplayLabel(QLatin1String(label));

    struct Area
    {
        TBerAuswFrame *frame;
        db::DataSet *table;
        QStringList fields;
    };
    // One entry per kind of list: the frame, the data it shows and the fields that become its
    // columns.
    const Area areas[] = {
        {ui->fr_Kat, &KatDB, {"KatNr", "KatKurz", "KatLang"}},
        {ui->fr_Club, &ClubDB, {"ClubNr", "Abk", "Ort", "Nat"}},
        {ui->fr_Teiln, &TeilnDB, {"StartNr", "KatNr", "ClubNr", "StBez"}},
        {ui->fr_STartZ, &StartZeitDB, {"StartZ1"}},
        {ui->fr_Bahnen, &BahnenDB, {"BahnNr", "Bez"}},
    };
    for (const Area &a : areas) {
        a.frame->Grid()->SetFieldNames(a.fields);
        a.frame->SetDataSet(a.table);
    }
    // A team record holds just the numbers of its category and club; these two field objects get
    // KatDB and ClubDB as reference tables for them.
    auto *katKurz = new TPmFieldEXKatKurz(this);
    katKurz->SetRefTable(&KatDB);
    katKurz->SetField(TeilnDB, QStringLiteral("KatNr"));
    auto *clubName = new TPmFieldEXClub(this);
    clubName->SetRefTable(&ClubDB);
    clubName->SetField(TeilnDB, QStringLiteral("ClubNr"));
    // Captions and index names are paired by position, here and in the calls below, so both lists
    // need the same length and order.
    ui->fr_Kat->IndexCombo()->FillIndexList({QStringLiteral("Nr"), QStringLiteral("Kurz")},
                                            {QString(), QStringLiteral("KatKurz")});
    ui->fr_Club->IndexCombo()->FillIndexList({QStringLiteral("Club-Nr."), QStringLiteral("Ort")},
                                             {QString(), QStringLiteral("OrtAbk")});
    ui->fr_Teiln->IndexCombo()->FillIndexList({QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."),
                                               QStringLiteral("Verein"), QStringLiteral("Kategorie")},
                                              {QString(), QStringLiteral("StartNr"), QStringLiteral("ClubNrKat"),
                                               QStringLiteral("KatNr")});
    // Names the index already set on TeilnDB, so that the combo agrees with the order of the grid.
    ui->fr_Teiln->IndexCombo()->SelectIndex(QStringLiteral("StartNr"));
    ui->fr_Bahnen->IndexCombo()->FillIndexList({QStringLiteral("Nr")}, {QString()});
    // Needs KatDB open. It also marks the rows of the start-time grid, which is why fr_STartZ is
    // missing from the marking loop below.
    FillStartZeiten();
    MarkAll(true);
    for (TBerAuswFrame *f : {ui->fr_Kat, ui->fr_Club, ui->fr_Teiln, ui->fr_Bahnen}) {
        f->Grid()->SelectAllRows();
        f->Grid()->AllSelected = true;
        f->UpdateCounter(false);
    }
    // Category types: "Alle", then the ten types of each kind.
    for (auto [combo, keys] : {std::pair{ui->fld_KatTyp1, &UrWKDaten->KatTyp1Keys},
                               std::pair{ui->fld_KatTyp2, &UrWKDaten->KatTyp2Keys}}) {
        // "Alle" takes position 0 and moves each type up by one; SelectByKatTyp subtracts that
        // again.
        combo->addItem(Translate(QStringLiteral("Alle")));
        for (const QString &key : *keys)
            combo->addItem(Translate(key));
        combo->setCurrentIndex(0);
    }
    ShowArea();
    // Connected after the combos are filled, so that adding their items does not start a new
    // selection.
    for (QRadioButton *rb : {ui->rb_KatTyp1, ui->rb_Kattyp2})
        connectGuarded(rb, &QRadioButton::toggled, this, &TBereichRlyStartlistenForm::rb_KatTypClick);
    for (QComboBox *c : {ui->fld_KatTyp1, ui->fld_KatTyp2})
        connectGuarded(c, &QComboBox::currentIndexChanged, this, &TBereichRlyStartlistenForm::rb_KatTypClick);
    // Until here rb_KatTypClick returns at once, which protects the marks set above.
    m_creating = false;
    // A change of kind fires toggled twice, for the button going off and for the one going on.
    // ShowArea can take that because it just reads which button is checked.
    for (QRadioButton *rb : {ui->rb_TypKat, ui->rb_TypClub, ui->rb_TypTeiln, ui->rb_TypStartZ, ui->rb_TypBahn})
        connectGuarded(rb, &QRadioButton::toggled, this, &TBereichRlyStartlistenForm::ShowArea);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TBereichRlyStartlistenForm::btn_OKClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    CenterOnActiveForm(this);
}

TBereichRlyStartlistenForm::~TBereichRlyStartlistenForm()
{
    // Counterpart of the OpenTable calls in the constructor; it runs while the member tables still
    // exist.
    for (db::Table *t : {&KatDB, &BahnenDB, &ClubDB, &TeilnDB})
        CloseTable(*t);
}

int TBereichRlyStartlistenForm::ReportMode() const
{
    if (ui->rb_TypClub->isChecked())
        return smVereine;
    if (ui->rb_TypKat->isChecked())
        return smKategorien;
    if (ui->rb_TypBahn->isChecked())
        return smBahnen;
    if (ui->rb_TypStartZ->isChecked())
        return smStartzeiten;
    // Also the answer when no button is checked.
    return smStaffeln;
}

void TBereichRlyStartlistenForm::SetReportMode(int mode)
{
    // In the order of the modes 1 to 5, so mode 3 checks the club button. Values outside are
    // clamped: 0 gives the teams, 9 the courses.
    QRadioButton *rb[] = {ui->rb_TypTeiln, ui->rb_TypKat, ui->rb_TypClub, ui->rb_TypStartZ, ui->rb_TypBahn};
    rb[std::clamp(mode, 1, 5) - 1]->setChecked(true);
    // Called directly because setChecked on a button that is already checked emits no signal.
    ShowArea();
}

void TBereichRlyStartlistenForm::rb_KatTypClick()
{
    if (m_creating)
        return;
    // Only the combo of the checked button can be used; the other keeps its choice but does not
    // count.
    ui->fld_KatTyp1->setEnabled(ui->rb_KatTyp1->isChecked());
    ui->fld_KatTyp2->setEnabled(ui->rb_Kattyp2->isChecked());
    SelectByKatTyp();
}

void TBereichRlyStartlistenForm::SelectByKatTyp()
{
    TPmDBAuswahlGrid *grid = ui->fr_Kat->Grid();
    grid->ClearSelection();
    const bool first = ui->rb_KatTyp1->isChecked();
    const int n = (first ? ui->fld_KatTyp1 : ui->fld_KatTyp2)->currentIndex();
    const QString field = first ? QStringLiteral("KatTyp1") : QStringLiteral("KatTyp2");
    int row = 0;
    // Counts rows in step with the records, which relies on the grid showing KatDB in the same
    // order and with the same filter.
    for (KatDB.First(); !KatDB.Eof(); KatDB.Next(), ++row) {
        const db::Field &f = KatDB.FieldByName(field);
        // Position 3 of the combo marks the categories with type 2. A category without a type is
        // marked by "Alle" alone; a combo without a choice (-1) acts like "Alle".
        if (n <= 0 || (!f.IsNull() && f.AsInteger() == n - 1))
            grid->SelectRow(row, true);
    }
    grid->AllSelected = n <= 0;
    // Brings the cursor back from the end of the table, where the loop left it.
    KatDB.First();
    ui->fr_Kat->UpdateCounter(false);
    grid->viewport()->update();
}

// Gives fr_STartZ for the start times even when a page from SetStartZeitPage is shown in its
// place; CheckInput therefore treats that case separately.
TBerAuswFrame *TBereichRlyStartlistenForm::visibleFrame() const
{
    switch (ReportMode()) {
    case smVereine: return ui->fr_Club;
    case smKategorien: return ui->fr_Kat;
    case smBahnen: return ui->fr_Bahnen;
    case smStartzeiten: return ui->fr_STartZ;
    default: return ui->fr_Teiln;
    }
}

void TBereichRlyStartlistenForm::SetRestartLayout(QWidget *categoryGroup)
{
    ui->rb_TypBahn->setVisible(false);
    ui->gb_Layout->setVisible(false);
    // Inserting the group into the layout makes it a child of the form, so it lives as long as the
    // connection below that uses it.
    ui->lay_Left->insertWidget(1, categoryGroup);
    connectGuarded(ui->rb_TypKat, &QRadioButton::toggled, this,
                   [this, categoryGroup] { categoryGroup->setVisible(ReportMode() == smKategorien); });
}

void TBereichRlyStartlistenForm::SetStartZeitPage(QWidget *page)
{
    // The stacked widget takes ownership of the page. ShowArea then brings it up at once if the
    // start times are the current kind.
    ui->stk_Areas->addWidget(page);
    m_startZeitPage = page;
    ShowArea();
}

void TBereichRlyStartlistenForm::ShowArea()
{
    // A page set from outside takes precedence over fr_STartZ. For the categories the stack shows
    // pn_Kat and not the frame that visibleFrame returns.
    if (m_startZeitPage && ReportMode() == smStartzeiten)
        ui->stk_Areas->setCurrentWidget(m_startZeitPage);
    else
        ui->stk_Areas->setCurrentWidget(ReportMode() == smKategorien ? ui->pn_Kat : visibleFrame());
    ui->gb_Sub->setVisible(ReportMode() == smVereine);
    // Only the shown area's "Alles markieren/loeschen" carries its letter.
    for (TBerAuswFrame *f : {ui->fr_Kat, ui->fr_Club, ui->fr_Teiln, ui->fr_STartZ, ui->fr_Bahnen})
        if (auto *all = f->findChild<QPushButton *>(QStringLiteral("btn_Alles")))
            all->setText(f == visibleFrame() ? TranslateCaption(QStringLiteral("Alles ma&rkieren/loeschen"))
                                             : QString());
}

std::vector<int> TBereichRlyStartlistenForm::SelectedKeys() const
{
    TBerAuswFrame *frame = visibleFrame();
    db::DataSet *ds = frame->Grid()->DataSet();
    std::vector<int> keys;
    // Without open data there are no keys, which CheckInput reports like an empty selection.
    if (!ds || !ds->Active())
        return keys;
    // Teams are identified by IdNr, as a start number may be missing or change with a new draw.
    // For the start times the key is the time itself.
    const char *field = ReportMode() == smVereine    ? "ClubNr"
                        : ReportMode() == smKategorien ? "KatNr"
                        : ReportMode() == smBahnen     ? "BahnNr"
                        : ReportMode() == smStartzeiten ? "StartZ1"
                                                        : "IdNr";
    // The loop moves the cursor that the grid shows, so the place is remembered and restored; a
    // mere check of the input must not make the grid jump.
    const db::Bookmark here = ds->GetBookmark();
    for (ds->First(); !ds->Eof(); ds->Next())
        if (frame->Grid()->IsSelected(ds->GetBookmark()))
            keys.push_back(ds->FieldByName(QLatin1String(field)).AsInteger());
    // The bookmark is tested first because an empty table has no record to return to.
    if (here.isValid() && ds->BookmarkValid(here))
        ds->GotoBookmark(here);
    return keys;
}

bool TBereichRlyStartlistenForm::MitNamen() const
{
    return ui->fld_MitNamen->isChecked();
}

void TBereichRlyStartlistenForm::SetMitNamen(bool on)
{
    ui->fld_MitNamen->setChecked(on);
}

QString TBereichRlyStartlistenForm::SubIndex() const
{
    // The clamp turns -1, a combo without a choice, into the first entry.
    return QLatin1String(SubIndexes[std::clamp(ui->fld_RptSubIndex->currentIndex(), 0, 3)]);
}

void TBereichRlyStartlistenForm::SetStartZeitDisplay(int format, bool absolute, WKZeit zeroTime)
{
    // Changes how the times are shown, not the stored values, so SelectedKeys returns the same
    // keys; the refresh lets the rows appear in the new form.
    m_startZ->SetWKZeitTyp(format);
    m_startZ->ZeitAbsolut = absolute;
    m_startZ->Nullzeit = zeroTime;
    StartZeitDB.Refresh();
}

void TBereichRlyStartlistenForm::FillStartZeiten(bool notStart)
{
    const QString field = notStart ? QStringLiteral("NotStartZ1") : QStringLiteral("StartZ1");
    // The set sorts the times and drops duplicates: categories starting at 600, 540 and 600 give
    // the two rows 540 and 600.
    std::set<WKZeit> times;
    for (KatDB.First(); !KatDB.Eof(); KatDB.Next()) {
        const db::Field &f = KatDB.FieldByName(field);
        // Categories without a start time, null or NoTime, add no row.
        if (!f.IsNull() && f.AsInteger() != NoTime)
            times.insert(f.AsInteger());
    }
    KatDB.First();
    // Empties the table record by record, so a second call replaces the list and does not add to
    // it.
    while (!StartZeitDB.IsEmpty()) {
        StartZeitDB.First();
        StartZeitDB.Delete();
    }
    for (WKZeit t : times) {
        StartZeitDB.Append();
        StartZeitDB.FieldByName(QStringLiteral("StartZ1")).SetAsInteger(t);
        StartZeitDB.Post();
    }
    StartZeitDB.First();
    // The old marks belonged to the deleted rows, so the new list starts fully marked.
    ui->fr_STartZ->Grid()->SelectAllRows();
    ui->fr_STartZ->Grid()->AllSelected = true;
    ui->fr_STartZ->UpdateCounter(false);
}

void TBereichRlyStartlistenForm::HideForMassStart()
{
    // Hiding a button does not uncheck it: if clubs or courses were chosen, ReportMode still
    // returns them until SetReportMode picks another kind.
    ui->rb_TypClub->setVisible(false);
    ui->rb_TypBahn->setVisible(false);
    ui->gb_Layout->setVisible(false);
    FillStartZeiten(true);
}

void TBereichRlyStartlistenForm::MarkAll(bool on)
{
    TBerAuswFrame *frame = visibleFrame();
    if (on) {
        frame->Grid()->SelectAllRows();
    } else {
        frame->Grid()->ClearSelection();
    }
    // The flag is set by hand next to the marks, here as in the other methods that mark rows, so
    // the two have to be changed together.
    frame->Grid()->AllSelected = on;
    frame->UpdateCounter(false);
}

void TBereichRlyStartlistenForm::ReadForShow()
{
    // The same instance is shown again for later reports, and the tables may have changed in
    // between. StartZeitDB is not among them because it holds copied times that FillStartZeiten
    // writes.
    for (db::Table *t : {&KatDB, &BahnenDB, &ClubDB, &TeilnDB})
        t->Refresh();
    for (TBerAuswFrame *f : {ui->fr_Kat, ui->fr_Club, ui->fr_Teiln, ui->fr_STartZ, ui->fr_Bahnen})
        f->UpdateCounter(true);
}

bool TBereichRlyStartlistenForm::CheckInput()
{
    // A start-time page set from outside makes its own choice, so no marked row is asked for
    // there. In the other cases one marked row in the visible grid is enough.
    if ((m_startZeitPage && ReportMode() == smStartzeiten) || !SelectedKeys().empty())
        return true;
    switch (ReportMode()) {
    case smVereine: ShowError(QStringLiteral("Kein Verein ausgewaehlt")); break;
    case smKategorien: ShowError(QStringLiteral("Keine Kategorie ausgewaehlt")); break;
    case smBahnen: ShowError(QStringLiteral("Keine Bahn ausgewaehlt")); break;
    case smStartzeiten: ShowError(QStringLiteral("Keine Startzeit ausgewaehlt")); break;
    default: ShowError(QStringLiteral("Keine Staffel ausgewaehlt")); break;
    }
    return false;
}

void TBereichRlyStartlistenForm::btn_OKClick()
{
    // After a failed check the dialog stays open with its marks, so the user can correct the
    // choice.
    if (!CheckInput())
        return;
    accept();
}

} // namespace rdesk
