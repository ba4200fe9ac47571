/*
 * Fills a report grid with the rows of one of four checking reports. BuildZielReport makes a
 * Builder and calls the method of the mode, which goes through the entries in list order and
 * writes a row through addZielZeile for those that pass its test. The methods share the positions
 * of the table cursors: findTeam puts Teiln on a team, and ziel, status, missing, hasCard and
 * addZielZeile with team -1 then read that current row. A call that moves Teiln between these
 * steps would make them speak of another team.
 */
#include "finish/reports/ZielReports.h"

#include "finish/readout/CardProtocol.h"

#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RlyResults.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "devices/cards/SIKartenDB.h"
#include "platform/db/Table.h"
#include "report/RptGrids.h"

#include <QDateTime>

#include <map>

namespace rdesk {

namespace {

const QString IdNr = QStringLiteral("IdNr");
constexpr int FieldCount = 60;   // the summary's number columns
constexpr int ModeStart = 3, ModeFinish = 4, ModeCheck = 10;

// Null becomes -1, which keeps it apart from a stored 0: a team with no club number is not taken
// for one of the vacant club 0.
int intOf(db::DataSet &t, const QString &field)
{
    const db::Field &f = t.FieldByName(field);
    return f.IsNull() ? -1 : f.AsInteger();
}

// Blank for null (-1) and by default for 0; with showZero a stored 0 is printed and only negative
// values stay blank.
QString positive(int v, bool showZero = false)
{
    return v > 0 || (showZero && v == 0) ? QString::number(v) : QString();
}

QString italic(const QString &text)
{
    return QChar(2) + text;
}

class Builder
{
public:
    Builder(int mode, TReportGrid &grid, TZielReportTables t, const TZielReportSettings &s)
        : m_mode(mode), m_grid(grid), m_t(t), m_s(s)
    {
    }

    // The team with IdNr `id`, unless it belongs to the vacant club.
    bool findTeam(int id)
    {
        return m_t.Teiln.Locate(IdNr, id) && intOf(m_t.Teiln, QStringLiteral("ClubNr")) != 0;
    }
    bool findRunner(int teamId, int leg)
    {
        return m_t.TeilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg});
    }
    // The runner of (current team, leg) has a stored card.
    bool hasCard(int leg)
    {
        // Moves TeilnSt to the leg's runner and looks up the card by the runner's IdNr; a leg
        // without a runner counts as having no card.
        if (!findRunner(intOf(m_t.Teiln, IdNr), leg))
            return false;
        return LocateCard(intOf(m_t.TeilnSt, IdNr), m_t.SITeiln);
    }
    WKZeit ziel(int leg) { return timeOf(QStringLiteral("Ziel%1").arg(leg)); }
    int status(int leg) { return std::max(0, intOf(m_t.Teiln, QStringLiteral("NcKen%1").arg(leg))); }
    WKZeit timeOf(const QString &field)
    {
        const db::Field &f = m_t.Teiln.FieldByName(field);
        return f.IsNull() ? NoTime : f.AsInteger();
    }
    // Leg n of the current team is still out.
    bool missing(int leg)
    {
        // The status of leg 1 speaks for the whole team: with status 1 there, no other leg counts
        // as missing, even if it has neither time, status nor card.
        return intOf(m_t.Teiln, QStringLiteral("ClubNr")) != 0 && ziel(leg) == NoTime && status(leg) == 0
               && status(1) != 1 && !hasCard(leg);
    }
    int legCount()
    {
        if (!m_t.Kat.Locate(QStringLiteral("KatNr"), intOf(m_t.Teiln, QStringLiteral("KatNr"))))
            return 0;
        return std::clamp(intOf(m_t.Kat, QStringLiteral("AnzL")), 0, MaxLegs);
    }

    QString timeText(WKZeit t, bool fromPunch) const
    {
        // The # marks a time taken from a station punch instead of the stored times; an empty text
        // gets no mark.
        QString text = m_s.Absolute ? FormatClockTime(m_s.ZeroTime, t, m_s.TimeFormat) : FormatWKZeit(t, m_s.TimeFormat);
        if (fromPunch && !text.isEmpty())
            text += QLatin1Char('#');
        return text;
    }

    // The running time since the event's zero time now. After midnight the
    // clock starts again at 0:00: the time of day then lies on the next day.
    WKZeit runningNow() const
    {
        const QTime now = m_s.Clock ? m_s.Clock() : QTime::currentTime();
        const WKZeit tenths = now.hour() * 36000 + now.minute() * 600 + now.second() * 10;
        // With zero time 18:00:00 (648000 tenths) and a clock at 1:30:00 (54000) the difference is
        // -594000; one day of 864000 added gives 270000, or 7:30:00 after zero.
        WKZeit since = tenths - m_s.ZeroTime;
        if (since < 0)
            since += TenthsPerDay;
        return since;
    }

    // The first station punch of the chip from a station in `mode`.
    WKZeit firstPunch(int chip, int mode)
    {
        if (chip <= 0)
            return NoTime;
        // The range needs the SIKartenNr index that BuildZielReport sets. It is lifted again after
        // the search, found or not, so that the punch table is not left cut down to one chip.
        m_t.SIPunch.SetRange({chip}, {chip});
        WKZeit found = NoTime;
        for (m_t.SIPunch.First(); !m_t.SIPunch.Eof(); m_t.SIPunch.Next()) {
            if (intOf(m_t.SIPunch, QStringLiteral("ModeId")) == mode) {
                found = intOf(m_t.SIPunch, QStringLiteral("WKZeit"));
                break;
            }
        }
        m_t.SIPunch.CancelRange();
        return found;
    }

    void addZielZeile(int teamId, int leg)
    {
        QString row;
        m_grid.NewLineRow(1, row);
        if ((teamId > 0 && !findTeam(teamId)) || !findRunner(intOf(m_t.Teiln, IdNr), leg)) {
            m_grid.SetLineCell(1, row, QStringLiteral("???"), zfName, 0);
            m_grid.AddLineRow(1, row);
            return;
        }
        int legStatus = 0;
        const WKZeit legTime = RlyWKDaten->LegResult(leg, m_t.Teiln, m_t.Kat, legStatus);
        WKZeit start = RlyWKDaten->LegStartTime(leg, m_t.Teiln, m_t.Kat);
        WKZeit finish = ziel(leg);
        QString result = FormatStatusOrTime(legTime, legStatus, m_s.TimeFormat);
        bool startPunch = false, finishPunch = false;
        const int runnerId = intOf(m_t.TeilnSt, IdNr);
        const int chip = intOf(m_t.TeilnSt, QStringLiteral("SIKartenNr"));
        const bool card = LocateCard(runnerId, m_t.SITeiln);
        // In this report station punches stand in for stored times: the start punch, or else the
        // check punch, replaces the start. Only a leg with neither finish time nor card gets the
        // finish punch or, without one, the time run so far as its result.
        if (m_mode == zrFehlendeLaeufer) {
            WKZeit s = firstPunch(chip, ModeStart);
            if (s == NoTime)
                s = firstPunch(chip, ModeCheck);
            if (s != NoTime) {
                start = s;
                startPunch = true;
            }
            if (finish == NoTime && !card) {
                const WKZeit f = firstPunch(chip, ModeFinish);
                if (f != NoTime) {
                    finish = f;
                    finishPunch = true;
                } else {
                    result = FormatWKZeit(DiffWKZeit(runningNow(), start), m_s.TimeFormat);
                }
            }
        }
        const int katNr = intOf(m_t.Teiln, QStringLiteral("KatNr"));
        const auto cell = [&](const QString &v, int id) { m_grid.SetLineCell(1, row, v, id, 0); };
        cell(TeamDisplayName(m_t.Teiln, m_t.Club), zfTeam);
        // TeamDisplayName moved the club table onto the team's club.
        const int clubNr = intOf(m_t.Teiln, QStringLiteral("ClubNr"));
        cell(clubNr > 0 && m_t.Club.Locate(QStringLiteral("ClubNr"), clubNr)
                 ? m_t.Club.FieldByName(QStringLiteral("Nat")).AsString()
                 : QString(),
             zfNat);
        cell(PersonName(m_t.TeilnSt, m_s.NameLayout), zfName);
        cell(timeText(start, startPunch), zfStart);
        cell(timeText(finish, finishPunch), zfFinish);
        cell(result, zfLegTime);
        cell(KatLangById(katNr, m_t.Kat), zfKatLang);
        cell(KatKurzById(katNr, m_t.Kat), zfKatKurz);
        const int jgg = intOf(m_t.TeilnSt, QStringLiteral("Jgg"));
        // Two digits of the year: 1987 gives 87 and 2005 gives 05; null (-1) leaves the cell
        // blank.
        cell(jgg >= 0 ? QStringLiteral("%1").arg(jgg % 100, 2, 10, QLatin1Char('0')) : QString(), zfJgg);
        cell(positive(intOf(m_t.Teiln, QStringLiteral("StartNr"))), zfStartNr);
        cell(positive(chip), zfChip);
        cell(positive(leg), zfLeg);
        // The three field ids from zfText1 and from zfNum1 must follow one another for the
        // additions to hit them. A number of 0 is printed here, unlike a start number, chip or leg
        // of 0.
        for (int i = 0; i < 3; ++i) {
            cell(m_t.Teiln.FieldByName(QStringLiteral("Text%1").arg(i + 1)).AsString(), zfText1 + i);
            cell(positive(intOf(m_t.Teiln, QStringLiteral("Num%1").arg(i + 1)), true), zfNum1 + i);
        }
        if (card && LocateCard(runnerId, m_t.SITeiln)) {
            const double read = m_t.SITeiln.FieldByName(QStringLiteral("SILesezeit")).AsFloat();
            if (read > 0)
                cell(DaysToDateTime(read).time().toString(QStringLiteral("hh:mm:ss")), zfReadTime);
        }
        m_grid.AddLineRow(1, row);
    }

    void closingLine(const QString &text)
    {
        QString row;
        m_grid.NewLineRow(2, row);
        m_grid.SetLineCell(2, row, text, zfText, 0);
        m_grid.AddLineRow(2, row);
    }
    void twoBlank()
    {
        m_grid.AddBlankRow();
        m_grid.AddBlankRow();
    }
    // Count and missing share the field id FieldCount and are told apart by the last argument, 1
    // and 2.
    void summaryRow(const QString &name, const QString &count, const QString &missing)
    {
        QString row;
        m_grid.NewLineRow(3, row);
        m_grid.SetLineCell(3, row, name, zfKatLang, 0);
        m_grid.SetLineCell(3, row, count, FieldCount, 1);
        m_grid.SetLineCell(3, row, missing, FieldCount, 2);
        m_grid.AddLineRow(3, row);
    }

    // ---- The reports ----------------------------------------------------------------

    void protokoll(const std::vector<TZielProtEntry> &entries)
    {
        for (const TZielProtEntry &e : entries) {
            if (!e.Marked || !m_t.TeilnSt.Locate(IdNr, e.RunnerId))
                continue;
            // Team and leg come from the runner row just found, not from the entry, so the row
            // follows the table if the two differ.
            addZielZeile(intOf(m_t.TeilnSt, QStringLiteral("StIdNr")), intOf(m_t.TeilnSt, QStringLiteral("LNr")));
        }
    }

    // Writes the category table and returns the number of legs over all categories. Legs count
    // whether marked or not and with or without a runner entered: 12 teams in a category of 3 legs
    // give 36.
    int summary()
    {
        twoBlank();
        m_grid.AddTitleRow(Translate(QStringLiteral("Zusammenfassung nach Kategorien")));
        m_grid.AddBlankRow();
        summaryRow(italic(Translate(QStringLiteral("Kategorie"))), italic(Translate(QStringLiteral("Anzahl"))),
                   italic(Translate(QStringLiteral("Fehlen"))));
        // Teams by category, the vacant club's left out.
        std::map<int, std::vector<int>> teams;
        m_t.Teiln.CancelRange();
        // The team ids are collected before the counting because findTeam below moves the same
        // Teiln cursor and would upset a walk still under way.
        for (m_t.Teiln.First(); !m_t.Teiln.Eof(); m_t.Teiln.Next())
            if (intOf(m_t.Teiln, QStringLiteral("ClubNr")) != 0)
                teams[intOf(m_t.Teiln, QStringLiteral("KatNr"))].push_back(intOf(m_t.Teiln, IdNr));
        struct Kat
        {
            int nr, legs;
            QString name;
        };
        std::vector<Kat> kats;
        m_t.Kat.SetIndexName(QString());
        for (m_t.Kat.First(); !m_t.Kat.Eof(); m_t.Kat.Next())
            kats.push_back({intOf(m_t.Kat, QStringLiteral("KatNr")), std::clamp(intOf(m_t.Kat, QStringLiteral("AnzL")), 0, MaxLegs),
                            m_t.Kat.FieldByName(QStringLiteral("KatLang")).AsString()});
        int total = 0, totalMissing = 0;
        for (const Kat &k : kats) {
            const std::vector<int> &ids = teams[k.nr];
            const int count = int(ids.size()) * k.legs;
            int missingLegs = 0;
            for (int id : ids) {
                if (!findTeam(id))
                    continue;
                for (int leg = 1; leg <= k.legs; ++leg)
                    if (missing(leg))
                        ++missingLegs;
            }
            summaryRow(k.name, QString::number(count), QString::number(missingLegs));
            total += count;
            totalMissing += missingLegs;
        }
        m_grid.AddBlankRow();
        summaryRow(Translate(QStringLiteral("Gesamt")), QString::number(total), QString::number(totalMissing));
        twoBlank();
        return total;
    }

    void fehlendeLaeufer(const std::vector<TZielProtEntry> &entries)
    {
        // The summary runs first since its total goes into both headings, for example ": 40/120"
        // for 40 marked runners out of 120 legs. The figure tells how many were chosen, not how
        // many are listed below.
        const int total = summary();
        int marked = 0;
        for (const TZielProtEntry &e : entries)
            marked += e.Marked ? 1 : 0;
        const QString count = QStringLiteral(": ") + QString::number(marked) + QLatin1Char('/') + QString::number(total);
        m_t.Teiln.SetIndexName(QStringLiteral("StartNr"));
        m_grid.AddTitleRow(Translate(QStringLiteral("Fehlende Laeufer")) + count);
        m_grid.AddBlankRow();
        // The order of the conditions matters: findTeam puts Teiln on the team whose row missing
        // and addZielZeile then read.
        for (const TZielProtEntry &e : entries)
            if (e.Marked && findTeam(e.TeamId) && missing(e.Leg))
                addZielZeile(-1, e.Leg);
        twoBlank();
        m_grid.AddTitleRow(Translate(QStringLiteral("Laeufer im Ziel ohne Zielzeit")) + count);
        m_grid.AddBlankRow();
        int rows = 0;
        for (const TZielProtEntry &e : entries) {
            if (!e.Marked || !findTeam(e.TeamId))
                continue;
            // The test of missing with the card turned round: no time, no status, but a card read.
            // An entry can therefore not stand in both lists.
            if (ziel(e.Leg) == NoTime && status(e.Leg) == 0 && status(1) != 1 && hasCard(e.Leg)) {
                addZielZeile(-1, e.Leg);
                ++rows;
            }
        }
        if (rows == 0)
            closingLine(Translate(QStringLiteral("+++ keine Fehler")));
        twoBlank();
    }

    void fehlendeChips(const std::vector<TZielProtEntry> &entries)
    {
        m_t.Teiln.SetIndexName(QStringLiteral("StartNr"));
        int rows = 0;
        for (const TZielProtEntry &e : entries) {
            if (!e.Marked || !findTeam(e.TeamId))
                continue;
            if ((ziel(e.Leg) != NoTime || status(e.Leg) != 0) && !hasCard(e.Leg)) {
                addZielZeile(-1, e.Leg);
                ++rows;
            }
        }
        if (rows == 0) {
            m_grid.AddBlankRow();
            closingLine(Translate(QStringLiteral("+++ keine Fehler")));
        }
        twoBlank();
    }

    void ohneWertung(const std::vector<TZielProtEntry> &entries)
    {
        m_t.Teiln.SetIndexName(QString());
        int rows = 0;
        for (const TZielProtEntry &e : entries) {
            // Goes by the stored NcKen value alone. The status that LegResult works out serves
            // only for the result text of the row.
            if (!e.Marked || !findTeam(e.TeamId) || status(e.Leg) == 0)
                continue;
            addZielZeile(-1, e.Leg);
            ++rows;
        }
        if (rows == 0) {
            m_grid.AddBlankRow();
            closingLine(Translate(QStringLiteral("+++ keine Laeufer ohne Wertung gefunden")));
        }
        twoBlank();
    }

private:
    int m_mode;
    TReportGrid &m_grid;
    TZielReportTables m_t;
    const TZielReportSettings &m_s;
};

} // namespace

QString ZielReportTitle(int mode)
{
    switch (mode) {
    case zrProtokoll:
        return Translate(QStringLiteral("Zielprotokoll"));
    case zrFehlendeLaeufer:
        return Translate(QStringLiteral("Pruefung fehlende Laeufer"));
    case zrFehlendeChips:
        return Translate(QStringLiteral("Pruefung fehlende Chips"));
    case zrOhneWertung:
        return Translate(QStringLiteral("Laeufer ohne Wertung"));
    }
    return QString();
}

std::vector<TZielProtEntry> AllRunnerEntries(db::Table &teilnSt)
{
    std::vector<TZielProtEntry> entries;
    // Puts the caller's table into primary order and leaves it there, past the last row.
    teilnSt.SetIndexName(QString());
    for (teilnSt.First(); !teilnSt.Eof(); teilnSt.Next())
        entries.push_back({intOf(teilnSt, IdNr), intOf(teilnSt, QStringLiteral("StIdNr")),
                           intOf(teilnSt, QStringLiteral("LNr")), true});
    return entries;
}

void BuildZielReport(int mode, TReportGrid &grid, TZielReportTables tables, const std::vector<TZielProtEntry> &entries,
                     const TZielReportSettings &settings)
{
    // Must be set before a report runs: firstPunch sets a range of chip numbers, and a range
    // applies to the fields of the current index.
    tables.SIPunch.SetIndexName(QStringLiteral("SIKartenNr"));
    Builder b(mode, grid, tables, settings);
    switch (mode) {
    case zrProtokoll:
        b.protokoll(entries);
        break;
    case zrFehlendeLaeufer:
        b.fehlendeLaeufer(entries);
        break;
    case zrFehlendeChips:
        b.fehlendeChips(entries);
        break;
    case zrOhneWertung:
        b.ohneWertung(entries);
        break;
    }
    // Only the range is lifted; Teiln keeps the index a report has set, so a caller that needs
    // another order must set it afterwards.
    tables.Teiln.CancelRange();
}

} // namespace rdesk
