// Team times, leg results and placings of the event database object: thin
// adapters that read the team and category rows into the values of
// RlyResults.h, compute there and write the places back.

#include "data/EventUi.h"
#include "data/RlyResults.h"
#include "data/RlyTeamRows.h"
#include "data/RlyWKDaten.h"

#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace rdesk {

namespace {

const QString KatNrField = QStringLiteral("KatNr");

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// The times of legs `from` to `to` of the team row the table stands on (the
// other legs none): a leg's result needs its own fields only, and the lists
// ask for it for every runner.
TeamTimes readLegs(db::DataSet &teiln, int from, int to)
{
    const TTeamRowReader::Names &n = TTeamRowReader::names();
    TeamTimes t;
    for (int leg = std::max(from, 1); leg <= std::min(to, MaxLegs); ++leg) {
        const auto i = std::size_t(leg - 1);
        t.start[i] = TTeamRowReader::timeOf(teiln.FieldByName(n.start[i]));
        t.finish[i] = TTeamRowReader::timeOf(teiln.FieldByName(n.finish[i]));
        t.status[i] = intOr(teiln.FieldByName(n.status[i]), 0);
    }
    return t;
}

// The teams of one category (the range of the team table) and the writing of
// their places. Places are written in one transaction, begun at the first
// change: a run that changes nothing writes nothing and takes no write lock.
class CategoryPlacer
{
public:
    explicit CategoryPlacer(db::Table &teiln)
        : m_teiln(teiln), m_reader(teiln), m_idNr(teiln.FieldByName(QStringLiteral("IdNr"))),
          m_akKen(teiln.FieldByName(QStringLiteral("AKKen"))), m_pl(teiln.FieldByName(QStringLiteral("Pl")))
    {
    }

    // Reads the teams of the table's current range.
    void load()
    {
        m_teams.clear();
        m_rows.clear();
        m_stored.clear();
        m_rowOfTeam.clear();
        for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next()) {
            PlacingTeam t;
            t.IdNr = m_idNr.AsInteger();
            t.outOfCompetition = m_akKen.AsBoolean();
            t.times = m_reader.read();
            if (!m_rowOfTeam.contains(t.IdNr)) // a repeated id: the first row wins
                m_rowOfTeam.insert(t.IdNr, int(m_teams.size()));
            m_teams.push_back(t);
            m_rows.push_back(m_teiln.GetBookmark());
            m_stored.push_back(m_pl.IsNull() ? NoPlace - 1 : m_pl.AsInteger()); // NULL is always written
        }
    }

    const std::vector<PlacingTeam> &teams() const { return m_teams; }
    // The places posted so far.
    int posts() const { return m_posts; }

    // Posts the places that differ from the stored ones.
    void write(const std::vector<TeamPlace> &places)
    {
        for (const TeamPlace &p : places) {
            const int row = m_rowOfTeam.value(p.IdNr, -1);
            if (row < 0 || m_stored[std::size_t(row)] == p.place)
                continue;
            if (!m_tx)
                m_tx.emplace(*m_teiln.GetDatabase());
            m_teiln.GotoBookmark(m_rows[std::size_t(row)]);
            m_teiln.Edit();
            m_pl.SetAsInteger(p.place);
            m_teiln.Post();
            ++m_posts;
            m_stored[std::size_t(row)] = p.place;
        }
    }

    void commit()
    {
        if (m_tx)
            m_tx->commit();
    }

private:
    db::Table &m_teiln;
    const TTeamRowReader m_reader;
    db::Field &m_idNr;
    db::Field &m_akKen;
    db::Field &m_pl;
    std::vector<PlacingTeam> m_teams;
    std::vector<db::Bookmark> m_rows;
    std::vector<int> m_stored;
    QHash<std::int32_t, int> m_rowOfTeam;
    std::optional<db::Transaction> m_tx;   // rolled back unless committed
    int m_posts = 0;
};

// The number SQLite gives the file's state: another connection's commit
// (another program, another desk) changes it, this connection's own writes
// do not.
qint64 dataVersion(db::Database &dbase)
{
    return dbase.scalar(QStringLiteral("PRAGMA data_version")).toLongLong();
}

// The rows this connection changed so far, through cursors or not (a
// rollback takes none back).
qint64 totalChanges(db::Database &dbase)
{
    return dbase.scalar(QStringLiteral("SELECT total_changes()")).toLongLong();
}

// The cursors' order after a placing run: categories by number, teams by
// category, no range. Only what differs is set (setting an order reads it).
void placingOrder(db::Table &kat, db::Table &teiln)
{
    if (!kat.IndexName().isEmpty() || !kat.IndexFieldNames().isEmpty())
        kat.SetIndexName(QString());
    if (teiln.IndexName() != KatNrField || !teiln.IndexFieldNames().isEmpty())
        teiln.SetIndexName(KatNrField);
    teiln.CancelRange();
}

} // namespace

WKZeit TRlyWKDaten::LegStartTime(int leg, db::DataSet &teiln, db::DataSet &kat)
{
    try {
        if (!LocateTeamCategory(teiln, kat))
            return NoTime;
        return rdesk::LegStartTime(leg, readLegs(teiln, leg, leg), ReadCategoryStart(kat));
    } catch (const std::exception &) {
        return NoTime;
    }
}

WKZeit TRlyWKDaten::LegResult(int leg, db::DataSet &teiln, db::DataSet &kat, int &status)
{
    status = 0;
    try {
        if (leg >= 1 && leg <= MaxLegs)
            status = intOr(teiln.FieldByName(TTeamRowReader::names().status[std::size_t(leg - 1)]), 0);
        if (!LocateTeamCategory(teiln, kat))
            return NoTime;
        return rdesk::LegResult(leg, readLegs(teiln, leg, leg), ReadCategoryStart(kat), status);
    } catch (const std::exception &) {
        return NoTime;
    }
}

WKZeit TRlyWKDaten::ComputeTeamResult(int legs, db::DataSet &teiln, db::DataSet &kat, bool &emergencyStart,
                                      int &status)
{
    emergencyStart = false;
    status = 0;
    if (legs <= 0)
        return NoTime;
    try {
        if (!LocateTeamCategory(teiln, kat))
            return NoTime;
        // Only the counted legs decide.
        const CategoryStart cat = ReadCategoryStart(kat);
        const TeamResult r = rdesk::ComputeTeamResult(legs, readLegs(teiln, 1, std::min(legs, cat.legs)), cat);
        emergencyStart = r.emergencyStart;
        status = r.status;
        return r.time;
    } catch (const std::exception &) {
        return NoTime;
    }
}

bool TRlyWKDaten::placesHold(db::Table &kat, db::Table &teiln, bool emergencyLast)
{
    if (!m_placingRun || !kat.Active() || !teiln.Active())
        return false;
    const PlacingRun &r = *m_placingRun;
    const std::shared_ptr<db::Database> dbase = teiln.GetDatabase();
    // The same cursors on the same file, as the run left them, nothing
    // pending and nothing written since: not here (a write or a rollback
    // counts), not by another connection.
    return dbase && r.database.lock() == dbase && kat.GetDatabase() == dbase && r.kat == &kat &&
           r.teiln == &teiln && kat.State() == db::dsBrowse && teiln.State() == db::dsBrowse && !kat.HasRange() &&
           !kat.Stale() && !teiln.Stale() && r.katFilter == kat.Filter() && r.katFiltered == kat.Filtered() &&
           r.teilnFilter == teiln.Filter() && r.teilnFiltered == teiln.Filtered() &&
           r.emergencyLast == emergencyLast && r.schema == dbase->schemaGeneration() &&
           r.katWrites == dbase->tableWrites(kat.TableName()) &&
           r.teilnWrites == dbase->tableWrites(teiln.TableName()) && r.changes == totalChanges(*dbase) &&
           r.dataVersion == dataVersion(*dbase);
}

void TRlyWKDaten::ComputePlacings(db::Table &kat, db::Table &teiln, bool emergencyLast)
{
    if (placesHold(kat, teiln, emergencyLast)) {
        placingOrder(kat, teiln);
        return;
    }
    m_placingRun.reset();
    std::unique_ptr<IProgressBox> box =
        EventUi().CreateProgressBox(QStringLiteral("Berechne Platzierungen ..."), QStringLiteral("Kategorie"));
    kat.SetIndexName(QString());
    teiln.SetIndexName(KatNrField);
    // What the file is before it is read: a write from here on, by this desk
    // or another, makes the next run read again.
    const std::shared_ptr<db::Database> dbase = teiln.GetDatabase();
    PlacingRun run;
    run.database = dbase;
    run.kat = &kat;
    run.teiln = &teiln;
    run.emergencyLast = emergencyLast;
    run.schema = dbase->schemaGeneration();
    run.dataVersion = dataVersion(*dbase);
    run.changes = totalChanges(*dbase);
    run.katWrites = dbase->tableWrites(kat.TableName());
    run.teilnWrites = dbase->tableWrites(teiln.TableName());
    // Places from the latest data: times posted meanwhile by other windows or
    // computers count, and no row is edited on an outdated version.
    kat.Refresh();
    teiln.Refresh();
    box->SetRange(1, kat.RecordCount());
    box->Show();

    int posts = 0;
    try {
        CategoryPlacer placer(teiln);
        db::Field &katNr = kat.FieldByName(KatNrField);
        db::Field &katLang = kat.FieldByName(QStringLiteral("KatLang"));
        for (kat.First(); !kat.Eof(); kat.Next()) {
            box->SetText(katLang.AsString());
            box->StepIt();
            const CategoryStart cat = ReadCategoryStart(kat);
            const int k = katNr.AsInteger();
            teiln.SetRange({k}, {k});
            placer.load();
            placer.write(PlaceCategory(placer.teams(), cat, emergencyLast));
        }
        placer.commit();
        posts = placer.posts();
    } catch (...) {
        // The transaction is rolled back: the cursor forgets what it posted.
        if (teiln.State() == db::dsEdit || teiln.State() == db::dsInsert)
            teiln.Cancel();
        teiln.CancelRange();
        try {
            teiln.Refresh();
        } catch (const std::exception &) {
        }
        box->Hide();
        throw;
    }
    teiln.CancelRange();
    box->Hide();
    // The places hold when nothing but the places posted here was written
    // meanwhile (another window may have posted while the box was painted).
    if (kat.GetDatabase() == dbase && !kat.HasRange() &&
        dbase->tableWrites(kat.TableName()) == run.katWrites &&
        dbase->tableWrites(teiln.TableName()) == run.teilnWrites + quint64(posts) &&
        totalChanges(*dbase) == run.changes + posts) {
        run.katWrites = dbase->tableWrites(kat.TableName());
        run.teilnWrites = dbase->tableWrites(teiln.TableName());
        run.changes = totalChanges(*dbase);
        run.katFilter = kat.Filter();
        run.katFiltered = kat.Filtered();
        run.teilnFilter = teiln.Filter();
        run.teilnFiltered = teiln.Filtered();
        m_placingRun = std::move(run);
    }
}

} // namespace rdesk
