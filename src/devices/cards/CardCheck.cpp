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

#include <QApplication>
#include <QList>

#include <map>
#include <memory>
#include <utility>

namespace rdesk {

namespace {

// The four tables of the check, attached to the open event and opened; closed
// again whatever happens.
struct CheckTables
{
    db::Table siTeiln, teiln, teilnSt, kat;

    explicit CheckTables(TRlyWKDaten &daten)
    {
        const std::pair<db::Table *, const char *> tables[] = {
            {&siTeiln, "SITeiln"}, {&teiln, "Teiln"}, {&teilnSt, "TeilnSt"}, {&kat, "Kat"}};
        for (const auto &[t, name] : tables) {
            t->SetTableName(QLatin1String(name));
            daten.AttachTable(*t);
        }
        teilnSt.SetIndexFieldNames(QStringLiteral("StIdNr;LNr"));
        for (const auto &[t, name] : tables)
            OpenTable(*t);
    }
    ~CheckTables() { close(); }
    void close()
    {
        for (db::Table *t : {&siTeiln, &teiln, &teilnSt, &kat}) {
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

} // namespace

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

    // One leg of one team: the card's start A and finish B for the team's
    // start S and finish Z. `changedCard` tells whether taking the finish
    // control changed the card.
    struct Leg
    {
        WKZeit s, z, a, b;
        bool changedCard;
        bool hasCard;
        bool placedAgain; // the card's finish placed against a start this check moved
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
    // The legs (team id, leg) whose start this check moved, with the start
    // each had before.
    std::map<std::pair<int, int>, WKZeit> movedStarts;
    auto teamId = [&t] { return t.teiln.FieldByName(QStringLiteral("IdNr")).AsInteger(); };
    auto startMovedHere = [&](int leg) { return movedStarts.count({teamId(), leg}) > 0; };
    auto evaluate = [&](int leg, int runnerId) {
        Leg l{};
        l.s = daten.LegStartTime(leg, t.teiln, t.kat);
        l.z = t.teiln.FieldByName(fieldName("Ziel", leg)).AsInteger();
        card.RecNo = runnerId;
        // A runner without a stored card has nothing to say about the times
        // (an empty record would only fold a leg of 12 hours or more).
        l.hasCard = card.LoadFromDataset(t.siTeiln);
        if (!l.hasCard) {
            l.a = l.s;
            l.b = l.z;
            return l;
        }
        // The finish unit's code is a rule of Emit cards: a card keeps the
        // rules of the system that read it, whatever the event uses now.
        l.changedCard = card.IsEmit() && card.TakeFinishControl();
        card.SetStartFinish(l.s, l.z);
        card.GetStartFinish(l.a, l.b);
        const bool startMoved = startMovedHere(leg);
        placeFinish(l, startMoved);
        // A start this check moved places the untouched finish of a card
        // whose clock cannot tell its time whole against it, as every writer
        // that moves a start does: also on the last leg in relay mode, whose
        // finish the check takes from no card otherwise. (The card is read
        // again: its times are event times now, and a card is normalised once.)
        if (startMoved && card.LoadFromDataset(t.siTeiln)) {
            if (const std::optional<WKZeit> placed = PlaceCardFinishAgain(card, l.s, l.z)) {
                l.b = *placed;
                l.placedAgain = true;
            }
        }
        return l;
    };
    // Calls `perLeg` (leg, legs of the category, runner id) for every leg
    // with a runner of every team whose category exists, while `more` holds.
    auto walk = [&](auto more, auto perLeg) {
        for (t.teiln.First(); !t.teiln.Eof() && more(); t.teiln.Next()) {
            if (!t.kat.Locate(QStringLiteral("KatNr"), t.teiln.FieldByName(QStringLiteral("KatNr")).AsInteger()))
                continue;
            const int legs = t.kat.FieldByName(QStringLiteral("AnzL")).AsInteger();
            const int team = t.teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
            for (int leg = 1; leg <= legs && leg <= 10; ++leg) {
                if (!t.teilnSt.FindKey(QVariantList{team, leg}))
                    continue;
                box->StepIt();
                perLeg(leg, legs, t.teilnSt.FieldByName(QStringLiteral("IdNr")).AsInteger());
            }
        }
    };

    // The finish leg `leg` of the team holds as it stands: its own, or its
    // card's as the check gives it at the start the leg has now (placed
    // again against a later start, a card whose clock cannot tell its time
    // whole would only move it on by a period).
    auto finishAsItStands = [&](int leg, int legs) {
        const db::Field &field = t.teiln.FieldByName(fieldName("Ziel", leg));
        const WKZeit ziel = field.IsNull() ? NoTime : field.AsInteger();
        if (!t.teilnSt.FindKey(QVariantList{teamId(), leg}))
            return ziel;
        const Leg l = evaluate(leg, t.teilnSt.FieldByName(QStringLiteral("IdNr")).AsInteger());
        const bool fromCard = IsValidTime(l.b) && l.b != l.z && !(relayMode && leg == legs);
        return fromCard ? l.b : ziel;
    };

    // Does any card say otherwise?
    box->Show();
    box->SetRange(1, t.teilnSt.RecordCount() + 1);
    int count = 0;
    walk([&] { return count == 0; },
         [&](int leg, int legs, int runnerId) {
             const Leg l = evaluate(leg, runnerId);
             if (l.changedCard)
                 ++count;
             if (l.b != l.z && IsValidTime(l.b) && !(relayMode && leg == legs))
                 ++count;
         });
    box->Hide();
    if (count == 0)
        return 0;

    // Correct the team times, all in one transaction.
    box->SetSubText(QStringLiteral("Korrigiere Start-/Zielzeiten ..."));
    box->SetRange(1, t.teilnSt.RecordCount() + 1);
    box->Show();
    int changedTeams = 0;
    int lastChangedTeam = -1;
    // The legs (start number, leg) whose finish the check corrected while
    // the next leg holds a finish before it: the next start stayed.
    QList<std::pair<int, int>> keptStarts;
    db::Transaction tx(*t.teiln.GetDatabase());
    walk([] { return true; },
         [&](int leg, int legs, int runnerId) {
             Leg l = evaluate(leg, runnerId);
             db::Table &team = t.teiln;
             bool edited = team.State() == db::dsEdit;
             auto set = [&](const QString &field, WKZeit value) {
                 if (!edited) {
                     team.Edit();
                     edited = true;
                     const int id = team.FieldByName(QStringLiteral("IdNr")).AsInteger();
                     if (id != lastChangedTeam) {
                         lastChangedTeam = id;
                         ++changedTeams;
                     }
                 }
                 team.FieldByName(field).SetAsInteger(value);
             };
             bool changed = false;
             const auto finishWritten = [&](const Leg &x) {
                 return IsValidTime(x.b) && x.b != x.z && (!(relayMode && leg == legs) || x.placedAgain);
             };
             // No leg gets a start after its finish: a start this check moved
             // past the finish the leg keeps (its own, or that of a card that
             // knows its time) goes back to where it was.
             if (const auto moved = movedStarts.find({teamId(), leg}); moved != movedStarts.end()) {
                 const WKZeit finish = finishWritten(l) ? l.b : l.z;
                 if (IsValidTime(finish) && IsValidTime(l.s) && finish < l.s) {
                     set(fieldName("Start", leg), moved->second);
                     changed = true;
                     movedStarts.erase(moved);
                     l = evaluate(leg, runnerId);
                 }
             }
             if (l.changedCard) {
                 if (!card.SaveToDataset(t.siTeiln))
                     silentAbort(); // message shown; nothing is written
                 // Stored records hold card times: read the card again.
                 card.LoadFromDataset(t.siTeiln);
                 card.SetStartFinish(l.s, l.z);
                 card.GetStartFinish(l.a, l.b);
                 placeFinish(l, startMovedHere(leg));
             }
             if (l.a != l.s && IsValidTime(l.a)) {
                 set(fieldName("Start", leg), l.a);
                 changed = true;
             }
             if (finishWritten(l)) {
                 set(fieldName("Ziel", leg), l.b);
                 changed = true;
                 // The finish is the card's now.
                 if (db::Field *given = t.siTeiln.FindField(LegFinishField);
                     given && t.siTeiln.Locate(QStringLiteral("IdNr"), runnerId)) {
                     t.siTeiln.Edit();
                     given->SetAsInteger(l.b);
                     t.siTeiln.Post();
                 }
             }
             if (leg < legs && IsValidTime(l.b)) {
                 const db::Field &nextField = team.FieldByName(fieldName("Start", leg + 1));
                 const WKZeit next = nextField.IsNull() ? NoTime : nextField.AsInteger();
                 const int restart = t.kat.FieldByName(QStringLiteral("RestartStr")).AsInteger();
                 if (l.b != next && !(restart > 0 && restart == leg + 1) && next != NotStartTime) {
                     // No leg gets a start after its finish: where the next
                     // leg holds a finish before this one, its start and
                     // that finish stay, as for every writer.
                     if (NextLegKeepsItsStart(finishAsItStands(leg + 1, legs), l.b)) {
                         keptStarts.append({team.FieldByName(QStringLiteral("StartNr")).AsInteger(), leg});
                     } else {
                         set(fieldName("Start", leg + 1), l.b);
                         movedStarts.insert({{teamId(), leg + 1}, next});
                         changed = true;
                     }
                 }
             }
             if (changed)
                 team.Post();
         });
    tx.commit();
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
