/*
 * Runs the selection dialog for the result lists: the constructor attaches and opens its own
 * tables, wires frames and buttons, and InitDialog loads the defaults from the application
 * settings. SetPage decides which list kinds a page offers, while showPanels decides which panels
 * the checked kind needs. Visibility then carries meaning, because CheckInput and btn_OKClick
 * validate and store what the shown panels hold. The selections live in the grids and are read by
 * walking the datasets, so the tables have to stay open as long as the dialog is in use.
 */
#include "finish/results/RlyBerErg.h"

#include "ui_RlyBerErg.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/Help.h"
#include "data/NavWKDatenArchiv.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/WKDatenAllg.h"
#include "frame/BerAusw.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include <QPushButton>

#include <algorithm>
#include <initializer_list>
#include <set>
#include <tuple>

namespace rdesk {

namespace {

constexpr int HelpContext = 10110;

// Null becomes the caller's fallback, and the fallback decides the comparison: with 0 a null
// ClubNr is dropped from the club list, with -1 it still counts as non-zero in the team filter.
int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// The number in an integer edit; 0 while it is empty.
int numberOf(const TPmIntegerEdit *edit)
{
    return edit->text().trimmed().isEmpty() ? 0 : edit->Value();
}

// isHidden() gives the widget's own state, where isVisible() would also be false while the dialog
// is closed. showPanels and SetPage set that state explicitly, so the panels can be judged before
// the dialog opens and after it closes.
bool shown(const QWidget *w)
{
    return !w->isHidden();
}

// The pages on which a list kind is offered (1 provisional, 2 official,
// 3 split times, 4 winners, 5 automatic; 0: every page).
struct TypPages
{
    QRadioButton *button;
    // An empty list means that the button is offered on every page.
    std::initializer_list<int> pages;
};

} // namespace

// The order matters here: the tables are open before InitDialog selects rows in them, and the
// defaults are in place before the handlers are connected.
TBereichRlyErgebnisForm::TBereichRlyErgebnisForm(QWidget *owner)
    : TRangeDialog(owner), ui(std::make_unique<Ui::TBereichRlyErgebnisForm>())
{
    ui->setupUi(this);
    // The selection frames translate themselves.
    setWindowTitle(Translate(windowTitle()));
    for (QObject *o : std::initializer_list<QObject *>{
             ui->gb_Typ, ui->gb_Layout, ui->btn_OK, ui->btn_Cancel, ui->btn_Hilfe, ui->gb_KatTyp, ui->gb_AnzKat,
             ui->gb_EinzelKatLNr, ui->gb_RlyLNrAusw, ui->gb_DrAutoSelect, ui->gb_AnzBahn, ui->gb_RlyLNrAuswBahn,
             ui->gb_UTeiln, ui->gb_ClubExtAnzKat, ui->gb_NatAnzKat})
        TranslateComponent(o);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    // A missing settings object counts as names switched off.
    ui->fld_MitNamen->setChecked(RlyAppCfg && RlyAppCfg->PrintNames);

    // RefClubDB is a second cursor on the club table without a filter, so fillNations can walk it
    // and leave the club list where it is. SubTeilnDB is a second cursor on the teams and serves
    // the order chooser fld_RptSubIndex.
    for (auto [table, name] : {std::pair{&ClubDB, "Club"}, std::pair{&RefClubDB, "Club"}, std::pair{&KatDB, "Kat"},
                               std::pair{&TeilnDB, "Teiln"}, std::pair{&SubTeilnDB, "Teiln"},
                               std::pair{&BahnenDB, "Bahnen"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    // Only clubs with a positive number can be picked; a null number counts as 0 and is left out.
    ClubDB.SetOnFilterRecord([](db::DataSet &t) { return intOr(t.FieldByName(QStringLiteral("ClubNr")), 0) > 0; });
    ClubDB.SetFiltered(true);
    KatDB.SetOnFilterRecord(
        [](db::DataSet &t) { return intOr(t.FieldByName(QStringLiteral("KatNr")), -1) != ReserveKatNr; });
    KatDB.SetFiltered(true);
    // Teams of club 0 and teams of the category ReserveKatNr are not offered. A null ClubNr reads
    // as -1 and passes the first test.
    TeilnDB.SetOnFilterRecord([](db::DataSet &t) {
        return intOr(t.FieldByName(QStringLiteral("ClubNr")), -1) != 0 &&
               intOr(t.FieldByName(QStringLiteral("KatNr")), -1) != ReserveKatNr;
    });
    TeilnDB.SetFiltered(true);
    // The nation list lives in a one-column memory table that fillNations refills from the clubs.
    MemNatDB.AddField(QStringLiteral("Nat"), db::FieldType::String, 3);
    MemNatDB.Open();
    // RefClubDB is not in this list because fillNations opens and closes it around its own walk.
    for (db::Table *t : {&KatDB, &BahnenDB, &ClubDB, &TeilnDB, &SubTeilnDB})
        OpenTable(*t);

    const std::tuple<db::DataSet *, const char *, const char *> labels[] = {
        {&KatDB, "KatNr", "Nr"},        {&KatDB, "KatKurz", "Kurz"},        {&KatDB, "KatLang", "Lang"},
        {&ClubDB, "ClubNr", "Nr"},      {&ClubDB, "Abk", "Abk"},            {&ClubDB, "Ort", "Ort"},
        {&ClubDB, "Nat", "Nat"},        {&TeilnDB, "StartNr", "Stnr"},      {&TeilnDB, "KatNr", "Kategorie"},
        {&TeilnDB, "ClubNr", "Verein"}, {&TeilnDB, "StBez", "Bez"},         {&BahnenDB, "BahnNr", "Nr"},
        {&BahnenDB, "Bez", "Bezeichnung"}, {&MemNatDB, "Nat", "Nation"}};
    for (const auto &[table, field, label] : labels)
        table->FieldByName(QLatin1String(field)).SetDisplayLabel(QLatin1String(label));
    const std::tuple<TBerAuswFrame *, db::DataSet *, QStringList> frames[] = {
        {ui->fr_Kat, &KatDB, {"KatNr", "KatKurz", "KatLang"}},
        {ui->fr_Club, &ClubDB, {"ClubNr", "Abk", "Ort", "Nat"}},
        {ui->fr_Nat, &MemNatDB, {"Nat"}},
        {ui->fr_Bahnen, &BahnenDB, {"BahnNr", "Bez"}},
        {ui->fr_Teiln, &TeilnDB, {"StartNr", "KatNr", "ClubNr", "StBez"}},
    };
    for (const auto &[frame, table, fields] : frames) {
        frame->Grid()->SetFieldNames(fields);
        frame->SetDataSet(table);
    }
    auto *startNr = new TPmFieldEXInteger(this);
    startNr->ShowNull = false;
    startNr->SetField(TeilnDB, QStringLiteral("StartNr"));
    // KatNr and ClubNr of the team list take KatDB and ClubDB as reference tables, the same
    // filtered tables that feed the category and club lists.
    auto *katKurz = new TPmFieldEXKatKurz(this);
    katKurz->SetRefTable(&KatDB);
    katKurz->SetField(TeilnDB, QStringLiteral("KatNr"));
    auto *clubName = new TPmFieldEXClub(this);
    clubName->SetRefTable(&ClubDB);
    clubName->SetField(TeilnDB, QStringLiteral("ClubNr"));

    // Captions and index names pair up by position, so both lists have to keep the same length and
    // order.
    ui->fr_Kat->IndexCombo()->FillIndexList({QStringLiteral("Nr"), QStringLiteral("Kurz")},
                                            {QString(), QStringLiteral("KatKurz")});
    ui->fr_Club->IndexCombo()->FillIndexList({QStringLiteral("Club-Nr."), QStringLiteral("Ort")},
                                             {QString(), QStringLiteral("OrtAbk")});
    ui->fr_Bahnen->IndexCombo()->FillIndexList({QStringLiteral("Nr")}, {QString()});
    // The same four orders serve the team list and fld_RptSubIndex, whose choice SubIndex() hands
    // to the list builders.
    const QStringList teamOrders = {QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."),
                                    QStringLiteral("Verein"), QStringLiteral("Kategorie")};
    const QStringList teamIndexes = {QString(), QStringLiteral("StartNr"), QStringLiteral("ClubNrKat"),
                                     QStringLiteral("KatNr")};
    ui->fr_Teiln->IndexCombo()->FillIndexList(teamOrders, teamIndexes);
    ui->fld_RptSubIndex->SetDataSet(&SubTeilnDB);
    ui->fld_RptSubIndex->FillIndexList(teamOrders, teamIndexes);
    // The nations are sorted by fillNations and offer no index to choose from.
    ui->fr_Nat->IndexCombo()->setEnabled(false);

    // Runs before the connections below, so setting the defaults calls no handler. The call is
    // virtual, but inside the constructor it resolves to this class's version even for a derived
    // dialog.
    InitDialog();

    for (QRadioButton *rb : typeButtons())
        connectGuarded(rb, &QRadioButton::toggled, this, [this, rb] {
            // toggled also fires for the button that loses its check; without this test one change
            // of kind would run TypClick twice.
            if (rb->isChecked())
                TypClick();
        });
    for (QRadioButton *rb : {ui->rb_DrErgAnzTypAlleKat, ui->rb_DrErgAnzTypkeinOWKat, ui->rb_DrErgAnzTypZahlKat})
        connectGuarded(rb, &QRadioButton::clicked, this, &TBereichRlyErgebnisForm::AnzTypKatClick);
    for (QRadioButton *rb : {ui->rb_DrErgAnzTypAlleBahn, ui->rb_DrErgAnzTypkeinOWBahn, ui->rb_DrErgAnzTypZahlBahn})
        connectGuarded(rb, &QRadioButton::clicked, this, &TBereichRlyErgebnisForm::AnzTypBahnClick);
    connectGuarded(ui->fld_EinzelKatLNrOK, &QCheckBox::clicked, this,
                   &TBereichRlyErgebnisForm::EinzelKatLNrOKClick);
    for (QRadioButton *rb : {ui->rb_RlyLNrAlle, ui->rb_RlyLNrAusw})
        connectGuarded(rb, &QRadioButton::clicked, this, &TBereichRlyErgebnisForm::RlyLNrClick);
    for (QRadioButton *rb : {ui->rb_RlyLNrAlleBAhn, ui->rb_RlyLNrAuswBAhn})
        connectGuarded(rb, &QRadioButton::clicked, this, &TBereichRlyErgebnisForm::RlyLNrBahnClick);
    for (QRadioButton *rb : {ui->rb_KatTyp1, ui->rb_KatTyp2})
        connectGuarded(rb, &QRadioButton::clicked, this, &TBereichRlyErgebnisForm::KatTypClick);
    // A new entry in either chooser reselects the categories in the same way as switching between
    // the two radio buttons.
    for (QComboBox *c : {ui->fld_KatTyp1, ui->fld_KatTyp2})
        connectGuarded(c, &QComboBox::currentIndexChanged, this, &TBereichRlyErgebnisForm::KatTypClick);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TBereichRlyErgebnisForm::btn_OKClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });

    // InitDialog leaves the kind buttons alone, so the panels are brought in line here with the
    // kind that is checked now.
    showPanels();
    // From here on KatTypClick may rewrite the category marks.
    m_constructing = false;
    // m_page starts at 0, so this first call is not taken for a repeat and gives the kind buttons
    // their first explicit state.
    SetPage(2);
    CenterOnActiveForm(this);
}

TBereichRlyErgebnisForm::~TBereichRlyErgebnisForm()
{
    for (db::Table *t : {&KatDB, &BahnenDB, &ClubDB, &TeilnDB, &SubTeilnDB})
        CloseTable(*t);
}

// The full set of list kinds, used for the connections and by ReadForShow. A new kind has to be
// added here as well as in SetPage and showPanels.
QList<QRadioButton *> TBereichRlyErgebnisForm::typeButtons() const
{
    return {ui->rb_TypKat,   ui->rb_TypKatExt,    ui->rb_TypClub,      ui->rb_TypClubExtEinzeln,
            ui->rb_TypClubExtZusammen, ui->rb_TypNat, ui->rb_TypTeiln, ui->rb_TypEinzelKat,
            ui->rb_TypEinzelBahn, ui->rb_TypBahn};
}

// Without a settings object the stored values count as 0, which stands for all teams and no
// particular leg. The checked list kind is not changed.
void TBereichRlyErgebnisForm::InitDialog()
{
    // Clearing and refilling moves the current index, which would call KatTypClick once the combos
    // are connected and overwrite the marks.
    const QSignalBlocker block1(ui->fld_KatTyp1);
    const QSignalBlocker block2(ui->fld_KatTyp2);
    for (auto [combo, keys] : {std::pair{ui->fld_KatTyp1, &UrWKDaten->KatTyp1Keys},
                               std::pair{ui->fld_KatTyp2, &UrWKDaten->KatTyp2Keys}}) {
        combo->clear();
        // This entry takes index 0, so the key at position k lands at index k + 1; KatTypClick
        // relies on that shift.
        combo->addItem(Translate(QStringLiteral("Alle")));
        for (const QString &key : *keys)
            combo->addItem(Translate(key));
        combo->setCurrentIndex(0);
    }
    const int resultType = RlyAppCfg ? RlyAppCfg->ResultType : 0;
    const int resultNum = RlyAppCfg ? RlyAppCfg->ResultNum : 0;
    const struct
    {
        QRadioButton *alle, *keinOW, *zahl;
        TPmIntegerEdit *number;
    } anzahl[] = {{ui->rb_DrErgAnzTypAlleKat, ui->rb_DrErgAnzTypkeinOWKat, ui->rb_DrErgAnzTypZahlKat,
                   ui->fld_DrErgAnzKat},
                  {ui->rb_DrErgAnzTypAlleBahn, ui->rb_DrErgAnzTypkeinOWBahn, ui->rb_DrErgAnzTypZahlBahn,
                   ui->fld_DrERgAnzBahn}};
    // ResultType 1 checks keinOW, 2 checks zahl and anything else alle; btn_OKClick writes the
    // same coding back. Categories and courses start from the same stored pair.
    for (const auto &a : anzahl) {
        (resultType == 1 ? a.keinOW : resultType == 2 ? a.zahl : a.alle)->setChecked(true);
        a.number->SetValue(resultNum);
    }
    // setChecked sends no clicked signal, so the enabled states have to be brought in line by a
    // direct call.
    AnzTypKatClick();
    AnzTypBahnClick();

    ui->fr_Club->IndexCombo()->SelectIndex(QString());
    ui->fr_Kat->IndexCombo()->SelectIndex(QString());
    ui->fr_Bahnen->IndexCombo()->SelectIndex(QString());
    ui->fr_Teiln->IndexCombo()->SelectIndex(QStringLiteral("StartNr"));
    ui->fld_RptSubIndex->SelectIndex(QStringLiteral("StartNr"));
    // fr_Nat is absent because fillNations marks its rows itself after filling them.
    for (TBerAuswFrame *f : {ui->fr_Club, ui->fr_Kat, ui->fr_Bahnen, ui->fr_Teiln})
        selectAll(f);
    ui->fld_ClubExtAnzKat->SetValue(1);
    ui->fld_NatAnzKat->SetValue(1);
    fillNations();

    // SelLeg 0 means no particular leg. A stored 3 checks both Ausw buttons and the box for the
    // single category, puts 3 into the three leg edits and enables them.
    const int selLeg = RlyAppCfg ? RlyAppCfg->SelLeg : 0;
    (selLeg == 0 ? ui->rb_RlyLNrAlle : ui->rb_RlyLNrAusw)->setChecked(true);
    (selLeg == 0 ? ui->rb_RlyLNrAlleBAhn : ui->rb_RlyLNrAuswBAhn)->setChecked(true);
    for (TPmIntegerEdit *leg : {ui->fld_RlyLnrAusw, ui->fld_RlyLNrAuswBAhn, ui->fld_EinzelKatLNr})
        leg->SetValue(selLeg);
    ui->fld_RlyLnrAusw->setEnabled(selLeg != 0);
    ui->fld_RlyLNrAuswBAhn->setEnabled(selLeg != 0);
    ui->fld_EinzelKatLNrOK->setChecked(selLeg != 0);
    ui->fld_EinzelKatLNr->setEnabled(selLeg != 0);
}

// AllSelected is kept beside the row marks and does not follow from them here, so whoever changes
// the marks has to set it too, as KatTypClick does.
void TBereichRlyErgebnisForm::selectAll(TBerAuswFrame *frame)
{
    frame->Grid()->SelectAllRows();
    frame->Grid()->AllSelected = true;
    frame->UpdateCounter(false);
}

// Walks the clubs once, keeps each non-empty nation once regardless of case and appends the sorted
// result to the memory table. Clubs with "SUI", "sui" and " GER" give the two rows GER and SUI.
void TBereichRlyErgebnisForm::fillNations()
{
    MemNatDB.Close();
    MemNatDB.Open();
    OpenTable(RefClubDB);
    QStringList nations;
    std::set<QString> seen;   // case-folded; the first spelling met stays
    db::Field &nat = RefClubDB.FieldByName(QStringLiteral("Nat"));
    for (RefClubDB.First(); !RefClubDB.Eof(); RefClubDB.Next()) {
        const QString n = nat.AsString().trimmed();
        if (!n.isEmpty() && seen.insert(n.toCaseFolded()).second)
            nations << n;
    }
    CloseTable(RefClubDB);
    std::stable_sort(nations.begin(), nations.end(),
                     [](const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    for (const QString &n : nations) {
        MemNatDB.Append();
        MemNatDB.FieldByName(QStringLiteral("Nat")).SetAsString(n);
        MemNatDB.Post();
    }
    selectAll(ui->fr_Nat);
    MemNatDB.First();
}

// Changes which kinds are offered, not which one is checked. Going from page 2 with rb_TypNat
// checked to page 3 hides that button; ReadForShow then finds no shown kind checked and falls back
// to rb_TypKat.
void TBereichRlyErgebnisForm::SetPage(int page)
{
    if (page == m_page)
        return;
    m_page = page;
    // On page 4 only rb_TypKat remains, on pages 1 and 5 it is joined by rb_TypBahn.
    const TypPages offered[] = {
        {ui->rb_TypKat, {}},
        {ui->rb_TypKatExt, {2}},
        {ui->rb_TypClub, {2, 3}},
        {ui->rb_TypClubExtEinzeln, {2}},
        {ui->rb_TypClubExtZusammen, {2}},
        {ui->rb_TypNat, {2}},
        {ui->rb_TypTeiln, {2, 3}},
        {ui->rb_TypEinzelKat, {2, 3}},
        {ui->rb_TypEinzelBahn, {2, 3}},
        {ui->rb_TypBahn, {1, 2, 3, 5}},
    };
    for (const TypPages &t : offered)
        t.button->setVisible(t.pages.size() == 0 ||
                             std::find(t.pages.begin(), t.pages.end(), page) != t.pages.end());
    ui->gb_RlyLNrAusw->setVisible(page == 1 || page == 5);
    ui->gb_RlyLNrAuswBahn->setVisible(page == 1 || page == 5);
    ui->gb_DrAutoSelect->setVisible(page == 5);
    applyLayoutRule();
}

// The layout box depends on both the page and the checked kind, so SetPage and TypClick each have
// to apply this rule after their change.
void TBereichRlyErgebnisForm::applyLayoutRule()
{
    ui->gb_Layout->setVisible((m_page == 2 || m_page == 4) && !ui->rb_TypEinzelKat->isChecked() &&
                              !ui->rb_TypEinzelBahn->isChecked());
}

// Derives the panels from the checked kind. With rb_TypClubExtEinzeln, for example, pn_Club and
// gb_ClubExtAnzKat are shown while gb_UTeiln is hidden. A change here also changes which inputs
// are checked and stored on OK.
void TBereichRlyErgebnisForm::showPanels()
{
    const bool kat = ui->rb_TypKat->isChecked() || ui->rb_TypKatExt->isChecked() || ui->rb_TypEinzelKat->isChecked();
    const bool club = ui->rb_TypClub->isChecked() || ui->rb_TypClubExtEinzeln->isChecked() ||
                      ui->rb_TypClubExtZusammen->isChecked();
    const bool bahn = ui->rb_TypBahn->isChecked() || ui->rb_TypEinzelBahn->isChecked();
    ui->pn_Kat->setVisible(kat);
    ui->gb_EinzelKatLNr->setVisible(ui->rb_TypEinzelKat->isChecked());
    ui->pn_Club->setVisible(club);
    ui->gb_UTeiln->setVisible(ui->rb_TypClub->isChecked());
    ui->gb_ClubExtAnzKat->setVisible(club && !ui->rb_TypClub->isChecked());
    ui->pn_Nat->setVisible(ui->rb_TypNat->isChecked());
    ui->fr_Teiln->setVisible(ui->rb_TypTeiln->isChecked());
    ui->pn_Bahnen->setVisible(bahn);
    updateAllButtons();
}

void TBereichRlyErgebnisForm::updateAllButtons()
{
    // Only the shown list's "Alles markieren/loeschen" carries its letter.
    for (TBerAuswFrame *f : {ui->fr_Kat, ui->fr_Club, ui->fr_Nat, ui->fr_Teiln, ui->fr_Bahnen}) {
        // fr_Teiln is shown and hidden itself, the other frames through the panel that holds them.
        const QWidget *area = f == ui->fr_Teiln ? static_cast<QWidget *>(f) : f->parentWidget();
        if (auto *all = f->findChild<QPushButton *>(QStringLiteral("btn_Alles")))
            all->setText(shown(area) ? TranslateCaption(QStringLiteral("Alles ma&rkieren/loeschen")) : QString());
    }
}

void TBereichRlyErgebnisForm::TypClick()
{
    showPanels();
    applyLayoutRule();
}

namespace {

// "Wieviele Staffeln?": the number only with "Nur die ersten", "keine N Ang"
// only with "Alle".
void anzTyp(QRadioButton *alle, QRadioButton *zahl, TPmIntegerEdit *number, QCheckBox *noNAng, QWidget *dialog)
{
    number->setEnabled(zahl->isChecked());
    noNAng->setEnabled(alle->isChecked());
    // InitDialog comes through here too, before the dialog is on screen, and must not move the
    // focus then.
    if (zahl->isChecked() && dialog->isVisible())
        number->setFocus();
}

} // namespace

void TBereichRlyErgebnisForm::AnzTypKatClick()
{
    anzTyp(ui->rb_DrErgAnzTypAlleKat, ui->rb_DrErgAnzTypZahlKat, ui->fld_DrErgAnzKat, ui->cb_keineNAngKat, this);
}

void TBereichRlyErgebnisForm::AnzTypBahnClick()
{
    anzTyp(ui->rb_DrErgAnzTypAlleBahn, ui->rb_DrErgAnzTypZahlBahn, ui->fld_DrERgAnzBahn, ui->cb_keineNangBahn,
           this);
}

void TBereichRlyErgebnisForm::EinzelKatLNrOKClick()
{
    ui->fld_EinzelKatLNr->setEnabled(ui->fld_EinzelKatLNrOK->isChecked());
}

namespace {

// Lets the leg edit follow its radio button. The focus moves there only when the edit has just
// become usable, so a second click on the same button does not pull it back.
void rlyLNr(QRadioButton *ausw, TPmIntegerEdit *leg, QWidget *dialog)
{
    const bool was = leg->isEnabled();
    leg->setEnabled(ausw->isChecked());
    if (!was && leg->isEnabled() && dialog->isVisible())
        leg->setFocus();
}

} // namespace

void TBereichRlyErgebnisForm::RlyLNrClick()
{
    rlyLNr(ui->rb_RlyLNrAusw, ui->fld_RlyLnrAusw, this);
}

void TBereichRlyErgebnisForm::RlyLNrBahnClick()
{
    rlyLNr(ui->rb_RlyLNrAuswBAhn, ui->fld_RlyLNrAuswBAhn, this);
}

// Replaces the category marks, including those set by hand, by the ones of the chosen type. Index
// 0 marks everything; index n marks the rows whose type field equals n - 1, so index 3 looks for
// the value 2. A null field reads as -1 and is marked only under index 0.
void TBereichRlyErgebnisForm::KatTypClick()
{
    ui->fld_KatTyp1->setEnabled(ui->rb_KatTyp1->isChecked());
    ui->fld_KatTyp2->setEnabled(ui->rb_KatTyp2->isChecked());
    // Until the constructor is done only the enabled states follow; the marks made by InitDialog
    // stay.
    if (m_constructing)
        return;
    TPmDBAuswahlGrid *grid = ui->fr_Kat->Grid();
    grid->ClearSelection();
    const bool first = ui->rb_KatTyp1->isChecked();
    const int n = (first ? ui->fld_KatTyp1 : ui->fld_KatTyp2)->currentIndex();
    const QString field = first ? QStringLiteral("KatTyp1") : QStringLiteral("KatTyp2");
    // row is counted in step with the cursor, so the grid's row numbers have to match the table's
    // current order and filter.
    int row = 0;
    for (KatDB.First(); !KatDB.Eof(); KatDB.Next(), ++row) {
        if (n <= 0 || intOr(KatDB.FieldByName(field), -1) == n - 1)
            grid->SelectRow(row, true);
    }
    // Only index 0 counts as everything selected, even when a type happens to cover each row.
    grid->AllSelected = n <= 0;
    KatDB.First();
    ui->fr_Kat->UpdateCounter(false);
    grid->viewport()->update();
}

// The dialog outlives the single list, so the tables are read again each time before the counters
// are updated.
void TBereichRlyErgebnisForm::ReadForShow()
{
    for (db::Table *t : {&KatDB, &BahnenDB, &ClubDB, &TeilnDB, &SubTeilnDB})
        t->Refresh();
    for (TBerAuswFrame *f : {ui->fr_Kat, ui->fr_Club, ui->fr_Nat, ui->fr_Teiln, ui->fr_Bahnen})
        f->UpdateCounter(true);
    // A page change may have hidden the checked kind. rb_TypKat, the one kind offered on every
    // page, then takes its place.
    bool any = false;
    for (QRadioButton *rb : typeButtons())
        any = any || (shown(rb) && rb->isChecked());
    if (!any) {
        ui->rb_TypKat->setChecked(true);
        TypClick();
    }
}

// Collects the keys of the marked rows in the dataset's current order, so the order chosen in the
// frame is also the order of the result. A missing or closed dataset gives an empty list, which
// CheckInput treats as nothing selected.
std::vector<int> TBereichRlyErgebnisForm::selectedKeys(TBerAuswFrame *frame, const char *field) const
{
    db::DataSet *ds = frame->Grid()->DataSet();
    std::vector<int> keys;
    if (!ds || !ds->Active())
        return keys;
    // The walk moves the cursor that the grid shows, so the place is kept and restored while its
    // bookmark is still valid.
    const db::Bookmark here = ds->GetBookmark();
    for (ds->First(); !ds->Eof(); ds->Next())
        if (frame->Grid()->IsSelected(ds->GetBookmark()))
            keys.push_back(ds->FieldByName(QLatin1String(field)).AsInteger());
    if (here.isValid() && ds->BookmarkValid(here))
        ds->GotoBookmark(here);
    return keys;
}

std::vector<int> TBereichRlyErgebnisForm::SelectedKatNr() const
{
    return selectedKeys(ui->fr_Kat, "KatNr");
}

std::vector<int> TBereichRlyErgebnisForm::SelectedClubNr() const
{
    return selectedKeys(ui->fr_Club, "ClubNr");
}

std::vector<int> TBereichRlyErgebnisForm::SelectedBahnNr() const
{
    return selectedKeys(ui->fr_Bahnen, "BahnNr");
}

// Teams are identified by IdNr, not by the StartNr that the grid shows.
std::vector<int> TBereichRlyErgebnisForm::SelectedTeams() const
{
    return selectedKeys(ui->fr_Teiln, "IdNr");
}

QStringList TBereichRlyErgebnisForm::SelectedNations() const
{
    QStringList nations;
    // Walking moves the cursor, which a const method may not do on its member, hence the cast.
    // Unlike selectedKeys this walk ends on the first row instead of returning to the old one.
    db::DataSet &ds = const_cast<db::MemTable &>(MemNatDB);
    if (!ds.Active())
        return nations;
    for (ds.First(); !ds.Eof(); ds.Next())
        if (ui->fr_Nat->Grid()->IsSelected(ds.GetBookmark()))
            nations << ds.FieldByName(QStringLiteral("Nat")).AsString();
    ds.First();
    return nations;
}

QString TBereichRlyErgebnisForm::SubIndex() const
{
    // value() gives a default entry instead of failing when nothing is selected and the index is
    // -1.
    return ui->fld_RptSubIndex->Keys().value(ui->fld_RptSubIndex->currentIndex());
}

bool TBereichRlyErgebnisForm::KatPanelShown() const
{
    return shown(ui->pn_Kat);
}

bool TBereichRlyErgebnisForm::BahnPanelShown() const
{
    return shown(ui->pn_Bahnen);
}

// Leaves the running command by the silent abort, so the code after a refusal does not run;
// checkLeg counts on that before it reads the number.
void TBereichRlyErgebnisForm::refuse(const QString &message, QWidget *focus)
{
    RefuseField(focus, message);
}

// A leg of 10 passes and 11 is refused. There is no lower limit here; btn_OKClick clamps what it
// stores to 0 to 10.
void TBereichRlyErgebnisForm::checkLeg(TPmIntegerEdit *edit)
{
    if (edit->text().trimmed().isEmpty())
        refuse(QStringLiteral("unvollstaendige Eingabe"), edit);
    if (edit->Value() > 10)
        refuse(QStringLiteral("Maximal 10 Laeufer pro Staffel erlaubt"), edit);
}

// Looks at the shown panels only and stops at the first refusal, so an empty input in a hidden
// panel does not block OK.
void TBereichRlyErgebnisForm::CheckInput()
{
    if (shown(ui->pn_Club)) {
        if (SelectedClubNr().empty())
            refuse(QStringLiteral("Kein Verein ausgewaehlt"));
        if ((ui->rb_TypClubExtEinzeln->isChecked() || ui->rb_TypClubExtZusammen->isChecked()) &&
            numberOf(ui->fld_ClubExtAnzKat) < 1)
            refuse(QStringLiteral("unvollstaendige Eingabe"), ui->fld_ClubExtAnzKat);
    }
    if (shown(ui->pn_Kat)) {
        if (SelectedKatNr().empty())
            refuse(QStringLiteral("Keine Kategorie ausgewaehlt"));
        // The number edit is enabled only together with its zahl button, so an empty number
        // matters only in that case.
        if (ui->fld_DrErgAnzKat->isEnabled() && ui->fld_DrErgAnzKat->text().trimmed().isEmpty())
            refuse(QStringLiteral("unvollstaendige Eingabe"), ui->fld_DrErgAnzKat);
        if (shown(ui->gb_RlyLNrAusw) && ui->rb_RlyLNrAusw->isChecked())
            checkLeg(ui->fld_RlyLnrAusw);
        if (shown(ui->gb_EinzelKatLNr) && ui->fld_EinzelKatLNrOK->isChecked())
            checkLeg(ui->fld_EinzelKatLNr);
    }
    if (shown(ui->pn_Bahnen)) {
        if (SelectedBahnNr().empty())
            refuse(QStringLiteral("Keine Bahn ausgewaehlt"));
        if (ui->fld_DrERgAnzBahn->isEnabled() && ui->fld_DrERgAnzBahn->text().trimmed().isEmpty())
            refuse(QStringLiteral("unvollstaendige Eingabe"), ui->fld_DrERgAnzBahn);
        if (shown(ui->gb_RlyLNrAuswBahn) && ui->rb_RlyLNrAuswBAhn->isChecked())
            checkLeg(ui->fld_RlyLNrAuswBAhn);
    }
    if (shown(ui->fr_Teiln) && SelectedTeams().empty())
        refuse(QStringLiteral("Keine Staffel ausgewaehlt"));
    if (shown(ui->pn_Nat)) {
        if (SelectedNations().isEmpty())
            refuse(QStringLiteral("Kein Verein ausgewaehlt"));
        if (numberOf(ui->fld_NatAnzKat) < 1)
            refuse(QStringLiteral("unvollstaendige Eingabe"), ui->fld_NatAnzKat);
    }
}

// Checks first and stores afterwards: a refusal leaves before the settings are touched, so they
// change only for a choice that was accepted.
void TBereichRlyErgebnisForm::btn_OKClick()
{
    setResult(0);
    // Leaving the edit checks its text; a refused text keeps the focus there.
    if (!MoveFocusTo(ui->btn_OK))
        silentAbort();
    CheckInput();
    if (RlyAppCfg) {
        // The coding mirrors InitDialog: 1 for keinOW, 2 for zahl, 0 for alle. The number is
        // stored whichever button is checked, so it is offered again next time.
        const auto store = [](QRadioButton *keinOW, QRadioButton *zahl, TPmIntegerEdit *number) {
            RlyAppCfg->ResultNum = numberOf(number);
            RlyAppCfg->ResultType = keinOW->isChecked() ? 1 : zahl->isChecked() ? 2 : 0;
        };
        if (shown(ui->pn_Bahnen)) {
            store(ui->rb_DrErgAnzTypkeinOWBahn, ui->rb_DrErgAnzTypZahlBahn, ui->fld_DrERgAnzBahn);
            // The alle button stores 0 whatever the edit still holds, and the clamp keeps the
            // number within one byte. While none of the leg boxes is shown, SelLeg keeps its
            // earlier value.
            if (shown(ui->gb_RlyLNrAuswBahn))
                RlyAppCfg->SelLeg = std::uint8_t(
                    ui->rb_RlyLNrAlleBAhn->isChecked() ? 0 : std::clamp(numberOf(ui->fld_RlyLNrAuswBAhn), 0, 10));
        }
        if (shown(ui->pn_Kat)) {
            store(ui->rb_DrErgAnzTypkeinOWKat, ui->rb_DrErgAnzTypZahlKat, ui->fld_DrErgAnzKat);
            if (shown(ui->gb_RlyLNrAusw))
                RlyAppCfg->SelLeg = std::uint8_t(
                    ui->rb_RlyLNrAlle->isChecked() ? 0 : std::clamp(numberOf(ui->fld_RlyLnrAusw), 0, 10));
            if (shown(ui->gb_EinzelKatLNr))
                RlyAppCfg->SelLeg = std::uint8_t(
                    ui->fld_EinzelKatLNrOK->isChecked() ? std::clamp(numberOf(ui->fld_EinzelKatLNr), 0, 10) : 0);
        }
    }
    accept();
}

} // namespace rdesk
