/*
 * Draws and writes the start numbers of the event, either by category in random order or by club
 * in index order. The functions at the top work on plain values: they turn teams into a sorted
 * list of block, random key and id. TStartNrDraw feeds them from the tables, and each numbering
 * run is wrapped in one transaction, so it is stored whole or not at all. A category run first
 * brings the vacant teams to the wanted number and then numbers, because the added teams must take
 * part in the draw. A running counter passes from one category or club to the next, so their
 * numbers join without gaps. The methods share the table cursors and work on the current category
 * or club row, so the caller must position that row first.
 */
#include "startlists/draw/StlDraw.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QHash>

#include <atomic>
#include <cmath>

namespace rdesk {

namespace {

const QString IdNrField = QStringLiteral("IdNr");
const QString KatNrField = QStringLiteral("KatNr");
const QString ClubNrField = QStringLiteral("ClubNr");
const QString StartNrField = QStringLiteral("StartNr");

// A null field gives the caller's fallback. Club numbers are read with -1 here, because 0 is the
// vacant club and a team without a club must not count as vacant.
int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// Puts a cursor back into browse mode after a rolled-back run and reads its
// rows again.
void restoreCursor(db::Table &t)
{
    try {
        // A row still being edited or inserted is given up first, so that the refresh starts from
        // browse mode.
        if (t.State() == db::dsEdit || t.State() == db::dsInsert)
            t.Cancel();
        if (t.Active())
            t.Refresh();
    } catch (const std::exception &) {
        // Logged and not passed on, so that a failing cursor doesn't replace the error that ended
        // the run.
        logDiscardedError("draw");
    }
}

// Team cursor without range or filter, in primary order.
void resetTeamCursor(db::Table &teiln)
{
    teiln.SetFiltered(false);
    teiln.SetFilter(QString());
    teiln.SetIndexName(QString());
}

} // namespace

// ---- Values ---------------------------------------------------------------------

int TDrawRandom::Below(int n)
{
    // Scales the random number to 0..n-1, for example 0.7 with n = 3 gives 2. The next line
    // catches a product that reaches n. n must be positive, as n = 0 would give -1.
    const int v = int(Next() * n);
    return v < n ? v : n - 1;
}

std::uint64_t TDrawRandom::ClockSeed()
{
    // Counts the calls, so two draws started within the same millisecond still get different
    // seeds.
    static std::atomic<std::uint64_t> runs{0};
    const QTime t = Clock::instance().timeOfDay();
    std::uint64_t z = std::uint64_t(t.msecsSinceStartOfDay()) + 0x9E3779B97F4A7C15ull * ++runs;
    // splitmix64: neighbouring seeds give unrelated sequences
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Orders by block first, then by random key, so chance only decides within a block. The id breaks
// ties between equal keys and keeps the order definite.
int TLosList::Compare(const TLos &a, const TLos &b) const
{
    if (a.block != b.block)
        return a.block < b.block ? -1 : 1;
    if (a.key != b.key)
        return a.key < b.key ? -1 : 1;
    if (a.IdNr != b.IdNr)
        return a.IdNr < b.IdNr ? -1 : 1;
    return 0;
}

int TLosList::Add(int idNr, int block, double key)
{
    auto item = std::make_unique<TLos>();
    item->IdNr = idNr;
    item->block = block;
    item->key = key;
    return TPmSortedList<TLos>::Add(std::move(item));
}

// The keys lie between -1 and 1 and crowd towards both ends. That doesn't favour a team, since
// each key is made the same way and only their order counts.
double DrawKey(TDrawRandom &random)
{
    return std::sin(6283.185307179587 * random.Next());
}

int DrawBlock(const TDrawTeam &team, int drawVacant, int highestBlock, TDrawRandom &random)
{
    const int block = team.stBlock;
    // Teams of a real club keep their own block whatever the setting for vacant places is. A team
    // whose club is null arrives here as -1 and is treated the same way.
    if (team.clubNr != 0)
        return block;
    switch (drawVacant) {
    case dvFront: return BlockVacantFront;
    case dvDrawn:
        if (block > 0)
            return block;
        return highestBlock > 0 ? random.Below(highestBlock) : BlockNone;
    case dvBack: return BlockVacantBack;
    default: return block;
    }
}

std::vector<int> DrawOrder(const std::vector<TDrawTeam> &teams, int drawVacant, int highestBlock,
                           TDrawRandom &random)
{
    TLosList list;
    for (const TDrawTeam &t : teams) {
        // Drawn in its own statement, because DrawBlock may also take a random number and C++
        // doesn't fix the order in which arguments are evaluated. This way a given seed leads to
        // the same order. Example: blocks 2, 1, 1 with keys 0.3, 0.9, -0.2 put the third team
        // first, then the second, then the first.
        const double key = DrawKey(random);
        list.Add(t.IdNr, DrawBlock(t, drawVacant, highestBlock, random), key);
    }
    std::vector<int> order;
    order.reserve(std::size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        order.push_back(list[i]->IdNr);
    return order;
}

// Counts the entries that fall into the block of the category: start 11 with 3 places looks at 11
// to 13 and needs three hits. Without a first number or without places there is nothing to check,
// and the answer is true.
bool StartNrBlockComplete(int startNr1, int places, const std::vector<int> &eventStartNrs)
{
    if (startNr1 <= 0 || places <= 0)
        return true;
    // Calculated in long long, as a first number near the int limit would overflow.
    const long long last = (long long)startNr1 + places - 1;
    int inBlock = 0;
    for (int nr : eventStartNrs)
        if (nr >= startNr1 && nr <= last)
            ++inBlock;
    return inBlock == places;
}

// ---- Runs on the tables -----------------------------------------------------------

TStartNrDraw::TStartNrDraw(TRlyWKDaten &daten, TRlyWKCfg &cfg, db::Table &kat, db::Table &teiln,
                           db::Table &teilnSt, db::Table &club, std::uint64_t seed)
    : m_daten(daten), m_cfg(cfg), m_kat(kat), m_teiln(teiln), m_teilnSt(teilnSt), m_club(club), m_random(seed)
{
}

template <typename F> void TStartNrDraw::inTransaction(F body)
{
    Notices.clear();
    // -2 marks the highest block as not yet read. Blocks may have been edited since the last run,
    // so each run reads them afresh.
    m_highestBlock = -2;
    try {
        // Lives inside the try block, so it is already gone when the handler below refreshes the
        // cursors. An exception from the body skips the commit.
        db::Transaction tx(*m_teiln.GetDatabase());
        body();
        tx.commit();
    } catch (...) {
        // Rolled back: the cursors show the stored rows again.
        Notices.clear();
        for (db::Table *t : {&m_kat, &m_teiln, &m_teilnSt, &m_club})
            restoreCursor(*t);
        try {
            resetTeamCursor(m_teiln);
        } catch (const std::exception &) {
            logDiscardedError("draw");
        }
        throw;
    }
    resetTeamCursor(m_teiln);
}

int TStartNrDraw::katNr() const
{
    return m_kat.FieldByName(KatNrField).AsInteger();
}

void TStartNrDraw::clearNumbers(const QString &field, const QSet<int> &values)
{
    // Primary order matters here: on an index over StartNr, writing 0 would move the row and the
    // loop would lose its place.
    resetTeamCursor(m_teiln);
    m_teiln.CancelRange();
    db::Field &key = m_teiln.FieldByName(field);
    db::Field &startNr = m_teiln.FieldByName(StartNrField);
    for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next()) {
        if (!values.contains(intOr(key, -1)) || intOr(startNr, 0) <= 0)
            continue;
        m_teiln.Edit();
        startNr.SetAsInteger(0);
        m_teiln.Post();
    }
}

void TStartNrDraw::RunKat(int first)
{
    inTransaction([&] {
        AdjustVakant();
        DrawKat(first);
    });
}

void TStartNrDraw::RunAllKat(int first)
{
    inTransaction([&] {
        m_kat.SetIndexName(QString());
        m_kat.CancelRange();
        // The old numbers of all categories go before the first new one is given. Otherwise, if
        // the first category grows from 10 to 12 teams, its new 11 and 12 would meet the old ones
        // of the second.
        QSet<int> kats;
        for (m_kat.First(); !m_kat.Eof(); m_kat.Next())
            kats.insert(katNr());
        clearNumbers(KatNrField, kats);
        int counter = first;
        for (m_kat.First(); !m_kat.Eof(); m_kat.Next()) {
            AdjustVakant();
            counter = DrawKat(counter);
        }
    });
    // Set only after the transaction has gone through, so a failed run leaves the settings as they
    // were.
    m_cfg.StartNoCat = true;
    m_cfg.StartNo1 = first;
}

void TStartNrDraw::RunAllClubs(int first, bool adjustVakant)
{
    inTransaction([&] {
        // Has to come before the club loop, because AdjustVakant moves the club cursor when it
        // looks for the vacant club.
        if (adjustVakant) {
            m_kat.SetIndexName(QString());
            m_kat.CancelRange();
            for (m_kat.First(); !m_kat.Eof(); m_kat.Next())
                AdjustVakant();
        }
        m_club.SetIndexName(QString());
        m_club.CancelRange();
        QSet<int> clubs;
        for (m_club.First(); !m_club.Eof(); m_club.Next())
            clubs.insert(intOr(m_club.FieldByName(ClubNrField), -1));
        clearNumbers(ClubNrField, clubs);
        int counter = first;
        bool vacantClub = false;
        for (m_club.First(); !m_club.Eof(); m_club.Next()) {
            const int nr = intOr(m_club.FieldByName(ClubNrField), -1);
            if (nr == 0)
                vacantClub = true;
            if (nr > 0)
                counter = NumberClub(counter);
        }
        // The vacant club is numbered last, wherever it stands in the table, so its places follow
        // those of the real clubs. The loop has run to the end, so the cursor must be put back on
        // that row.
        if (vacantClub && m_club.Locate(ClubNrField, 0))
            NumberClub(counter);
    });
    m_cfg.StartNoCat = false;
    m_cfg.StartNo1 = first;
}

// Scans the teams of the whole event once and keeps the result for the rest of the run. Null
// blocks don't count, and an event without blocks gives 0.
int TStartNrDraw::highestBlock()
{
    if (m_highestBlock < -1) {
        int highest = 0;
        resetTeamCursor(m_teiln);
        m_teiln.CancelRange();
        db::Field &block = m_teiln.FieldByName(QStringLiteral("StBlock"));
        for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next())
            highest = std::max(highest, intOr(block, -1));
        m_highestBlock = highest;
    }
    return m_highestBlock;
}

int TStartNrDraw::DrawKat(int counter)
{
    const int kat = katNr();
    m_kat.Edit();
    m_kat.FieldByName(QStringLiteral("StartNr1")).SetAsInteger(counter);
    m_kat.Post();

    // Must be fetched before the range is set, since the scan resets the index and cancels the
    // range of the same cursor.
    const int highest = m_cfg.DrawVacant == dvDrawn ? highestBlock() : 0;
    m_teiln.SetIndexName(KatNrField);
    m_teiln.SetRange({kat}, {kat});
    std::vector<TDrawTeam> teams;
    // The draw order differs from the table order, so a bookmark per id leads back to each row.
    QHash<int, db::Bookmark> rows;
    db::Field &idNr = m_teiln.FieldByName(IdNrField);
    db::Field &clubNr = m_teiln.FieldByName(ClubNrField);
    db::Field &block = m_teiln.FieldByName(QStringLiteral("StBlock"));
    for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next()) {
        TDrawTeam t;
        t.IdNr = idNr.AsInteger();
        t.clubNr = intOr(clubNr, -1);
        t.stBlock = intOr(block, BlockNone);
        teams.push_back(t);
        if (!rows.contains(t.IdNr))
            rows.insert(t.IdNr, m_teiln.GetBookmark());
    }
    db::Field &startNr = m_teiln.FieldByName(StartNrField);
    const std::vector<int> order = DrawOrder(teams, m_cfg.DrawVacant, highest, m_random);
    // Two passes: all old numbers of the category are cleared before new ones are written. When
    // two teams swap 4 and 5, neither gets a number the other still holds.
    for (int id : order) {
        m_teiln.GotoBookmark(rows.value(id));
        if (intOr(startNr, 0) > 0) {
            m_teiln.Edit();
            startNr.SetAsInteger(0);
            m_teiln.Post();
        }
    }
    for (int id : order) {
        m_teiln.GotoBookmark(rows.value(id));
        m_teiln.Edit();
        startNr.SetAsInteger(counter);
        m_teiln.Post();
        Renumbered = true;
        ++counter;
    }
    m_teiln.CancelRange();
    // The next free number: counter 21 and 8 teams give 21 to 28 and return 29. An empty category
    // returns the counter unchanged.
    return counter;
}

void TStartNrDraw::ensureVacantClub()
{
    m_club.SetIndexName(QString());
    if (m_club.Locate(ClubNrField, 0))
        return;
    try {
        m_club.Append();
        m_daten.SetClubDefaults(m_club);
        m_club.FieldByName(ClubNrField).SetAsInteger(0);
        m_club.FieldByName(QStringLiteral("Ort")).SetAsString(Translate(QStringLiteral("Vakant")));
        m_club.Post();
    } catch (const std::exception &) {
        logDiscardedError("draw");
        // Takes the club cursor out of the half-finished insert before the run is ended.
        restoreCursor(m_club);
        ShowError(QStringLiteral("Der Verein fuer die Vakantplaetze konnte nicht automatisch erzeugt werden."));
        silentAbort();
    }
}

void TStartNrDraw::addVacantTeam(int kat, int legs)
{
    m_teiln.Append();
    m_daten.SetTeilnDefaults(m_teiln);
    m_teiln.FieldByName(KatNrField).SetAsInteger(kat);
    m_teiln.FieldByName(ClubNrField).SetAsInteger(0);
    const int id = PostNumbered(m_teiln, IdNrField, QString(), 1);
    // Puts the cursor on the new team by its id, as the runner sync works on the current row.
    if (!m_teiln.Locate(IdNrField, id))
        throw db::EDatabaseError(QStringLiteral("Teiln: %1").arg(id));
    m_daten.SyncTeilnSt(m_teiln, m_teilnSt, legs);
    // The runner sync reports its own failure and carries on; the run must not.
    for (int leg = 1; leg <= std::min(legs, 10); ++leg)
        if (!m_teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{id, leg}))
            silentAbort();
    Renumbered = true;
}

void TStartNrDraw::deleteTeam()
{
    // Read before the deletion, because the id is needed to check that no runner rows remain.
    // Runners go first, by syncing to 0 legs, and the team is kept if any are left.
    const int id = m_teiln.FieldByName(IdNrField).AsInteger();
    m_daten.SyncTeilnSt(m_teiln, m_teilnSt, 0);
    if (m_teilnSt.Locate(QStringLiteral("StIdNr"), id))
        silentAbort();
    m_teiln.Delete();
    Renumbered = true;
}

void TStartNrDraw::AdjustVakant()
{
    ensureVacantClub();
    const int kat = katNr();
    const QString katLang = m_kat.FieldByName(QStringLiteral("KatLang")).AsString();
    const int vakant = intOr(m_kat.FieldByName(QStringLiteral("Vakant")), -1);
    const int legs = intOr(m_kat.FieldByName(QStringLiteral("AnzL")), 0);
    m_teiln.SetIndexName(KatNrField);
    m_teiln.SetRange({kat}, {kat});
    db::Field &clubNr = m_teiln.FieldByName(ClubNrField);
    int have = 0;
    for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next())
        if (intOr(clubNr, -1) == 0)
            ++have;
    // A null or negative Vakant means that no vacant places are wanted, so existing ones are
    // removed.
    const int want = vakant > 0 ? vakant : 0;
    const int diff = want - have;
    const QString check = QStringLiteral("\r\n") + Translate(QStringLiteral("Bitte ueberpruefen Sie die Vakantplaetze auf ihre Startnummern."));
    if (diff < 0) {
        int deleted = 0;
        m_teiln.First();
        // Deleting brings the following row under the cursor, so Next is called only for rows that
        // stay. With 5 vacant teams and 3 wanted, the first two in index order go.
        while (!m_teiln.Eof() && deleted < -diff) {
            if (intOr(clubNr, -1) == 0) {
                deleteTeam();
                ++deleted;
            } else {
                m_teiln.Next();
            }
        }
        Notices << Translate(QStringLiteral("Kategorie")) + QLatin1Char(' ') + katLang + QStringLiteral("\r\n")
                + QString::number(deleted) + QLatin1Char(' ')
                + Translate(QStringLiteral("Vakantplaetze wurden geloescht.")) + check;
    } else if (diff > 0) {
        for (int i = 0; i < diff; ++i)
            addVacantTeam(kat, legs);
        // True only if the category already had vacant teams. With 3 wanted and 1 present, 2 are
        // added and reported; with none present, all 3 are added without a notice.
        if (diff < vakant)
            Notices << Translate(QStringLiteral("Kategorie")) + QLatin1Char(' ') + katLang + QStringLiteral("\r\n")
                    + QString::number(diff) + QLatin1Char(' ')
                    + Translate(QStringLiteral("Vakantplaetze wurden hinzugefuegt.")) + check;
    }
    m_teiln.CancelRange();
}

// Numbers the teams of the current club row in the order of the ClubNrKat index, without a draw,
// and returns the next free number. Old numbers are cleared in a first pass, as in DrawKat.
int TStartNrDraw::NumberClub(int counter)
{
    const int nr = m_club.FieldByName(ClubNrField).AsInteger();
    m_teiln.SetIndexName(QStringLiteral("ClubNrKat"));
    m_teiln.SetRange({nr}, {nr});
    db::Field &startNr = m_teiln.FieldByName(StartNrField);
    for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next()) {
        if (intOr(startNr, 0) <= 0)
            continue;
        m_teiln.Edit();
        startNr.SetAsInteger(0);
        m_teiln.Post();
    }
    for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next()) {
        m_teiln.Edit();
        startNr.SetAsInteger(counter++);
        m_teiln.Post();
        Renumbered = true;
    }
    m_teiln.CancelRange();
    return counter;
}

// Applies the rule of StartNrBlockComplete to the current category, but lets the table count
// through a range on the start number index. Teams of the whole event are counted, not just those
// of this category. It moves the team cursor and leaves it in primary order.
bool TStartNrDraw::CheckStartNrComplete()
{
    const int startNr1 = intOr(m_kat.FieldByName(QStringLiteral("StartNr1")), -1);
    if (startNr1 <= 0)
        return true;
    const int kat = katNr();
    resetTeamCursor(m_teiln);
    m_teiln.SetIndexName(KatNrField);
    m_teiln.SetRange({kat}, {kat});
    db::Field &clubNr = m_teiln.FieldByName(ClubNrField);
    int nonVacant = 0;
    for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next())
        if (intOr(clubNr, -1) != 0)
            ++nonVacant;
    // Uses the wanted number of vacant places and not the vacant teams present, so a category
    // whose vacant teams are still missing can show up as incomplete.
    const int places = KatPlaces(nonVacant, intOr(m_kat.FieldByName(QStringLiteral("Vakant")), -1));
    if (places == 0) {
        resetTeamCursor(m_teiln);
        return true;
    }
    m_teiln.SetIndexName(StartNrField);
    m_teiln.SetRange({startNr1}, {startNr1 + places - 1});
    const int inBlock = m_teiln.RecordCount();
    resetTeamCursor(m_teiln);
    return inBlock == places;
}

} // namespace rdesk
