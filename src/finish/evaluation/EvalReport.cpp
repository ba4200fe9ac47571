/*
 * Turns a team record, its runner and a card record into the cell texts of report rows, and
 * supplies the titles, settings, label lists and colours that go with them. ReportSourceOf bundles
 * the table references with the display settings, and AddTeilnFields reads everything through that
 * bundle, moving the runner and club cursors as it goes. The punch rows share one filler that
 * writes as many punches as the layout has columns. A code row moves its start on by what it wrote
 * while a time row leaves it alone, so the times belonging to a code row need the start value from
 * before that row was filled.
 */
#include "finish/evaluation/EvalReport.h"

#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "devices/cards/SIKartenDB.h"
#include "platform/db/Table.h"
#include "report/RptGrids.h"

#include <QDateTime>
#include <QVariantList>

namespace rdesk {

namespace {

// A null field reads as -1, which lets callers tell a missing value from a stored 0.
int intOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

// Zero and negative numbers, including the -1 that intOf gives for null, become an empty cell.
QString positive(int v)
{
    return v > 0 ? QString::number(v) : QString();
}

QString timeOfDay(double days)
{
    // Exactly 0 counts as "not recorded" and stays empty; for other values the date part is
    // dropped.
    if (days == 0)
        return QString();
    return DaysToDateTime(days).time().toString(QStringLiteral("hh:mm:ss"));
}

} // namespace

QString TEvalReportSource::ZeitText(WKZeit t) const
{
    // Every value from NoTime upwards means no time, hence the comparison instead of a test for
    // equality.
    if (t >= NoTime)
        return QString();
    return Absolute ? FormatClockTime(ZeroTime, t, TimeFormat) : FormatWKZeit(t, TimeFormat);
}

// Team must already stand on the wanted record. Runners is moved to the runner of this team and
// leg, Club to the team's club, and neither is put back.
void AddTeilnFields(const TReportGrid &grid, TEvalReportSource &s, const TSITeilnSatz &card, int leg, QString &row)
{
    grid.NewLineRow(1, row);
    const auto cell = [&](int id, const QString &value) { grid.SetLineCell(1, row, value, id, 0); };
    const int team = intOf(s.Team, QStringLiteral("IdNr"));
    if (!s.Runners.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg})) {
        cell(1, QStringLiteral("???"));
        return;
    }
    const int katNr = intOf(s.Team, QStringLiteral("KatNr"));
    cell(1, PersonName(s.Runners, s.NameLayout));
    cell(3, KatLangById(katNr, s.Kat).isEmpty() ? QStringLiteral("???") : KatLangById(katNr, s.Kat));
    cell(4, s.ZeitText(RlyWKDaten->LegStartTime(leg, s.Team, s.Kat)));
    cell(5, positive(intOf(s.Team, QStringLiteral("StartNr"))));
    cell(15, KatKurzById(katNr, s.Kat));
    int status = 0;
    const WKZeit legTime = RlyWKDaten->LegResult(leg, s.Team, s.Kat, status);
    cell(16, FormatStatusOrTime(legTime, status, s.TimeFormat));
    // Each leg has its own finish field, so leg 2 reads "Ziel2". Null must become NoTime here, or
    // intOf's -1 would be formatted as a time.
    const db::Field &ziel = s.Team.FieldByName(QStringLiteral("Ziel%1").arg(leg));
    cell(21, s.ZeitText(ziel.IsNull() ? NoTime : ziel.AsInteger()));
    cell(25, positive(intOf(s.Runners, QStringLiteral("SIKartenNr"))));
    cell(30, positive(leg));
    for (int i = 1; i <= 3; ++i) {
        const int num = intOf(s.Team, QStringLiteral("Num%1").arg(i));
        // Unlike the start number, a stored 0 is printed here; only null and negative values leave
        // the cell empty.
        cell(39 + i, num >= 0 ? QString::number(num) : QString());
        cell(42 + i, s.Team.FieldByName(QStringLiteral("Text%1").arg(i)).AsString());
    }
    if (s.Club.Locate(QStringLiteral("ClubNr"), intOf(s.Team, QStringLiteral("ClubNr"))))
        cell(46, s.Club.FieldByName(QStringLiteral("Nat")).AsString());
    const int jgg = intOf(s.Runners, QStringLiteral("Jgg"));
    // Two digits with a leading zero: 1987 gives "87" and 2005 gives "05". The test keeps the -1
    // of a null year out of the modulo.
    if (jgg >= 0)
        cell(48, QStringLiteral("%1").arg(jgg % 100, 2, 10, QLatin1Char('0')));
    cell(82, TeamDisplayName(s.Team, s.Club));
    if (s.ReportMode == 1 || s.ReportMode == 2 || s.ReportMode == 5)
        cell(77, s.ZeitText(card.CheckRec.Time));
    if (s.ReportMode == 1 || s.ReportMode == 2) {
        cell(76, timeOfDay(card.SILesezeit));
        cell(80, timeOfDay(card.SIManzeit));
        WKZeit start = NoTime, finish = NoTime;
        card.GetStartFinish(start, finish);
        cell(78, s.ZeitText(start));
        cell(79, s.ZeitText(finish));
    }
}

namespace {

// Writes punches from index `first` (0-based) until the columns or the punches run out, and
// returns how many were written. With 10 columns, 23 punches and first = 20, indexes 20 to 22 go
// into columns 1 to 3 and the result is 3. The result is 0 when the layout has no punch column or
// `first` is past the end.
template <typename Text>
int fillRow(const TReportGrid &grid, int first, int count, QString &row, Text text)
{
    grid.NewLineRow(2, row);
    const int n = grid.CountLineFields(2, EvalPunchFieldId);
    int written = 0;
    for (int p = first; p < first + n && p < count; ++p) {
        grid.SetLineCell(2, row, text(p), EvalPunchFieldId, written + 1);
        ++written;
    }
    return written;
}

} // namespace

// With 10 columns, 14 punches and first = 11, indexes 10 to 13 are written as numbers 11 to 14 and
// `first` becomes 15.
void AddPunchCodeRow(const TReportGrid &grid, const TSITeilnSatz &card, int &first, QString &row)
{
    // Punch numbers are 1-based; punch p is read punch p - 1.
    first += fillRow(grid, first - 1, card.Punches.Count(), row, [&card](int i) {
        return QString::number(i + 1) + QLatin1Char('(') + card.PunchCodeText(i) + QLatin1Char(')');
    });
}

void AddPunchTimeRow(const TReportGrid &grid, const TSITeilnSatz &card, int first, QString &row)
{
    fillRow(grid, first - 1, card.Punches.Count(), row, [&card](int i) { return card.PunchTimeText(i); });
}

void AddMissingCodeRow(const TReportGrid &grid, const TSITeilnSatz &card, int &first, QString &row)
{
    first += fillRow(grid, first, card.ExtraPunches.Count(), row, [&card](int i) {
        // The style code has to stay the first character of the cell, so the star comes after it.
        return QString(ItalicCellCode) + QLatin1Char('*') + card.ExtraPunchCodeText(i);
    });
}

void AddMissingTimeRow(const TReportGrid &grid, const TSITeilnSatz &card, int first, QString &row)
{
    fillRow(grid, first, card.ExtraPunches.Count(), row,
            [&card](int i) { return QString(ItalicCellCode) + card.ExtraPunchTimeText(i); });
}

QString ReportModeTitle(int mode, bool editedOnly)
{
    switch (mode) {
    case BatchChips:
        return editedOnly ? QStringLiteral("Manuell bearbeitete Chips") : QStringLiteral("Chips");
    case BatchFehlstempel:
        return QStringLiteral("Fehlstempel");
    case BatchPostenWerten:
        return QStringLiteral("Posten werten");
    case BatchCodeKontrolle:
        return QStringLiteral("Code-Kontrolle");
    case BatchCheckStempel:
        return QStringLiteral("Pruefstempel ueberpruefen");
    default:
        return QString();
    }
}

bool ReportAsksRange(int mode)
{
    return mode == BatchChips || mode == BatchFehlstempel || mode == LabelMarkedRunners;
}

TBatchSettings BatchSettingsOf(const TEvalSettings &settings, int nameLayout, bool editedOnly)
{
    TBatchSettings s;
    s.TimeFormat = settings.TimeFormat;
    s.ShowClockTime = settings.ShowClockTime;
    s.ZeroTime = settings.ZeroTime;
    s.ZeroDate = settings.ZeroDate;
    s.NameLayout = nameLayout;
    s.EditedOnly = editedOnly;
    s.Options = settings.Options;
    return s;
}

// The zero date is not part of these settings; FillLabels hands it over separately.
TProtocolSettings LabelSettingsOf(const TEvalSettings &settings, int nameLayout)
{
    TProtocolSettings s;
    s.TimeFormat = settings.TimeFormat;
    s.Absolute = settings.ShowClockTime;
    s.ZeroTime = settings.ZeroTime;
    s.NameLayout = nameLayout;
    s.Options = settings.Options;
    return s;
}

TEvalReportSource ReportSourceOf(db::DataSet &team, db::Table &runners, db::DataSet &kat, db::DataSet &club,
                                 const TEvalSettings &settings, int nameLayout, int reportMode)
{
    // The source keeps references to the four tables, so it must not outlive them.
    TEvalReportSource source{team, runners, kat, club};
    source.ReportMode = reportMode;
    source.TimeFormat = settings.TimeFormat;
    source.Absolute = settings.ShowClockTime;
    source.ZeroTime = settings.ZeroTime;
    source.NameLayout = nameLayout;
    return source;
}

QList<TLabelRunner> LabelRunners(const QList<int> &marked, db::Table &runners, db::DataSet &cards)
{
    QList<TLabelRunner> out;
    for (const int runner : marked) {
        // The card is looked up only once the runner is found, and the runner cursor then stands
        // on the record the next line reads. Ids that fail either lookup are dropped, so the
        // result can be shorter than `marked`.
        if (!runners.Locate(QStringLiteral("IdNr"), runner) || !LocateCard(runner, cards))
            continue;
        out.append({runner, intOf(runners, QStringLiteral("StIdNr")), intOf(runners, QStringLiteral("LNr"))});
    }
    return out;
}

QString TeamResultText(int status, WKZeit total, int timeFormat)
{
    if (status == 0 && total >= NoTime)
        return Translate(QStringLiteral("Unvollstaendig"));
    return FormatStatusOrTime(total, status, timeFormat);
}

// The order of the tests decides: a team of status 2 stays red even with a mass start, and an
// incomplete one is fuchsia whatever the flag says.
QColor TeamResultColor(int status, WKZeit total, bool massStart)
{
    if (status == 0 && total >= NoTime)
        return QColor(0xFF, 0x00, 0xFF);
    if (status >= 2)
        return QColor(0xFF, 0x00, 0x00);
    if (massStart || status == 1)
        return QColor(0x00, 0x80, 0x00);
    return {};
}

QColor LegColor(int leg)
{
    static const QColor colors[12] = {
        QColor(0x00, 0x00, 0x80), QColor(0x80, 0x00, 0x00), QColor(0x00, 0x80, 0x00), QColor(0x80, 0x00, 0x80),
        QColor(0x00, 0x80, 0x80), QColor(0xFF, 0x00, 0x00), QColor(0x00, 0x00, 0xFF), QColor(0x80, 0x80, 0x00),
        QColor(0x00, 0xFF, 0x00), QColor(0xFF, 0x00, 0xFF), QColor(0x00, 0xFF, 0xFF), QColor(0x00, 0x00, 0x00),
    };
    // The second modulo keeps the index in range for negative legs: leg 13 gives 1, leg 12 gives
    // 0, and leg -1 gives -1 + 12 = 11.
    return colors[((leg % 12) + 12) % 12];
}

} // namespace rdesk
