#pragma once
// The draw of start numbers: every team of a category gets a consecutive
// start number in a random order that respects start blocks, the category
// keeps exactly its number of vacant places as teams of the vacant club 0,
// and the vacant teams go in front, among the others or at the back.
// Instead of drawing, all teams can be numbered club by club.
//
// The order itself is a value function (DrawOrder) over a random source that
// the caller seeds (TDrawRandom): a run seeds it once and draws every category
// from the same sequence. TStartNrDraw applies the runs to the event's
// tables; each run is one transaction: when it fails, no category, team,
// runner or club has changed.

#include "data/Sortlist.h"

#include <QString>
#include <QSet>
#include <QStringList>

#include <cstdint>
#include <random>
#include <vector>

namespace rdesk {

class TRlyWKDaten;
class TRlyWKCfg;

namespace db {
class Table;
} // namespace db

// Block keys of the draw: front vacant teams, teams without a block, back
// vacant teams.
constexpr int BlockVacantFront = -2;
constexpr int BlockNone = -1;
constexpr int BlockVacantBack = 99999;

// Placement of the vacant teams (event setting DrawVacant).
enum TDrawVacant : std::uint8_t { dvFront = 0, dvDrawn = 1, dvBack = 2 };

// Uniform random numbers in [0, 1) from a seed; one per run.
class TDrawRandom
{
public:
    explicit TDrawRandom(std::uint64_t seed) : m_engine(seed) {}
    double Next() { return std::generate_canonical<double, 53>(m_engine); }
    // A whole number in 0 .. n - 1 (n > 0).
    int Below(int n);
    // A seed from the clock's time of day and a counter, different for runs
    // started in the same millisecond.
    static std::uint64_t ClockSeed();

private:
    std::mt19937_64 m_engine;
};

// One team in the draw.
struct TLos
{
    int block = BlockNone;
    int IdNr = 0;
    double key = 0;
};

// Draw entries by block, then key, then IdNr; equal entries keep the order
// in which they were added.
class TLosList : public TPmSortedList<TLos>
{
public:
    using TPmSortedList<TLos>::Add;
    int Compare(const TLos &a, const TLos &b) const override;
    virtual int Add(int idNr, int block, double key);
};

// A team of the category to draw, in the order of the team table.
struct TDrawTeam
{
    int IdNr = 0;
    int clubNr = -1;
    int stBlock = BlockNone;   // StBlock; BlockNone when empty
};

// The random key of a team: sin(2000 pi r) with r from the source, in [-1, 1].
double DrawKey(TDrawRandom &random);

// The block a team is drawn in: its StBlock, replaced for a vacant team
// (club 0) by the placement rule; `highestBlock` is the largest StBlock of
// the event (at least 0) when vacant teams are drawn among the others.
int DrawBlock(const TDrawTeam &team, int drawVacant, int highestBlock, TDrawRandom &random);

// The IdNr of the teams in numbering order: block by block ascending, in
// random order inside each block.
std::vector<int> DrawOrder(const std::vector<TDrawTeam> &teams, int drawVacant, int highestBlock,
                           TDrawRandom &random);

// True when the start numbers `startNr1` .. `startNr1` + places - 1 are held
// by exactly `places` teams of `eventStartNrs` (all start numbers of the
// event); true as well for a category without a first number (0 or less) or
// without places.
bool StartNrBlockComplete(int startNr1, int places, const std::vector<int> &eventStartNrs);

// Places of a category: its teams of clubs other than 0 plus its vacant
// places (a negative Vakant counts 0).
inline int KatPlaces(int nonVacantTeams, int vakant) { return nonVacantTeams + (vakant > 0 ? vakant : 0); }

// The numbering runs on the event's tables. The category cursor `kat`
// (primary order) names the category of DrawKat, AdjustVakant, RunKat and
// CheckStartNrComplete; the club cursor `club` the club of NumberClub. The
// team cursor `teiln` is left on its primary order without range or filter
// after each run.
class TStartNrDraw
{
public:
    TStartNrDraw(TRlyWKDaten &daten, TRlyWKCfg &cfg, db::Table &kat, db::Table &teiln, db::Table &teilnSt,
                 db::Table &club, std::uint64_t seed = TDrawRandom::ClockSeed());

    // ---- Runs (each all or nothing; an error passes on after the rollback) --
    // "Nur diese Kategorie": vacant places, then the draw from `first`.
    // StartNo1 and StartNoCat stay as they are.
    void RunKat(int first);
    // "Kategorien": every category in KatNr order, one running number.
    // StartNoCat := true, StartNo1 := first.
    void RunAllKat(int first);
    // "Vereine": optionally the vacant places of every category, then every
    // club with a number above 0 in ClubNr order and the vacant club last.
    // StartNoCat := false, StartNo1 := first.
    void RunAllClubs(int first, bool adjustVakant);

    // ---- Steps (inside a run's transaction) ----------------------------------
    // Draws the current category from `counter`; returns one past the last
    // number given. StartNr1 := counter, also without teams.
    int DrawKat(int counter);
    // Makes the vacant teams of the current category as many as its Vakant.
    void AdjustVakant();
    // Numbers the teams of the current club from `counter` (index ClubNrKat).
    int NumberClub(int counter);

    // True when the start numbers of the current category form a complete block.
    bool CheckStartNrComplete();

    // Texts of the information boxes of the last run (vacant teams deleted or
    // added), to be shown after it.
    QStringList Notices;
    // Set by every run that wrote teams or runners.
    bool Renumbered = false;

private:
    template <typename F> void inTransaction(F body);
    int highestBlock();
    void ensureVacantClub();
    void addVacantTeam(int katNr, int legs);
    void deleteTeam();
    int katNr() const;
    // Takes the start numbers of the teams whose `field` is one of `values`
    // (0: unnumbered), so that the new numbers of a run never meet an old
    // number of a team the run numbers later: the team table holds every
    // number above 0 once.
    void clearNumbers(const QString &field, const QSet<int> &values);

    TRlyWKDaten &m_daten;
    TRlyWKCfg &m_cfg;
    db::Table &m_kat;
    db::Table &m_teiln;
    db::Table &m_teilnSt;
    db::Table &m_club;
    TDrawRandom m_random;
    int m_highestBlock = -2;   // of the running run; below -1: not read yet
};

} // namespace rdesk
