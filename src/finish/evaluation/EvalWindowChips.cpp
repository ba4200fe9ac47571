// The chip commands of "Chips auswerten": "Chip loeschen", and "Chip
// verschieben" with the move panel's "Verschieben", "Tauschen" and
// "Abbrechen". The questions come here; the writes, each one transaction,
// are ChipMove's.

#include "finish/evaluation/RlyZielSIKartenAuswerten.h"

#include "ui_RlyZielSIKartenAuswerten.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"

namespace rdesk {

void TRlyZielSIKartenAuswertenForm::DeleteRecord()
{
    const int runner = RunnerId();
    if (runner <= 0)
        return;
    auto t = tables();
    const bool reserve = IsReserveTeam(t, TeamId());
    const bool keep = !reserve && AskYesNo(windowTitle(), QStringLiteral("Soll die Chipnummer erhalten bleiben?"));
    try {
        DeleteChip(t, Settings(), runner, keep);
    } catch (...) {
        endMove();
        throw;
    }
    endMove();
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
    keepTeamRow();
    refreshCursors();
    ShowTeamLaeufer(-1);
    if (runner > 0)
        TeilnStDB.Locate(QStringLiteral("IdNr"), runner);
    UpdateActions();
    ShowBahn();
}

void TRlyZielSIKartenAuswertenForm::btn_AbbrechenClick()
{
    endMove();
}

void TRlyZielSIKartenAuswertenForm::btn_VerschiebenClick()
{
    const int target = RunnerId();
    auto t = tables();
    const TMoveTarget aim = MoveTargetOf(t, m_source, target);
    const bool move = aim == TMoveTarget::WithoutCard
                      || (aim == TMoveTarget::WithCard
                          && AskYesNo(QStringLiteral("Chip verschieben"),
                                      QStringLiteral("Dieser Laeufer hat bereits einen Chip.\\nDieser wird jetzt "
                                                     "ueberschrieben.")));
    try {
        if (move)
            MoveChip(t, Settings(), m_source, target, Now());
    } catch (...) {
        endMove();
        throw;
    }
    endMove();
}

void TRlyZielSIKartenAuswertenForm::btn_TauschenClick()
{
    const int target = RunnerId();
    auto t = tables();
    const TMoveTarget aim = MoveTargetOf(t, m_source, target);
    if (aim == TMoveTarget::WithoutCard)
        ShowError(QStringLiteral("Dieser Laeufer hat keinen Chip."));
    try {
        if (aim == TMoveTarget::WithCard)
            SwapChips(t, Settings(), m_source, target, Now());
    } catch (...) {
        endMove();
        throw;
    }
    endMove();
}

} // namespace rdesk
