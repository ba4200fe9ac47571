/*
 * Joins each runner record with its team record in a memory table and returns the marked rows as
 * pairs of team and runner number. The constructor defines the fields, opens the database tables,
 * sets the display handlers and fills the rows, all while m_creating keeps the order handler
 * quiet. After that the buttons and the order box work on the memory table and on the marks of the
 * frame's grid. Methods that walk the table move its one cursor, so they switch its controls off
 * during the walk.
 */
#include "courses/reports/RlyBerStrecken.h"

#include "ui_RlyBerStrecken.h"

#include "data/Allgemein.h"
#include "data/Help.h"
#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "frame/BerAusw.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include <QComboBox>
#include <QIntValidator>
#include <QPushButton>

namespace rdesk {

namespace {

// Orders of the list: caption and sort fields.
const QStringList OrderCaptions{QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."),
                                QStringLiteral("Verein"), QStringLiteral("Kategorie"), QStringLiteral("Chipnr")};
// Matched to the captions by position, because the index of the order box picks the entry: index
// 2, "Verein", sorts by ClubNr, then StartNr, then LNr. A new order needs an entry in both lists.
const QStringList OrderFields{QStringLiteral("StIdNr;IdNr"), QStringLiteral("StartNr;LNr"),
                              QStringLiteral("ClubNr;StartNr;LNr"), QStringLiteral("KatNr;StartNr;LNr"),
                              QStringLiteral("SIKartenNr")};

} // namespace

TBereichRlyStreckenForm::TBereichRlyStreckenForm(QWidget *owner)
    : TBereichDialog(owner)
    , ui(std::make_unique<Ui::TBereichRlyStreckenForm>())
{
    ui->setupUi(this);
    TranslateDialog();
    setWindowFlags((windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint)
                   & ~Qt::WindowContextHelpButtonHint);
    CenterOnActiveForm(this);
    // Typing is limited to whole numbers from 0 to 99, but the field may stay empty;
    // btn_SelectLNrClick then reads 0.
    ui->fld_LNrAusw->setValidator(new QIntValidator(0, 99, ui->fld_LNrAusw));
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TBereichRlyStreckenForm::btn_OKClick);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btn_Hilfe, &QPushButton::clicked, this, [] { runGuarded([] { ShowHelpContext(RangeHelpContext); }); });
    connectGuarded(ui->btn_SelectLNr, &QPushButton::clicked, this, &TBereichRlyStreckenForm::btn_SelectLNrClick);

    TeilnStMemDB.AddField(QStringLiteral("IdNr"), db::FieldType::Integer);
    TeilnStMemDB.AddField(QStringLiteral("StIdNr"), db::FieldType::Integer);
    TeilnStMemDB.AddField(QStringLiteral("LNr"), db::FieldType::Smallint);
    TeilnStMemDB.AddField(QStringLiteral("Name"), db::FieldType::String, 24);
    TeilnStMemDB.AddField(QStringLiteral("SIKartenNr"), db::FieldType::Integer);
    TeilnStMemDB.AddField(QStringLiteral("KatNr"), db::FieldType::Integer);
    TeilnStMemDB.AddField(QStringLiteral("ClubNr"), db::FieldType::Integer);
    TeilnStMemDB.AddField(QStringLiteral("StartNr"), db::FieldType::Integer);
    TeilnStMemDB.AddField(QStringLiteral("Vorname"), db::FieldType::String, 16);
    TeilnStMemDB.AddField(QStringLiteral("StBez"), db::FieldType::String, 10);
    try {
        // An exception skips the tables after the failing one. If only Kat fails, runners, teams
        // and clubs are open, so the rows are still filled and just the category texts stay empty.
        // This is why later code asks Active() before it uses a table.
        for (auto [table, name] : {std::pair<db::Table *, const char *>{&TeilnDB, "Teiln"}, {&TeilnStDB, "TeilnSt"},
                                   {&ClubDB, "Club"}, {&KatDB, "Kat"}}) {
            AttachDialogTable(*table, QLatin1String(name), false);
            table->Open();
        }
        TeilnStMemDB.Close();
        TeilnStMemDB.Open();
    } catch (const std::exception &) {
        // The dialog stays usable with an empty list; the report then finds no runner.
    }
    // An exception above also skips the opening of the memory table, which FillMemTable empties
    // and appends to without asking whether it is active.
    if (!TeilnStMemDB.Active())
        TeilnStMemDB.Open();

    // What the grid shows: category short name, club and team, full name.
    TeilnStMemDB.FieldByName(QStringLiteral("KatNr")).OnGetText = [this](db::Field &f, QString &text, bool) {
        text = KatDB.Active() ? KatKurzById(f.AsInteger(), KatDB) : QString();
    };
    TeilnStMemDB.FieldByName(QStringLiteral("ClubNr")).OnGetText = [this](db::Field &f, QString &text, bool) {
        // ClubText reads the record the cursor stands on, so the Locate has to succeed first; an
        // unknown club gives an empty text.
        const QString club = ClubDB.Active() && ClubDB.Locate(QStringLiteral("ClubNr"), f.AsInteger())
                                 ? ClubText(ClubDB)
                                 : QString();
        // Trimming drops the joining blank when one part is missing: no club and the team "A" give
        // "A", not " A".
        text = (club + u' ' + TeilnStMemDB.FieldByName(QStringLiteral("StBez")).AsString()).trimmed();
    };
    TeilnStMemDB.FieldByName(QStringLiteral("Name")).OnGetText = [this](db::Field &, QString &text, bool) {
        // Takes the whole current row instead of the field passed in, because surname and first
        // name are separate fields.
        text = PersonName(TeilnStMemDB, 0);
    };
    const std::pair<const char *, const char *> labels[] = {{"IdNr", "Nr"}, {"StIdNr", "Staffel"},
                                                            {"Vorname", "Vorname"}, {"StBez", "Bez"},
                                                            {"StartNr", "Stnr"}, {"LNr", "Lnr"},
                                                            {"KatNr", "Kategorie"}, {"ClubNr", "Staffel"},
                                                            {"Name", "Name"}, {"SIKartenNr", "Chip"}};
    for (const auto &[field, label] : labels)
        TeilnStMemDB.FieldByName(QLatin1String(field)).SetDisplayLabel(Translate(QLatin1String(label)));
    if (auto *all = ui->fr_Teiln->findChild<QPushButton *>(QStringLiteral("btn_Alles")))
        all->setText(TranslateCaption(QStringLiteral("Alles &markieren/loeschen")));
    ui->fr_Teiln->SetDataSet(&TeilnStMemDB);
    ui->fr_Teiln->Grid()->SetMultiSelect(true);
    ui->fr_Teiln->Grid()->SetFieldNames({QStringLiteral("StartNr"), QStringLiteral("LNr"), QStringLiteral("KatNr"),
                                         QStringLiteral("ClubNr"), QStringLiteral("Name"),
                                         QStringLiteral("SIKartenNr")});
    ui->fr_Teiln->IndexCombo()->FillIndexList(OrderCaptions, OrderFields);
    connect(ui->fr_Teiln->IndexCombo(), &QComboBox::currentIndexChanged, this,
            [this](int index) { runGuarded([this, index] { fr_Teilnfld_AuswIndexChange(index); }); });
    FillMemTable();
    // Must follow FillMemTable, whose setCurrentIndex(0) can signal a change; until here the order
    // handler ignores it and the rows are sorted once.
    m_creating = false;
}

TBereichRlyStreckenForm::~TBereichRlyStreckenForm()
{
    // The frame is a child widget and is destroyed by the base class, after the members of this
    // class. It has to let go of TeilnStMemDB before that table is gone.
    ui->fr_Teiln->SetDataSet(nullptr);
    TeilnStMemDB.Close();
    for (db::Table *t : {&TeilnDB, &TeilnStDB, &ClubDB, &KatDB})
        t->Close();
}

TBerAuswFrame *TBereichRlyStreckenForm::Frame() const
{
    return ui->fr_Teiln;
}

void TBereichRlyStreckenForm::FillMemTable()
{
    SetHourglass();
    TeilnStMemDB.DisableControls();
    try {
        TeilnStMemDB.EmptyTable();
        if (TeilnStDB.Active() && TeilnDB.Active()) {
            for (TeilnStDB.First(); !TeilnStDB.Eof(); TeilnStDB.Next()) {
                // StIdNr of the runner is the IdNr of his team. A runner with StIdNr 3 takes
                // category, club, start number and StBez from team 3; a runner whose team isn't
                // found gets no row.
                if (!TeilnDB.Locate(QStringLiteral("IdNr"), TeilnStDB.FieldByName(QStringLiteral("StIdNr")).AsInteger()))
                    continue;
                TeilnStMemDB.Append();
                for (const char *f : {"IdNr", "StIdNr", "LNr", "SIKartenNr", "Name", "Vorname"})
                    TeilnStMemDB.FieldByName(QLatin1String(f)).SetValue(TeilnStDB.FieldByName(QLatin1String(f)).Value());
                for (const char *f : {"KatNr", "ClubNr", "StartNr", "StBez"})
                    TeilnStMemDB.FieldByName(QLatin1String(f)).SetValue(TeilnDB.FieldByName(QLatin1String(f)).Value());
                TeilnStMemDB.Post();
            }
        }
    } catch (...) {
        // Without this an error would leave the grid cut off from the table and the hourglass
        // showing.
        TeilnStMemDB.EnableControls();
        RestoreCursor();
        throw;
    }
    TeilnStMemDB.EnableControls();
    RestoreCursor();
    ui->fr_Teiln->IndexCombo()->setCurrentIndex(0);
    // Sorted directly, since setting the box to 0 signals nothing when it is already at 0, and the
    // handler does nothing during construction.
    TeilnStMemDB.SortOnFields(OrderFields.at(0), true);
    ui->fr_Teiln->IndexChanged();
    TeilnStMemDB.First();
    ui->fr_Teiln->UpdateCounter(false);
}

void TBereichRlyStreckenForm::FormShow()
{
    // The rows stay; each takes its runner's current card number.
    if (TeilnStDB.Active())
        TeilnStDB.Refresh();
    if (TeilnDB.Active())
        TeilnDB.Refresh();
    TeilnStMemDB.DisableControls();
    // The loop below moves the cursor, so the current row is remembered to return to it.
    const db::Bookmark here = TeilnStMemDB.GetBookmark();
    for (TeilnStMemDB.First(); !TeilnStMemDB.Eof(); TeilnStMemDB.Next()) {
        // A runner whose record can't be found keeps his row and the card number it had.
        if (!TeilnStDB.Active()
            || !TeilnStDB.Locate(QStringLiteral("IdNr"), TeilnStMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger()))
            continue;
        TeilnStMemDB.Edit();
        TeilnStMemDB.FieldByName(QStringLiteral("SIKartenNr"))
            .SetValue(TeilnStDB.FieldByName(QStringLiteral("SIKartenNr")).Value());
        TeilnStMemDB.Post();
    }
    if (TeilnStMemDB.BookmarkValid(here))
        TeilnStMemDB.GotoBookmark(here);
    TeilnStMemDB.EnableControls();
    ui->fr_Teiln->UpdateCounter(true);
}

void TBereichRlyStreckenForm::btn_SelectLNrClick()
{
    const int leg = ui->fld_LNrAusw->text().toInt();
    TPmDBAuswahlGrid *grid = ui->fr_Teiln->Grid();
    grid->ClearSelection();
    // Earlier marks are dropped first, so legs don't add up: choosing leg 1 and then leg 2 leaves
    // only leg 2 marked.
    grid->AllSelected = false;
    TeilnStMemDB.DisableControls();
    // Row numbers are collected in the current sort order and marked only once the controls are on
    // again. With the legs 1, 2, 3, 1, 2, 3 in the list, leg 2 gives rows 1 and 4, counted from 0.
    QList<int> rows;
    int row = 0;
    for (TeilnStMemDB.First(); !TeilnStMemDB.Eof(); TeilnStMemDB.Next(), ++row)
        if (TeilnStMemDB.FieldByName(QStringLiteral("LNr")).AsInteger() == leg)
            rows << row;
    TeilnStMemDB.First();
    TeilnStMemDB.EnableControls();
    for (int r : rows)
        grid->SelectRow(r, true);
    ui->fr_Teiln->HasSelection = grid->SelectedCount() > 0;
    ui->fr_Teiln->UpdateCounter(false);
}

void TBereichRlyStreckenForm::fr_Teilnfld_AuswIndexChange(int index)
{
    // A combo box reports -1 when it has no current entry, and OrderFields.at() must not be called
    // with an index outside the list.
    if (m_creating || index < 0 || index >= OrderFields.size())
        return;
    TeilnStMemDB.SortOnFields(OrderFields.at(index), true);
    ui->fr_Teiln->IndexChanged();
}

void TBereichRlyStreckenForm::btn_OKClick()
{
    setResult(0);
    // Takes the focus from the leg field or the grid before the marks are counted.
    ui->btn_OK->setFocus();
    if (ui->fr_Teiln->Grid()->SelectedCount() == 0) {
        ShowError(QStringLiteral("Kein Teilnehmer ausgewaehlt"));
        silentAbort();
    }
    accept();
}

QList<TLegRunner> TBereichRlyStreckenForm::MarkedRunners()
{
    QList<TLegRunner> runners;
    TPmDBAuswahlGrid *grid = ui->fr_Teiln->Grid();
    TeilnStMemDB.DisableControls();
    // Marks are tested by bookmark, row by row, so the result follows the sort order and not the
    // order of marking. Each pair holds the team first: runner 12 of team 3 becomes {3, 12}.
    // Afterwards the cursor is on the first row, not where it was.
    for (TeilnStMemDB.First(); !TeilnStMemDB.Eof(); TeilnStMemDB.Next())
        if (grid->IsSelected(TeilnStMemDB.GetBookmark()))
            runners.append({TeilnStMemDB.FieldByName(QStringLiteral("StIdNr")).AsInteger(),
                            TeilnStMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger()});
    TeilnStMemDB.First();
    TeilnStMemDB.EnableControls();
    return runners;
}

} // namespace rdesk
