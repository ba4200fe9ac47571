/*
 * Turns team and category rows into plain values from which leg results and start times are worked
 * out. A reader looks its field pointers up once and then reads whichever row the table stands on,
 * so moving the table changes what it returns. ReadTeamLegs joins the two tables: it reads the
 * times, moves the category table to the team's category and copies the start settings. The
 * resulting TTeamLegs no longer depends on either table's position.
 */
#include "data/RlyTeamRows.h"

#include "platform/db/DataSet.h"

#include <exception>

namespace rdesk {

namespace {

const QString TeamRowsKatNr = QStringLiteral("KatNr");

int intOrNone(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

} // namespace

TTeamRowReader::Names::Names()
{
    for (std::size_t i = 0; i < std::size_t(MaxLegs); ++i) {
        const QString n = QString::number(i + 1);
        start[i] = QStringLiteral("Start") + n;
        finish[i] = QStringLiteral("Ziel") + n;
        status[i] = QStringLiteral("NCKen") + n;
    }
}

const TTeamRowReader::Names &TTeamRowReader::names()
{
    // Built on the first call and shared by all readers, so constructing another reader creates no
    // new name strings.
    static const Names n;
    return n;
}

TTeamRowReader::TTeamRowReader(db::DataSet &teiln)
{
    const Names &n = names();
    for (std::size_t i = 0; i < std::size_t(MaxLegs); ++i) {
        m_start[i] = &teiln.FieldByName(n.start[i]);
        m_finish[i] = &teiln.FieldByName(n.finish[i]);
        m_status[i] = &teiln.FieldByName(n.status[i]);
    }
}

TeamTimes TTeamRowReader::read(int onlyLeg) const
{
    TeamTimes t;
    // A value outside 1 to MaxLegs, such as the default 0, selects all legs. With onlyLeg 3 the
    // loop runs from index 2 up to but excluding 3.
    const bool one = onlyLeg >= 1 && onlyLeg <= MaxLegs;
    const std::size_t from = one ? std::size_t(onlyLeg - 1) : 0;
    const std::size_t to = one ? std::size_t(onlyLeg) : std::size_t(MaxLegs);
    for (std::size_t i = from; i < to; ++i) {
        t.start[i] = timeOf(*m_start[i]);
        t.finish[i] = timeOf(*m_finish[i]);
        t.status[i] = intOrNone(*m_status[i], 0);
    }
    return t;
}

// The leg is not range-checked here, so the caller must keep it within 1 to MaxLegs.
int TTeamRowReader::status(int leg) const
{
    return intOrNone(*m_status[std::size_t(leg - 1)], 0);
}

WKZeit TTeamRowReader::timeOf(const db::Field &f)
{
    return f.IsNull() ? NoTime : WKZeit(f.AsInteger());
}

CategoryStart ReadCategoryStart(db::DataSet &kat)
{
    CategoryStart c;
    // -1 marks an empty field, keeping it distinct from a stored 0.
    c.legs = intOrNone(kat.FieldByName(QStringLiteral("AnzL")), -1);
    c.startZ1 = TTeamRowReader::timeOf(kat.FieldByName(QStringLiteral("StartZ1")));
    c.notStartZ1 = TTeamRowReader::timeOf(kat.FieldByName(QStringLiteral("NotStartZ1")));
    c.restartStr = intOrNone(kat.FieldByName(QStringLiteral("RestartStr")), -1);
    return c;
}

bool LocateTeamCategory(db::DataSet &teiln, db::DataSet &kat)
{
    const int katNr = teiln.FieldByName(TeamRowsKatNr).AsInteger();
    if (kat.IsEmpty())
        return false;
    if (kat.FieldByName(TeamRowsKatNr).AsInteger() == katNr)
        return true;
    return kat.Locate(TeamRowsKatNr, katNr);
}

WKZeit TTeamLegs::Result(int leg, int &status) const
{
    // Set before the category test, so the caller gets the run status even when no time can be
    // worked out.
    status = leg >= 1 && leg <= MaxLegs ? times.status[std::size_t(leg - 1)] : 0;
    if (!katFound)
        return NoTime;
    return LegResult(leg, times, kat, status);
}

WKZeit TTeamLegs::Start(int leg) const
{
    return katFound ? LegStartTime(leg, times, kat) : NoTime;
}

TTeamLegs ReadTeamLegs(const TTeamRowReader &reader, db::DataSet &teiln, db::DataSet &kat, int onlyLeg)
{
    TTeamLegs legs;
    try {
        legs.times = reader.read(onlyLeg);
        legs.katFound = LocateTeamCategory(teiln, kat);
        if (legs.katFound)
            legs.kat = ReadCategoryStart(kat);
    } catch (const std::exception &) {
        // Needed because katFound may already be true when reading the category fails; clearing it
        // makes Result and Start return NoTime.
        legs.katFound = false;
    }
    return legs;
}

} // namespace rdesk
