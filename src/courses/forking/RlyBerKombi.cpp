/*
 * Fills an in-memory table with course combinations and shows it in a selection frame with
 * multiple marking. Filling opens four database tables, copies the rows BuildKombiList delivers
 * into KombiMemDB and closes the tables again, so the grid works on the copy alone. The first
 * showing triggers the fill, later ones reuse the list until a refresh. The checkbox only switches
 * a record filter on that copy and never reads the database. Accepting needs at least one marked
 * row.
 */
#include "courses/forking/RlyBerKombi.h"

#include "courses/forking/KombiDb.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/WKDatenAllg.h"

#include "frame/BerAusw.h"
#include "data/Help.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include "ui_RlyBerKombi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

namespace rdesk {

TBereichRlyKombiForm::TBereichRlyKombiForm(QWidget *owner)
    : TRangeDialog(owner)
    , ui(std::make_unique<Ui::TBereichRlyKombiForm>())
{
    ui->setupUi(this);
    // The selection frame translates its own texts; the dialog does not translate them twice.
    ui->fr_Kombi->setProperty("noTranslation", true);
    // The mark has to be on the frame's children before TranslateComponent walks the dialog, or
    // their texts would be translated a second time.
    for (QObject *part : ui->fr_Kombi->findChildren<QObject *>())
        part->setProperty("noTranslation", true);
    TranslateComponent(this);
    // This button lies in the frame and so carries the noTranslation mark; its caption is set and
    // translated by hand.
    if (auto *all = ui->fr_Kombi->findChild<QPushButton *>(QStringLiteral("btn_Alles")))
        all->setText(TranslateCaption(QStringLiteral("Alles &markieren/loeschen")));
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint) & ~Qt::WindowContextHelpButtonHint);
    KombiMemDB.AddField(QStringLiteral("BahnNr"), db::FieldType::Integer);
    KombiMemDB.AddField(QStringLiteral("Var"), db::FieldType::String, 10);
    KombiMemDB.AddField(QStringLiteral("Bez"), db::FieldType::String, 30);
    KombiMemDB.AddField(QStringLiteral("Anz"), db::FieldType::Integer);
    // Only defines the condition; it takes effect while SetFiltered(true) is set. Anz 0 is a
    // combination no runner uses.
    KombiMemDB.SetOnFilterRecord([](db::DataSet &ds) { return ds.FieldByName(QStringLiteral("Anz")).AsInteger() > 0; });
    for (auto [table, name] : {std::pair<db::Table *, const char *>{&BAhnenDB, "Bahnen"}, {&KatDB, "Kat"},
                               {&TeilnDB, "Teiln"}, {&TeilnStDB, "TeilnSt"}}) {
        if (UrWKDaten)
            UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    OpenTable(BAhnenDB);
    CloseTable(BAhnenDB);
    KombiMemDB.Open();
    KombiMemDB.FieldByName(QStringLiteral("BahnNr")).SetDisplayLabel(Translate(QStringLiteral("Nr")));
    KombiMemDB.FieldByName(QStringLiteral("Var")).SetDisplayLabel(Translate(QStringLiteral("Kombination")));
    KombiMemDB.FieldByName(QStringLiteral("Bez")).SetDisplayLabel(Translate(QStringLiteral("Bahn")));
    ui->fr_Kombi->SetDataSet(&KombiMemDB);
    ui->fr_Kombi->Grid()->SetMultiSelect(true);
    ui->fr_Kombi->Grid()->AllSelected = false;
    ui->fr_Kombi->Grid()->SetFieldNames({QStringLiteral("BahnNr"), QStringLiteral("Bez"), QStringLiteral("Var")});
    // The list has one fixed order, so the combo box merely names it and is disabled.
    ui->fr_Kombi->IndexCombo()->addItem(Translate(QStringLiteral("Kombination")));
    ui->fr_Kombi->IndexCombo()->setEnabled(false);
    connectGuarded(ui->btn_Refresh, &QPushButton::clicked, this, &TBereichRlyKombiForm::btn_RefreshClick);
    connectGuarded(ui->btn_JumpBahn, &QPushButton::clicked, this, &TBereichRlyKombiForm::btn_JumpBahnClick);
    connectGuarded(ui->fld_UsedKombisOnly, &QCheckBox::clicked, this, &TBereichRlyKombiForm::fld_UsedKombisOnlyClick);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TBereichRlyKombiForm::btn_OKClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btn_Hilfe, &QPushButton::clicked, this, [] { runGuarded([] { ShowHelpContext(10110); }); });
    CenterOnActiveForm(this);
}

// The widgets belong to the dialog and are deleted by the base class destructor, after the member
// KombiMemDB is gone. Detaching here keeps the frame from holding a pointer to a destroyed table.
TBereichRlyKombiForm::~TBereichRlyKombiForm()
{
    ui->fr_Kombi->SetDataSet(nullptr);
}

TBerAuswFrame *TBereichRlyKombiForm::Frame() const
{
    return ui->fr_Kombi;
}

// m_built is set only after FillKombis has succeeded, so a fill that threw is tried again at the
// next showing.
void TBereichRlyKombiForm::ReadForShow()
{
    if (!m_built)
        ShowKombis();
}

// Leaves marks and m_built alone; ShowKombis does that part. Whichever way the fill ends, the
// tables are closed, the cursor is restored and the controls are enabled again.
void TBereichRlyKombiForm::FillKombis()
{
    SetHourglass();
    QStringList bounded;
    KombiMemDB.DisableControls();
    try {
        KombiMemDB.EmptyTable();
        for (db::Table *t : {&BAhnenDB, &KatDB, &TeilnDB, &TeilnStDB})
            OpenTable(*t);
        for (const TKombiRow &row : BuildKombiList(BAhnenDB, KatDB, TeilnDB, TeilnStDB, &bounded)) {
            KombiMemDB.Append();
            KombiMemDB.FieldByName(QStringLiteral("BahnNr")).SetAsInteger(row.BahnNr);
            KombiMemDB.FieldByName(QStringLiteral("Var")).SetAsString(row.Var);
            KombiMemDB.FieldByName(QStringLiteral("Bez")).SetAsString(row.Bez);
            KombiMemDB.FieldByName(QStringLiteral("Anz")).SetAsInteger(row.Anz);
            KombiMemDB.Post();
        }
    } catch (...) {
        // The same cleanup as on the normal path, before the error goes on to the caller. Without
        // it the grid would stay cut off from its data and the hourglass would remain.
        for (db::Table *t : {&BAhnenDB, &KatDB, &TeilnDB, &TeilnStDB})
            CloseTable(*t);
        RestoreCursor();
        KombiMemDB.EnableControls();
        throw;
    }
    for (db::Table *t : {&BAhnenDB, &KatDB, &TeilnDB, &TeilnStDB})
        CloseTable(*t);
    RestoreCursor();
    KombiMemDB.EnableControls();
    KombiMemDB.First();
    // The message waits until the cursor and the controls are back to normal, so the finished list
    // is behind it.
    if (!bounded.isEmpty())
        ShowInfo(windowTitle(),
                 Translate(QStringLiteral("Bahnen mit mehr als 9999 Kombinationen zeigen nur die benutzten Kombinationen:"))
                     + QStringLiteral("\n") + bounded.join(QStringLiteral("\n")));
}

void TBereichRlyKombiForm::ShowKombis()
{
    FillKombis();
    m_built = true;
    ui->fr_Kombi->Grid()->MarkSortColumns();
    ui->fr_Kombi->Grid()->AllSelected = false;
    ui->fr_Kombi->Grid()->ClearSelection();
    ui->fr_Kombi->UpdateCounter(true);
    KombiMemDB.First();
}

// setChecked does not emit clicked, so the handler is called directly; otherwise the box would
// change and the filter would not.
void TBereichRlyKombiForm::SetUsedOnly(bool on)
{
    ui->fld_UsedKombisOnly->setChecked(on);
    fld_UsedKombisOnlyClick();
}

// Switching the filter drops the marks and returns to the first row, so no mark is left on a row
// the filter now hides.
void TBereichRlyKombiForm::fld_UsedKombisOnlyClick()
{
    KombiMemDB.SetFiltered(ui->fld_UsedKombisOnly->isChecked());
    KombiMemDB.Refresh();
    ui->fr_Kombi->Grid()->AllSelected = false;
    ui->fr_Kombi->Grid()->ClearSelection();
    ui->fr_Kombi->UpdateCounter(true);
    KombiMemDB.First();
}

void TBereichRlyKombiForm::btn_RefreshClick()
{
    KombiMemDB.DisableControls();
    // Unchecking in code does not run the click handler, therefore the filter is switched off
    // explicitly as well. The rebuilt list then starts with every combination, used or not.
    ui->fld_UsedKombisOnly->setChecked(false);
    KombiMemDB.SetFiltered(false);
    KombiMemDB.EnableControls();
    ShowKombis();
}

// Moves from the current row to the first row with another BahnNr: with rows 1, 1, 2 and the
// cursor on the first, two steps lead to course 2. This relies on the rows of a course standing
// together. On the last course the loop stops at Eof.
void TBereichRlyKombiForm::btn_JumpBahnClick()
{
    if (KombiMemDB.IsEmpty())
        return;
    const int nr = KombiMemDB.FieldByName(QStringLiteral("BahnNr")).AsInteger();
    while (!KombiMemDB.Eof() && KombiMemDB.FieldByName(QStringLiteral("BahnNr")).AsInteger() == nr)
        KombiMemDB.Next();
    ui->fr_Kombi->Grid()->scrollTo(ui->fr_Kombi->Grid()->currentIndex(), QAbstractItemView::PositionAtCenter);
}

void TBereichRlyKombiForm::btn_OKClick()
{
    // Keeps the result at rejected until accept() sets it, also when the check below ends the
    // click.
    setResult(0);
    if (ui->fr_Kombi->Grid()->SelectedCount() == 0) {
        ShowError(QStringLiteral("Keine Kombination ausgewaehlt"));
        // Has to leave the method, since accept() follows and would close the dialog with nothing
        // marked.
        silentAbort();
    }
    accept();
}

} // namespace rdesk
