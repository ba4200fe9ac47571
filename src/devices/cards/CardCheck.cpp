#include "devices/cards/CardCheck.h"

#include "devices/cards/LegRejudge.h"

#include "data/EventUi.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "devices/cards/SIKartenDB.h"
#include "devices/cards/SIKartenTXT.h"
#include "platform/Errors.h"
#include "platform/MessageService.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include "data/RlyTeamRows.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QList>
#include <QSqlQuery>

#include <memory>
#include <utility>

namespace rdesk {

namespace {

// The check's cursors on the cards and the teams, attached to the open event
// and opened; closed again whatever happens. (The runners and categories it
// asks as they are stored at the moment it needs them.)
struct CheckTables
{
    db::Table siTeiln, teiln;

    explicit CheckTables(TRlyWKDaten &daten)
    {
        const std::pair<db::Table *, const char *> tables[] = {{&siTeiln, "SITeiln"}, {&teiln, "Teiln"}};
        for (const auto &[t, name] : tables) {
            t->SetTableName(QLatin1String(name));
            daten.AttachTable(*t);
        }
        for (const auto &[t, name] : tables)
            OpenTable(*t);
    }
    ~CheckTables() { close(); }
    void close()
    {
        for (db::Table *t : {&siTeiln, &teiln}) {
            if (t->Active())
                t->Close();
        }
    }
};

QString fieldName(const char *name, int leg)
{
    return QLatin1String(name) + QString::number(leg);
}

// Tells the user, with the beep, of the legs (start number, leg) whose next
// start the check left because the next leg holds a finish before theirs.
void tellKeptStarts(const QList<std::pair<int, int>> &kept)
{
    if (kept.isEmpty())
        return;
    QStringList lines;
    for (const auto &[startNr, leg] : kept) {
        QString line;
        if (startNr > 0)
            line = Translate(QStringLiteral("Stnr")) + QLatin1Char(' ') + QString::number(startNr) + QStringLiteral("  ");
        lines << line + Translate(QStringLiteral("Lnr")) + QLatin1Char(' ') + QString::number(leg) + QStringLiteral("  ")
                     + NextStartKeptText();
    }
    QApplication::beep();
    // Composed of translated lines: shown as it is.
    MessageRequest r;
    r.caption = Translate(QStringLiteral("Chip-Pruefung"));
    r.text = lines.join(QLatin1Char('\n'));
    r.type = MsgType::Warning;
    MessageService::instance().show(r);
}

int g_checkSliceMs = 0;

} // namespace

int CheckSliceMs()
{
    return g_checkSliceMs > 0 ? g_checkSliceMs : 100;
}

void SetCheckSliceMs(int ms)
{
    g_checkSliceMs = ms;
}

int CheckEventCardTimes(TRlyWKDaten &daten, const TUrWKCfg &cfg, IEventUi &ui)
{
    if (!cfg.UseFinish || (cfg.FinishType != 0 && cfg.FinishType != 2))
        return 0;
    const bool relayMode = cfg.FinishType == 2;
    std::unique_ptr<IProgressBox> box =
        ui.CreateProgressBox(QStringLiteral("Chip-Pruefung"), QStringLiteral("Ueberpruefe Stempelzeiten ..."));
    TDBSITeilnSatz card(-1, 0, cfg.ZTDate, cfg.ZT, false);
    card.Options = TCardOptions::From(cfg);
    CheckTables t(daten);
    if (t.siTeiln.IsEmpty())
        return 0;
    const std::shared_ptr<db::Database> database = t.teiln.GetDatabase();
    const TTeamRowReader teamRow(t.teiln);

    // One leg of one team: the card's start A and finish B for the team's
    // start S and finish Z. `changedCard` tells whether taking the finish
    // control changed the card.
    struct Leg
    {
        WKZeit s, z, a, b;
        bool changedCard;
    };
    // A finish typed at a desk or by the jury (one other than the finish the
    // card gave its leg when it was stored) is the leg's own: the check
    // neither replaces it nor changes over from the card. The card's finish
    // punch is placed by the rule every writer places it by: as stored
    // while the leg holds it within a period after its start, unless this
    // check moved that start; else against the start the leg has after the
    // check. A finish before that start is no leg's: the check takes
    // nothing from the card then.
    auto placeFinish = [&card](Leg &l, bool startMoved) {
        if (card.LegFinish && IsValidTime(l.z) && l.z != *card.LegFinish) {
            l.b = l.z;
            return;
        }
        const WKZeit start = IsValidTime(l.a) && l.a != l.s ? l.a : l.s;
        l.b = PlaceCardFinish(card, l.b, start, l.z, !startMoved).Finish;
    };
    // The team's times before this check wrote into it.
    TeamTimes before;
    bool correcting = false;
    auto startMovedHere = [&](int leg) {
        return correcting && leg > 1
               && teamRow.read(leg).start[std::size_t(leg - 1)] != before.start[std::size_t(leg - 1)];
    };
    // Loads the stored card of runner `runnerId` from the check's cursor,
    // going to its row so that it is read as stored now (the cursor's rows
    // are forgotten where each transaction begins). Another desk may have
    // read, moved or deleted cards since the cursor read its order: a card it
    // does not know, or whose row now belongs to another runner, is looked up
    // again in the order as it stands.
    auto loadCard = [&](int runnerId) {
        card.RecNo = runnerId;
        const QString idNr = QStringLiteral("IdNr");
        bool there = t.siTeiln.Locate(idNr, runnerId) && t.siTeiln.FieldByName(idNr).AsInteger() == runnerId;
        if (!there) {
            t.siTeiln.Refresh();
            there = t.siTeiln.Locate(idNr, runnerId);
        }
        return there && card.LoadFromDataset(t.siTeiln);
    };
    // Leg `leg` of the team the team cursor stands on, with the card of its
    // runner as the team's cards tell (StoredTeamCards) and the category's
    // start settings `cat`.
    auto evaluate = [&](int leg, int runnerId, const CategoryStart &cat) {
        Leg l{};
        const TeamTimes times = teamRow.read();
        l.s = LegStartTime(leg, times, cat);
        l.z = times.finish[std::size_t(leg - 1)];
        if (!loadCard(runnerId)) {
            // A runner without a stored card has nothing to say about the
            // times.
            l.a = l.s;
            l.b = l.z;
            return l;
        }
        // The finish unit's code is a rule of Emit cards: a card keeps the
        // rules of the system that read it, whatever the event uses now.
        l.changedCard = card.IsEmit() && card.TakeFinishControl();
        card.SetStartFinish(l.s, l.z);
        card.GetStartFinish(l.a, l.b);
        placeFinish(l, startMovedHere(leg));
        return l;
    };
    // The category and the cards of team `id`, on whose row the team cursor
    // stands, as stored now; false for a team without category.
    struct Team
    {
        CategoryStart cat;
        int legs = 0;
        std::map<int, TLegCard> cards;
    };
    auto readTeam = [&](int id, Team &team) {
        const db::Field &katNr = t.teiln.FieldByName(QStringLiteral("KatNr"));
        const std::optional<CategoryStart> cat =
            katNr.IsNull() ? std::nullopt : StoredCategoryStart(*database, katNr.AsInteger());
        if (!cat)
            return false;
        team.cat = *cat;
        team.legs = std::min(cat->legs, MaxLegs);
        team.cards = StoredTeamCards(*database, id);
        return true;
    };
    // The teams, in the order of their ids.
    std::vector<int> teams;
    database->eachRow(QStringLiteral("SELECT IdNr FROM Teiln ORDER BY IdNr"), {}, QStringLiteral("Teiln"),
                      [&teams](const QSqlQuery &q) { teams.push_back(q.value(0).toInt()); });

    // Does any card say otherwise?
    box->Show();
    box->SetRange(1, int(teams.size()) + 1);
    int count = 0;
    for (std::size_t i = 0; i < teams.size() && count == 0; ++i) {
        box->StepIt();
        Team team;
        if (!t.teiln.FindKey({teams[i]}) || !readTeam(teams[i], team))
            continue;
        for (const auto &[leg, legCard] : team.cards) {
            if (leg > team.legs)
                continue;
            const Leg l = evaluate(leg, legCard.RunnerId, team.cat);
            if (l.changedCard)
                ++count;
            if (l.b != l.z && IsValidTime(l.b) && !(relayMode && leg == team.cat.legs))
                ++count;
        }
    }
    box->Hide();
    if (count == 0)
        return 0;

    // Correct the team times. Each team is corrected whole in one
    // transaction with its cards, read as it is stored then: a team another
    // desk wrote since the first pass is corrected from what that desk left.
    // The transactions hold the write lock a moment each (CheckSliceMs), so
    // that the card read at the finish and every other desk write between
    // them; no team's correction depends on another team's row.
    box->SetSubText(QStringLiteral("Korrigiere Start-/Zielzeiten ..."));
    box->SetRange(1, int(teams.size()) + 1);
    box->Show();
    int changedTeams = 0;
    // The legs (start number, leg) whose finish the check corrected while
    // the next leg holds a finish before it: the next start stayed.
    QList<std::pair<int, int>> keptStarts;
    const TEventTiming timing{cfg.ZT, cfg.ZTDate, card.Options};
    const TSettleCards lent{&t.siTeiln, &card};
    correcting = true;
    auto correct = [&](int id) {
        db::Table &teiln = t.teiln;
        if (!teiln.FindKey({id}) || !teiln.EditAsStored())
            return; // deleted by another desk
        Team team;
        if (!readTeam(id, team)) {
            teiln.Cancel();
            return;
        }
        before = TimesBeforeEdit(teiln);
        auto set = [&](const QString &field, WKZeit value) { teiln.FieldByName(field).SetAsInteger(value); };
        for (const auto &legCard : team.cards) {
            const int leg = legCard.first;
            if (leg > team.legs)
                continue;
            const int runnerId = legCard.second.RunnerId;
            Leg l = evaluate(leg, runnerId, team.cat);
            const auto finishWritten = [&](const Leg &x) {
                return IsValidTime(x.b) && x.b != x.z && !(relayMode && leg == team.cat.legs);
            };
            if (l.changedCard) {
                if (!card.SaveToDataset(t.siTeiln))
                    silentAbort(); // message shown; nothing of this team is written
                // Stored records hold card times: read the card again.
                card.LoadFromDataset(t.siTeiln);
                card.SetStartFinish(l.s, l.z);
                card.GetStartFinish(l.a, l.b);
                placeFinish(l, startMovedHere(leg));
            }
            if (l.a != l.s && IsValidTime(l.a))
                set(fieldName("Start", leg), l.a);
            // The changeovers, and a leg whose start they moved, are the
            // team's settling's, below, where the leg's card recorded what
            // it gave the leg (a card stored before that record is placed
            // here).
            if (startMovedHere(leg) && card.LegFinish)
                continue;
            if (finishWritten(l)) {
                set(fieldName("Ziel", leg), l.b);
                // The finish is the card's now.
                RecordCardLegFinish(t.siTeiln, l.b);
            }
        }
        // The team follows from its facts, as after every writer: a leg
        // whose finish contradicts the start the check would give it keeps
        // the start it had.
        const TTeamSettled settled = SettleTeam(teiln, timing, before, true, lent);
        const int startNr = teiln.FieldByName(QStringLiteral("StartNr")).AsInteger();
        for (const int leg : settled.KeptStarts)
            keptStarts.append({startNr, leg - 1});
        const TeamTimes after = teamRow.read();
        if (after.start != before.start || after.finish != before.finish) {
            teiln.Post();
            ++changedTeams;
        } else {
            teiln.Cancel();
        }
    };
    for (std::size_t next = 0; next < teams.size();) {
        // What the cursors read before this transaction may be what another
        // desk has changed since: their rows are read again as they come.
        t.teiln.ForgetReadRows();
        t.siTeiln.ForgetReadRows();
        db::Transaction tx(*database);
        QElapsedTimer slice;
        slice.start();
        do {
            box->StepIt();
            try {
                correct(teams[next++]);
            } catch (...) {
                if (t.teiln.State() == db::dsEdit)
                    t.teiln.Cancel();
                if (t.siTeiln.State() == db::dsEdit)
                    t.siTeiln.Cancel();
                throw;
            }
        } while (next < teams.size() && slice.elapsed() < CheckSliceMs());
        tx.commit();
    }
    box->Hide();
    t.close();
    tellKeptStarts(keptStarts);
    return changedTeams;
}

void TEventCardCheck::CheckEventCards(TRlyWKDaten &daten)
{
    if (!UrWKCfg || daten.EventFolder.isEmpty())
        return;
    CheckEventCardTimes(daten, *UrWKCfg, daten.EventUi());
}

void TEventCardCheck::ForgetKeptCards(const QString &chipLogFile)
{
    RemoveKeptCardLists(chipLogFile);
}

} // namespace rdesk
