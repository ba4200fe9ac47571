/*
 * Builds the rows of the restart lists in a report grid. Each report method selects teams in its
 * own way, places the team cursor on one after the other and lets addRow build and record the row.
 * The restart leg comes from the team's category, which is looked up through the shared category
 * cursor. Teams are gathered before rows are written, except for a list of chosen teams, because
 * headings and order depend on the whole selection. Filters and indexes set on the team table
 * along the way decide which rows a lookup can find.
 */
#include "startlists/restart/RestartListRows.h"

#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RptFormat.h"
#include "data/TableChecks.h"
#include "platform/db/Table.h"
#include "report/RptGrids.h"

namespace rdesk {

namespace {

const QString IdNrField = QStringLiteral("IdNr");
const QString KatNrField = QStringLiteral("KatNr");

QString legField(const char *name, int leg)
{
    return QLatin1String(name) + QString::number(leg);
}

} // namespace

// Keeps references to the grid and the tables, so they must outlive this object. Any filter left
// on the team table is removed here, otherwise lookups could miss teams.
TRestartListRows::TRestartListRows(TReportGrid &grid, db::Table &teiln, db::Table &teilnSt, db::Table &kat,
                                   db::Table &club)
    : m_grid(grid), m_teiln(teiln), m_teilnSt(teilnSt), m_kat(kat), m_club(club),
      m_rows(grid, teiln, teilnSt, kat, club, kat)
{
    // No reserve filter of its own: the reserve category has no restart.
    m_teiln.SetOnFilterRecord({});
    m_teiln.SetFilter(QString());
    m_teiln.SetFiltered(false);
}

// Reads the team at the team cursor and moves the category cursor to its category. It must
// therefore not be called inside a loop that steps through m_kat.
int TRestartListRows::restartLeg()
{
    const int katNr = StlIntOr(m_teiln.FieldByName(KatNrField), -1);
    if (katNr < 0 || !m_kat.Locate(KatNrField, katNr))
        return 0;
    const int n = StlIntOr(m_kat.FieldByName(QStringLiteral("RestartStr")), -1);
    // Legs outside 1 to 10 become 0, which the callers treat as no restart.
    return n > 0 && n <= 10 ? n : 0;
}

// Starts with an empty line row and returns it with only the missing mark if the team or its
// runner is not found. Otherwise the team cells are built first and the runner's cells are set
// over them.
QString TRestartListRows::RestartRow(int idNr, int leg)
{
    QString row;
    m_grid.NewLineRow(1, row);
    // With an idNr of 0 or less the current row is used, which exists only if the table is not
    // empty.
    const bool found = idNr > 0 ? m_teiln.Locate(IdNrField, idNr) : !m_teiln.IsEmpty();
    const int team = found ? m_teiln.FieldByName(IdNrField).AsInteger() : -1;
    // FindKey searches by team and leg together and needs this index.
    m_teilnSt.SetIndexName(QStringLiteral("StLNr"));
    if (!found || !m_teilnSt.FindKey({team, leg})) {
        m_grid.SetLineCell(1, row, MissingText, sfTeamName, 0);
        return row;
    }
    // Format and Mode are public and may change after construction, so they are passed on for each
    // row.
    m_rows.Format = Format;
    m_rows.Mode = Mode == smVereine ? smVereine : smKategorien;
    // This assignment replaces the whole row, so the cells below have to be set after it. They
    // read the runner from m_teilnSt and rely on its cursor still being where FindKey left it.
    row = m_rows.TeamRow(0);
    m_grid.SetLineCell(1, row, QString(), sfAnz, 0);
    m_grid.SetLineCell(1, row, StlTimeText(StlIntOr(m_teiln.FieldByName(legField("Start", leg)), NoTime), Format),
                       sfStartZeit, 0);
    m_grid.SetLineCell(1, row, FieldIntToRptStr(m_teilnSt.FieldByName(QStringLiteral("LNr")), false), sfLNr, 0);
    m_grid.SetLineCell(1, row, PersonName(m_teilnSt, Format.nameLayout), sfName, 0);
    m_grid.SetLineCell(1, row, FieldInt2ToRptStr(m_teilnSt.FieldByName(QStringLiteral("Jgg")), true), sfJgg, 0);
    m_grid.SetLineCell(1, row, FieldIntToRptStr(m_teilnSt.FieldByName(QStringLiteral("SIKartenNr")), false),
                       sfSIKartenNr, 0);
    return row;
}

// Works on the team at the cursor, so callers must locate it first. Listed and ListedRows grow
// together: entry i of one belongs to entry i of the other, and the row just added has the index
// Count() - 1.
void TRestartListRows::addRow(int leg)
{
    const int id = m_teiln.FieldByName(IdNrField).AsInteger();
    m_grid.AddLineRow(1, RestartRow(0, leg));
    Listed.push_back(id);
    ListedRows.push_back(m_grid.Rows.Count() - 1);
}

// Rows follow the order of the given ids. Unknown ids and teams without a restart leg are skipped,
// while a team with no restart time yet is still listed.
void TRestartListRows::ReportStaffeln(const std::vector<int> &teamIds)
{
    for (int id : teamIds) {
        if (!m_teiln.Locate(IdNrField, id))
            continue;
        if (const int n = restartLeg())
            addRow(n);
    }
}

void TRestartListRows::ReportKategorien(const std::vector<int> &katNrs, int choice)
{
    m_teiln.SetIndexName(QString());
    for (int katNr : katNrs) {
        if (!m_kat.Locate(KatNrField, katNr))
            continue;
        const int n = StlIntOr(m_kat.FieldByName(QStringLiteral("RestartStr")), -1);
        if (n <= 0 || n > 10)
            continue;
        const WKZeit massStart = StlIntOr(m_kat.FieldByName(QStringLiteral("restartZM")), NoTime);
        m_teiln.SetFilter(QStringLiteral("KatNr=%1").arg(katNr));
        m_teiln.SetFiltered(true);
        TStartList list;
        for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next()) {
            const WKZeit start = StlIntOr(m_teiln.FieldByName(legField("Start", n)), NoTime);
            // Mass starters are recognised by their time alone. With a mass start at 39600, a
            // start at 36300 appears under rcPursuit and one at 39600 under rcMassStart, even if a
            // pursuit gap happened to lead to that time. Teams without a start are left out for
            // every choice.
            if (start >= NoTime || (choice == rcPursuit && start == massStart)
                || (choice == rcMassStart && start != massStart))
                continue;
            list.Add(m_teiln.FieldByName(IdNrField).AsInteger(), StlIntOr(m_teiln.FieldByName(QStringLiteral("StartNr")), -1),
                     start);
        }
        m_teiln.SetFiltered(false);
        // A category with no matching start gets no heading either.
        if (list.IsEmpty())
            continue;
        // The heading reads KatLang and RestartZ from the category cursor, which has to stand on
        // this category.
        m_kat.Locate(KatNrField, katNr);
        QString title;
        m_grid.NewHeaderRow(title);
        m_grid.SetHeaderCell(title,
                             m_kat.FieldByName(QStringLiteral("KatLang")).AsString() + QStringLiteral("  ")
                                 + Translate(QStringLiteral("Strecke")) + QLatin1Char(' ') + QString::number(n)
                                 + QStringLiteral("  (") + QString::number(list.Count()) + QLatin1Char(')'),
                             sfKatLang, 0);
        m_grid.SetHeaderCell(title,
                             Translate(QStringLiteral("Startzeit:")) + QLatin1Char(' ')
                                 + StlTimeText(StlIntOr(m_kat.FieldByName(QStringLiteral("RestartZ")), NoTime), Format),
                             sfStartZeit, 0);
        m_grid.AddKeepTogether(7);
        m_grid.AddTitleRow(title);
        m_grid.AddBlankRow();
        for (int i = 0; i < list.Count(); ++i)
            if (m_teiln.Locate(IdNrField, list[i]->IdNr))
                addRow(n);
        for (int i = 0; i < 3; ++i)
            m_grid.AddBlankRow();
    }
    m_teiln.SetFilter(QString());
}

// The given index sets the order of teams within a club. The leg is looked up for each team, since
// one club can have teams in several categories.
void TRestartListRows::ReportVereine(const std::vector<int> &clubNrs, const QString &teamIndex)
{
    m_teiln.SetIndexName(teamIndex);
    for (int clubNr : clubNrs) {
        if (!m_club.Locate(QStringLiteral("ClubNr"), clubNr))
            continue;
        m_teiln.SetFilter(QStringLiteral("ClubNr=%1").arg(clubNr));
        m_teiln.SetFiltered(true);
        std::vector<std::pair<int, int>> teams;   // IdNr, restart leg
        for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next())
            if (const int n = restartLeg())
                teams.push_back({m_teiln.FieldByName(IdNrField).AsInteger(), n});
        if (!teams.empty()) {
            const int c = int(teams.size());
            // The number covers the title, the blank row and up to five teams: 3 teams give 5, and
            // 5 or more give 7.
            m_grid.AddKeepTogether(std::uint8_t(c < 5 ? c + 2 : 7));
            QString title;
            m_grid.NewHeaderRow(title);
            m_grid.SetHeaderCell(title, IntToRptStr(clubNr, true), sfClubNr, 0);
            m_grid.SetHeaderCell(title, ClubText(m_club), sfClubText, 0);
            m_grid.SetHeaderCell(title, m_club.FieldByName(QStringLiteral("Nat")).AsString(), sfNat, 0);
            m_grid.AddTitleRow(title);
            m_grid.AddBlankRow();
            for (auto [id, n] : teams)
                if (m_teiln.Locate(IdNrField, id))
                    addRow(n);
            for (int i = 0; i < 3; ++i)
                m_grid.AddBlankRow();
        }
        m_teiln.SetFiltered(false);
    }
    m_teiln.SetFilter(QString());
    m_teiln.SetIndexName(QString());
}

// Collects the starts of all restart categories in one list, so the rows are not grouped by
// category. From 36000 to 36300, a start at 36300 is listed and one at 36301 is not.
void TRestartListRows::ReportStartzeiten(WKZeit from, WKZeit to)
{
    if (from >= NoTime)
        from = 0;
    m_kat.SetIndexName(QString());
    m_teiln.SetIndexName(QString());
    TStartList list;
    for (m_kat.First(); !m_kat.Eof(); m_kat.Next()) {
        const int n = StlIntOr(m_kat.FieldByName(QStringLiteral("RestartStr")), -1);
        if (n <= 0 || n > 10)
            continue;
        m_teiln.SetFilter(QStringLiteral("KatNr=%1").arg(m_kat.FieldByName(KatNrField).AsInteger()));
        m_teiln.SetFiltered(true);
        for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next()) {
            const WKZeit start = StlIntOr(m_teiln.FieldByName(legField("Start", n)), NoTime);
            if (start >= from && start <= to)
                list.Add(m_teiln.FieldByName(IdNrField).AsInteger(),
                         StlIntOr(m_teiln.FieldByName(QStringLiteral("StartNr")), -1), start);
        }
    }
    // The filter of the last category must go before the rows are written, or Locate would not
    // find teams of the others.
    m_teiln.SetFilter(QString());
    m_teiln.SetFiltered(false);
    if (list.IsEmpty())
        return;
    m_grid.AddKeepTogether(7);
    for (int i = 0; i < list.Count(); ++i) {
        if (!m_teiln.Locate(IdNrField, list[i]->IdNr))
            continue;
        // The list was filled without the leg, so it is looked up again from the team's category.
        // The loop over m_kat has ended, so moving its cursor does no harm.
        if (const int n = restartLeg())
            addRow(n);
    }
    m_grid.AddBlankRow();
}

} // namespace rdesk
