// The entry desk: chip numbers read by the window's own reading driver land
// on the current runner, the searches for the next runner without a chip
// and for the runner of a chip, and the take-over of an archive runner.

#include "entries/teams/RlyMldTeilnehmer.h"

#include "entries/master/NavArchivSuchen.h"

#include "ui_RlyMldTeilnehmer.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "devices/cards/SIKarten.h"
#include "devices/emit/EmitDriv.h"
#include "devices/sportident/SIControlCard.h"
#include "devices/sportident/SIV3ReadDriv.h"
#include "frame/PmComp.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

namespace rdesk {

namespace {

const QString IdNr = QStringLiteral("IdNr");
const QString Chip = QStringLiteral("SIKartenNr");

} // namespace

// ---- Cards from the driver ---------------------------------------------------------------------
void TRlyMldTeilnehmerForm::WMDrvData()
{
    // createDriver makes one driver for the window, so one branch applies. Either way the last
    // card of the list goes to the runner: with cards 101, 102 and 103 waiting, 103 is stored and
    // the other two are passed over.
    if (m_emitDriver) {
        const QList<TEmitControlCard> cards = m_emitDriver->TakeCards();
        if (!cards.isEmpty())
            ChipArrived(cards.last().CardNo, true);
        m_emitDriver->SetLed(TEmitTreiber::LedIdle);
    } else if (m_siDriver) {
        const auto cards = m_siDriver->TakeCards();
        try {
            if (!cards.empty())
                ChipArrived(cards.back()->CardNumber, false);
        } catch (...) {
            // A check or post that fails in ChipArrived must not leave the LED as it was, so it is
            // reset before the error goes on.
            m_siDriver->SetLed(0);
            throw;
        }
        m_siDriver->SetLed(0);
    }
}

void TRlyMldTeilnehmerForm::ChipArrived(int chipNumber, bool fromEmit)
{
    // The Emit readers deliver a card again while it lies on them.
    if (fromEmit && chipNumber == LastChipNumber)
        return;
    // SetCardNumber takes the number from this field, so it is set first. For Emit it also guards
    // against repeats: InitView starts it at 0, so a first card 4711 passes and a second 4711
    // right behind it does not.
    LastChipNumber = chipNumber;
    SetCardNumber();
}

void TRlyMldTeilnehmerForm::SetCardNumber()
{
    try {
        if (TeilnStDB.IsEmpty())
            return;
        // True when no edit was open. The chip is then posted and the cursor moves on to the next
        // runner. In a row the user is already editing, the number goes into the field and the
        // post stays with the user.
        const bool startedEdit = TeilnStDB.State() != db::dsEdit;
        if (startedEdit)
            TeilnStDB.Edit();
        TeilnStDBGrid->SelectField(Chip);
        TeilnStDB.FieldByName(Chip).SetAsInteger(LastChipNumber);
        if (startedEdit) {
            postRunnerAndTeam();
            nextLegOrTeam(true);
            // Stands behind the post so that the reader confirms a card once its number is stored;
            // a post that throws goes to the handler below without it.
            if (m_siDriver)
                m_siDriver->Acknowledge(true);
        }
    } catch (...) {
        RestoreCursor();
        TeilnStDBGrid->setFocus();
        throw;
    }
    RestoreCursor();
    TeilnStDBGrid->setFocus();
}

void TRlyMldTeilnehmerForm::postRunnerAndTeam()
{
    // The runner's post posts the team when the team holds changes and
    // returns it to browse state otherwise.
    TeilnStDB.Post();
    // The runner table's AfterPost handler ends an open team edit in the same way, unless
    // AdjustingRunners or Posting is set. ChildDB has then left dsEdit and both branches are
    // passed over.
    if (ChildDB.State() == db::dsEdit && ChildDB.Modified())
        ChildDB.Post();
    else if (ChildDB.State() == db::dsEdit)
        ChildDB.Cancel();
}

bool TRlyMldTeilnehmerForm::nextLegOrTeam(bool nextTeam)
{
    // RecNo counts from 1: in a team of three, row 2 moves to row 3, and row 3 leads to the first
    // leg of the next team if nextTeam is set. True does not promise readable runners in the new
    // team, so the search asks RunnersShown as well.
    const int row = TeilnStDB.RecNo();
    if (row >= 1 && row < TeilnStDB.RecordCount()) {
        TeilnStDB.Next();
        return true;
    }
    if (!nextTeam || ChildDB.RecNo() >= ChildDB.RecordCount())
        return false;
    ChildDB.Next();
    ShowTeamRunners();
    TeilnStDB.First();
    return true;
}

void TRlyMldTeilnehmerForm::focusRunnerChip()
{
    TeilnStDBGrid->SelectField(Chip);
    TeilnStDBGrid->setFocus();
}

// ---- Searches --------------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::miMldJumpSIClick()
{
    if (!ChildDB.Active() || ChildDB.IsEmpty())
        return;
    // The search moves the real cursors of both grids, so painting is off while it walks. It has
    // to come on again on both ways out, which is why the handler below repeats the two calls.
    ChildDBGrid->setUpdatesEnabled(false);
    TeilnStDBGrid->setUpdatesEnabled(false);
    bool found = false;
    try {
        // behind the current runner: the rest of this team, then the teams
        // that follow in the grid's order, each from its first leg
        // rows another desk's lock keeps from being read are not searched
        bool more = nextLegOrTeam(true) && RunnersShown() && !TeilnStDB.IsEmpty();
        while (more && !found) {
            found = FieldAsIntDef(TeilnStDB.FieldByName(Chip)) < 1;
            if (!found)
                more = nextLegOrTeam(true) && RunnersShown();
        }
    } catch (...) {
        ChildDBGrid->setUpdatesEnabled(true);
        TeilnStDBGrid->setUpdatesEnabled(true);
        throw;
    }
    ChildDBGrid->setUpdatesEnabled(true);
    TeilnStDBGrid->setUpdatesEnabled(true);
    if (found) {
        focusRunnerChip();
        return;
    }
    if (!RunnersShown())
        return; // the status line says why the search stopped
    ShowInfo(windowTitle(), QStringLiteral("Kein weiterer Teilnehmer ohne Chip gefunden"));
}

void TRlyMldTeilnehmerForm::miSIKartesuchenClick()
{
    const int number = AskChipNumberHook ? AskChipNumberHook() : AskChipNumber(-1);
    if (number <= 0)
        return;
    // The search needs the runners of the whole event, while TeilnStDB is limited to one team. A
    // filter left on this table is dropped, and Refresh brings in rows posted through the other
    // one.
    RptTeilnStDB.SetFilter(QString());
    RptTeilnStDB.Refresh();
    if (!RptTeilnStDB.Locate(Chip, number)) {
        ShowError(QStringLiteral("Kein Laeufer mit dieser Chipnr gefunden"));
        return;
    }
    const int team = RptTeilnStDB.FieldByName(QStringLiteral("StIdNr")).AsInteger();
    const int runner = RptTeilnStDB.FieldByName(IdNr).AsInteger();
    if (!ChildDB.Locate(IdNr, team))
        return; // hidden by the insert filter
    ShowTeamRunners();
    if (FieldAsIntDef(TeilnStDB.FieldByName(Chip)) != number)
        TeilnStDB.Locate(IdNr, runner);
    focusRunnerChip();
}

void TRlyMldTeilnehmerForm::miSIRestartClick()
{
    if (m_emitDriver)
        m_emitDriver->StartSession();
    else if (m_siDriver)
        m_siDriver->StartSession();
}

void TRlyMldTeilnehmerForm::miCommCfgClick()
{
    if (m_emitDriver)
        m_emitDriver->ConfigurePort();
    else if (m_siDriver)
        m_siDriver->ConfigurePort();
}

// ---- Archive take-over ---------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::TakeArchiveRunner()
{
    if (TeilnStDB.IsEmpty())
        return;
    if (TeilnStDB.State() != db::dsEdit)
        TeilnStDB.Edit();
    if (TeilnStDB.FieldByName(QStringLiteral("Name")).AsString() != nn()
        && !AskYesNo(QStringLiteral("Laeufer aus dem Archiv einfuegen"),
                     QStringLiteral("Soll der Laeufername ueberschrieben werden?")))
        return;
    // The archive window's current runner.
    if (ArchiveWindow && ArchiveWindow->ChildDB.Active() && !ArchiveWindow->ChildDB.IsEmpty()
        && !ArchivTeilnDB.Locate(IdNr, ArchiveWindow->ChildDB.FieldByName(IdNr).AsInteger()))
        return;
    CopyArchiveRunner();
    // In quick mode the runner is posted at once and the cursor goes to the next leg, but not
    // beyond this team, since false is passed. Otherwise the row stays in edit state for the user
    // to complete.
    if (NavAppCfg->QuickEnterMode) {
        postRunnerAndTeam();
        nextLegOrTeam(false);
        if (ArchiveWindow && ArchiveWindow->isVisible())
            ArchiveWindow->FocusWindow();
    } else {
        TeilnStDBGrid->setFocus();
    }
}

void TRlyMldTeilnehmerForm::CopyArchiveRunner()
{
    db::Table &ar = ArchivTeilnDB;
    for (const char *field : {"Name", "Vorname", "Maennlich", "Jgg", "DBIdNr", "SIKartenNr"})
        TeilnStDB.FieldByName(QLatin1String(field)).SetValue(ar.FieldByName(QLatin1String(field)).Value());
    TeilnStDB.FieldByName(QStringLiteral("ArchivIdNr")).SetAsInteger(ar.FieldByName(IdNr).AsInteger());
    const int chip = FieldAsIntDef(ar.FieldByName(Chip));
    // With ArchiveSetRented on, an archive chip of 0 marks the chip as rented and 7001 does not;
    // with it off the mark is cleared.
    TeilnStDB.FieldByName(QStringLiteral("MietSIKarte")).SetAsBoolean(NavAppCfg->ArchiveSetRented && chip <= 0);

    // The address is replaced, not merged: the runner's own record goes first, then a copy of the
    // archived one is added. The flag remembers that AdressIdNr points to a record that is gone.
    bool deleted = false;
    AdressDB.Refresh();
    const int own = FieldAsIntDef(TeilnStDB.FieldByName(QStringLiteral("AdressIdNr")));
    if (own >= 0 && AdressDB.Locate(IdNr, own)) {
        AdressDB.Delete();
        deleted = true;
    }
    const int archived = FieldAsIntDef(ar.FieldByName(QStringLiteral("AdressIdNr")));
    if (archived >= 0 && ArchivAdressDB.Locate(IdNr, archived)) {
        AdressDB.Append();
        RlyWKDaten->SetAdressDefaults(AdressDB);
        AdressDB.FieldByName(QStringLiteral("Name"))
            .SetAsString(PersonName(TeilnStDB, ui->fld_NameLayout->NameLayout()));
        for (const char *field : {"Strasse", "Zus", "PLZ", "Ort", "Tel", "Fax", "EMail"})
            AdressDB.FieldByName(QLatin1String(field))
                .SetValue(ArchivAdressDB.FieldByName(QLatin1String(field)).Value());
        AdressDB.Post();
        AdressDB.FlushBuffers();
        TeilnStDB.FieldByName(QStringLiteral("AdressIdNr")).SetAsInteger(AdressDB.FieldByName(IdNr).AsInteger());
    } else if (deleted) {
        // Without an archived address the deleted record's id must not stay in the row. A negative
        // id stands for no address, as the tests for >= 0 above show.
        TeilnStDB.FieldByName(QStringLiteral("AdressIdNr")).SetAsInteger(-1);
    }
}

} // namespace rdesk
