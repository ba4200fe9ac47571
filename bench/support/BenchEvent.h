#pragma once
// What the benchmarks of a relay event share: the program's long-lived
// objects over a temporary program folder, and an event filled to the size
// of the largest relay (Jukola: 1,960 teams of 7 legs, 13,720 runners).

#include "platform/MessageService.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace rdesk {
class TRlyAppCfg;
class TRlyWKCfg;
class TRlyWKDaten;
namespace db {
class Table;
}
} // namespace rdesk

namespace rdesk::bench {

// The settings, the event configuration and the event database object over a
// temporary program folder, published as the program does; event 1 created
// and open (`Ok()` tells whether that worked).
class TBenchProgram
{
public:
    TBenchProgram();
    ~TBenchProgram();
    TBenchProgram(const TBenchProgram &) = delete;
    TBenchProgram &operator=(const TBenchProgram &) = delete;

    bool Ok() const { return m_ok; }
    QString Folder() const { return m_dir.path(); }
    TRlyAppCfg &App() { return *m_app; }
    TRlyWKCfg &Cfg() { return *m_cfg; }
    TRlyWKDaten &Daten() { return *m_daten; }

    // A table of the open event (of the archive), open.
    std::unique_ptr<db::Table> OpenTable(const QString &name, bool archive = false);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TRlyAppCfg> m_app;
    std::unique_ptr<TRlyWKCfg> m_cfg;
    std::unique_ptr<TRlyWKDaten> m_daten;
    bool m_ok = false;
};

// The size of a relay.
struct TRelayShape
{
    int Teams = 1960;
    int Legs = 7;
    int Categories = 2;
    int Clubs = 400;
};

// What a benchmark sets beyond the rows' keys; each is called on an appended
// row before it is posted, with its number (category, club, team, runner).
struct TRelayRows
{
    std::function<void(db::Table &kat, int katNr)> Kat;
    std::function<void(db::Table &club, int clubNr)> Club;
    std::function<void(db::Table &teiln, int team)> Team;
    std::function<void(db::Table &teilnSt, int runnerId, int leg)> Runner;
};

// Fills the open event in one transaction: categories 1..n with the number
// of legs, clubs 1..n, teams 1..n (start number n, category 1 + (n-1) mod
// categories, club 1 + (n-1) mod clubs, name "Team n") and their runners
// (ids from 1, name "Runner<id>", chip 100000 + id). Returns the rows posted.
int FillRelay(TRlyWKDaten &daten, const TRelayShape &shape, const TRelayRows &rows = {});

// The finish desk's event: FillRelay of `teams` x `legs` (2 categories, 400
// clubs), the first leg starting 10 minutes after the zero time, every leg
// on course 1 of 12 controls (31..42), variant A.
void FillFinishRelay(TBenchProgram &program, int teams, int legs);

// Answers every message box with No (questions) and counts them, for as long
// as it lives.
class TQuietMessages final : public MessageService
{
public:
    TQuietMessages() { MessageService::setInstance(this); }
    ~TQuietMessages() override { MessageService::setInstance(nullptr); }
    TQuietMessages(const TQuietMessages &) = delete;
    TQuietMessages &operator=(const TQuietMessages &) = delete;
    int show(const MessageRequest &) override
    {
        ++shown;
        return mrNo;
    }
    int shown = 0;
};

} // namespace rdesk::bench
