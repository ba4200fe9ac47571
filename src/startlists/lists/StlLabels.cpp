/*
 * Fills labels from database cursors into a label job. FillTeam and FillRestartTeam place the team
 * and runner cursors, and FillRunnerLabel then reads both current records and looks up the
 * category and course itself. Whoever calls FillRunnerLabel directly must have placed those two
 * cursors first.
 */
#include "startlists/lists/StlLabels.h"

#include "data/LabelJob.h"
#include "data/RlyWKDaten.h"
#include "platform/db/Table.h"

namespace rdesk {

namespace {

const QString IdNrField = QStringLiteral("IdNr");
const QString KatNrField = QStringLiteral("KatNr");

} // namespace

TStlLabelFill::TStlLabelFill(ILabelJob &job, TRlyWKDaten &daten, db::Table &teiln, db::Table &teilnSt,
                             db::Table &kat, db::Table &club, db::Table &bahnen)
    : m_job(job), m_daten(daten), m_teiln(teiln), m_teilnSt(teilnSt), m_kat(kat), m_club(club), m_bahnen(bahnen)
{
}

void TStlLabelFill::FillTeam(int idNr, int leg)
{
    if (!m_teiln.Locate(IdNrField, idNr))
        return;
    m_teilnSt.SetIndexName(QStringLiteral("StLNr"));
    // The index is keyed by team and leg: for team 7 the range runs from (7, 1) to (7, 10), giving
    // its runners in leg order.
    m_teilnSt.SetRange({idNr, 1}, {idNr, 10});
    bool first = true;
    for (m_teilnSt.First(); !m_teilnSt.Eof(); m_teilnSt.Next()) {
        if (leg != 0 && StlIntOr(m_teilnSt.FieldByName(QStringLiteral("LNr")), 0) != leg)
            continue;
        // The flag changes only when a label is filled, so skipped legs use none up: with leg 3
        // chosen, the label the caller began goes to runner 3.
        if (!first)
            m_job.NextLabel();
        first = false;
        FillRunnerLabel();
    }
    m_teilnSt.CancelRange();
}

void TStlLabelFill::FillRestartTeam(int idNr)
{
    if (!m_teiln.Locate(IdNrField, idNr))
        return;
    const int katNr = StlIntOr(m_teiln.FieldByName(KatNrField), -1);
    if (katNr < 0 || !m_kat.Locate(KatNrField, katNr))
        return;
    const int leg = StlIntOr(m_kat.FieldByName(QStringLiteral("RestartStr")), 0);
    if (leg <= 0 || leg > 10)
        return;
    m_teilnSt.SetIndexName(QStringLiteral("StLNr"));
    // The key search is meant to cover all runners, not a range left by an earlier team.
    m_teilnSt.CancelRange();
    if (m_teilnSt.FindKey({idNr, leg}))
        FillRunnerLabel();
}

void TStlLabelFill::FillRunnerLabel()
{
    m_job.SetField(EventName, slfEventName, 0);
    m_daten.FillTeilnLabel(m_job, m_teiln, m_club);
    const int katNr = StlIntOr(m_teiln.FieldByName(KatNrField), -1);
    if (katNr >= 0 && m_kat.Locate(KatNrField, katNr)) {
        m_daten.FillKatLabel(m_job, m_kat, true);
        m_job.SetField(StlTimeText(StlIntOr(m_kat.FieldByName(QStringLiteral("StartZ1")), NoTime), Format),
                       slfStartZeit, 0);
        const int leg = StlIntOr(m_teilnSt.FieldByName(QStringLiteral("LNr")), 0);
        // The leg selects the field: leg 3 reads BahnNr3. Outside 1 to 10, or with an empty field,
        // the number becomes 0 and no course is filled in.
        const int bahnNr = leg >= 1 && leg <= 10 ? StlIntOr(m_kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)), 0) : 0;
        if (bahnNr > 0 && m_bahnen.Locate(QStringLiteral("BahnNr"), bahnNr))
            m_daten.FillBahnLabel(m_job, m_bahnen, 0);
    }
    m_daten.FillTeilnStLabel(m_job, m_teilnSt, Format.nameLayout, false);
}

} // namespace rdesk
