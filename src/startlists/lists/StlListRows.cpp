/*
 * Turns selections of teams, categories, clubs, start times or courses into report rows, and
 * writes the IOF XML start list from the teams listed. The grouped reports filter the team cursor,
 * collect the teams in a sorted TStartList and pass it to section(), which writes the title and
 * one teamBlock() per team; the single-team report calls teamBlock() directly. All steps share the
 * same cursors, and building a team row moves the category and club cursors, so titles have to be
 * read before section() runs.
 */
#include "startlists/lists/StlListRows.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/TableChecks.h"
#include "data/WKInterface.h"
#include "data/XMLAllg.h"
#include "platform/Codec.h"
#include "platform/db/Table.h"
#include "report/RptGrids.h"

namespace rdesk {

namespace {

const QString IdNrField = QStringLiteral("IdNr");
const QString KatNrField = QStringLiteral("KatNr");

QString str(db::DataSet &t, const char *name)
{
    return t.FieldByName(QLatin1String(name)).AsString();
}

// "Elite" with 12 teams becomes "Elite  (12)".
QString counted(const QString &text, int n)
{
    return text + QStringLiteral("  (") + QString::number(n) + QLatin1Char(')');
}

} // namespace

int StlIntOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

QString StlTimeText(WKZeit t, const TStlFormat &format)
{
    // Negative values and everything from NoTime upwards count as no time, so an empty StartZ1,
    // read as NoTime, prints as blank.
    if (t < 0 || t >= NoTime)
        return QString();
    return format.absolute ? FormatClockTime(format.zeroTime, t, format.timeFormat)
                           : FormatWKZeit(t, format.timeFormat);
}

int StlClockFormat(int format)
{
    // Formats not named here come back unchanged, so applying the mapping twice does no harm: 0
    // gives 1, and 1 stays 1.
    switch (format) {
    case MMMSS: return SSMMSS;
    case MMM: return SSMM;
    case MMMSSZ: return SSMMSSZ;
    default: return format;
    }
}

int TKatAnzList::Compare(const TKatAnz &a, const TKatAnz &b) const
{
    return a.KatNr < b.KatNr ? -1 : (a.KatNr > b.KatNr ? 1 : 0);
}

int TKatAnzList::Add(std::int32_t katNr, std::int32_t anz)
{
    auto item = std::make_unique<TKatAnz>();
    item->KatNr = katNr;
    item->Anz = anz;
    return TPmSortedList<TKatAnz>::Add(std::move(item));
}

int TKatAnzList::CountOf(std::int32_t katNr) const
{
    // Compare looks at KatNr alone, so the probe needs no count.
    TKatAnz probe;
    probe.KatNr = katNr;
    const TKatAnz *found = Find(probe);
    return found ? found->Anz : 0;
}

int TStartList::Compare(const TSTart &a, const TSTart &b) const
{
    // With time and number as keys, (600, 12) comes before (600, 15), and both before (660, 3).
    // IdNr is left out of the comparison on purpose of order: teams with the same time and number
    // are equal and stay as added, which ReportVereine relies on.
    if (a.StartZ1 != b.StartZ1)
        return a.StartZ1 < b.StartZ1 ? -1 : 1;
    if (a.StartNr != b.StartNr)
        return a.StartNr < b.StartNr ? -1 : 1;
    return 0;
}

int TStartList::Add(std::int32_t idNr, std::int32_t startNr, std::int32_t startZ1)
{
    auto item = std::make_unique<TSTart>();
    item->IdNr = idNr;
    item->StartNr = startNr;
    item->StartZ1 = startZ1;
    return TPmSortedList<TSTart>::Add(std::move(item));
}

// ---- Builder ------------------------------------------------------------------------

TStlListRows::TStlListRows(TReportGrid &grid, db::Table &teiln, db::Table &teilnSt, db::Table &kat,
                           db::Table &club, db::Table &bahnen)
    : m_grid(grid), m_teiln(teiln), m_teilnSt(teilnSt), m_kat(kat), m_club(club), m_bahnen(bahnen)
{
    // This callback stays installed while setFilter exchanges the filter text, so reserve teams
    // are left out of each list. Teams with an empty category are kept.
    m_teiln.SetOnFilterRecord([](db::DataSet &t) {
        const db::Field &k = t.FieldByName(KatNrField);
        return k.IsNull() || k.AsInteger() != ReserveKatNr;
    });
    m_teiln.SetFilter(QString());
    m_teiln.SetFiltered(true);
    m_teilnSt.SetIndexName(QStringLiteral("StLNr"));
}

// An empty text removes the restriction to a category or club but leaves filtering switched on,
// which the reserve callback needs.
void TStlListRows::setFilter(const QString &filter)
{
    m_teiln.SetFilter(filter);
    m_teiln.SetFiltered(true);
}

void TStlListRows::CountKatTeams()
{
    KatCounts.Clear();
    m_kat.SetIndexName(QString());
    m_teiln.SetIndexName(QString());
    for (m_kat.First(); !m_kat.Eof(); m_kat.Next()) {
        const int nr = m_kat.FieldByName(KatNrField).AsInteger();
        // RecordCount is read under this filter and so gives the teams of one category. The filter
        // must be cleared after the loop, or the last category would stay selected.
        setFilter(QStringLiteral("KatNr=%1").arg(nr));
        KatCounts.Add(nr, m_teiln.RecordCount());
    }
    setFilter(QString());
}

QString TStlListRows::TeamRow(int idNr)
{
    QString row;
    m_grid.NewLineRow(1, row);
    // A positive number moves the team cursor; with 0 the row describes the record the caller has
    // placed, as teamBlock does.
    if (idNr > 0 && !m_teiln.Locate(IdNrField, idNr)) {
        m_grid.SetLineCell(1, row, MissingText, sfTeamName, 0);
        return row;
    }
    // Covers the call with 0 when the filter lets no team through and there is no current record
    // to read.
    if (m_teiln.IsEmpty()) {
        m_grid.SetLineCell(1, row, MissingText, sfTeamName, 0);
        return row;
    }
    // The mark goes before the team name and, in the club list, before the category name as well.
    const bool ak = m_teiln.FieldByName(QStringLiteral("AKKen")).AsBoolean();
    const QString akMark = ak ? Translate(QStringLiteral("AK_notclass")) + QLatin1Char(' ') : QString();
    m_grid.SetLineCell(1, row, akMark + TeamDisplayName(m_teiln, m_club), sfTeamName, 0);

    const int clubNr = StlIntOr(m_teiln.FieldByName(QStringLiteral("ClubNr")), -1);
    const bool clubFound = clubNr >= 0 && m_club.Locate(QStringLiteral("ClubNr"), clubNr);
    m_grid.SetLineCell(1, row, clubFound ? str(m_club, "Nat") : QString(), sfNat, 0);

    const int katNr = StlIntOr(m_teiln.FieldByName(KatNrField), -1);
    QString katLang = KatLangById(katNr, m_kat);
    const QString katKurz = KatKurzById(katNr, m_kat);
    // The two name lookups above also work on m_kat, so the category is located again before
    // StartZ1 is read from it.
    const bool katFound = katNr >= 0 && m_kat.Locate(KatNrField, katNr);
    if (Mode == smVereine) {
        const QString stBez = str(m_teiln, "StBez");
        katLang = akMark + katLang + (stBez.isEmpty() ? QString() : QLatin1Char(' ') + stBez);
        // The counts come from KatCounts, which must be filled before a club list is built; a
        // category missing there counts as 0.
        m_grid.SetLineCell(1, row, IntToRptStr(KatCounts.CountOf(katNr), true), sfAnz, 0);
    }
    m_grid.SetLineCell(1, row, katLang, sfKatLang, 0);
    m_grid.SetLineCell(1, row, katKurz, sfKatKurz, 0);
    m_grid.SetLineCell(1, row, FieldIntToRptStr(m_teiln.FieldByName(QStringLiteral("StartNr")), false), sfStartNr, 0);
    m_grid.SetLineCell(1, row,
                       katFound ? StlTimeText(StlIntOr(m_kat.FieldByName(QStringLiteral("StartZ1")), NoTime), Format)
                                : QString(),
                       sfStartZeit, 0);
    // The field ids are consecutive: Num1 to Num3 go to 40 to 42 and Text1 to Text3 to 43 to 45. A
    // fourth of either would run into the next id, sfText1 or sfNat.
    for (int i = 0; i < 3; ++i) {
        m_grid.SetLineCell(1, row, m_teiln.FieldByName(QStringLiteral("Text%1").arg(i + 1)).AsString(), sfText1 + i, 0);
        m_grid.SetLineCell(1, row, FieldIntToRptStr(m_teiln.FieldByName(QStringLiteral("Num%1").arg(i + 1)), true),
                           sfNum1 + i, 0);
    }
    return row;
}

QString TStlListRows::RunnerRow()
{
    QString row;
    m_grid.NewLineRow(2, row);
    m_grid.SetLineCell(2, row, FieldIntToRptStr(m_teilnSt.FieldByName(QStringLiteral("LNr")), false), sfLNr, 0);
    m_grid.SetLineCell(2, row, PersonName(m_teilnSt, Format.nameLayout), sfName, 0);
    m_grid.SetLineCell(2, row, FieldInt2ToRptStr(m_teilnSt.FieldByName(QStringLiteral("Jgg")), true), sfJgg, 0);
    m_grid.SetLineCell(2, row, FieldIntToRptStr(m_teilnSt.FieldByName(QStringLiteral("SIKartenNr")), false),
                       sfSIKartenNr, 0);
    return row;
}

// Writes the current team, so the caller must have located it. Listed and ListedRows each grow by
// one entry here and stay parallel.
void TStlListRows::teamBlock()
{
    const int id = m_teiln.FieldByName(IdNrField).AsInteger();
    // Setting the order again, or cancelling the range after each team,
    // reads the order of every runner of the event: the next team's range
    // replaces this one, and the lists cancel the last (endTeams).
    if (m_teilnSt.IndexName() != QLatin1String("StLNr"))
        m_teilnSt.SetIndexName(QStringLiteral("StLNr"));
    m_teilnSt.SetRange({id, 1}, {id, 10});
    // The range has to be set before this, as RecordCount then gives this team's runners: 4
    // runners and the team row make 5 rows to keep together. The limit of 255 keeps the number
    // within a byte.
    if (WithRunners)
        m_grid.AddKeepTogether(std::uint8_t(std::min(m_teilnSt.RecordCount() + 1, 255)));
    const QString row = TeamRow(0);
    Listed.push_back(id);
    m_grid.AddLineRow(1, row);
    // The index of the row just added. If a team with 3 runners stands in row 10, its runners take
    // 11 to 13, the blank row 14, and the next team follows in row 15.
    ListedRows.push_back(m_grid.Rows.Count() - 1);
    if (WithRunners) {
        for (m_teilnSt.First(); !m_teilnSt.Eof(); m_teilnSt.Next())
            m_grid.AddLineRow(2, RunnerRow());
        m_grid.AddBlankRow();
    }
}

void TStlListRows::endTeams()
{
    m_teilnSt.CancelRange();
}

void TStlListRows::section(const QString &title, int keepTogether, const QString &katText, const TStartList &teams)
{
    // A group without teams leaves no trace in the report, not even its title.
    if (teams.IsEmpty())
        return;
    m_grid.AddKeepTogether(std::uint8_t(keepTogether));
    m_grid.AddTitleRow(title);
    if (!katText.isEmpty()) {
        QString row;
        m_grid.NewLineRow(3, row);
        m_grid.SetLineCell(3, row, katText, sfKatTx, 0);
        m_grid.AddLineRow(3, row);
    }
    m_grid.AddBlankRow();
    // Locate searches under the filter set at this moment, so callers must leave one that lets
    // through every team in the list; others would be dropped without notice.
    for (int i = 0; i < teams.Count(); ++i)
        if (m_teiln.Locate(IdNrField, teams[i]->IdNr))
            teamBlock();
    for (int i = 0; i < 3; ++i)
        m_grid.AddBlankRow();
}

void TStlListRows::addTeams(TStartList &list, int startZ1)
{
    // The field references are fetched once and give the value of whichever record the cursor is
    // on.
    db::Field &idNr = m_teiln.FieldByName(IdNrField);
    db::Field &startNr = m_teiln.FieldByName(QStringLiteral("StartNr"));
    // A team without a start number gets -1 and so sorts before the numbered teams with the same
    // start time.
    for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next())
        list.Add(idNr.AsInteger(), StlIntOr(startNr, -1), startZ1);
}

void TStlListRows::ReportStaffeln(const std::vector<int> &teamIds)
{
    setFilter(QString());
    // No sorting and no titles here: teams appear in the order of the selection, an id given twice
    // is listed twice, and an id not found is skipped.
    for (int id : teamIds)
        if (m_teiln.Locate(IdNrField, id))
            teamBlock();
    endTeams();
}

void TStlListRows::ReportKategorien(const std::vector<int> &katNrs)
{
    m_teiln.SetIndexName(QString());
    for (int katNr : katNrs) {
        if (katNr == ReserveKatNr || !m_kat.Locate(KatNrField, katNr))
            continue;
        setFilter(QStringLiteral("KatNr=%1").arg(katNr));
        TStartList list;
        // All teams get the same time, so within the category only the start number decides the
        // order.
        addTeams(list, NoTime);
        const int n = list.Count();
        QString title;
        m_grid.NewHeaderRow(title);
        m_grid.SetHeaderCell(title, counted(str(m_kat, "KatLang"), n), sfKatLang, 0);
        m_grid.SetHeaderCell(title, counted(str(m_kat, "KatKurz"), n), sfKatKurz, 0);
        m_grid.SetHeaderCell(title,
                             Translate(QStringLiteral("Startzeit:")) + QLatin1Char(' ')
                                 + StlTimeText(StlIntOr(m_kat.FieldByName(QStringLiteral("StartZ1")), NoTime), Format),
                             sfStartZeit, 0);
        const QString katTx = m_grid.LineHasColumns(3) ? str(m_kat, "KatTx") : QString();
        // The category text takes a row of its own, which raises the count from 6 to 7.
        section(title, katTx.isEmpty() ? 6 : 7, katTx, list);
    }
    setFilter(QString());
    endTeams();
}

void TStlListRows::ReportVereine(const std::vector<int> &clubNrs, const QString &teamIndex)
{
    // The index chosen in the dialog gives the order of teams within each club. It is reset after
    // the loop so that it does not stay on the shared cursor.
    m_teiln.SetIndexName(teamIndex);
    for (int clubNr : clubNrs) {
        if (!m_club.Locate(QStringLiteral("ClubNr"), clubNr))
            continue;
        setFilter(QStringLiteral("ClubNr=%1").arg(clubNr));
        TStartList list;
        // The chosen order: every team compares equal and keeps it.
        db::Field &idNr = m_teiln.FieldByName(IdNrField);
        for (m_teiln.First(); !m_teiln.Eof(); m_teiln.Next())
            list.Add(idNr.AsInteger(), 0, 0);
        QString title;
        m_grid.NewHeaderRow(title);
        m_grid.SetHeaderCell(title, IntToRptStr(clubNr, true), sfClubNr, 0);
        m_grid.SetHeaderCell(title, ClubText(m_club), sfClubText, 0);
        m_grid.SetHeaderCell(title, str(m_club, "Nat"), sfNat, 0);
        section(title, 7, QString(), list);
    }
    setFilter(QString());
    m_teiln.SetIndexName(QString());
    endTeams();
}

void TStlListRows::ReportStartzeiten(const std::vector<WKZeit> &startTimes)
{
    m_kat.SetIndexName(QString());
    m_teiln.SetIndexName(QString());
    for (WKZeit t : startTimes) {
        TStartList list;
        // The loop over the categories is finished before section() is called, because the team
        // rows move m_kat and would upset a loop still running.
        for (m_kat.First(); !m_kat.Eof(); m_kat.Next()) {
            const int katNr = m_kat.FieldByName(KatNrField).AsInteger();
            // A category without a start time reads as NoTime and matches only if NoTime itself
            // was selected.
            if (katNr == ReserveKatNr || StlIntOr(m_kat.FieldByName(QStringLiteral("StartZ1")), NoTime) != t)
                continue;
            setFilter(QStringLiteral("KatNr=%1").arg(katNr));
            // Teams of all matching categories go into one list with the same time, so they are
            // mixed and ordered by start number: number 5 of one category comes before number 8 of
            // another.
            addTeams(list, t);
        }
        // The list may span several categories. With the last category's filter still set,
        // section() would find only that category's teams.
        setFilter(QString());
        QString title;
        m_grid.NewHeaderRow(title);
        m_grid.SetHeaderCell(title, Translate(QStringLiteral("Startzeit:")) + QLatin1Char(' ') + StlTimeText(t, Format),
                             sfStartZeit, 0);
        section(title, 7, QString(), list);
    }
    endTeams();
}

// Compares the current course with the current category, so both cursors must be placed. The
// fallbacks differ, -1 against -2, so that two empty fields do not count as a match. A course with
// BahnNr 5 and AnzVar 3 fits a category with BahnNr1 5 and AnzL 3.
bool TStlListRows::isKatBahn()
{
    return StlIntOr(m_bahnen.FieldByName(QStringLiteral("BahnNr")), -1) == StlIntOr(m_kat.FieldByName(QStringLiteral("BahnNr1")), -2)
        && StlIntOr(m_bahnen.FieldByName(QStringLiteral("AnzVar")), -1) == StlIntOr(m_kat.FieldByName(QStringLiteral("AnzL")), -2);
}

void TStlListRows::ReportBahnen(const std::vector<int> &bahnNrs)
{
    m_kat.SetIndexName(QString());
    m_teiln.SetIndexName(QString());
    for (int bahnNr : bahnNrs) {
        if (!m_bahnen.Locate(QStringLiteral("BahnNr"), bahnNr))
            continue;
        TStartList list;
        WKZeit start = NoTime;
        for (m_kat.First(); !m_kat.Eof(); m_kat.Next()) {
            const int katNr = m_kat.FieldByName(KatNrField).AsInteger();
            if (katNr == ReserveKatNr || !isKatBahn())
                continue;
            // The title shows a single time, that of the first matching category that has one;
            // later categories with other times do not change it.
            if (start == NoTime)
                start = StlIntOr(m_kat.FieldByName(QStringLiteral("StartZ1")), NoTime);
            setFilter(QStringLiteral("KatNr=%1").arg(katNr));
            // NoTime for every team orders the whole course by start number, even where its
            // categories start at different times.
            addTeams(list, NoTime);
        }
        setFilter(QString());
        QString title;
        m_grid.NewHeaderRow(title);
        m_grid.SetHeaderCell(title, counted(str(m_bahnen, "Bez"), list.Count()), sfBahnBez, 0);
        m_grid.SetHeaderCell(title, Translate(QStringLiteral("Startzeit:")) + QLatin1Char(' ') + StlTimeText(start, Format),
                             sfStartZeit, 0);
        section(title, 7, QString(), list);
    }
    endTeams();
}

// ---- IOF XML ----------------------------------------------------------------------

bool WriteStartListXml(const QString &path, int mode, const std::vector<int> &listed, TRlyWKDaten &daten,
                       int timeFormat, db::Table &teiln, db::Table &teilnSt, db::Table &club, db::Table &kat,
                       db::Table &bahnen, db::Table &bahnTeil)
{
    const TInterfaceOptions options = InterfaceOptions(*RlyAppCfg, ifXML, QStringLiteral("StartList"));
    teilnSt.SetIndexName(QStringLiteral("StLNr"));
    bahnTeil.SetIndexName(QStringLiteral("TbNrVar"));
    QStringList lines{XmlDocHead(QStringLiteral("StartList"))};
    bool classOpen = false;
    int current = 0;
    for (int id : listed) {
        if (!teiln.Locate(IdNrField, id))
            continue;
        const int katNr = StlIntOr(teiln.FieldByName(KatNrField), -1);
        int cls = katNr;
        bool katFound = katNr >= 0 && kat.Locate(KatNrField, katNr);
        // In a course list the class is the course in BahnNr1, so neighbouring teams of different
        // categories on the same course share one ClassStart.
        if (mode == smBahnen)
            cls = katFound ? StlIntOr(kat.FieldByName(QStringLiteral("BahnNr1")), -1) : -1;
        // A new class starts whenever the number changes from one team to the next: 3, 3, 5, 3
        // gives three elements, the last again for 3. The list must therefore come in grouped.
        // classOpen is tested too because current starts at 0, which a first class could equal.
        if (!classOpen || cls != current) {
            if (classOpen)
                lines << XmlCloseTag(QStringLiteral("ClassStart"));
            lines << XmlOpenTag(QStringLiteral("ClassStart"));
            classOpen = true;
            current = cls;
            // A class needs its name to be a valid document: "???" when its
            // category or course is gone.
            QString name = MissingText;
            if (mode == smBahnen) {
                if (cls >= 0 && bahnen.Locate(QStringLiteral("BahnNr"), cls))
                    name = bahnen.FieldByName(QStringLiteral("Bez")).AsString();
            } else if (katFound) {
                name = kat.FieldByName(QStringLiteral("KatLang")).AsString();
            }
            lines << XmlTextElement(QStringLiteral("ClassShortName"), name);
        }
        // the team's runners are filtered by WriteTeilnRecord; unfiltering
        // here would read every runner of the event once per team
        lines << daten.WriteTeilnRecord(options, TWKZeitTyp(timeFormat), teiln, teilnSt, club, kat, &bahnTeil);
    }
    // With no team found, no class was opened, and the file consists of the document's head and
    // end only.
    if (classOpen)
        lines << XmlCloseTag(QStringLiteral("ClassStart"));
    lines << XmlDocEnd(QStringLiteral("StartList"));
    // Removes the runner filter left by the team writer, once after the loop, so the cursor goes
    // back unfiltered even if writing the file fails.
    teilnSt.SetFilter(QString());
    teilnSt.SetFiltered(false);
    if (!writeTextLines(path, lines)) {
        ShowError(Translate(QStringLiteral("Datei konnte nicht geoeffnet werden:")) + QLatin1Char(' ') + MessageArg(path));
        return false;
    }
    return true;
}

} // namespace rdesk
