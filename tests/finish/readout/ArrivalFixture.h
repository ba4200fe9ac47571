#pragma once
// A small relay event for the card arrival: category 1 with three legs on
// three courses (leg 1: 31-32-33, leg 2: 41-42-43, leg 3: 51-52-53), teams
// with start numbers, runners with chips, and helpers that make read cards.

#include "finish/readout/CardArrival.h"
#include "finish/readout/CardProtocol.h"

#include "data/WKDatenFixture.h"
#include "data/AppCfgAllg.h"
#include "data/WKCfg.h"
#include "data/NavWKDatenArchiv.h"
#include "devices/cards/SIKartenTXT.h"

#include <QDir>
#include <QFileInfo>

#include <memory>
#include <vector>

namespace rdesk::test {

constexpr WKZeit Hour = 36000;
constexpr WKZeit Minute = 600;
// The event's zero time: 9:00.
constexpr WKZeit ZeroTime = 9 * Hour;

class ArrivalFixture : public WKDatenFixture
{
protected:
    ArrivalFixture()
    {
        makeDaten();
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        addRow(QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 3},
                                       {"StartZ1", 10 * Minute}, {"BahnNr1", 1}, {"BahnNr2", 2}, {"BahnNr3", 3}},
               true);
        for (int bahn = 1; bahn <= 3; ++bahn) {
            const int first = 21 + 10 * bahn;
            addRow(QStringLiteral("BahnTeil"), {{"IdNr", bahn}, {"BahnNr", bahn}, {"TbNr", 1}, {"Var", "A"},
                                                {"CodeNr1", first}, {"CodeNr2", first + 1}, {"CodeNr3", first + 2},
                                                {"CodeNr4", -1}});
        }
        m_daten = RlyWKDaten;
        for (auto *t : {&teiln, &teilnSt, &kat, &siTeiln, &posReserv, &bahnTeil})
            m_daten->AttachTable(*t);
        teiln.SetTableName(QStringLiteral("Teiln"));
        teilnSt.SetTableName(QStringLiteral("TeilnSt"));
        kat.SetTableName(QStringLiteral("Kat"));
        siTeiln.SetTableName(QStringLiteral("SITeiln"));
        posReserv.SetTableName(QStringLiteral("PosReserv"));
        bahnTeil.SetTableName(QStringLiteral("BahnTeil"));
    }
    ~ArrivalFixture() override
    {
        arrival.reset();
        for (auto *t : {&teiln, &teilnSt, &kat, &siTeiln, &posReserv, &bahnTeil})
            t->Close();
    }

    void addRow(const QString &table, std::initializer_list<std::pair<const char *, QVariant>> values,
                bool defaults = false)
    {
        db::Table t;
        daten->AttachTable(t);
        t.SetTableName(table);
        t.Open();
        t.Append();
        if (defaults && table == QLatin1String("Kat"))
            daten->SetKatDefaults(t);
        if (defaults && table == QLatin1String("Teiln"))
            daten->SetTeilnDefaults(t);
        if (defaults && table == QLatin1String("TeilnSt"))
            daten->SetTeilnStDefaults(t);
        for (const auto &v : values)
            t.FieldByName(QLatin1String(v.first)).SetValue(v.second);
        t.Post();
    }
    // Team `id` with start number `id`; runner ids id*10 + leg, chips given per leg (0: none).
    void addTeam(int id, std::initializer_list<int> chips, int katNr = 1)
    {
        addRow(QStringLiteral("Teiln"), {{"IdNr", id}, {"StartNr", id}, {"KatNr", katNr}, {"ClubNr", 0}}, true);
        int leg = 1;
        for (int chip : chips) {
            addRow(QStringLiteral("TeilnSt"), {{"IdNr", id * 10 + leg}, {"StIdNr", id}, {"LNr", leg},
                                               {"Name", QStringLiteral("Laeufer%1").arg(id * 10 + leg)},
                                               {"Var", "A"}, {"SIKartenNr", chip}},
                   true);
            ++leg;
        }
    }

    // Opens the tables and makes the arrival (settings as the window gives them).
    void start(bool useFinish = true, int finishType = 0)
    {
        for (auto *t : {&teiln, &teilnSt, &kat, &siTeiln, &posReserv, &bahnTeil}) {
            if (!t->Active())
                t->Open();
        }
        m_daten->CreateReserveKat(kat);
        TArrivalSettings s;
        s.ZeroTime = ZeroTime;
        s.ZeroDate = zeroDate;
        s.TimeFormat = 1;
        s.Options = TCardOptions{};
        s.Options.UseFinish = useFinish;
        s.Options.FinishType = finishType;
        s.Options.EmitFinishCode = emitFinishCode;
        s.ChipLogFile = m_daten->ChipLogFileName(0, 0);
        s.EventId = UrWKCfg->EventId;
        QDir().mkpath(QFileInfo(s.ChipLogFile).path());
        arrival = std::make_unique<TCardArrival>(
            TArrivalTables{teiln, teilnSt, kat, siTeiln, posReserv, bahnTeil}, s);
        arrival->Acknowledge = [this](bool ok) { acks.push_back(ok); };
        arrival->Stored = [this](const TStoredCard &c) {
            if (onStored)
                onStored(c);
            stored.push_back(
                {c.RunnerId, c.Leg, c.Reserve, c.Card.CheckResult() == TCheckResult::Mispunched, c.LogWritten});
        };
        arrival->TookOver = [this](const QList<TTakenOverCard> &cards) { tookOver.push_back(cards); };
        arrival->AskOwner = [this](const TOwnerCard &, int &startNr, int &leg) {
            asked.push_back({startNr, leg});
            if (owners.empty()) {
                ADD_FAILURE() << "owner dialog not expected";
                startNr = leg = -1;
                return;
            }
            startNr = owners.front().first;
            leg = owners.front().second;
            owners.erase(owners.begin());
        };
    }

    // A SportIdent 24-hour card read with punches at minutes 11, 12, ... of
    // the clock after 9:00, finish at 9:00 + `finishMinutes`.
    static TWaitingCard siCard(int chip, std::initializer_list<int> codes, int finishMinutes = 60)
    {
        auto c = std::make_shared<TControlCard>();
        c->Valid = true;
        c->CardKind = 6;
        c->CardNumber = chip;
        int i = 0;
        for (int code : codes) {
            c->Punches[std::size_t(i)] = {quint16(code), 1, ZeroTime + (11 + i) * Minute};
            ++i;
        }
        c->PunchCount = std::uint8_t(i);
        c->FinishRecord = {2, 1, ZeroTime + finishMinutes * Minute};
        TWaitingCard w;
        w.SI = c;
        return w;
    }
    // How the clock of a SportIdent card counts: an SI-card 5's 12 hours, a
    // 24-hour card's time of day and day of the week.
    enum class CardClock { Si5, Day24 };
    // The card of chip `chip` read on leg `leg`'s course (controls 21 + 10
    // * leg onwards), its controls 28, 18 and 8 minutes before its finish
    // punch at event time `finish`, as the card's clock holds them (the
    // event's day is a Saturday, as 1899-12-30 was, unless `eventWeekday`
    // says otherwise: 0 Sunday .. 6 Saturday).
    static TWaitingCard legCard(CardClock clock, int chip, int leg, WKZeit finish, int eventWeekday = 6)
    {
        constexpr WKZeit Day = 24 * Hour;
        auto c = std::make_shared<TControlCard>();
        c->Valid = true;
        c->CardKind = clock == CardClock::Si5 ? 5 : 6;
        c->CardNumber = chip;
        const auto at = [clock, eventWeekday](WKZeit t) {
            const WKZeit clockTime = ZeroTime + t;
            if (clock == CardClock::Si5)
                return TSITimeRecord{0, -1, clockTime % (12 * Hour)};
            return TSITimeRecord{0, int((eventWeekday + clockTime / Day) % 7), clockTime % Day};
        };
        const int first = 21 + 10 * leg;
        for (int i = 0; i < 3; ++i) {
            const TSITimeRecord r = at(finish - (28 - 10 * i) * Minute);
            c->Punches[std::size_t(i)] = {quint16(first + i), r.Day, r.Time};
        }
        c->PunchCount = clock == CardClock::Si5 ? 4 : 3; // an SI-card 5 counts one more than it holds
        c->StartRecord = {0, -1, NoTime};
        c->CheckRecord = at(finish - 40 * Minute);
        const TSITimeRecord f = at(finish);
        c->FinishRecord = {2, f.Day, f.Time};
        TWaitingCard w;
        w.SI = c;
        return w;
    }
    static TWaitingCard emitCard(int chip, const QDateTime &readTime, std::initializer_list<int> codes)
    {
        TEmitControlCard c;
        c.CardNo = chip;
        c.ReadTime = readTime;
        std::size_t i = 0;
        c.Entries[i++] = {0, -1, 0};
        for (int code : codes) {
            c.Entries[i] = {quint16(code), -1, WKZeit(i) * Minute};
            ++i;
        }
        c.Entries[i++] = {EmitReferenceCode, -1, WKZeit(i + 5) * Minute};
        c.Entries[i] = {0, -1, 0};
        TWaitingCard w;
        w.Emit = c;
        return w;
    }

    // An Emit card of leg `leg`'s course cleared at the zero time of 14 June
    // 2026 (set `zeroDate` to that day): its controls 28, 18 and 8 minutes
    // and the finish unit's punch (code 100) at event time `finish`, read a
    // minute later.
    static TWaitingCard emitLegCard(int chip, int leg, WKZeit finish)
    {
        TEmitControlCard c;
        c.CardNo = chip;
        c.DeviceType = EmitMTR;
        c.ReadTime = QDateTime(QDate(2026, 6, 14), QTime(0, 0)).addMSecs(qint64(ZeroTime + finish + Minute) * 100);
        std::size_t i = 0;
        c.Entries[i++] = {0, -1, 0};
        for (int k = 0; k < 3; ++k)
            c.Entries[i++] = {quint16(21 + 10 * leg + k), -1, finish - (28 - 10 * k) * Minute};
        c.Entries[i++] = {100, -1, finish};
        c.Entries[i++] = {EmitReferenceCode, -1, finish + Minute};
        c.Entries[i] = {0, -1, 0};
        TWaitingCard w;
        w.Emit = c;
        return w;
    }

    void read(const TWaitingCard &card)
    {
        arrival->Add(card);
        arrival->Run();
    }
    // Reads the card and gives the protocol the finish desk shows of it
    // (`grid` with its line 1; running times, format 1), its warnings
    // trimmed.
    TCardProtocol readWithProtocol(const TWaitingCard &card, const TReportGrid &grid, db::DataSet &club,
                                   const TCardOptions &options)
    {
        TCardProtocol p;
        onStored = [&](const TStoredCard &c) {
            TProtocolSettings s;
            s.TimeFormat = 1;
            s.ZeroTime = ZeroTime;
            s.Options = options;
            p = BuildCardProtocol(grid, TProtocolTables{teiln, teilnSt, kat, club}, c.Card, s, true, c.Rejudged,
                                  c.RefusedFinish, c.RefusedLongLeg);
        };
        read(card);
        onStored = {};
        for (QString &w : p.Warnings)
            w = w.trimmed();
        return p;
    }

    QVariant team(int id, const QString &field) { return value(eventFolder(1), QStringLiteral("Teiln"), QStringLiteral("IdNr"), id, field); }
    QVariant runner(int id, const QString &field) { return value(eventFolder(1), QStringLiteral("TeilnSt"), QStringLiteral("IdNr"), id, field); }
    QVariant card(int runnerId, const QString &field) { return value(eventFolder(1), QStringLiteral("SITeiln"), QStringLiteral("IdNr"), runnerId, field); }
    qint64 logRecords() const
    {
        return QFileInfo(m_daten->ChipLogFileName(0, 0)).size() / ChipLogRecordSize;
    }

    struct Stored
    {
        int runner, leg;
        bool reserve, mispunched;
        bool logWritten;
    };

    db::Table teiln, teilnSt, kat, siTeiln, posReserv, bahnTeil;
    // The event's zero date and Emit finish code as start() hands them on.
    double zeroDate = 0;
    int emitFinishCode = -1;
    std::unique_ptr<TCardArrival> arrival;
    std::vector<bool> acks;
    std::vector<Stored> stored;
    std::vector<std::pair<int, int>> asked;
    std::vector<std::pair<int, int>> owners;
    std::vector<QList<TTakenOverCard>> tookOver; // what the arrival said of the cards it took over, each time
    std::function<void(const TStoredCard &)> onStored;

private:
    TRlyWKDaten *m_daten = nullptr;
};

} // namespace rdesk::test
