#include "devices/cards/LegRejudge.h"

#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "devices/cards/SIKartenDB.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QSqlQuery>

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

// The category of the team: legs, starts and restart leg; none when the
// team has no category.
std::optional<CategoryStart> categoryOf(const db::Database &db, int katNr)
{
    std::optional<CategoryStart> cat;
    db.eachRow(QStringLiteral("SELECT AnzL, StartZ1, NotStartZ1, RestartStr FROM Kat WHERE KatNr = ?"), {katNr},
               QStringLiteral("Kat"), [&cat](const QSqlQuery &q) {
                   CategoryStart c;
                   c.legs = q.value(0).isNull() ? -1 : q.value(0).toInt();
                   c.startZ1 = rejudgeTimeOf(q.value(1));
                   c.notStartZ1 = rejudgeTimeOf(q.value(2));
                   c.restartStr = q.value(3).isNull() ? -1 : q.value(3).toInt();
                   cat = c;
               });
    return cat;
}

// The runner of leg `leg` of team `teamId` when he has a stored card whose
// clock cannot tell its time whole (an SI-card 5; a 24-hour card without
// `useWeekday`); 0 otherwise.
int placedCardRunnerOf(const db::Database &db, int teamId, int leg, bool useWeekday)
{
    const QVariant runner = db.scalar(QStringLiteral("SELECT IdNr FROM TeilnSt WHERE StIdNr = ? AND LNr = ?"),
                                      {teamId, leg}, QStringLiteral("TeilnSt"));
    if (!runner.isValid() || runner.isNull())
        return 0;
    const int runnerId = runner.toInt();
    bool placed = false;
    db.eachRow(QStringLiteral("SELECT SCVersion, SICnt, SIKartenNr FROM SITeiln WHERE IdNr = ?"), {runnerId},
               QStringLiteral("SITeiln"), [&placed, useWeekday](const QSqlQuery &q) {
                   const int version = q.value(0).toInt();
                   const bool clockOnly = version >= SC24Hour ? !useWeekday : version != SCEmit;
                   placed = clockOnly && q.value(1).toInt() > 0 && q.value(2).toInt() > 0;
               });
    return placed ? runnerId : 0;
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

bool NextLegKeepsItsStart(WKZeit nextFinish, WKZeit newStart)
{
    return IsValidTime(newStart) && IsValidTime(nextFinish) && nextFinish < newStart;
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

std::optional<WKZeit> PlaceCardFinishAgain(TDBSITeilnSatz &card, WKZeit start, WKZeit ziel)
{
    const WKZeit period = ClockPeriod(card, card.Options);
    // Only the finish the card gave the leg, untouched since, is the card's
    // to place again.
    if (period <= 0 || !IsValidTime(start) || !IsValidTime(ziel) || !card.LegFinish || *card.LegFinish != ziel
        || !IsValidTime(card.FinishRec.Time))
        return std::nullopt;
    // Placed as the read places it: the finish punch against the start,
    // whatever the finish settings are now (the finish is the card's).
    const TCardOptions options = card.Options;
    card.Options.UseFinish = true;
    card.Options.FinishType = 0;
    card.SetStartFinish(start, NoTime);
    WKZeit cardStart = NoTime, finish = NoTime;
    card.GetStartFinish(cardStart, finish);
    card.Options = options;
    if (!IsValidTime(finish) || finish == ziel || (finish - ziel) % period != 0)
        return std::nullopt;
    // A finish no leg takes against this start: the leg keeps what it holds.
    if (PlaceCardFinish(card, finish, start, ziel, false).refused())
        return std::nullopt;
    return finish;
}

std::optional<WKZeit> PlaceRefusedCardFinish(TDBSITeilnSatz &card, WKZeit start, WKZeit ziel, bool takesFinish)
{
    // Only a leg left without finish by its card's refused finish, and
    // without one typed since, is the card's to place.
    if (!takesFinish || ClockPeriod(card, card.Options) <= 0 || !IsValidTime(start) || ziel != NoTime
        || !card.LegFinish || *card.LegFinish != NoTime || !IsValidTime(card.FinishRec.Time))
        return std::nullopt;
    card.SetStartFinish(start, NoTime);
    WKZeit cardStart = NoTime, finish = NoTime;
    card.GetStartFinish(cardStart, finish);
    const TPlacedFinish placed = PlaceCardFinish(card, finish, start, NoTime, false);
    if (!IsValidTime(placed.Finish))
        return std::nullopt;
    return placed.Finish;
}

std::vector<TRejudgedLeg> RejudgeSi5Finishes(db::Table &teiln, int fromLeg, const TEventTiming &timing)
{
    std::vector<TRejudgedLeg> moved;
    const std::shared_ptr<db::Database> db = teiln.GetDatabase();
    if (!db || fromLeg < 1 || fromLeg > MaxLegs)
        return moved;
    const db::Field &katNr = teiln.FieldByName(QStringLiteral("KatNr"));
    if (katNr.IsNull())
        return moved;
    const std::optional<CategoryStart> cat = categoryOf(*db, katNr.AsInteger());
    if (!cat)
        return moved;
    const int teamId = teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
    // The card's cursor, opened once a leg has a card to judge.
    std::unique_ptr<db::Table> siTeiln;
    std::unique_ptr<TDBSITeilnSatz> card;
    const TCardOptions &options = timing.Options;
    for (int leg = fromLeg; leg <= std::min(cat->legs, MaxLegs); ++leg) {
        const WKZeit ziel = rejudgeTimeOf(teiln.FieldByName(rejudgeField("Ziel", leg)));
        // A leg without finish may hold none because its card's was refused.
        const bool withoutFinish = ziel == NoTime;
        if (!IsValidTime(ziel) && !withoutFinish)
            break;
        TeamTimes team;
        team.start[std::size_t(leg - 1)] = rejudgeTimeOf(teiln.FieldByName(rejudgeField("Start", leg)));
        const WKZeit start = LegStartTime(leg, team, *cat);
        if (!IsValidTime(start))
            break;
        const int runnerId = placedCardRunnerOf(*db, teamId, leg, options.SC6UseWeekday);
        if (runnerId <= 0)
            break;
        if (!siTeiln) {
            siTeiln = std::make_unique<db::Table>();
            siTeiln->SetDatabaseName(teiln.DatabaseName());
            siTeiln->SetTableName(QStringLiteral("SITeiln"));
            siTeiln->Open();
            card = std::make_unique<TDBSITeilnSatz>(-1, 0, timing.ZeroDate, timing.ZeroTime, false);
        }
        card->RecNo = runnerId;
        card->Options = options;
        if (!card->LoadFromDataset(*siTeiln))
            break;
        // The event takes this leg's finish from its card (the read's rule).
        const bool takesFinish = ArrivalTakesFinish(options.UseFinish, options.FinishType, leg, cat->legs);
        const std::optional<WKZeit> placed = withoutFinish ? PlaceRefusedCardFinish(*card, start, ziel, takesFinish)
                                                           : PlaceCardFinishAgain(*card, start, ziel);
        if (!placed)
            break;
        const WKZeit finish = *placed;
        teiln.FieldByName(rejudgeField("Ziel", leg)).SetAsInteger(finish);
        if (db::Field *given = siTeiln->FindField(LegFinishField)) {
            siTeiln->Edit();
            given->SetAsInteger(finish);
            siTeiln->Post();
        }
        moved.push_back({leg, ziel, finish, ClockPeriod(*card, options)});
        // The next runner went off at this finish: he goes off at the new
        // one (not after a mass-start marker or into a pursuit start). A
        // finish refused before gave no changeover: the next runner goes
        // off at it now, as the read would have sent him, unless he is
        // marked for the mass start.
        if (leg >= MaxLegs)
            break;
        db::Field &next = teiln.FieldByName(rejudgeField("Start", leg + 1));
        const WKZeit nextStart = rejudgeTimeOf(next);
        if ((withoutFinish ? nextStart == NotStartTime : nextStart != ziel)
            || (cat->restartStr > 0 && cat->restartStr == leg + 1))
            break;
        // No leg gets a start after its finish: where the next leg holds a
        // finish before the new one, its start and finish stay.
        if (NextLegKeepsItsStart(rejudgeTimeOf(teiln.FieldByName(rejudgeField("Ziel", leg + 1))), finish)) {
            moved.back().NextStartKept = true;
            break;
        }
        next.SetAsInteger(finish);
    }
    return moved;
}

int RejudgeSi5FinishesOfCategory(const QString &database, int katNr, const TEventTiming &timing)
{
    db::Table teiln;
    teiln.SetDatabaseName(database);
    teiln.SetTableName(QStringLiteral("Teiln"));
    teiln.Open();
    const std::shared_ptr<db::Database> db = teiln.GetDatabase();
    const std::optional<CategoryStart> cat = db ? categoryOf(*db, katNr) : std::nullopt;
    if (!cat)
        return 0;
    std::vector<int> teams;
    db->eachRow(QStringLiteral("SELECT IdNr FROM Teiln WHERE KatNr = ? ORDER BY IdNr"), {katNr}, QStringLiteral("Teiln"),
                [&teams](const QSqlQuery &q) { teams.push_back(q.value(0).toInt()); });
    int moved = 0;
    for (const int team : teams) {
        if (!teiln.Locate(QStringLiteral("IdNr"), team))
            continue;
        teiln.Edit();
        try {
            std::size_t teamMoved = 0;
            // Leg 1 starts at the category's start, a later leg at the mass
            // start when it is marked for it or changes over after it: a leg
            // whose start stayed gives its finish as the read gave it.
            for (int leg = 1; leg <= std::min(cat->legs, MaxLegs); ++leg)
                teamMoved += RejudgeSi5Finishes(teiln, leg, timing).size();
            if (teamMoved > 0) {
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
