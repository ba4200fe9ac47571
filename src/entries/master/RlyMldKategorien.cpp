/*
 * Lets the user edit the categories of a relay event, merge two of them, and put them out as a
 * report, labels and interface lines. ChildDB carries the edits and RptDB, a second table object
 * on the same table, carries the output. Teams (TeilnDB) and their legs (TeilnStDB) depend on a
 * category, so renumbering and deleting are refused while teams use it. A new number of legs
 * changes the teams in the same transaction as the category: BeforePostCheck opens it in m_legTx,
 * and the write or failure events of ChildDB end it through endLegTransaction.
 */
#include "entries/master/RlyMldKategorien.h"

#include "entries/master/MasterHelpers.h"
#include "entries/master/MoveKat.h"

#include "entries/dialogs/BerKat.h"
#include "entries/dialogs/SuchKat.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/LabelJob.h"
#include "data/NavWKDaten.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "data/WKInterface.h"
#include "frame/ModalDialog.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "report/PmLabels.h"
#include "report/RptGrids.h"

#include "ui_RlyMldKategorien.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace rdesk {

namespace {

const QString KatNr = QStringLiteral("KatNr");
const QString AnzL = QStringLiteral("AnzL");
const QString StLNrKey = QStringLiteral("StIdNr;LNr");
// Upper limit for the legs of a category and also the last leg number teamHasLegs looks at. Both
// uses have to agree, or surplus legs could go unnoticed.
constexpr int MaxLegs = 10;

// Report field ids of the category list.
enum : int {
    rfKatNr = 9,
    rfKatKurz = 15,
    rfKatLang = 3,
    rfAnzL = 81,
    rfStartgeld = 17,
    rfStartgeld2 = 49,
    rfKatTx = 35,
    rfKatTyp1 = 54,
    rfKatTyp2 = 55,
};

// Label field of the report title on a category label.
constexpr int lfReportTitle = 12;

QAction *viewItem(QMenu *menu, const QString &caption, const char *name)
{
    QAction *a = menu->addAction(caption);
    a->setObjectName(QString::fromLatin1(name));
    a->setCheckable(true);
    return a;
}

// Shared by the grid (constructor and InitView) and by the field labels in OpenTables, so that
// captions are kept in one place.
QList<TColumnSpec> gridColumns()
{
    return {{KatNr, QStringLiteral("Nr"), 5},
                                      {QStringLiteral("KatKurz"), QStringLiteral("Kurz"), 6},
                                      {QStringLiteral("KatLang"), QStringLiteral("Lang"), 20},
                                      {AnzL, QStringLiteral("Rly_NoLegs"), 9},
                                      {QStringLiteral("Startgeld"), QStringLiteral("Startgeld"), 10},
                                      {QStringLiteral("KatTx"), QStringLiteral("Text"), 30},
                                      {QStringLiteral("Startgeld2"), QStringLiteral("Start_fee2"), 12},
                                      {QStringLiteral("KatTyp1"), QStringLiteral("Cat_Type1"), 16},
                                      {QStringLiteral("KatTyp2"), QStringLiteral("Cat_Type2"), 16}};
}

} // namespace

TRlyMldKategorienForm::TRlyMldKategorienForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TRlyMldKategorienForm>())
{
    ui->setupUi(WorkContent);
    SetGridColumns(*ui->ChildDBGrid, gridColumns());
    HelpContext = 2070;
    TeilnDB.setObjectName(QStringLiteral("TeilnDB"));
    TeilnStDB.setObjectName(QStringLiteral("TeilnStDB"));

    miMoveKat = miBearbeiten->addAction(QStringLiteral("&Kategorien zusammenlegen"));
    miMoveKat->setObjectName(QStringLiteral("miMoveKat"));
    miMitKatTx = viewItem(miView, QStringLiteral("&Zusatztext"), "miMitKatTx");
    miShowStartGeld2 = viewItem(miView, QStringLiteral("S&tart_fee2"), "miShowStartGeld2");
    miShowKatTyp1 = viewItem(miView, QStringLiteral("Cat_type&1"), "miShowKatTyp1");
    miShowKatTyp2 = viewItem(miView, QStringLiteral("Cat_type&2"), "miShowKatTyp2");
    connectGuarded(miMoveKat, &QAction::triggered, this, &TRlyMldKategorienForm::miMoveKatClick);
    connectGuarded(miMitKatTx, &QAction::triggered, this, &TRlyMldKategorienForm::miMitKatTxClick);
    connectGuarded(miShowStartGeld2, &QAction::triggered, this, &TRlyMldKategorienForm::miShowStartGeld2Click);
    connectGuarded(miShowKatTyp1, &QAction::triggered, this, &TRlyMldKategorienForm::miShowKatTyp1Click);
    connectGuarded(miShowKatTyp2, &QAction::triggered, this, &TRlyMldKategorienForm::miShowKatTyp2Click);

    for (QAction *a : {miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
    miOptions->menuAction()->setVisible(false);
    miSuchen->setToolTip(QStringLiteral("Kategorie suchen"));
    miInsert->setToolTip(QStringLiteral("Neue Kategorie"));
    miDelete->setToolTip(QStringLiteral("Kategorie loeschen"));

    // Notes the old number and number of legs while the fields still hold them.
    ChildDB.BeforeEdit.add([this](db::DataSet &) { ChildDBBeforeEdit(); });
    // The teams adjusted for a new number of legs are kept exactly when the
    // category itself is written.
    ChildDB.AfterWrite.add([this](db::DataSet &) { endLegTransaction(true); });
    // A failed post takes the adjusted teams back, so they never have a leg count their category
    // was not saved with.
    ChildDB.OnPostFailed.add([this](db::DataSet &) { endLegTransaction(false); });
}

TRlyMldKategorienForm::~TRlyMldKategorienForm() = default;

// ---- Tables ---------------------------------------------------------------------------------
void TRlyMldKategorienForm::AttachTables()
{
    Grid = ui->ChildDBGrid;
    UrWKDaten->AttachTable(ChildDB);
    ChildDB.SetTableName(QStringLiteral("Kat"));
    UrWKDaten->AttachTable(TeilnDB);
    TeilnDB.SetTableName(QStringLiteral("Teiln"));
    UrWKDaten->AttachTable(TeilnStDB);
    TeilnStDB.SetTableName(QStringLiteral("TeilnSt"));
    // A separate table object for output, so that reports and labels can move through the
    // categories without shifting the record being edited.
    UrWKDaten->AttachTable(RptDB);
    RptDB.SetTableName(QStringLiteral("Kat"));
}

void TRlyMldKategorienForm::OpenTables()
{
    OpenTable(TeilnDB);
    OpenTable(TeilnStDB);
    // adjustTeams selects the teams of one category with SetRange, which works on the current
    // index; without this one the range would not be by category number.
    TeilnDB.SetIndexName(KatNr);
    TeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    OpenTable(ChildDB);
    SetColumnLabels(ChildDB, gridColumns());
    OpenTable(RptDB);
}

void TRlyMldKategorienForm::CloseTables()
{
    // Comes first, while the team tables are still open: a transaction still pending is rolled
    // back and the tables can be refreshed before they close.
    endLegTransaction(false);
    CloseTable(ChildDB);
    CloseTable(RptDB);
    CloseTable(TeilnDB);
    CloseTable(TeilnStDB);
}

void TRlyMldKategorienForm::InitView()
{
    // The position of a text in its list is the number stored in the record, so the lists have to
    // keep the order of the keys. They are emptied first so that a repeated call does not append
    // the texts twice, and filled before the pick lists below copy them.
    m_katTypTexts[0].clear();
    m_katTypTexts[1].clear();
    for (const QString &key : UrWKDaten->KatTyp1Keys)
        m_katTypTexts[0] << Translate(key);
    for (const QString &key : UrWKDaten->KatTyp2Keys)
        m_katTypTexts[1] << Translate(key);

    m_katNrEditor = new TPmFieldEXInteger(this);
    m_katNrEditor->ValidLength = 8;
    m_katNrEditor->SetNegativErlaubt(false);
    m_katNrEditor->SetField(ChildDB, KatNr);
    m_startgeldEditor = new TPmFieldEXCurrency(this);
    m_startgeldEditor->ValidLength = 9;
    m_startgeldEditor->ValidDec = 2;
    m_startgeldEditor->SetNegativErlaubt(false);
    m_startgeldEditor->SetField(ChildDB, QStringLiteral("Startgeld"));
    m_startgeld2Editor = new TPmFieldEXCurrency(this);
    m_startgeld2Editor->ValidLength = 9;
    m_startgeld2Editor->ValidDec = 2;
    m_startgeld2Editor->SetNegativErlaubt(false);
    m_startgeld2Editor->SetField(ChildDB, QStringLiteral("Startgeld2"));
    hookKatTyp(1);
    hookKatTyp(2);

    SetGridColumns(*ui->ChildDBGrid, gridColumns());
    const int typ1 = ui->ChildDBGrid->ColumnOfField(QStringLiteral("KatTyp1"));
    const int typ2 = ui->ChildDBGrid->ColumnOfField(QStringLiteral("KatTyp2"));
    // ColumnOfField gives a negative index for a field without a column, and that must not be used
    // as a column number.
    if (typ1 >= 0)
        ui->ChildDBGrid->Column(typ1).PickList = m_katTypTexts[0];
    if (typ2 >= 0)
        ui->ChildDBGrid->Column(typ2).PickList = m_katTypTexts[1];

    TChildForm::InitView();
    DeleteQuestion = QStringLiteral("Kategorie wirklich loeschen?");
    if (UrWKCfg)
        ReportTitle = UrWKCfg->Name;
    fld_indexname->FillIndexList({QStringLiteral("Nr"), QStringLiteral("Kurz")},
                                 {QString(), QStringLiteral("KatKurz")});
    // Needs the columns set above, since it shows or hides them by field name.
    applyColumnChoices();
}

// Translates between the stored number and the text in the grid: the text at position 2 of the
// list is saved as 2 and shown again through KatTypText. The argument is 1 or 2 and picks both the
// field, KatTyp1 or KatTyp2, and the list at index 0 or 1. It is captured by value because the
// handlers outlive this call.
void TRlyMldKategorienForm::hookKatTyp(int kind)
{
    db::Field &field = ChildDB.FieldByName(QStringLiteral("KatTyp%1").arg(kind));
    field.OnGetText = [this, kind](db::Field &f, QString &text, bool) {
        text = f.IsNull() ? QString() : KatTypText(kind, f.AsInteger());
    };
    field.OnSetText = [this, kind](db::Field &f, const QString &text) {
        try {
            f.SetAsInteger(int(m_katTypTexts[kind - 1].indexOf(text)));
        } catch (const std::exception &) {
            f.SetAsInteger(0);
        }
    };
}

QString TRlyMldKategorienForm::KatTypText(int kind, int value) const
{
    const QStringList &texts = m_katTypTexts[kind == 2 ? 1 : 0];
    return value >= 0 && value < texts.size() ? texts.at(value) : QStringLiteral("???");
}

// ---- Optional columns ------------------------------------------------------------------------
void TRlyMldKategorienForm::applyColumnChoices()
{
    // Without settings the columns and ticks stay as they were.
    if (!NavAppCfg)
        return;
    const std::pair<QAction *, std::pair<bool, const char *>> items[] = {
        {miMitKatTx, {NavAppCfg->UseKatTx, "KatTx"}},
        {miShowStartGeld2, {NavAppCfg->ShowSF2, "Startgeld2"}},
        {miShowKatTyp1, {NavAppCfg->ShowCattype1, "KatTyp1"}},
        {miShowKatTyp2, {NavAppCfg->ShowCattype2, "KatTyp2"}},
    };
    for (const auto &[item, choice] : items) {
        item->setChecked(choice.first);
        ui->ChildDBGrid->ShowColumn(QString::fromLatin1(choice.second), choice.first);
    }
}

// The flag is a reference into the settings, so the choice is stored along with the display. Tick
// and column are both set from the new flag and so cannot differ.
void TRlyMldKategorienForm::toggleColumn(QAction *item, bool &shown, const QString &fieldName)
{
    shown = !shown;
    item->setChecked(shown);
    ui->ChildDBGrid->ShowColumn(fieldName, shown);
}

void TRlyMldKategorienForm::miMitKatTxClick()
{
    toggleColumn(miMitKatTx, NavAppCfg->UseKatTx, QStringLiteral("KatTx"));
}

void TRlyMldKategorienForm::miShowStartGeld2Click()
{
    toggleColumn(miShowStartGeld2, NavAppCfg->ShowSF2, QStringLiteral("Startgeld2"));
}

void TRlyMldKategorienForm::miShowKatTyp1Click()
{
    toggleColumn(miShowKatTyp1, NavAppCfg->ShowCattype1, QStringLiteral("KatTyp1"));
}

void TRlyMldKategorienForm::miShowKatTyp2Click()
{
    toggleColumn(miShowKatTyp2, NavAppCfg->ShowCattype2, QStringLiteral("KatTyp2"));
}

void TRlyMldKategorienForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // The base class has to run first, as merging simply follows the state it leaves the report
    // item in.
    miMoveKat->setEnabled(miReport->isEnabled());
}

// ---- New record and edit ---------------------------------------------------------------------
void TRlyMldKategorienForm::ChildDBBeforeInsert()
{
    TChildForm::ChildDBBeforeInsert();
    // Gathers what the next new record starts with. It has to happen before the insert, because
    // afterwards the fields of ChildDB belong to the empty new record and the category the user
    // stood on can no longer be read there.
    Proposal p;
    p.katNr = NextAutoId(ChildDB, QString(), 1);
    // Without a current category just the number is proposed and the other values stay at the
    // defaults of Proposal.
    if (!ChildDB.IsEmpty() && ChildDB.RecNo() > 0) {
        p.katKurz = ChildDB.FieldByName(QStringLiteral("KatKurz")).AsString();
        p.katLang = ChildDB.FieldByName(QStringLiteral("KatLang")).AsString();
        p.anzL = ChildDB.FieldByName(AnzL).AsInteger();
        p.startgeld = ChildDB.FieldByName(QStringLiteral("Startgeld")).AsFloat();
        p.startgeld2 = ChildDB.FieldByName(QStringLiteral("Startgeld2")).AsFloat();
        p.katTyp1 = ChildDB.FieldByName(QStringLiteral("KatTyp1")).AsInteger();
        p.katTyp2 = ChildDB.FieldByName(QStringLiteral("KatTyp2")).AsInteger();
    }
    m_proposal = p;
}

void TRlyMldKategorienForm::ChildDBNewRecord()
{
    TChildForm::ChildDBNewRecord();
    // Both marks say that the record is new, so BeforePostCheck skips the reference check and the
    // adjustment of teams.
    m_oldKatNr = -1;
    m_oldAnzL = -1;
    // The defaults go in first and the proposal overwrites them; in the other order the copied
    // values would be lost. KatTx is not part of the proposal. The copied KatKurz is a duplicate
    // until the user changes it, and BeforePostCheck refuses to post it.
    RlyWKDaten->SetKatDefaults(ChildDB);
    ChildDB.FieldByName(KatNr).SetAsInteger(m_proposal.katNr);
    ChildDB.FieldByName(QStringLiteral("KatKurz")).SetAsString(m_proposal.katKurz);
    ChildDB.FieldByName(QStringLiteral("KatLang")).SetAsString(m_proposal.katLang);
    ChildDB.FieldByName(AnzL).SetAsInteger(m_proposal.anzL);
    ChildDB.FieldByName(QStringLiteral("Startgeld")).SetAsFloat(m_proposal.startgeld);
    ChildDB.FieldByName(QStringLiteral("Startgeld2")).SetAsFloat(m_proposal.startgeld2);
    ChildDB.FieldByName(QStringLiteral("KatTyp1")).SetAsInteger(m_proposal.katTyp1);
    ChildDB.FieldByName(QStringLiteral("KatTyp2")).SetAsInteger(m_proposal.katTyp2);
}

void TRlyMldKategorienForm::ChildDBBeforeEdit()
{
    // BeforePostCheck needs both old values: the number to find teams that still use it, the legs
    // to see whether teams must be adjusted.
    m_oldKatNr = FieldAsIntDef(ChildDB.FieldByName(KatNr));
    m_oldAnzL = FieldAsIntDef(ChildDB.FieldByName(AnzL));
}

// ---- Record rules ------------------------------------------------------------------------------
void TRlyMldKategorienForm::BeforePostCheck()
{
    TChildForm::BeforePostCheck();
    // Plain field checks come before the questions, so the user is not asked about a record that
    // would be refused anyway. The change to the teams comes last, when nothing else in this
    // method can refuse the record.
    for (const char *name : {"KatNr", "KatKurz", "KatLang", "AnzL", "Startgeld"})
        CheckRequiredField(ChildDB.FieldByName(QString::fromLatin1(name)));
    CheckUniqueField(ChildDB.FieldByName(KatNr), QString(), {}, QStringLiteral("Kategoriennummer schon vorhanden"));
    CheckUniqueField(ChildDB.FieldByName(QStringLiteral("KatKurz")), QString(), {},
                     QStringLiteral("Kurzbezeichnung schon vorhanden"));
    CheckFieldRange(ChildDB.FieldByName(AnzL), 1, MaxLegs);
    const int katNr = ChildDB.FieldByName(KatNr).AsInteger();
    // Only an existing category with a new number gets here. The teams still carry the old one, so
    // that is searched for: changing 5 to 8 is refused while a team has 5.
    if (m_oldKatNr >= 0 && katNr != m_oldKatNr) {
        TeilnDB.Refresh();
        CheckNotReferenced(TeilnDB, ChildDB.FieldByName(KatNr), KatNr, {m_oldKatNr},
                           QStringLiteral("Kategorie wird noch verwendet"));
    }
    // A fee of zero is allowed but has to be confirmed. On No the post ends without a further
    // message and the cursor goes to the fee.
    if (ChildDB.FieldByName(QStringLiteral("Startgeld")).AsFloat() <= 0
        && !AskYesNo(QStringLiteral("Kategorien"), QStringLiteral("Diese Kategorie zahlt kein Startgeld?"))) {
        FocusField(ChildDB.FieldByName(QStringLiteral("Startgeld")));
        silentAbort();
    }
    const int legs = ChildDB.FieldByName(AnzL).AsInteger();
    // New records and unchanged leg counts need no work on the teams, so no transaction is opened
    // for them.
    if (m_oldAnzL < 0 || legs == m_oldAnzL)
        return;
    TeilnDB.Refresh();
    // A category without teams can change its legs without a question.
    if (!TeilnDB.Locate(KatNr, katNr))
        return;
    if (!AskYesNo(QStringLiteral("Kategorien"),
                  QStringLiteral("Sie wollen die Anzahl Runden/Laeufer fuer diese Kategorie veraendern.\\n"
                                 "Damit werden bei allen Staffeln dieser Kategorie Laeufer geloescht oder "
                                 "ergaenzt."))) {
        FocusField(ChildDB.FieldByName(AnzL));
        silentAbort();
    }
    // Held until the category is written (AfterWrite) or the post fails.
    m_legTx = std::make_unique<db::Transaction>(*ChildDB.GetDatabase());
    adjustTeams(katNr, legs);
}

void TRlyMldKategorienForm::adjustTeams(int katNr, int legs)
{
    SetHourglass();
    // Used on both ways out. Its own errors are swallowed so that the cursor is still reset and an
    // exception on its way out is not replaced by another. A range left on TeilnDB would hide the
    // other categories from later checks.
    auto restore = [this] {
        try {
            TeilnDB.CancelRange();
        } catch (const std::exception &) {
        }
        RestoreCursor();
    };
    try {
        // Lower and upper bound are the same, so just the teams of this category are walked.
        TeilnDB.SetRange({katNr}, {katNr});
        TeilnDB.First();
        while (!TeilnDB.Eof()) {
            RlyWKDaten->SyncTeilnSt(TeilnDB, TeilnStDB, legs);
            // The adjustment shows its own failure and goes on; here a team
            // left unadjusted ends the whole change.
            if (!teamHasLegs(TeilnDB.FieldByName(QStringLiteral("IdNr")).AsInteger(), legs))
                silentAbort();
            TeilnDB.Next();
        }
    } catch (...) {
        restore();
        // Passing the error on stops the post; the category must not be saved with teams that are
        // only partly adjusted.
        throw;
    }
    restore();
}

// True when the team has exactly the legs 1 to legs. With legs = 4, legs 1 to 4 have to be found
// and 5 to 10 must be missing, so a leg not removed fails the test just like one not added.
bool TRlyMldKategorienForm::teamHasLegs(int teamId, int legs)
{
    for (int leg = 1; leg <= MaxLegs; ++leg) {
        if (TeilnStDB.Locate(StLNrKey, QVariantList{teamId, leg}) != (leg <= legs))
            return false;
    }
    return true;
}

void TRlyMldKategorienForm::endLegTransaction(bool commit)
{
    // Most writes of a category leave the teams alone, so there is often nothing to end.
    if (!m_legTx)
        return;
    // Taken out of the member first, so that m_legTx is empty whatever happens next. Should the
    // commit throw, the local pointer still destroys the transaction and a second call finds
    // nothing to end.
    std::unique_ptr<db::Transaction> tx = std::move(m_legTx);
    if (commit) {
        tx->commit();
        return;
    }
    tx.reset(); // rolled back: the teams are as they were
    // The tables may still hold the adjusted rows, so they are read again after the rollback. One
    // that cannot be refreshed does not stop the other.
    for (db::Table *t : {&TeilnDB, &TeilnStDB}) {
        try {
            if (t->Active())
                t->Refresh();
        } catch (const std::exception &) {
        }
    }
}

void TRlyMldKategorienForm::BeforeDeleteCheck()
{
    TChildForm::BeforeDeleteCheck();
    TeilnDB.Refresh();
    // Here the number in the field is the one the teams refer to, so no old value is needed.
    CheckNotReferenced(TeilnDB, ChildDB.FieldByName(KatNr), KatNr, {ChildDB.FieldByName(KatNr).AsInteger()},
                       QStringLiteral("Kategorie wird noch verwendet"));
}

// ---- Merge ---------------------------------------------------------------------------------------
void TRlyMldKategorienForm::miMoveKatClick()
{
    // The dialog chooses among the records of RptDB, so categories just entered through ChildDB
    // have to be read in first.
    RptDB.Refresh();
    int from = -1;
    int to = -1;
    const int result = ExecModal(new TMoveKatForm(this, RptDB), [&](TMoveKatForm &form, int r) {
        if (r == QDialog::Accepted) {
            // Copied out while the form is at hand; the move itself starts only after the dialog
            // has ended.
            from = form.KatVon;
            to = form.KatNach;
        }
    });
    if (result == QDialog::Accepted)
        MoveTeams(from, to);
}

int TRlyMldKategorienForm::MoveTeams(int from, int to)
{
    const QString caption = WorkCaption;
    // Not just a shortcut: teams moved onto their own category would never leave the filter, and
    // the loop below would not end.
    if (from == to) {
        ShowInfo(caption, QStringLiteral("Keine Staffeln gefunden"));
        return 0;
    }
    int moved = 0;
    SetHourglass();
    // Runs after success and after failure. The filter has to go because the checks before posting
    // and deleting use the same TeilnDB and would see just one category's teams. A half-finished
    // edit is cancelled before that, and each table has its own try block so that both are
    // handled.
    auto finish = [this] {
        for (db::Table *t : {&TeilnDB, &TeilnStDB}) {
            try {
                if (t->State() == db::dsEdit)
                    t->Cancel();
                t->SetFiltered(false);
                t->SetFilter(QString());
                t->FlushBuffers();
                t->Refresh();
            } catch (const std::exception &) {
            }
        }
        RestoreCursor();
    };
    try {
        TeilnDB.SetFilter(QStringLiteral("KatNr=%1").arg(from));
        TeilnDB.SetFiltered(true);
        // Reads the filtered teams anew, so that the emptiness test and the loop work on the
        // current state.
        TeilnDB.Refresh();
        if (!TeilnDB.IsEmpty()) {
            // All teams move, or none.
            db::Transaction tx(*TeilnDB.GetDatabase());
            TeilnDB.First();
            // Each post takes the first team out of the filter, so the loop starts again at the
            // front instead of calling Next, which could skip a team. With three teams it runs
            // three times, until the filter is empty and moved is 3.
            while (!TeilnDB.IsEmpty()) {
                TeilnDB.Edit();
                TeilnDB.FieldByName(KatNr).SetAsInteger(to);
                TeilnDB.Post(); // the team leaves the filter
                ++moved;
                TeilnDB.First();
            }
            // An exception before this point destroys the transaction uncommitted; that happens
            // before the handler calls finish, whose refresh then reads the teams in their old
            // category.
            tx.commit();
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
    if (moved == 0)
        ShowInfo(caption, QStringLiteral("Keine Staffeln gefunden"));
    else
        ShowInfo(caption, Translate(QStringLiteral("Anzahl Staffeln, die verschoben wurden:")) + QLatin1Char(' ')
                              + QString::number(moved));
    return moved;
}

// ---- Search, report and interface file -----------------------------------------------------------
void TRlyMldKategorienForm::miSuchenClick()
{
    // The search moves ChildDB itself, so the category found is the current one when the grid gets
    // the focus back.
    ExecModal(new TSuchKatForm(this, ChildDB));
    if (Grid)
        Grid->setFocus();
}

void TRlyMldKategorienForm::CreateRangeDialog()
{
    if (!RangeDialog)
        RangeDialog = new TBereichKatForm(this, false);
}

bool TRlyMldKategorienForm::AskReportRange()
{
    return RangeDialog && RangeDialog->exec() == QDialog::Accepted;
}

QList<int> TRlyMldKategorienForm::reportKeys()
{
    // The full list of numbers is made before BuildReport locates the first one, since both move
    // RptDB. Without a range dialog all categories are taken, in the order of RptDB.
    QList<int> keys;
    if (RangeDialog)
        return RangeDialog->MarkedKatNrs(); // in the dialog's sort order
    RptDB.First();
    while (!RptDB.Eof()) {
        keys << RptDB.FieldByName(KatNr).AsInteger();
        RptDB.Next();
    }
    return keys;
}

void TRlyMldKategorienForm::BuildReport()
{
    TChildForm::BuildReport();
    for (int katNr : reportKeys()) {
        // Categories deleted since the numbers were collected are left out.
        if (!RptDB.Locate(KatNr, katNr))
            continue;
        QString row;
        ReportRowHook(row);
        NewIdNr();
        ChildDBReport->AddLineRow(1, row);
    }
}

void TRlyMldKategorienForm::ReportRowHook(QString &text)
{
    // Works on the record RptDB stands on, so the category has to be located beforehand. The
    // finished row goes back through text and is added by BuildReport.
    ChildDBReport->NewLineRow(1, text);
    auto cell = [&](const QString &value, int id) { ChildDBReport->SetLineCell(1, text, value, id, 0); };
    cell(RptDB.FieldByName(KatNr).AsString(), rfKatNr);
    cell(RptDB.FieldByName(QStringLiteral("KatKurz")).AsString(), rfKatKurz);
    cell(RptDB.FieldByName(QStringLiteral("KatLang")).AsString(), rfKatLang);
    cell(RptDB.FieldByName(AnzL).AsString(), rfAnzL);
    cell(FieldMoneyToRptStr(RptDB.FieldByName(QStringLiteral("Startgeld")), true), rfStartgeld);
    cell(FieldMoneyToRptStr(RptDB.FieldByName(QStringLiteral("Startgeld2")), true), rfStartgeld2);
    cell(RptDB.FieldByName(QStringLiteral("KatTx")).AsString(), rfKatTx);
    // The report prints the type as text, whereas the interface file gets the stored number.
    cell(UrWKDaten->KatTyp1Text(RptDB.FieldByName(QStringLiteral("KatTyp1")).AsInteger()), rfKatTyp1);
    cell(UrWKDaten->KatTyp2Text(RptDB.FieldByName(QStringLiteral("KatTyp2")).AsInteger()), rfKatTyp2);
}

void TRlyMldKategorienForm::FillLabels()
{
    if (LabelPrintOut)
        FillLabelsInto(*LabelPrintOut);
}

// Fills the current label from the row ReportMemDB stands on. Unlike FillLabelsInto, it neither
// moves through the rows nor starts a new label.
void TRlyMldKategorienForm::FillOneLabel()
{
    if (LabelPrintOut)
        FillKatLabel(*LabelPrintOut);
}

void TRlyMldKategorienForm::FillLabelsInto(ILabelJob &job)
{
    // The rows of the finished report decide which labels are printed, one per row; without them
    // nothing is done.
    if (!ReportMemDB.Active())
        return;
    for (ReportMemDB.First(); !ReportMemDB.Eof(); ReportMemDB.Next()) {
        job.NextLabel();
        FillKatLabel(job);
    }
}

void TRlyMldKategorienForm::FillKatLabel(ILabelJob &job)
{
    const int katNr = ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    // FillLabelsInto has already started the label, so a category that no longer exists leaves it
    // without fields instead of shifting the following ones.
    if (!RptDB.Locate(KatNr, katNr))
        return;
    job.SetField(ReportTitle, lfReportTitle, 0);
    NavWKDaten->FillKatLabel(job, RptDB, true);
}

void TRlyMldKategorienForm::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    // These nine titles have to stay in the order in which InterfaceDataLine writes its nine
    // values, or the columns of the file no longer match their headings.
    text = JoinTranslatedTitles(options, {QStringLiteral("Katnr"), QStringLiteral("Kurz"), QStringLiteral("Lang"),
                                 QStringLiteral("Rly_NoLegs"), QStringLiteral("Startgeld"),
                                 QStringLiteral("Start_fee2"), QStringLiteral("Cat_type1"),
                                 QStringLiteral("Cat_type2"), QStringLiteral("Text")});
}

void TRlyMldKategorienForm::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    const int katNr = ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    if (!RptDB.Locate(KatNr, katNr)) {
        // The row is kept with a placeholder, so the file has a line for each report row.
        text = QStringLiteral("???");
        return;
    }
    TInterfaceLine line(options);
    line.Int(RptDB.FieldByName(KatNr), 5);
    line.Text(RptDB.FieldByName(QStringLiteral("KatKurz")), 6);
    line.Text(RptDB.FieldByName(QStringLiteral("KatLang")), 20);
    line.Int(RptDB.FieldByName(AnzL), 5);
    // The fee is turned into text first and then written right-aligned in a width of 12, as is the
    // second fee.
    line.Quoted(InterfaceMoney(RptDB.FieldByName(QStringLiteral("Startgeld")).AsFloat()), 12, TColAlign::Right);
    line.Quoted(InterfaceMoney(RptDB.FieldByName(QStringLiteral("Startgeld2")).AsFloat()), 12, TColAlign::Right);
    line.Int(RptDB.FieldByName(QStringLiteral("KatTyp1")), 5);
    line.Int(RptDB.FieldByName(QStringLiteral("KatTyp2")), 5);
    line.Text(RptDB.FieldByName(QStringLiteral("KatTx")), 80);
    text = line.Line();
}

} // namespace rdesk
