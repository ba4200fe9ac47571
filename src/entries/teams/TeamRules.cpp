// The editing rules of the team entry window: what a new team starts with,
// the checks before a team or runner row is saved, the runner rows that
// follow the team's category, the address and card read-out that go with a
// runner, and the move of a runner to another leg.

#include "entries/teams/RlyMldTeilnehmer.h"

#include "ui_RlyMldTeilnehmer.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/RunnerChips.h"
#include "data/StartNumbers.h"
#include "data/TableChecks.h"
#include "frame/GridReads.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTimer>

namespace rdesk {

namespace {

const QString IdNr = QStringLiteral("IdNr");

// Deletes the row of `table` whose `field` is `value`, when there is one.
void deleteWhere(db::Table &table, const QString &field, int value)
{
    if (table.Locate(field, value))
        table.Delete();
}

// Refreshes a cursor after a rolled-back transaction (it may show rows the
// rollback took back).
void forgetRolledBack(db::Table &table)
{
    try {
        if (table.State() == db::dsEdit || table.State() == db::dsInsert)
            table.Cancel();
        if (table.Active())
            table.Refresh();
    } catch (const std::exception &) {
        logDiscardedError("forgetRolledBack");
    }
}

} // namespace

// ---- New team ------------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::ChildDBBeforeInsert()
{
    // The next team of a continuous entry, or the one after the last runner
    // of the team before, is opened by the program, not asked for.
    const bool opensItself = Inserting || m_openingNextTeam;
    ClubDB.Refresh();
    TChildForm::ChildDBBeforeInsert();
    m_teamOpenedItself = opensItself;
    m_proposedStartNr = -1;
    if (NavAppCfg->ShowStno) {
        db::Transaction tx(*ChildDB.GetDatabase());
        m_proposedStartNr = NextAutoId(ChildDB, QStringLiteral("StartNr"), 1);
    }
    const bool empty = ChildDB.IsEmpty();
    m_proposedKat = empty ? -1 : FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("KatNr")));
    m_proposedClub = empty ? -1 : FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("ClubNr")));
}

void TRlyMldTeilnehmerForm::ChildDBNewRecord()
{
    TChildForm::ChildDBNewRecord();
    RlyWKDaten->SetTeilnDefaults(ChildDB);
    ChildDB.FieldByName(QStringLiteral("KatNr")).SetAsInteger(m_proposedKat);
    ChildDB.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(m_proposedClub);
    if (m_proposedStartNr > 0)
        ChildDB.FieldByName(QStringLiteral("StartNr")).SetAsInteger(m_proposedStartNr);
    ChildDB.FieldByName(IdNr).SetAsInteger(-1);
    RunnerCountShown = 0;
    // What the program proposed: a new team left as proposed is empty.
    m_proposedTeam.clear();
    for (int i = 0; i < ChildDB.FieldCount(); ++i)
        m_proposedTeam.append(ChildDB.Fields(i).Value());
}

bool TRlyMldTeilnehmerForm::EmptyNextTeam()
{
    if (ChildDB.State() != db::dsInsert || !m_teamOpenedItself || m_proposedTeam.size() != ChildDB.FieldCount())
        return false;
    for (int i = 0; i < ChildDB.FieldCount(); ++i) {
        const db::Field &f = ChildDB.Fields(i);
        if (!f.Calculated() && f.Value() != m_proposedTeam.at(i))
            return false;
    }
    return true;
}

double TRlyMldTeilnehmerForm::ChooseFee()
{
    repaint();
    const int katNr = FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("KatNr")));
    if (katNr <= 0 || !KatDB.Locate(QStringLiteral("KatNr"), katNr))
        return 0;
    if (KatDB.FieldByName(QStringLiteral("Startgeld2")).AsCurrency() > 0) {
        return AskStartgeld(KatDB);
    }
    return KatDB.FieldByName(QStringLiteral("Startgeld")).AsCurrency();
}

// ---- Team checks -----------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::BeforePostCheck()
{
    db::Field &startNr = ChildDB.FieldByName(QStringLiteral("StartNr"));
    db::Field &katNr = ChildDB.FieldByName(QStringLiteral("KatNr"));
    db::Field &clubNr = ChildDB.FieldByName(QStringLiteral("ClubNr"));
    if (NavAppCfg->ShowStno)
        CheckRequiredField(startNr);
    CheckRequiredField(katNr);
    CheckRequiredField(clubNr);
    CheckRequiredField(ChildDB.FieldByName(QStringLiteral("IstStartgeld")));
    // a number the program proposed is claimed inside the post (claimStartNr)
    if (NavAppCfg->ShowStno && FieldAsIntDef(startNr) != proposedStartNr())
        CheckUniqueField(startNr, {}, {}, QStringLiteral("Startnummer schon vorhanden"));
    if (!KatDB.Locate(QStringLiteral("KatNr"), katNr.AsInteger())) {
        ShowError(QStringLiteral("Kategorie unbekannt"));
        FocusField(katNr);
        silentAbort();
    }
    const int legs = KatDB.FieldByName(QStringLiteral("AnzL")).AsInteger();
    if (!ClubDB.Locate(QStringLiteral("ClubNr"), clubNr.AsInteger())) {
        ShowError(QStringLiteral("Verein unbekannt"));
        FocusField(clubNr);
        silentAbort();
    }
    if (IsDuplicateTeam()
        && !AskYesNoDefaultNo(windowTitle(),
                              QStringLiteral("Eine Staffel dieses Vereins mit dieser Kategorie und dieser "
                                             "Bezeichnung ist schon vorhanden.\\\\nSoll diese Staffel trotzdem "
                                             "gespeichert werden?"))) {
        FocusField(ChildDB.FieldByName(QStringLiteral("StBez")));
        silentAbort();
    }
    // A category with fewer legs deletes the runners of the legs above: ask
    // first when one of them holds a runner or a card that was read.
    if (ChildDB.State() == db::dsEdit && higherLegsHoldData(legs)
        && !AskYesNoDefaultNo(windowTitle(),
                              QStringLiteral("Die neue Kategorie hat weniger Laeufer. Die Laeufer der "
                                             "hoeheren Strecken werden mit ihren Chipdaten geloescht.\\\\n"
                                             "Sollen sie geloescht werden?"))) {
        FocusField(katNr);
        silentAbort();
    }
    LastPostedClub = clubNr.AsInteger();
    LastPostedKat = katNr.AsInteger();
}

bool TRlyMldTeilnehmerForm::IsDuplicateTeam()
{
    const QStringList keys{QStringLiteral("ClubNr"), QStringLiteral("KatNr"), QStringLiteral("StBez")};
    // An edited team is asked about only when it got another club,
    // category or designation: teams entered twice before are not asked
    // about at every change of a runner.
    if (ChildDB.State() == db::dsEdit) {
        bool changed = false;
        for (const QString &key : keys) {
            const db::Field &f = ChildDB.FieldByName(key);
            changed = changed || f.OldValue() != f.Value();
        }
        if (!changed)
            return false;
    }
    const int team = ChildDB.FieldByName(IdNr).AsInteger();
    const int club = FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("ClubNr")));
    const int kat = FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("KatNr")));
    const QString name = ChildDB.FieldByName(QStringLiteral("StBez")).AsString().trimmed();
    RptDB.SetFilter(QStringLiteral("(ClubNr=%1) and (KatNr=%2)").arg(club).arg(kat));
    RptDB.SetFiltered(true);
    RptDB.Refresh();
    bool found = false;
    for (RptDB.First(); !RptDB.Eof() && !found; RptDB.Next()) {
        found = RptDB.FieldByName(IdNr).AsInteger() != team
                && RptDB.FieldByName(QStringLiteral("StBez")).AsString().trimmed().compare(name, Qt::CaseInsensitive) == 0;
    }
    RptDB.SetFilter(QString());
    RptDB.Refresh();
    return found;
}

// Inside the post's write transaction, where no other desk can write: the
// check of BeforePostCheck ran before it and another desk may have taken the
// number since. A number the program proposed moves on to the next free one.
int TRlyMldTeilnehmerForm::proposedStartNr() const
{
    // only a new team carries the proposal; an edited team keeps its number
    return ChildDB.State() == db::dsInsert ? m_proposedStartNr : -1;
}

void TRlyMldTeilnehmerForm::claimStartNr()
{
    m_startNrTakenMeanwhile = -1;
    const int proposed = proposedStartNr();
    const int claimed = ClaimStartNr(ChildDB, proposed);
    if (claimed >= 0) {
        // said once the team is stored (ChildDBAfterPost), not inside the transaction
        if (proposed > 0 && claimed != proposed)
            m_startNrTakenMeanwhile = proposed;
        return;
    }
    db::Field &startNr = ChildDB.FieldByName(QStringLiteral("StartNr"));
    ShowError(QStringLiteral("Startnummer schon vorhanden"));
    FocusField(startNr);
    silentAbort();
}

bool TRlyMldTeilnehmerForm::higherLegsHoldData(int legs)
{
    const int team = ChildDB.FieldByName(IdNr).AsInteger();
    RptTeilnStDB.SetFilter(QStringLiteral("StIdNr=%1").arg(team));
    RptTeilnStDB.SetFiltered(true);
    RptTeilnStDB.Refresh();
    SITeilnDB.Refresh();
    bool holds = false;
    for (RptTeilnStDB.First(); !RptTeilnStDB.Eof() && !holds; RptTeilnStDB.Next()) {
        if (RptTeilnStDB.FieldByName(QStringLiteral("LNr")).AsInteger() <= legs)
            continue;
        const QString name = RptTeilnStDB.FieldByName(QStringLiteral("Name")).AsString().trimmed();
        holds = (!name.isEmpty() && name != nn())
                || SITeilnDB.Locate(IdNr, RptTeilnStDB.FieldByName(IdNr).AsInteger());
    }
    RptTeilnStDB.SetFilter(QString());
    return holds;
}

// ---- Team post and its runner rows ------------------------------------------------------------
int TRlyMldTeilnehmerForm::legsOfCategory(int katNr)
{
    return KatDB.Locate(QStringLiteral("KatNr"), katNr) ? KatDB.FieldByName(QStringLiteral("AnzL")).AsInteger() : -1;
}

int TRlyMldTeilnehmerForm::runnerRowsOf(int teamId)
{
    const QString filter = QStringLiteral("StIdNr=%1").arg(teamId);
    if (TeilnStDB.Filter() != filter) {
        TeilnStDB.SetFilter(filter);
        TeilnStDB.SetFiltered(true);
    }
    TeilnStDB.Refresh();
    return TeilnStDB.RecordCount();
}

bool TRlyMldTeilnehmerForm::syncRunners(int teamId, int legs)
{
    // SyncTeilnSt reads the team's IdNr from a record in browse state, so
    // that its clean-up after an error cannot cancel the team being posted.
    db::MemTable team;
    team.AddField(IdNr, db::FieldType::Integer);
    team.Open();
    team.Append();
    team.FieldByName(IdNr).SetAsInteger(teamId);
    team.Post();
    runnerRowsOf(teamId);
    AdjustingRunners = true;
    try {
        RlyWKDaten->SyncTeilnSt(team, TeilnStDB, legs);
    } catch (...) {
        AdjustingRunners = false;
        throw;
    }
    AdjustingRunners = false;
    // The rows are those of legs 1..legs when it succeeded (it shows its own
    // errors and leaves the rows as they were).
    if (runnerRowsOf(teamId) != qMax(0, legs))
        return false;
    for (TeilnStDB.First(); !TeilnStDB.Eof(); TeilnStDB.Next()) {
        const int leg = TeilnStDB.FieldByName(QStringLiteral("LNr")).AsInteger();
        if (leg < 1 || leg > legs)
            return false;
    }
    TeilnStDB.First();
    return true;
}

void TRlyMldTeilnehmerForm::teamPostWrite()
{
    m_syncFailed = false;
    const int legs = legsOfCategory(FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("KatNr"))));
    if (legs < 0)
        return;
    const int team = ChildDB.FieldByName(IdNr).AsInteger();
    if (runnerRowsOf(team) == legs && RunnerCountShown == legs)
        return;
    if (!syncRunners(team, legs)) {
        m_syncFailed = true;
        silentAbort(); // the post fails as a whole; the team stays in edit
    }
}

void TRlyMldTeilnehmerForm::ChildDBAfterPost()
{
    if (const int taken = std::exchange(m_startNrTakenMeanwhile, -1); taken > 0) {
        // Another desk took the proposed number meanwhile: the team has the next free one.
        ShowInfo(windowTitle(), Translate(QStringLiteral("Die vorgeschlagene Startnummer %1 wurde inzwischen an einem "
                                                         "anderen Rechner vergeben.\\nDie Staffel wurde mit der "
                                                         "Startnummer %2 gespeichert."))
                                    .arg(taken)
                                    .arg(FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("StartNr")))));
    }
    const int legs = legsOfCategory(FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("KatNr"))));
    if (legs >= 0)
        RunnerCountShown = legs;
    insertFilterAfterPost();
    ChildDB.Refresh();
    ClubDB.Refresh();
    AdressDB.Refresh();
    // A new team posted with Enter from the team grid: the runners of its
    // legs come next, and the next new team after its last leg.
    const bool intoRunners = Inserting && legs > 0 && teamGridHasFocus();
    if (intoRunners)
        Inserting = false;
    TChildForm::ChildDBAfterPost();
    if (ChildDB.State() == db::dsBrowse)
        ShowTeamRunners();
    if (intoRunners) {
        EnteringRunners = true;
        m_enteringTeam = ChildDB.FieldByName(IdNr).AsInteger();
        QTimer::singleShot(0, this, [this] { runGuarded([this] { focusRunnerName(); }); });
    }
}

bool TRlyMldTeilnehmerForm::teamGridHasFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == ChildDBGrid || ChildDBGrid->isAncestorOf(focus));
}

bool TRlyMldTeilnehmerForm::runnerGridHasFocus() const
{
    const QWidget *focus = QApplication::focusWidget();
    return focus && (focus == TeilnStDBGrid || TeilnStDBGrid->isAncestorOf(focus));
}

bool TRlyMldTeilnehmerForm::enteringRunnersHere()
{
    if (EnteringRunners && (!ChildDB.Active() || ChildDB.IsEmpty() || ChildDB.State() == db::dsInsert
                            || ChildDB.FieldByName(IdNr).AsInteger() != m_enteringTeam))
        EnteringRunners = false;
    return EnteringRunners;
}

void TRlyMldTeilnehmerForm::focusRunnerName()
{
    if (!enteringRunnersHere() || ui->pn_TeilnSt->isHidden() || TeilnStDB.State() != db::dsBrowse)
        return;
    TeilnStDBGrid->SelectField(QStringLiteral("Name"));
    TeilnStDBGrid->setFocus();
}

bool TRlyMldTeilnehmerForm::eventFilter(QObject *watched, QEvent *event)
{
    // Enter on a runner left as it was goes on to the next leg as well.
    if (watched == TeilnStDBGrid && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier
            && TeilnStDB.State() == db::dsBrowse && ChildDB.State() == db::dsBrowse && enteringRunnersHere()) {
            runGuarded([this] { nextRunnerOrTeam(); });
            return true;
        }
    }
    return TChildForm::eventFilter(watched, event);
}

void TRlyMldTeilnehmerForm::nextRunnerOrTeam()
{
    if (TeilnStDB.RecNo() >= 1 && TeilnStDB.RecNo() < TeilnStDB.RecordCount()) {
        TeilnStDB.Next();
        focusRunnerName();
        return;
    }
    EnteringRunners = false;
    ChildDBGrid->setFocus();
    m_openingNextTeam = true;
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{m_openingNextTeam};
    miInsertClick();
}

void TRlyMldTeilnehmerForm::insertFilterAfterPost()
{
    if (!NavAppCfg->FilterInsertEntries || !Inserting)
        return;
    QString filter;
    if (ChildDB.IndexName().compare(QStringLiteral("ClubNrKat"), Qt::CaseInsensitive) == 0)
        filter = QStringLiteral("ClubNr=%1").arg(LastPostedClub);
    else if (ChildDB.IndexName().compare(QStringLiteral("KatNr"), Qt::CaseInsensitive) == 0)
        filter = QStringLiteral("KatNr=%1").arg(LastPostedKat);
    if (ChildDB.Filtered() && ChildDB.Filter() == filter)
        return;
    ChildDB.SetFilter(filter);
    ChildDB.SetFiltered(true);
    ChildDB.Refresh();
    ChildDB.Last();
}

void TRlyMldTeilnehmerForm::ChildDBAfterCancel()
{
    TChildForm::ChildDBAfterCancel();
    if (!ChildDB.Filtered() || ChildDB.Filter().isEmpty())
        return;
    const db::Bookmark at = ChildDB.GetBookmark();
    ChildDBGrid->setUpdatesEnabled(false);
    ChildDB.SetFiltered(false);
    ChildDB.SetFilter(QString());
    if (at.isValid() && ChildDB.BookmarkValid(at))
        ChildDB.GotoBookmark(at);
    ChildDBGrid->setUpdatesEnabled(true);
    ShowTeamRunners();
}

// ---- Post and cancel commands ------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::PostRecord()
{
    const bool fromRunners = enteringRunnersHere() && runnerGridHasFocus();
    const int leg = TeilnStDB.IsEmpty() ? 0 : TeilnStDB.FieldByName(QStringLiteral("LNr")).AsInteger();
    // (a text typed into a cell whose edit another desk's lock kept from
    // starting is saved as well: its commit starts the edit)
    if (TeilnStDB.State() == db::dsEdit || TeilnStDBGrid->EditorChanged()) {
        TeilnStDBGrid->CommitEditor();
        postRunner();
    }
    if (ChildDB.State() == db::dsInsert) {
        // The text of an open cell belongs to the team.
        ChildDBGrid->CommitEditor();
        Binding.UpdateRecord();
        // A team the program opened itself and nobody filled in is no team:
        // saving it ends the entry instead.
        if (EmptyNextTeam()) {
            CancelRecord();
            return;
        }
    }
    if (ChildDB.State() == db::dsEdit || ChildDB.State() == db::dsInsert || ChildDBGrid->EditorChanged())
        TChildForm::PostRecord();
    if (fromRunners) {
        // The team's post shows its runners from the first leg again.
        TeilnStDB.Locate(QStringLiteral("LNr"), leg);
        nextRunnerOrTeam();
    }
}

// The runner being edited is saved waiting only a moment for another desk's
// lock: then one box and the status line say the one word of the lock, and
// the runner stays in edit with what was typed, to be saved again once the
// other desk is done.
void TRlyMldTeilnehmerForm::postRunner()
{
    const quint64 giveUps = db::LockGiveUps();
    const auto sayLocked = [this] {
        TLockWatch::ShowInStatusLine(this, TLockWatch::TryAgainText());
        TLockWatch::Instance().Watch();
    };
    try {
        db::LockWaitBudget briefly(BriefLockWaitMs);
        TeilnStDB.Post();
    } catch (const ESilentAbort &) {
        // a handler of the table has said what stopped the save
        if (db::LockGiveUps() != giveUps)
            sayLocked();
        throw;
    } catch (...) {
        // the lock met by a check of the runner (chips, addresses) is the
        // lock on the runner's save
        if (db::LockGiveUps() == giveUps && !IsLockError(std::current_exception()))
            throw;
        sayLocked();
        ShowError(AnotherDeskWritesText());
        silentAbort();
    }
}

void TRlyMldTeilnehmerForm::CancelRecord()
{
    EnteringRunners = false;
    TeilnStDBGrid->DropEditor();
    if (TeilnStDB.State() == db::dsEdit)
        TeilnStDB.Cancel();
    TChildForm::CancelRecord();
}

// ---- Runner rows -------------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::runnerStateChange()
{
    if (TeilnStDB.State() == db::dsEdit && ChildDB.State() == db::dsBrowse && !AdjustingRunners)
        ChildDB.Edit();
}

void TRlyMldTeilnehmerForm::CheckRunnerRow()
{
    CheckRequiredField(TeilnStDB.FieldByName(QStringLiteral("Name")));
    if (!NavAppCfg->ShowSICardno)
        return;
    db::Field &chip = TeilnStDB.FieldByName(QStringLiteral("SIKartenNr"));
    const int number = FieldAsIntDef(chip);
    if (number > 0) {
        CheckFieldRange(chip, 1, 99999999);
        try {
            CheckUniqueField(chip, {}, {},
                             QStringLiteral("Dieser Chip wurde bereits einem anderen Laeufer zugeordnet."));
        } catch (const ESilentAbort &) {
            if (!AskYesNoDefaultNo(Translate(QStringLiteral("Doppelte Chipnummer:")) + QLatin1Char(' ')
                                       + QString::number(number),
                                   QStringLiteral("Soll diese Chipnummer trotzdem fuer diesen Laeufer eingetragen "
                                                  "werden?")))
                throw;
        }
    }
    if (TeilnStDB.State() != db::dsEdit)
        return;
    // A chip number typed here is the one the runner is registered with.
    const bool typed = chip.OldValue().isNull() ? number > 0 : chip.OldValue().toInt() != number;
    if (db::Field *kept = TeilnStDB.FindField(QLatin1String(RegisteredChipColumn)); kept && typed)
        kept->Clear();
    const int runner = TeilnStDB.FieldByName(IdNr).AsInteger();
    SITeilnDB.Refresh(); // cards are stored by the read-out windows
    const bool readOut = SITeilnDB.Locate(IdNr, runner);
    const int punches = readOut ? SITeilnDB.FieldByName(QStringLiteral("SICnt")).AsInteger() : 0;
    if (readOut && number <= 0 && punches > 0
        && !AskYesNoDefaultNo(windowTitle(),
                              QStringLiteral("Dieser Laeufer hatte bereits einen Chip.\\\\nDieser wird jetzt geloescht.")))
        silentAbort();
    if (!readOut && !typed)
        return;
    beginRunnerPost(runner, typed);
    if (!readOut)
        return;
    if (number <= 0) {
        SITeilnDB.Delete();
    } else if (punches == 0) {
        SITeilnDB.Delete();
    } else {
        SITeilnDB.Edit();
        SITeilnDB.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(number);
        SITeilnDB.Post();
    }
    SITeilnDB.FlushBuffers();
}

// The read-out, the runner row and the chip numbers the typed number freed
// are written in one transaction: it opens once the questions are answered
// and ends with the row's write (runnerPostWritten) or its failure
// (runnerPostFailed).
void TRlyMldTeilnehmerForm::beginRunnerPost(int runner, bool typed)
{
    endRunnerPost();
    m_runnerPostTx = std::make_unique<db::Transaction>(*TeilnStDB.GetDatabase());
    if (!typed)
        return;
    // noted before the read-out is renumbered: the number he was found by
    m_typedChip = std::make_unique<TRunnerChips>(TeilnStDB);
    m_typedChip->Typed(runner);
}

void TRlyMldTeilnehmerForm::runnerPostWritten()
{
    if (!m_runnerPostTx)
        return;
    // A number the runner was found by and no runner is now (a chip moved
    // to him by the jury) goes back to the runner registered with it.
    if (m_typedChip && !m_typedChip->Settle().isEmpty())
        m_runnersWrittenAside = true;
    m_runnerPostTx->commit();
    endRunnerPost();
}

void TRlyMldTeilnehmerForm::runnerPostFailed()
{
    if (!m_runnerPostTx)
        return;
    endRunnerPost(); // rolled back
    m_runnersWrittenAside = false;
    forgetRolledBack(SITeilnDB);
}

void TRlyMldTeilnehmerForm::endRunnerPost()
{
    m_typedChip.reset();
    m_runnerPostTx.reset();
}

void TRlyMldTeilnehmerForm::runnerBeforeDelete()
{
    const int adress = FieldAsIntDef(TeilnStDB.FieldByName(QStringLiteral("AdressIdNr")));
    if (adress > 0) {
        AdressDB.Refresh();
        deleteWhere(AdressDB, IdNr, adress);
    }
    // The read-out goes with the runner whatever the chip field says now: a
    // row left behind would belong to the next runner numbered like this one.
    SITeilnDB.Refresh();
    deleteWhere(SITeilnDB, IdNr, TeilnStDB.FieldByName(IdNr).AsInteger());
}

void TRlyMldTeilnehmerForm::TeilnStDeleteClick()
{
    if (TeilnStDB.IsEmpty() || ChildDB.State() != db::dsBrowse)
        return;
    m_runners->Check();
    if (!AskYesNoDefaultNo(windowTitle(), QStringLiteral("Laeufer wirklich loeschen?")))
        return;
    const int team = ChildDB.FieldByName(IdNr).AsInteger();
    const int leg = TeilnStDB.FieldByName(QStringLiteral("LNr")).AsInteger();
    const int legs = legsOfCategory(FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("KatNr"))));
    {
        db::Transaction tx(*TeilnStDB.GetDatabase());
        try {
            TRlyWKDaten::DeleteRunnerRow(TeilnStDB);
            if (legs >= 0 && !syncRunners(team, legs))
                silentAbort();
            tx.commit();
        } catch (...) {
            forgetRolledBack(TeilnStDB);
            forgetRolledBack(AdressDB);
            forgetRolledBack(SITeilnDB);
            throw;
        }
    }
    ShowTeamRunners();
    TeilnStDB.Locate(QStringLiteral("LNr"), leg);
}

// ---- Team delete -----------------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::BeforeDeleteCheck()
{
    if (!syncRunners(ChildDB.FieldByName(IdNr).AsInteger(), 0))
        silentAbort();
    TeilnStDB.FlushBuffers();
}

void TRlyMldTeilnehmerForm::DeleteRecord()
{
    db::Transaction tx(*ChildDB.GetDatabase());
    try {
        TChildForm::DeleteRecord();
        tx.commit();
    } catch (...) {
        forgetRolledBack(ChildDB);
        forgetRolledBack(TeilnStDB);
        forgetRolledBack(AdressDB);
        forgetRolledBack(SITeilnDB);
        throw;
    }
    ShowTeamRunners();
}

// ---- Runner up and down -------------------------------------------------------------------------------
namespace {

struct RunnerValues
{
    int leg = 0;
    int id = 0;
    QVariant adress, name, vorname, dbId, male, rented;
    int jgg = -1;
    bool hasCard = false;
};

RunnerValues readRunner(db::DataSet &runner, db::Table &siTeiln)
{
    RunnerValues v;
    v.leg = runner.FieldByName(QStringLiteral("LNr")).AsInteger();
    v.id = runner.FieldByName(IdNr).AsInteger();
    v.adress = runner.FieldByName(QStringLiteral("AdressIdNr")).Value();
    v.jgg = FieldAsIntDef(runner.FieldByName(QStringLiteral("Jgg")));
    v.name = runner.FieldByName(QStringLiteral("Name")).Value();
    v.vorname = runner.FieldByName(QStringLiteral("Vorname")).Value();
    v.dbId = runner.FieldByName(QStringLiteral("DBIdNr")).Value();
    v.male = runner.FieldByName(QStringLiteral("Maennlich")).Value();
    v.rented = runner.FieldByName(QStringLiteral("MietSIKarte")).Value();
    v.hasCard = siTeiln.Locate(IdNr, v.id);
    return v;
}

// The person's values; his chip numbers follow the chip rule.
void writeRunner(db::DataSet &runner, const RunnerValues &v)
{
    runner.Edit();
    runner.FieldByName(QStringLiteral("Name")).SetValue(v.name);
    runner.FieldByName(QStringLiteral("Vorname")).SetValue(v.vorname);
    runner.FieldByName(QStringLiteral("Jgg")).SetAsInteger(v.jgg);
    runner.FieldByName(QStringLiteral("Maennlich")).SetValue(v.male);
    runner.FieldByName(QStringLiteral("MietSIKarte")).SetValue(v.rented);
    runner.FieldByName(QStringLiteral("DBIdNr")).SetValue(v.dbId);
    runner.FieldByName(QStringLiteral("AdressIdNr")).SetValue(v.adress);
    runner.Post();
}

} // namespace

void TRlyMldTeilnehmerForm::btn_TeilnStUpClick(bool up)
{
    m_runners->Check();
    if (TeilnStDB.State() == db::dsEdit)
        TeilnStDB.Post();
    if (TeilnStDB.IsEmpty())
        return;
    const int team = ChildDB.FieldByName(IdNr).AsInteger();
    const int currentId = TeilnStDB.FieldByName(IdNr).AsInteger();
    int targetLeg = -1;
    TeilnStDBGrid->setUpdatesEnabled(false);
    try {
        RptTeilnStDB.SetFilter(TeilnStDB.Filter());
        RptTeilnStDB.SetFiltered(true);
        RptTeilnStDB.Refresh();
        SITeilnDB.Refresh();
        if (RptTeilnStDB.Locate(IdNr, currentId)) {
            const RunnerValues current = readRunner(RptTeilnStDB, SITeilnDB);
            const int wanted = current.leg + (up ? -1 : 1);
            if (RptTeilnStDB.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, wanted})) {
                const RunnerValues target = readRunner(RptTeilnStDB, SITeilnDB);
                db::Transaction tx(*RptTeilnStDB.GetDatabase());
                writeRunner(RptTeilnStDB, current);
                if (!RptTeilnStDB.Locate(IdNr, currentId))
                    silentAbort();
                writeRunner(RptTeilnStDB, target);
                // A card read on either leg keeps both legs' chip numbers (the
                // read-out stays with the leg); otherwise each person takes
                // the number he is found by and the one he is registered with.
                if (!current.hasCard && !target.hasCard) {
                    TRunnerChips chips(RptTeilnStDB);
                    chips.Exchange(currentId, target.id);
                    if (!chips.Settle().isEmpty())
                        RptTeilnStDB.Refresh();
                }
                tx.commit();
                targetLeg = wanted;
            }
        }
    } catch (...) {
        forgetRolledBack(RptTeilnStDB);
        RptTeilnStDB.SetFilter(QString());
        TeilnStDB.Refresh();
        TeilnStDBGrid->setUpdatesEnabled(true);
        throw;
    }
    if (RptTeilnStDB.State() == db::dsEdit)
        RptTeilnStDB.Cancel();
    RptTeilnStDB.SetFilter(QString());
    TeilnStDB.Refresh();
    if (targetLeg > 0)
        TeilnStDB.Locate(QStringLiteral("LNr"), targetLeg);
    TeilnStDBGrid->setUpdatesEnabled(true);
}

} // namespace rdesk
