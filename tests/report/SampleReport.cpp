/*
 * Builds a relay result list with computed, repeatable contents. SampleLayout defines the columns
 * with their field ids and has to run before SampleRows, which fills the cells by those same ids
 * and adds the rows in print order. Texts and times follow from the category, team and leg
 * numbers, so equal arguments give equal rows.
 */
#include "SampleReport.h"

namespace rdesk::test {

namespace {

TRptLabel col(const QString &title, int fieldId, int pos, int width, int align = 0)
{
    TRptLabel l;
    l.Name = title;
    l.Title = title;
    l.FieldId = fieldId;
    l.Pos = pos;
    l.Width = width;
    l.Align = std::uint8_t(align);
    return l;
}

// Tenths are cut off, not rounded: 37839 gives 3783 seconds and so "1:03:03".
QString timeText(int tenths)
{
    const int s = tenths / 10;
    return QStringLiteral("%1:%2:%3")
        .arg(s / 3600)
        .arg(s / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

void SampleLayout(TReportGrid &grid)
{
    grid.Title = QStringLiteral("Ergebnisliste");
    grid.Header.Add(QStringLiteral("Kat"), col(QStringLiteral("Kat"), sfKat, 0, 150));
    grid.Header.Add(QStringLiteral("Kategorie"), col(QStringLiteral("Kategorie"), sfKatName, 150, 800));
    grid.Line(1).Add(QStringLiteral("Pl"), col(QStringLiteral("Pl"), sfPlatz, 0, 100, 2));
    grid.Line(1).Add(QStringLiteral("Team"), col(QStringLiteral("Team"), sfTeam, 150, 600));
    grid.Line(1).Add(QStringLiteral("Club"), col(QStringLiteral("Club"), sfClub, 750, 500));
    grid.Line(1).Add(QStringLiteral("Zeit"), col(QStringLiteral("Zeit"), sfZeit, 1500, 250, 2));
    // The leg column starts at 150 like the team name above it, and both time columns share
    // position 1500 and width 250, so leg times stand below team times.
    grid.Line(2).Add(QStringLiteral("L"), col(QStringLiteral("L"), sfLeg, 150, 80, 2));
    grid.Line(2).Add(QStringLiteral("Laeufer"), col(QStringLiteral("Laeufer"), sfRunner, 250, 600));
    grid.Line(2).Add(QStringLiteral("Status"), col(QStringLiteral("Status"), sfStatus, 900, 200, 1));
    grid.Line(2).Add(QStringLiteral("Zeit"), col(QStringLiteral("Zeit"), sfLegZeit, 1500, 250, 2));
    grid.UseLine(1);
    grid.UseLine(2);
}

void SampleRows(TReportGrid &grid, int categories, int teams, int legs, const QString &teamSuffix)
{
    // Two rows per category, two per team and one per leg: 2 categories of 20 teams with 3 legs
    // need 2 * (2 + 20 * 5) = 204.
    grid.Rows.Reserve(categories * (2 + teams * (2 + legs)));
    for (int k = 1; k <= categories; ++k) {
        QString title;
        grid.NewHeaderRow(title);
        grid.SetHeaderCell(title, QStringLiteral("\x01H%1").arg(20 + k), sfKat, 0);
        grid.SetHeaderCell(title, QStringLiteral("\x01Herren %1").arg(20 + k), sfKatName, 0);
        grid.AddTitleRow(title);
        grid.AddBlankRow();
        for (int t = 1; t <= teams; ++t) {
            // Counts the team row and its leg rows. The cap comes before the 8-bit cast, in which
            // 301 would become 45.
            grid.AddKeepTogether(std::uint8_t(std::min(255, 1 + legs)));
            QString row;
            grid.NewLineRow(1, row);
            grid.SetLineCell(1, row, QString::number(t), sfPlatz, 0);
            // The suffix goes in last, so a "%1" inside it stays text.
            grid.SetLineCell(1, row, QStringLiteral("OK Team %1%2").arg(t).arg(teamSuffix), sfTeam, 0);
            grid.SetLineCell(1, row, QStringLiteral("Club %1").arg(t % 37 + 1), sfClub, 0);
            grid.SetLineCell(1, row, timeText(36000 + t * 613 * legs), sfZeit, 0);
            grid.AddLineRow(1, row);
            for (int l = 1; l <= legs; ++l) {
                grid.NewLineRow(2, row);
                grid.SetLineCell(2, row, QString::number(l), sfLeg, 0);
                grid.SetLineCell(2, row, QStringLiteral("Muster, Max %1-%2").arg(t).arg(l), sfRunner, 0);
                grid.SetLineCell(2, row, QStringLiteral("OK"), sfStatus, 0);
                // Where `legs` divides 36000, the leg times add up to the team time: with 3 legs,
                // team 1 has 3 * 12613 = 37839 tenths. With no legs the division is not reached.
                grid.SetLineCell(2, row, timeText(36000 / legs + t * 613), sfLegZeit, 0);
                grid.AddLineRow(2, row);
            }
        }
    }
}

} // namespace rdesk::test
