// The chip commands of "Chips auswerten": "Chip loeschen", and "Chip
// verschieben" with the move panel's "Verschieben", "Tauschen" and
// "Abbrechen". The questions come here; the writes, each one transaction,
// are ChipMove's.

#include "finish/evaluation/RlyZielSIKartenAuswerten.h"

#include "ui_RlyZielSIKartenAuswerten.h"

#include "data/Allgemein.h"
#include "data/DbFailure.h"
#include "data/PmMLComp.h"
#include "frame/GridReads.h"
#include "platform/db/LockWait.h"

namespace rdesk {

// The rows of runner `runner` as the window shows them (none when another
// runner is on display).
QList<TEvalStored> TRlyZielSIKartenAuswertenForm::shownAsStored(int runner) const
{
    if (runner <= 0 || m_shown.RunnerId != runner)
        return {};
    return {m_shown.Stored};
}

// Runs a chip command, its questions and its one transaction, waiting only a
// moment for another desk's lock; afterwards the move panel is gone and the
// window shows what is stored. Another desk's lock is one box that names the
// team table: nothing was written.
void TRlyZielSIKartenAuswertenForm::runChipCommand(const std::function<void()> &command)
{
    const quint64 giveUps = db::LockGiveUps();
    try {
        db::LockWaitBudget briefly(BriefLockWaitMs);
        command();
    } catch (const ESilentAbort &) {
        endMove();
        throw;
    } catch (...) {
        const bool locked = heldByLock(std::current_exception(), giveUps);
        endMove();
        if (!locked)
            throw;
        ShowCaughtDbError(CardTeilnDB.TableName());
        silentAbort();
    }
    endMove();
}

void TRlyZielSIKartenAuswertenForm::DeleteRecord()
{
    const int runner = RunnerId();
    if (runner <= 0)
        return;
    runChipCommand([this, runner] {
        auto t = tables();
        const bool reserve = IsReserveTeam(t, TeamId());
        const bool keep = !reserve && AskYesNo(windowTitle(), QStringLiteral("Soll die Chipnummer erhalten bleiben?"));
        DeleteChip(t, Settings(), runner, keep, {}, shownAsStored(runner));
    });
}

void TRlyZielSIKartenAuswertenForm::miSIKarteVerschiebenClick()
{
    if (!CanLeaveRecord())
        return;
    auto t = tables();
    const int runner = RunnerId();
    if (runner <= 0 || !HasStoredCard(t, runner)) {
        ShowError(QStringLiteral("Dieser Laeufer hat keinen Chip."));
        return;
    }
    m_source = ChipSourceOf(t, ClubDB, runner);
    m_source.Shown = m_shown.RunnerId == runner ? m_shown.Stored : TEvalStored{};
    m_moveMode = true;
    ui->fld_QuellSIKartenNR->setText(QString::number(m_source.Chip));
    ui->fld_QuellStartNr->setText(Translate(QStringLiteral("Stnr")) + QLatin1Char(' ')
                                  + QString::number(m_source.StartNr));
    ui->fld_QuellLNr->setText(Translate(QStringLiteral("Laeufer")) + QLatin1Char(' ') + QString::number(m_source.Leg));
    ui->fld_QuellClub->setText(m_source.TeamText);
    ui->SICardMovePanel->show();
    UpdateActions();
}

void TRlyZielSIKartenAuswertenForm::endMove()
{
    ui->SICardMovePanel->hide();
    m_moveMode = false;
    const int runner = RunnerId();
    const bool read = readBriefly([this, runner] {
        keepTeamRow();
        refreshCursors();
        ShowTeamLaeufer(-1);
        if (runner > 0)
            TeilnStDB.Locate(QStringLiteral("IdNr"), runner);
    });
    UpdateActions();
    if (read)
        ShowBahn();
    else
        showNoRunner();
}

void TRlyZielSIKartenAuswertenForm::btn_AbbrechenClick()
{
    endMove();
}

void TRlyZielSIKartenAuswertenForm::btn_VerschiebenClick()
{
    const int target = RunnerId();
    QList<TEvalSaved> saved;
    runChipCommand([this, target, &saved] {
        auto t = tables();
        const TMoveTarget aim = MoveTargetOf(t, m_source, target);
        // A chip the target has, read or only registered, is replaced only
        // when the user says so.
        const bool move = aim == TMoveTarget::WithoutCard
                          || ((aim == TMoveTarget::WithCard || aim == TMoveTarget::WithChipNumber)
                              && AskYesNo(QStringLiteral("Chip verschieben"),
                                          QStringLiteral("Dieser Laeufer hat bereits einen Chip.\\nDieser wird jetzt "
                                                         "ueberschrieben.")));
        if (move)
            saved = MoveChip(t, Settings(), m_source, target, Now(), {},
                             QList<TEvalStored>{m_source.Shown} + shownAsStored(target));
    });
    tellWhatWasNotSaved(saved);
}

void TRlyZielSIKartenAuswertenForm::btn_TauschenClick()
{
    const int target = RunnerId();
    QList<TEvalSaved> saved;
    runChipCommand([this, target, &saved] {
        auto t = tables();
        const TMoveTarget aim = MoveTargetOf(t, m_source, target);
        if (aim == TMoveTarget::WithoutCard || aim == TMoveTarget::WithChipNumber)
            ShowError(QStringLiteral("Dieser Laeufer hat keinen Chip."));
        if (aim == TMoveTarget::WithCard)
            saved = SwapChips(t, Settings(), m_source, target, Now(), {},
                              QList<TEvalStored>{m_source.Shown} + shownAsStored(target));
    });
    tellWhatWasNotSaved(saved);
}

} // namespace rdesk
