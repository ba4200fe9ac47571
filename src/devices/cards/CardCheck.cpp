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
        const db::Field &start = t.teiln.FieldByName(fieldName("Start", leg));
        return correcting && leg > 1
               && (start.IsNull() ? NoTime : start.AsInteger()) != before.start[std::size_t(leg - 1)];
    };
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
        placeFinish(l, startMovedHere(leg));
        return l;
    };
    // Calls `perLeg` (leg, legs of the category, runner id) for every leg
    // with a runner of every team whose category exists, while `more` holds;
    // `beforeTeam` and `afterTeam` around each such team.
    auto walkTeams = [&](auto more, auto beforeTeam, auto perLeg, auto afterTeam) {
        for (t.teiln.First(); !t.teiln.Eof() && more(); t.teiln.Next()) {
            if (!t.kat.Locate(QStringLiteral("KatNr"), t.teiln.FieldByName(QStringLiteral("KatNr")).AsInteger()))
                continue;
            const int legs = t.kat.FieldByName(QStringLiteral("AnzL")).AsInteger();
            const int team = t.teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
            beforeTeam();
            for (int leg = 1; leg <= legs && leg <= 10; ++leg) {
                if (!t.teilnSt.FindKey(QVariantList{team, leg}))
                    continue;
                box->StepIt();
                perLeg(leg, legs, t.teilnSt.FieldByName(QStringLiteral("IdNr")).AsInteger());
            }
            afterTeam();
        }
    };
    auto walk = [&](auto more, auto perLeg) { walkTeams(more, [] {}, perLeg, [] {}); };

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
    // The legs (start number, leg) whose finish the check corrected while
    // the next leg holds a finish before it: the next start stayed.
    QList<std::pair<int, int>> keptStarts;
    const TEventTiming timing{cfg.ZT, cfg.ZTDate, card.Options};
    correcting = true;
    db::Transaction tx(*t.teiln.GetDatabase());
    walkTeams([] { return true; },
         [&] { before = TimesBeforeEdit(t.teiln); },
         [&](int leg, int legs, int runnerId) {
             Leg l = evaluate(leg, runnerId);
             db::Table &team = t.teiln;
             auto set = [&](const QString &field, WKZeit value) {
                 if (team.State() != db::dsEdit)
                     team.Edit();
                 team.FieldByName(field).SetAsInteger(value);
             };
             const auto finishWritten = [&](const Leg &x) {
                 return IsValidTime(x.b) && x.b != x.z && !(relayMode && leg == legs);
             };
             if (l.changedCard) {
                 if (!card.SaveToDataset(t.siTeiln))
                     silentAbort(); // message shown; nothing is written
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
             if (startMovedHere(leg) && l.hasCard && card.LegFinish)
                 return;
             if (finishWritten(l)) {
                 set(fieldName("Ziel", leg), l.b);
                 // The finish is the card's now.
                 if (db::Field *given = t.siTeiln.FindField(LegFinishField);
                     given && t.siTeiln.Locate(QStringLiteral("IdNr"), runnerId)) {
                     t.siTeiln.Edit();
                     given->SetAsInteger(l.b);
                     t.siTeiln.Post();
                 }
             }
         },
         [&] {
             // The team follows from its facts, as after every writer: a leg
             // whose finish contradicts the start the check would give it
             // keeps the start it had.
             db::Table &team = t.teiln;
             if (team.State() != db::dsEdit)
                 team.Edit();
             const TTeamSettled settled = SettleTeam(team, timing, before, true);
             const int startNr = team.FieldByName(QStringLiteral("StartNr")).AsInteger();
             for (const int leg : settled.KeptStarts)
                 keptStarts.append({startNr, leg - 1});
             bool changed = false;
             for (int leg = 1; leg <= MaxLegs && !changed; ++leg) {
                 const auto timeOf = [&team](const QString &name) {
                     const db::Field &f = team.FieldByName(name);
                     return f.IsNull() ? NoTime : WKZeit(f.AsInteger());
                 };
                 changed = timeOf(fieldName("Start", leg)) != before.start[std::size_t(leg - 1)]
                           || timeOf(fieldName("Ziel", leg)) != before.finish[std::size_t(leg - 1)];
             }
             if (changed) {
                 team.Post();
                 ++changedTeams;
             } else {
                 team.Cancel();
             }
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
