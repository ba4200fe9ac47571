// Team times, leg results and placings of the event database object: thin
// adapters that read the team and category rows into the values of
// RlyResults.h, compute there and write the places back.

#include "data/EventUi.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"

#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QHash>

#include <array>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

namespace rdesk {

namespace {

const QString KatNrField = QStringLiteral("KatNr");

// Cached field references of a team row: reading 30 time fields per team by
// name would dominate the placing of a large event.
class TeamRowReader
{
public:
    explicit TeamRowReader(db::DataSet &teiln)
    {
        const Names &n = names();
        for (std::size_t i = 0; i < std::size_t(MaxLegs); ++i) {
            m_start[i] = &teiln.FieldByName(n.start[i]);
            m_finish[i] = &teiln.FieldByName(n.finish[i]);
            m_status[i] = &teiln.FieldByName(n.status[i]);
        }
    }

    // The field names of leg n (index n - 1), made once: the split-time
    // lists read the team row for every runner.
    struct Names
    {
        std::array<QString, MaxLegs> start, finish, status;
        Names()
        {
            for (std::size_t i = 0; i < std::size_t(MaxLegs); ++i) {
                const QString n = QString::number(i + 1);
                start[i] = QStringLiteral("Start") + n;
                finish[i] = QStringLiteral("Ziel") + n;
                status[i] = QStringLiteral("NCKen") + n;
            }
        }
    };
    static const Names &names()
    {
        static const Names n;
        return n;
    }

    TeamTimes read() const
    {
        TeamTimes t;
        for (std::size_t i = 0; i < std::size_t(MaxLegs); ++i) {
            t.start[i] = timeOf(*m_start[i]);
            t.finish[i] = timeOf(*m_finish[i]);
            t.status[i] = m_status[i]->IsNull() ? 0 : m_status[i]->AsInteger();
        }
        return t;
    }

    // An empty time field holds no time.
    static WKZeit timeOf(const db::Field &f) { return f.IsNull() ? NoTime : WKZeit(f.AsInteger()); }

private:
    std::array<db::Field *, MaxLegs> m_start{};
    std::array<db::Field *, MaxLegs> m_finish{};
    std::array<db::Field *, MaxLegs> m_status{};
};

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

CategoryStart readCategory(db::DataSet &kat)
{
    CategoryStart c;
    c.legs = intOr(kat.FieldByName(QStringLiteral("AnzL")), -1);
    c.startZ1 = TeamRowReader::timeOf(kat.FieldByName(QStringLiteral("StartZ1")));
    c.notStartZ1 = TeamRowReader::timeOf(kat.FieldByName(QStringLiteral("NotStartZ1")));
    c.restartStr = intOr(kat.FieldByName(QStringLiteral("RestartStr")), -1);
    return c;
}

// Puts the category table on the team's category; false when it has none.
// The table moves only when it stands on another category.
bool locateCategory(db::DataSet &teiln, db::DataSet &kat)
{
    const int katNr = teiln.FieldByName(KatNrField).AsInteger();
    if (kat.IsEmpty())
        return false;
    if (kat.FieldByName(KatNrField).AsInteger() == katNr)
        return true;
    return kat.Locate(KatNrField, katNr);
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
    const TeamRowReader m_reader;
    db::Field &m_idNr;
    db::Field &m_akKen;
    db::Field &m_pl;
    std::vector<PlacingTeam> m_teams;
    std::vector<db::Bookmark> m_rows;
    std::vector<int> m_stored;
    QHash<std::int32_t, int> m_rowOfTeam;
    std::optional<db::Transaction> m_tx;   // rolled back unless committed
};

} // namespace

WKZeit TRlyWKDaten::LegStartTime(int leg, db::DataSet &teiln, db::DataSet &kat)
{
    try {
        if (!locateCategory(teiln, kat))
            return NoTime;
        return rdesk::LegStartTime(leg, TeamRowReader(teiln).read(), readCategory(kat));
    } catch (const std::exception &) {
        return NoTime;
    }
}

WKZeit TRlyWKDaten::LegResult(int leg, db::DataSet &teiln, db::DataSet &kat, int &status)
{
    status = 0;
    try {
        if (leg >= 1 && leg <= MaxLegs)
            status = intOr(teiln.FieldByName(TeamRowReader::names().status[std::size_t(leg - 1)]), 0);
        if (!locateCategory(teiln, kat))
            return NoTime;
        return rdesk::LegResult(leg, TeamRowReader(teiln).read(), readCategory(kat), status);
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
        if (!locateCategory(teiln, kat))
            return NoTime;
        const TeamResult r = rdesk::ComputeTeamResult(legs, TeamRowReader(teiln).read(), readCategory(kat));
        emergencyStart = r.emergencyStart;
        status = r.status;
        return r.time;
    } catch (const std::exception &) {
        return NoTime;
    }
}

void TRlyWKDaten::ComputePlacings(db::Table &kat, db::Table &teiln, bool emergencyLast)
{
    std::unique_ptr<IProgressBox> box =
        EventUi().CreateProgressBox(QStringLiteral("Berechne Platzierungen ..."), QStringLiteral("Kategorie"));
    kat.SetIndexName(QString());
    teiln.SetIndexName(KatNrField);
    // Places from the latest data: times posted meanwhile by other windows or
    // computers count, and no row is edited on an outdated version.
    kat.Refresh();
    teiln.Refresh();
    box->SetRange(1, kat.RecordCount());
    box->Show();

    try {
        CategoryPlacer placer(teiln);
        db::Field &katNr = kat.FieldByName(KatNrField);
        db::Field &katLang = kat.FieldByName(QStringLiteral("KatLang"));
        for (kat.First(); !kat.Eof(); kat.Next()) {
            box->SetText(katLang.AsString());
            box->StepIt();
            const CategoryStart cat = readCategory(kat);
            const int k = katNr.AsInteger();
            teiln.SetRange({k}, {k});
            placer.load();
            placer.write(PlaceCategory(placer.teams(), cat, emergencyLast));
        }
        placer.commit();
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
}

} // namespace rdesk
