#include "devices/cards/LegRejudge.h"

#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "devices/cards/SIKartenDB.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QSqlQuery>

#include <map>
#include <memory>
#include <optional>

namespace rdesk {

namespace {

QString rejudgeField(const char *name, int leg)
{
    return QLatin1String(name) + QString::number(leg);
}

WKZeit rejudgeTimeOf(const db::Field &f)
{
    return f.IsNull() ? NoTime : f.AsInteger();
}

WKZeit rejudgeTimeOf(const QVariant &v)
{
    return v.isNull() ? NoTime : v.toInt();
}

// A time column of a kept statement's row.
WKZeit rejudgeTimeOf(const db::RawStatement &q, int column)
{
    return q.isNull(column) ? NoTime : WKZeit(q.intValue(column));
}

// A leg of `legTime` that no event of less than 12 hours has: a 24-hour
// card without weekday cannot tell such a leg from one a day shorter, and
// where the event says it lasts less than 12 hours (SC5Use12H off) a leg of
// 12 hours or more is a finish placed against a wrong start (or a finish
// unit whose clock is wrong), refused as a finish before the start is.
bool longLegInShortEvent(const TSITeilnSatz &card, WKZeit legTime)
{
    return card.Is24Hour() && !card.Options.SC6UseWeekday && !card.Options.SC5Use12H && legTime >= HalfDay;
}

} // namespace

bool ArrivalTakesFinish(bool useFinish, int finishType, int leg, int legCount)
{
    return useFinish && (finishType == 0 || (finishType == 2 && leg < legCount));
}

QString NextStartKeptText()
{
    return Translate(QStringLiteral(
        "+++ Die naechste Strecke hat eine Zielzeit vor dieser: ihre Startzeit bleibt. Bitte diese Staffel sofort "
        "ueberpruefen!"));
}

WKZeit ClockPeriod(const TSITeilnSatz &card, const TCardOptions &options)
{
    if (card.Is12Hour())
        return HalfDay;
    if (card.Is24Hour() && !options.SC6UseWeekday)
        return OneDay;
    return 0;
}

WKZeit SuspectLegTime(const TSITeilnSatz &card, const TCardOptions &options)
{
    const WKZeit period = ClockPeriod(card, options);
    return period > 0 ? period - 36000 : 0;
}

TPlacedFinish PlaceCardFinish(const TDBSITeilnSatz &card, WKZeit evaluated, WKZeit start, WKZeit ziel,
                              bool asStored)
{
    TPlacedFinish placed;
    placed.Finish = evaluated;
    const WKZeit period = ClockPeriod(card, card.Options);
    if (asStored && period > 0 && card.LegFinish && IsValidTime(*card.LegFinish) && *card.LegFinish == ziel
        && IsValidTime(evaluated) && (evaluated - *card.LegFinish) % period == 0
        && (!IsValidTime(start) || (*card.LegFinish > start && *card.LegFinish - start <= period)))
        placed.Finish = *card.LegFinish;
    if (IsValidTime(start) && IsValidTime(placed.Finish) && placed.Finish < start) {
        placed.Refused = placed.Finish;
        placed.Finish = NoTime;
    } else if (IsValidTime(start) && IsValidTime(placed.Finish) && longLegInShortEvent(card, placed.Finish - start)) {
        placed.Refused = placed.Finish;
        placed.LongLeg = true;
        placed.Finish = NoTime;
    }
    return placed;
}

std::optional<CategoryStart> StoredCategoryStart(const db::Database &db, int katNr)
{
    std::optional<CategoryStart> cat;
    db::StatementCache::Loan q =
        db.statement(QStringLiteral("SELECT AnzL, StartZ1, NotStartZ1, RestartStr FROM Kat WHERE KatNr = ?"),
                     QStringLiteral("Kat"));
    q->bindInt(0, katNr);
    if (q->step()) {
        CategoryStart c;
        c.legs = q->isNull(0) ? -1 : int(q->intValue(0));
        c.startZ1 = rejudgeTimeOf(*q, 1);
        c.notStartZ1 = rejudgeTimeOf(*q, 2);
        c.restartStr = q->isNull(3) ? -1 : int(q->intValue(3));
        cat = c;
    }
    return cat;
}

std::map<int, TLegCard> StoredTeamCards(const db::Database &db, int teamId)
{
    std::map<int, TLegCard> cards;
    // A table of an event stored before the card's record of the finish it
    // gave existed has no such column: every card is loaded then. The schema
    // is asked once per connection, not at every card.
    static const QString withGiven =
        QStringLiteral("SELECT t.LNr, t.IdNr, s.SCVersion, s.SIZiel, s.SIStart, s.ZielVomChip FROM TeilnSt t "
                       "JOIN SITeiln s ON s.IdNr = t.IdNr WHERE t.StIdNr = ? AND s.SIKartenNr > 0");
    static const QString without =
        QStringLiteral("SELECT t.LNr, t.IdNr, s.SCVersion, s.SIZiel, s.SIStart, NULL FROM TeilnSt t "
                       "JOIN SITeiln s ON s.IdNr = t.IdNr WHERE t.StIdNr = ? AND s.SIKartenNr > 0");
    const bool hasGiven = db.hasField(QStringLiteral("SITeiln"), LegFinishField);
    db::StatementCache::Loan q = db.statement(hasGiven ? withGiven : without, QStringLiteral("SITeiln"));
    q->bindInt(0, teamId);
    // A stored time is a punch when it lies within the day's range (what
    // MakeTimeRecord reads as a time).
    const auto punch = [&q](int column) {
        if (q->isNull(column))
            return false;
        const qint64 t = q->intValue(column);
        return t >= 0 && IsValidTime(WKZeit(t));
    };
    while (q->step()) {
        TLegCard c;
        c.RunnerId = int(q->intValue(1));
        c.Version = std::uint8_t(q->intValue(2));
        c.FinishPunch = !q->isNull(3) && IsValidTime(WKZeit(q->intValue(3)));
        if (c.Version != SCEmit)
            c.StartPunch = punch(4);
        if (!q->isNull(5))
            c.LegFinish = WKZeit(q->intValue(5));
        cards[int(q->intValue(0))] = c;
    }
    return cards;
}

void RecordCardLegFinish(db::Table &siTeiln, WKZeit finish)
{
    if (db::Field *given = siTeiln.FindField(LegFinishField)) {
        siTeiln.Edit();
        given->SetAsInteger(finish);
        siTeiln.Post();
    }
}

TeamTimes TimesBeforeEdit(const db::Table &teiln)
{
    TeamTimes before;
    for (int leg = 1; leg <= MaxLegs; ++leg) {
        before.start[std::size_t(leg - 1)] = rejudgeTimeOf(teiln.FieldByName(rejudgeField("Start", leg)).OldValue());
        before.finish[std::size_t(leg - 1)] = rejudgeTimeOf(teiln.FieldByName(rejudgeField("Ziel", leg)).OldValue());
    }
    return before;
}

namespace {

// The finish punch of `card` placed against `start` as the read places it,
// whatever the finish settings are now: a finish the leg holds as its card's
// is the card's (SetStartFinish, GetStartFinish).
WKZeit placeAsRead(TDBSITeilnSatz &card, WKZeit start)
{
    const TCardOptions options = card.Options;
    card.Options.UseFinish = true;
    card.Options.FinishType = 0;
    card.SetStartFinish(start, NoTime);
    WKZeit cardStart = NoTime, finish = NoTime;
    card.GetStartFinish(cardStart, finish);
    card.Options = options;
    return finish;
}

// True where the finish `ziel` a leg holds as its card's (`c`) stays as it is
// against `start` without loading the card: an Emit card's finish after the
// start; a card of a ClockPeriod's finish after the start and less than
// SuspectLegTime after it (a 24-hour card without weekday in an event of less
// than 12 hours: less than 12 hours).
bool staysUnloaded(const TLegCard &c, WKZeit ziel, WKZeit start, const TCardOptions &options)
{
    if (!IsValidTime(ziel) || !IsValidTime(start) || ziel < start)
        return false;
    const bool day24 = c.Version >= SC24Hour;
    // An Emit card's finish is its own time; a 24-hour card with its
    // weekday counts its days from the start's day: it is loaded.
    if (c.Version == SCEmit)
        return true;
    if (day24 && options.SC6UseWeekday)
        return false;
    const WKZeit period = day24 ? OneDay : HalfDay;
    WKZeit limit = period - 36000;
    if (day24 && !options.SC5Use12H)
        limit = std::min(limit, HalfDay);
    return ziel > start && ziel - start < limit;
}

} // namespace

namespace {

// The cards a settling loads: the batch's cursor (TSettleCards), or one of
// the settling's own, opened at the first card it loads and kept on that
// runner's row alone, so that opening it reads nothing of the other cards.
class TSettleCardLoader
{
public:
    TSettleCardLoader(const db::Table &teiln, const TEventTiming &timing, const TSettleCards &lent)
        : m_teiln(teiln), m_timing(timing), m_table(lent.SITeiln), m_card(lent.Card)
    {
    }

    // Loads the stored card of runner `runnerId`; false without one.
    bool load(int runnerId)
    {
        if (!m_table) {
            m_own = std::make_unique<db::Table>();
            m_own->SetDatabaseName(m_teiln.DatabaseName());
            m_own->SetTableName(QStringLiteral("SITeiln"));
            m_own->SetFiltered(true);
            m_table = m_own.get();
        }
        if (m_own && m_filtered != runnerId) {
            m_own->SetFilter(QStringLiteral("IdNr=") + QString::number(runnerId));
            if (!m_own->Active())
                m_own->Open();
            m_filtered = runnerId;
        }
        if (!m_card) {
            m_ownCard = std::make_unique<TDBSITeilnSatz>(-1, 0, m_timing.ZeroDate, m_timing.ZeroTime, false);
            m_card = m_ownCard.get();
        }
        m_card->RecNo = runnerId;
        m_card->Options = m_timing.Options;
        return m_card->LoadFromDataset(*m_table);
    }
    TDBSITeilnSatz &card() { return *m_card; }
    // Records `finish` as the finish the card loaded last gave its leg.
    void recordLegFinish(WKZeit finish) { RecordCardLegFinish(*m_table, finish); }

private:
    const db::Table &m_teiln;
    const TEventTiming &m_timing;
    db::Table *m_table;
    TDBSITeilnSatz *m_card;
    std::unique_ptr<db::Table> m_own;
    std::unique_ptr<TDBSITeilnSatz> m_ownCard;
    int m_filtered = 0;
};

} // namespace

TTeamSettled SettleTeam(db::Table &teiln, const TEventTiming &timing, const TeamTimes &before, bool loadEveryCard,
                        const TSettleCards &lent)
{
    TTeamSettled settled;
    const std::shared_ptr<db::Database> db = teiln.GetDatabase();
    if (!db)
        return settled;
    const db::Field &katNr = teiln.FieldByName(QStringLiteral("KatNr"));
    if (katNr.IsNull())
        return settled;
    const std::optional<CategoryStart> cat = StoredCategoryStart(*db, katNr.AsInteger());
    if (!cat)
        return settled;
    const int legs = std::min(cat->legs, MaxLegs);
    const int teamId = teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
    const std::map<int, TLegCard> cards = StoredTeamCards(*db, teamId);
    const TCardOptions &options = timing.Options;
    TSettleCardLoader loader(teiln, timing, lent);
    TeamTimes team;
    auto keep = [&](int leg) {
        // The facts of this leg contradict each other: its start stays as
        // it was before the write, unless that was the mass-start mark the
        // write took away: the runner is out of the mass start, and goes off
        // at the finish before him as it stands.
        const WKZeit was = before.start[std::size_t(leg - 1)];
        if (was == NotStartTime)
            return;
        teiln.FieldByName(rejudgeField("Start", leg)).SetAsInteger(was);
        team.start[std::size_t(leg - 1)] = was;
        settled.KeptStarts.push_back(leg);
        if (!settled.Moved.empty() && settled.Moved.back().Leg == leg - 1)
            settled.Moved.back().NextStartKept = true;
    };
    // The last leg's finish is its card's: the unused leg after it changes
    // over as the card's changeover writes it.
    bool lastFinishIsCards = false;
    for (int leg = 1; leg <= legs; ++leg) {
        db::Field &startField = teiln.FieldByName(rejudgeField("Start", leg));
        db::Field &zielField = teiln.FieldByName(rejudgeField("Ziel", leg));
        WKZeit stored = rejudgeTimeOf(startField);
        const auto legCard = cards.find(leg);
        const bool hasCard = legCard != cards.end();
        // A start of its own: the category's (leg 1), the mass start, the
        // pursuit start of a restart leg, the card's own start punch where the
        // event uses it. Every other leg goes off at the finish of the leg
        // before, once that finish is known.
        bool ownStart = leg == 1 || stored == NotStartTime || (cat->restartStr > 0 && cat->restartStr == leg);
        if (!ownStart && hasCard && options.UseStart) {
            const std::optional<bool> startPunch = legCard->second.StartPunch;
            if (startPunch)
                ownStart = *startPunch;
            else if (loader.load(legCard->second.RunnerId))
                ownStart = IsValidTime(loader.card().StartRec.Time);
        }
        if (!ownStart) {
            const WKZeit changeover = rejudgeTimeOf(teiln.FieldByName(rejudgeField("Ziel", leg - 1)));
            if (IsValidTime(changeover) && changeover != stored) {
                startField.SetAsInteger(changeover);
                stored = changeover;
            }
        }
        team.start[std::size_t(leg - 1)] = stored;
        const bool startMoved = !ownStart && stored != before.start[std::size_t(leg - 1)];
        const WKZeit start = LegStartTime(leg, team, *cat);
        const WKZeit ziel = rejudgeTimeOf(zielField);
        // The leg's finish is its card's while it is the finish the card gave
        // it and the card holds a finish punch; none where the card's finish
        // was refused, while the event takes the leg's finish from the card.
        const bool cardsFinish = hasCard && legCard->second.LegFinish && *legCard->second.LegFinish == ziel
                                 && legCard->second.FinishPunch
                                 && (IsValidTime(ziel)
                                     || ArrivalTakesFinish(options.UseFinish, options.FinishType, leg, cat->legs));
        if (leg == legs)
            lastFinishIsCards = cardsFinish && IsValidTime(ziel)
                                && ArrivalTakesFinish(options.UseFinish, options.FinishType, leg, cat->legs);
        if (!IsValidTime(start))
            continue;
        if (!cardsFinish) {
            // A finish of the leg's own (typed) before the start the leg
            // before gives: the start stays as it was.
            if (startMoved && IsValidTime(ziel) && ziel < start)
                keep(leg);
            continue;
        }
        // Most legs hold their card's finish where the card places it: the
        // card is loaded only where it may not.
        if (!loadEveryCard && staysUnloaded(legCard->second, ziel, start, options))
            continue;
        if (!loader.load(legCard->second.RunnerId) || !IsValidTime(loader.card().FinishRec.Time))
            continue;
        TDBSITeilnSatz &card = loader.card();
        const TPlacedFinish placed = PlaceCardFinish(card, placeAsRead(card, start), start, ziel, true);
        const WKZeit period = ClockPeriod(card, options);
        // A card that cannot tell the period cannot tell a leg an hour short
        // of it from one a period shorter: against a start that moved, that
        // is a wrong start, as a finish before the start is.
        const bool suspect = period > 0 && IsValidTime(placed.Finish)
                             && placed.Finish - start >= SuspectLegTime(card, options);
        if (startMoved && (placed.refused() || suspect)) {
            keep(leg);
            if (leg == legs)
                lastFinishIsCards = false;
            continue;
        }
        if (!IsValidTime(placed.Finish) || placed.Finish == ziel)
            continue;
        zielField.SetAsInteger(placed.Finish);
        loader.recordLegFinish(placed.Finish);
        settled.Moved.push_back({leg, ziel, placed.Finish, period == 0 ? WKZeit(0) : period});
    }
    if (lastFinishIsCards && legs >= 1 && legs < MaxLegs) {
        db::Field &after = teiln.FieldByName(rejudgeField("Start", legs + 1));
        const WKZeit finish = rejudgeTimeOf(teiln.FieldByName(rejudgeField("Ziel", legs)));
        if (rejudgeTimeOf(after) != NotStartTime && rejudgeTimeOf(after) != finish)
            after.SetAsInteger(finish);
    }
    return settled;
}

std::vector<TRejudgedLeg> RejudgeSi5Finishes(db::Table &teiln, const TEventTiming &timing, const TSettleCards &lent)
{
    return SettleTeam(teiln, timing, TimesBeforeEdit(teiln), false, lent).Moved;
}

int RejudgeSi5FinishesOfCategory(const QString &database, int katNr, const TEventTiming &timing)
{
    db::Table teiln;
    teiln.SetDatabaseName(database);
    teiln.SetTableName(QStringLiteral("Teiln"));
    teiln.Open();
    const std::shared_ptr<db::Database> db = teiln.GetDatabase();
    const std::optional<CategoryStart> cat = db ? StoredCategoryStart(*db, katNr) : std::nullopt;
    if (!cat)
        return 0;
    std::vector<int> teams;
    db->eachRow(QStringLiteral("SELECT IdNr FROM Teiln WHERE KatNr = ? ORDER BY IdNr"), {katNr}, QStringLiteral("Teiln"),
                [&teams](const QSqlQuery &q) { teams.push_back(q.value(0).toInt()); });
    // One card cursor for the category's teams (opened inside the caller's
    // transaction: what it reads stays true while it lasts).
    db::Table siTeiln;
    siTeiln.SetDatabaseName(database);
    siTeiln.SetTableName(QStringLiteral("SITeiln"));
    siTeiln.Open();
    TDBSITeilnSatz card(-1, 0, timing.ZeroDate, timing.ZeroTime, false);
    const TSettleCards lent{&siTeiln, &card};
    int moved = 0;
    for (const int team : teams) {
        if (!teiln.Locate(QStringLiteral("IdNr"), team))
            continue;
        teiln.Edit();
        try {
            // Leg 1 starts at the category's start, a later leg at the mass
            // start when it is marked for it or changes over after it.
            const std::size_t teamMoved = SettleTeam(teiln, timing, TimesBeforeEdit(teiln), false, lent).Moved.size();
            if (teiln.Modified()) {
                teiln.Post();
                moved += int(teamMoved);
            } else {
                teiln.Cancel();
            }
        } catch (...) {
            if (teiln.State() == db::dsEdit)
                teiln.Cancel();
            throw;
        }
    }
    return moved;
}

} // namespace rdesk
