/*
 * Keeps the queue of sections to print and fills one queued section into a label job. The queue is
 * a list paired with a hash index of raw pointers to its entries, so adding, deleting and clearing
 * must change both together. The fill places the team and runner tables on the wanted rows,
 * computes the leg and team results from them, writes the heading fields and then, if a card is
 * stored for the runner, adds its punches and splits. It moves the current rows of the tables it
 * is given.
 */
#include "finish/readout/QuickResults.h"

#include "data/LabelJob.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "platform/db/DataSet.h"

namespace rdesk {

namespace {

// A null field reads as -1, which the tests for a number above 0 further down treat like a missing
// course or chip.
int intOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

} // namespace

TSchnellwSort *TSchnellwSortList::Find(const TSchnellwSort &key) const
{
    // The key holds the team in the upper 32 bits and the leg in the lower: team 7, leg 3 gives 7
    // * 2^32 + 3 = 30064771075.
    const auto it = m_index.find(keyOf(key));
    return it == m_index.end() ? nullptr : it->second;
}

void TSchnellwSortList::AddLegs(std::int32_t teamId, std::int32_t leg, const std::vector<TRejudgedLeg> &rejudged)
{
    Add(teamId, leg);
    for (const TRejudgedLeg &r : rejudged)
        Add(teamId, r.Leg);
}

int TSchnellwSortList::Add(std::int32_t teamId, std::int32_t leg)
{
    return Add(std::make_unique<TSchnellwSort>(TSchnellwSort{teamId, leg}));
}

int TSchnellwSortList::Add(std::unique_ptr<TSchnellwSort> item)
{
    if (!item)
        return 0;
    // One lookup both tests for the pair and reserves it. A refused duplicate is destroyed on
    // return, as the parameter owns it.
    const auto [it, added] = m_index.try_emplace(keyOf(*item), item.get());
    if (!added)
        return 0;
    const int at = Count();
    try {
        InsertAt(at, std::move(item));
    } catch (...) {
        // Without this the index would keep a pointer to an entry the list never took, and the
        // pair would count as queued.
        m_index.erase(it);
        throw;
    }
    return at;
}

void TSchnellwSortList::Delete(int index)
{
    // The key is read from the entry itself, so this has to come before the list drops it.
    m_index.erase(keyOf(*Items(index)));
    TPmSortedList<TSchnellwSort>::Delete(index);
}

void TSchnellwSortList::Clear()
{
    m_index.clear();
    TPmSortedList<TSchnellwSort>::Clear();
}

bool FillSchnellwSection(ILabelJob &job, TSchnellwTables t, int teamId, int leg, const TProtocolSettings &s,
                         const QString &eventName, double zeroDate)
{
    if (teamId > 0 && !t.Teiln.Locate(QStringLiteral("IdNr"), teamId))
        return false;
    // With a teamId of 0 or less the current team row is used, so the number is read back from the
    // row.
    const int team = intOf(t.Teiln, QStringLiteral("IdNr"));
    if (!t.TeilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg}))
        return false;
    if (leg < 1 || leg > MaxLegs)
        return false;

    const WKZeit start = RlyWKDaten->LegStartTime(leg, t.Teiln, t.Kat);
    bool massStart = false;
    int teamStatus = 0;
    const WKZeit teamTime = RlyWKDaten->ComputeTeamResult(leg, t.Teiln, t.Kat, massStart, teamStatus);
    int legStatus = 0;
    const WKZeit legTime = RlyWKDaten->LegResult(leg, t.Teiln, t.Kat, legStatus);
    const db::Field &z = t.Teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg));
    const WKZeit finish = z.IsNull() ? NoTime : z.AsInteger();

    RlyWKDaten->FillTeilnLabel(job, t.Teiln, t.Club);
    RlyWKDaten->FillTeilnStLabel(job, t.TeilnSt, s.NameLayout, false);
    const int katNr = intOf(t.Teiln, QStringLiteral("KatNr"));
    // A missing category leaves its fields and the course's unfilled, but the section still goes
    // on.
    if (t.Kat.Locate(QStringLiteral("KatNr"), katNr)) {
        RlyWKDaten->FillKatLabel(job, t.Kat, false);
        const int bahnNr = intOf(t.Kat, QStringLiteral("BahnNr%1").arg(leg));
        if (bahnNr > 0 && t.Bahnen.Locate(QStringLiteral("BahnNr"), bahnNr))
            RlyWKDaten->FillBahnLabel(job, t.Bahnen, 0);
    }
    job.SetField(eventName, sfEventName, 0);
    job.SetField(FormatStatusOrTime(teamTime, teamStatus, s.TimeFormat), sfTeamResult, 0);
    job.SetField(FormatStatusOrTime(legTime, legStatus, s.TimeFormat), sfLegResult, 0);
    job.SetField(ZielZeitText(s, finish), sfFinish, 0);
    job.SetField(ZielZeitText(s, start), sfStart, 0);

    const int runner = intOf(t.TeilnSt, QStringLiteral("IdNr"));
    const int chip = intOf(t.TeilnSt, QStringLiteral("SIKartenNr"));
    job.SetField(chip > 0 ? QString::number(chip) : QString(), sfChip, 0);

    TDBSITeilnSatz card(runner, std::uint8_t(s.TimeFormat), zeroDate, s.ZeroTime, s.Absolute);
    card.Options = s.Options;
    // A runner without a stored card still gets a section, with the heading fields alone.
    if (!card.LoadFromDataset(t.SITeiln))
        return true;
    card.ClearCourse();
    if (t.Kat.Locate(QStringLiteral("KatNr"), katNr)) {
        const int bahnNr = intOf(t.Kat, QStringLiteral("BahnNr%1").arg(leg));
        if (bahnNr > 0)
            card.LoadLegCourse(bahnNr, t.TeilnSt.FieldByName(QStringLiteral("Var")).AsString(), t.BahnTeil);
    }
    card.LoadSpareCodes(t.PosReserv);
    // The card gets the leg's start and the finish stored in the team row before its punches are
    // checked.
    card.SetStartFinish(start, finish);
    card.CheckPunches();
    card.BuildResultList();
    const int n = card.Punches.Count();
    for (int i = 0; i < n; ++i) {
        // The third punch with code text 45 shows as "3(45)" in slot 3.
        job.SetField(QString::number(i + 1) + QLatin1Char('(') + card.PunchCodeText(i) + QLatin1Char(')'),
                     sfPunchCode, i + 1);
        job.SetField(card.PunchTimeText(i), sfPunchTime, i + 1);
    }
    job.SetField(Translate(QStringLiteral("Z_Finishpunch")), sfPunchCode, n + 1);
    job.SetField(card.TimeText(card.FinishTime), sfPunchTime, n + 1);
    for (int j = 0; j < card.ExtraPunches.Count(); ++j) {
        // Slot n + 2 stays unset as a gap: with 5 punches the finish is in slot 6 and the extra
        // punches begin at 8.
        job.SetField(QLatin1Char('*') + card.ExtraPunchCodeText(j), sfPunchCode, n + 3 + j);
        job.SetField(card.ExtraPunchTimeText(j), sfPunchTime, n + 3 + j);
    }
    for (int i = 0; i < card.SplitTimes.Count(); ++i)
        job.SetField(card.SplitTimeText(i), sfSplit, i + 1);
    return true;
}

} // namespace rdesk
