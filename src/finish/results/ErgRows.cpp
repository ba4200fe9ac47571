/*
 * Builds the text rows of the result lists for a report grid and fills the matching label fields
 * of a team. A row method opens a row, sets its cells from the records on which the shared tables
 * stand and returns the text; adding it to the grid is a separate call, except for the split-time
 * block, which adds its own rows. Several methods move the category, runner and club tables, so a
 * caller must not count on their position afterwards. ReportMemRow has to run before the team row
 * that shows the gap to the leader, because that row looks the gap up.
 */
#include "finish/results/ErgRows.h"

#include "data/LabelJob.h"
#include "devices/cards/SIKartenDB.h"
#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/RptFormat.h"
#include "data/TableChecks.h"
#include "platform/db/MemTable.h"
#include "report/RptGrids.h"

#include <algorithm>

namespace rdesk {

namespace {

const QString IdNrField = QStringLiteral("IdNr");
const QString KatNrField = QStringLiteral("KatNr");

// Keeps an empty field apart from a stored 0: callers pass NoTime for times and -1 for places and
// category numbers.
int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

QString str(db::DataSet &t, const QString &name)
{
    return t.FieldByName(name).AsString();
}

bool inModes(int mode, std::initializer_list<int> modes)
{
    return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

QString counted(const QString &name, int listed)
{
    return name + QStringLiteral("  (") + QString::number(listed) + QLatin1Char(')');
}

// Listed 5 of 12 teams, the name is followed by two spaces and "(5/12)"; the form above shows the
// listed count alone.
QString counted(const QString &name, int listed, int total)
{
    return name + QStringLiteral("  (") + QString::number(listed) + QLatin1Char('/') + QString::number(total) +
           QLatin1Char(')');
}

} // namespace

// In these modes the place comes from the team's field Pl and the number handed in by the caller
// is ignored. Two split-time modes use the stored place as well, but StaffelZeile and ErgLabel
// test for them on their own.
bool ErgStoredPlaceMode(int mode)
{
    return inModes(mode, {ermStaffeln, ermVereine, ermVereineErw, ermPresse, ermPresseNationen});
}

// In these modes ErgZeile adds the runner of the leg, his result, his course and his card number
// to the team row.
bool ErgLegMode(int mode)
{
    return inModes(mode, {ermKategorien, ermAutomatisch, ermBahnen, ermKategorienGross, ermBahnenGross,
                          ermKategorienSehrGross, ermBahnenSehrGross, ermAutomatischGross, ermAutomatischSehrGross,
                          ermEinzelKat, ermEinzelKombi});
}

// Selects the category heading with listed and total teams, print time and leg. The course lists
// are missing here because BahnHeader makes the same choice for them.
bool ErgProvisionalKatMode(int mode)
{
    return inModes(mode, {ermKategorien, ermAutomatisch, ermKategorienGross, ermKategorienSehrGross,
                          ermAutomatischGross, ermAutomatischSehrGross});
}

// With a stored place the flag for out of competition decides first and `place` plays no part.
// With a counted place the flag matters only when `place` is negative; otherwise the number is
// printed, and a negative place of a competing team gives an empty cell.
QString ErgPlaceText(bool storedPlace, bool akKen, int stored, int place, const QString &notClassified)
{
    if (storedPlace)
        return akKen ? notClassified : IntToRptStr(stored, false);
    if (place < 0)
        return akKen ? notClassified : QString();
    return QString::number(place);
}

// A length of 5.24 and a climb of 180 give "5.2" and "180", each followed by its translated unit;
// a climb of 0 drops the second part.
QString ErgCourseText(double km, int hm)
{
    QString text = QString::number(km, 'f', 1).trimmed() + QLatin1Char(' ') + Translate(QStringLiteral("km_Kilometer"));
    if (hm > 0)
        text += QStringLiteral("  ") + QString::number(hm) + QLatin1Char(' ') + Translate(QStringLiteral("Hm_Climbmeter"));
    return text;
}

// Rounds the columns up to whole blocks of three rows: 23 columns at 10 per row give 22 / 10 + 1 =
// 3 blocks, so 9 rows. The limit of 5 blocks must stay equal to the one in the loop of
// ZwZeitStempel, or the rows kept together would differ from the rows written.
int ErgSplitBlockRows(int columns, int perRow)
{
    if (perRow <= 0 || columns <= 0)
        return 0;
    return std::min((columns - 1) / perRow + 1, 5) * 3;
}

TErgRows::TErgRows(TReportGrid &grid, const TErgRowTables &tables) : m_grid(grid), m_t(tables) {}

// The hook captures this object, so it has to go before the object does; otherwise closing the
// table later would call into freed memory. The id stays 0 as long as teamLegs has not registered
// a hook.
TErgRows::~TErgRows()
{
    if (m_closeHook != 0)
        m_t.teiln.BeforeClose.remove(m_closeHook);
}

// Reads the legs of the team on which the team table stands. The field reader is built on first
// use and the last result is kept, so repeated requests for an unchanged team need no new read.
TTeamLegs TErgRows::teamLegs()
{
    if (!m_teamReader) {
        m_teamReader.emplace(m_t.teiln);
        // The fields go with the table's closing.
        if (m_closeHook == 0)
            m_closeHook = m_t.teiln.BeforeClose.add([this](db::DataSet &) {
                // Both go together: the reader belongs to the open table, and the kept legs were
                // read through it. The hook itself stays registered, so a reopened table gets a
                // new reader but no second hook.
                m_teamReader.reset();
                m_legs.reset();
            });
    }
    // The team row and the category row it was read with, unchanged since:
    // the same legs (a team row and its runner rows ask one after the other).
    const qint64 teamVersion = m_t.teiln.RecordVersion();
    // Record ids alone would not do, since an edited row keeps its place in the table; the
    // versions catch the edit. A negative version counts as unknown and does not match.
    if (m_legs && teamVersion >= 0 && m_legs->team == m_t.teiln.RecordId() && m_legs->teamVersion == teamVersion &&
        m_legs->kat == m_t.kat.RecordId() && m_legs->katVersion >= 0 && m_legs->katVersion == m_t.kat.RecordVersion())
        return m_legs->legs;
    TTeamLegs legs = ReadTeamLegs(*m_teamReader, m_t.teiln, m_t.kat);
    // The category's id and version are taken after the read, because the read is given the
    // category table and the kept entry must name the row on which it was left. Without a usable
    // team version the old entry is dropped.
    if (teamVersion >= 0)
        m_legs = TLegsRead{m_t.teiln.RecordId(), teamVersion, m_t.kat.RecordId(), m_t.kat.RecordVersion(), legs};
    else
        m_legs.reset();
    return legs;
}

QString TErgRows::timeText(WKZeit t) const
{
    return FormatWKZeit(t, Options.timeFormat);
}

// An id of 0 or less means the team on which the table already stands, which needs a table with at
// least one row.
bool TErgRows::locateTeam(std::int32_t teamId)
{
    if (teamId > 0)
        return m_t.teiln.Locate(IdNrField, teamId);
    return !m_t.teiln.IsEmpty();
}

// ---- Row builders ----------------------------------------------------------------------

QString TErgRows::KatHeader(const QString &printTime, int listed, int total, int leg)
{
    // Reads the category on which the table stands, so the caller has to locate it first. `total`
    // and `printTime` are used in the provisional modes only.
    QString row;
    m_grid.NewHeaderRow(row);
    const QString katLang = str(m_t.kat, QStringLiteral("KatLang"));
    const QString katKurz = str(m_t.kat, QStringLiteral("KatKurz"));
    if (ErgProvisionalKatMode(Options.mode)) {
        m_grid.SetHeaderCell(row, counted(katLang, listed, total), erfKatLang, 0);
        m_grid.SetHeaderCell(row, counted(katKurz, listed, total), erfKatKurz, 0);
        // The large format shows the bare time, the normal one puts the translated words for a
        // provisional result in front.
        m_grid.SetHeaderCell(row,
                             Options.largeFont ? printTime
                                               : Translate(QStringLiteral("Vorlaeufiges Ergebnis")) +
                                                     QStringLiteral("  ") + printTime,
                             erfLegResult, 0);
        m_grid.SetHeaderCell(row, Translate(QStringLiteral("nach Laeufer")) + QStringLiteral("  ") + QString::number(leg),
                             erfLNr, 0);
        return row;
    }
    m_grid.SetHeaderCell(row, counted(katLang, listed), erfKatLang, 0);
    m_grid.SetHeaderCell(row, counted(katKurz, listed), erfKatKurz, 0);
    // In the single-leg lists the number names the leg being ranked, not the state of the relay
    // after it.
    if (Options.mode == ermEinzelKat || Options.mode == ermEinzelKatZwZeiten)
        m_grid.SetHeaderCell(row, Translate(QStringLiteral("Strecke")) + QStringLiteral("  ") + QString::number(leg),
                             erfLNr, 0);
    return row;
}

// A category without text gives an empty string before any row is opened, which tells the caller
// that there is nothing to add.
QString TErgRows::KatTx()
{
    const QString text = str(m_t.kat, QStringLiteral("KatTx"));
    if (text.isEmpty())
        return QString();
    QString row;
    m_grid.NewLineRow(4, row);
    m_grid.SetLineCell(4, row, text, erfKatTx, 0);
    return row;
}

QString TErgRows::KatHeaderKurz(int count)
{
    QString row;
    m_grid.NewLineRow(4, row);
    m_grid.SetLineCell(4, row, counted(str(m_t.kat, QStringLiteral("KatLang")), count), erfKatLang, 0);
    m_grid.SetLineCell(4, row, counted(str(m_t.kat, QStringLiteral("KatKurz")), count), erfKatKurz, 0);
    return row;
}

QString TErgRows::ClubHeader()
{
    QString row;
    m_grid.NewHeaderRow(row);
    m_grid.SetHeaderCell(row, IntToRptStr(intOr(m_t.club.FieldByName(QStringLiteral("ClubNr")), 0), true), erfClubNr, 0);
    m_grid.SetHeaderCell(row, ClubText(m_t.club), erfClubText, 0);
    m_grid.SetHeaderCell(row, str(m_t.club, QStringLiteral("Nat")), erfNat, 0);
    return row;
}

// Leaves the team table on `teamId` and may move the runner, category and club tables, depending
// on mode and columns. A caller that loops over one of them should therefore collect its keys
// first. For an unknown team the row holds just the text for a missing entry.
QString TErgRows::ErgZeile(std::int32_t teamId, int place, int leg, int line)
{
    QString row;
    m_grid.NewLineRow(line, row);
    if (!m_t.teiln.Locate(IdNrField, teamId)) {
        m_grid.SetLineCell(line, row, MissingText, erfName, 0);
        return row;
    }
    // Leg 0 asks for the overall result, which is computed with the highest leg number.
    if (leg < 1)
        leg = MaxLegs;
    // Only the cells of the line's columns are worked out: the large lists
    // make a row for every team.
    const TRptLabelListe &columns = m_grid.Line(line);
    const auto has = [&columns](int fieldId) { return columns.IndexOf(fieldId, 0) >= 0; };
    db::DataSet &teiln = m_t.teiln;
    // The winners list has its own column for the number. As it is not a stored-place mode, the
    // number given by the caller is printed there, and a negative one leaves the cell empty.
    const int placeField = Options.mode == ermSieger ? erfWinners : erfPlace;
    if (has(placeField)) {
        const bool akKen = teiln.FieldByName(QStringLiteral("AKKen")).AsBoolean();
        const QString placeText = ErgPlaceText(ErgStoredPlaceMode(Options.mode), akKen,
                                               intOr(teiln.FieldByName(QStringLiteral("Pl")), -1), place,
                                               Translate(QStringLiteral("AK_notclass")));
        m_grid.SetLineCell(line, row, placeText, placeField, 0);
    }
    // The gap is what ReportMemRow remembered for this team; without such a call the lookup gives
    // NoTime.
    if (has(erfBehind))
        m_grid.SetLineCell(line, row, timeText(m_behind.value(teamId, NoTime)), erfBehind, 0);

    const bool legMode = ErgLegMode(Options.mode);
    // The legs are read only if the result column or a leg mode needs them; in the other case the
    // empty value is not looked at again.
    const TTeamLegs legs = has(erfTeamResult) || legMode ? teamLegs() : TTeamLegs();
    if (has(erfTeamResult)) {
        const TeamResult total = legs.katFound ? ComputeTeamResult(leg, legs.times, legs.kat) : TeamResult();
        m_grid.SetLineCell(line, row, FormatStatusOrTime(total.time, total.status, Options.timeFormat), erfTeamResult,
                           0);
    }

    const int katNr = intOr(teiln.FieldByName(KatNrField), -1);
    if (legMode) {
        m_grid.SetLineCell(line, row, QString::number(leg), erfLNr, 0);
        int legStatus = 0;
        const WKZeit legTime = legs.Result(leg, legStatus);
        m_grid.SetLineCell(line, row, FormatStatusOrTime(legTime, legStatus, Options.timeFormat), erfLegResult, 0);
        if (m_t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg})) {
            m_grid.SetLineCell(line, row, PersonName(m_t.teilnSt, Options.nameLayout), erfName, 0);
            const QString var = str(m_t.teilnSt, QStringLiteral("Var"));
            // The course number stands in a field per leg, for leg 3 in BahnNr3. A missing
            // category or an empty field gives 0, and then variant and course stay empty.
            const int bahnNr = m_t.kat.Locate(KatNrField, katNr)
                                   ? intOr(m_t.kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)), 0)
                                   : 0;
            if (bahnNr > 0 && !var.isEmpty()) {
                double km = 0;
                int hm = 0;
                int controls = 0;
                m_t.daten.BahnTeilData(bahnNr, m_t.bahnTeil, var, km, hm, controls);
                m_grid.SetLineCell(line, row, var, erfVar, 0);
                m_grid.SetLineCell(line, row, ErgCourseText(km, hm), erfCourse, 0);
            }
            m_grid.SetLineCell(line, row, FieldInt2ToRptStr(m_t.teilnSt.FieldByName(QStringLiteral("Jgg")), true),
                               erfJgg, 0);
            m_grid.SetLineCell(line, row, FieldIntToRptStr(m_t.teilnSt.FieldByName(QStringLiteral("SIKartenNr")), false),
                               erfSIKartenNr, 0);
        } else {
            m_grid.SetLineCell(line, row, MissingText, erfName, 0);
        }
    }

    // Has to come before the nation cell, which makes use of the club row found here.
    if (has(erfTeamText))
        m_grid.SetLineCell(line, row, TeamDisplayName(teiln, m_t.club), erfTeamText, 0);
    if (has(erfNat)) {
        // The club table stands on the team's club when the team text found it.
        const QString clubNrField = QStringLiteral("ClubNr");
        const int clubNr = intOr(teiln.FieldByName(clubNrField), -1);
        // A team without a club and a club row without a number both read as -1; the test for 0 or
        // more keeps these two from passing as a match.
        const bool onClub = !m_t.club.IsEmpty() && intOr(m_t.club.FieldByName(clubNrField), -1) == clubNr &&
                            clubNr >= 0;
        m_grid.SetLineCell(line, row,
                           onClub || m_t.club.Locate(clubNrField, clubNr) ? str(m_t.club, QStringLiteral("Nat"))
                                                                          : QString(),
                           erfNat, 0);
    }
    if (has(erfKatLang)) {
        QString katLang = KatLangById(katNr, m_t.kat);
        // The club list adds StBez to the category name, because its rows stand under a club
        // heading.
        if (Options.mode == ermVereine) {
            const QString stBez = str(teiln, QStringLiteral("StBez"));
            katLang += QLatin1Char(' ') + stBez;
        }
        m_grid.SetLineCell(line, row, katLang, erfKatLang, 0);
    }
    if (has(erfKatKurz))
        m_grid.SetLineCell(line, row, KatKurzById(katNr, m_t.kat), erfKatKurz, 0);
    m_grid.SetLineCell(line, row, FieldIntToRptStr(teiln.FieldByName(QStringLiteral("StartNr")), false), erfStartNr, 0);
    static const QString texts[] = {QStringLiteral("Text1"), QStringLiteral("Text2"), QStringLiteral("Text3")};
    static const QString numbers[] = {QStringLiteral("Num1"), QStringLiteral("Num2"), QStringLiteral("Num3")};
    // Relies on the ids from erfText1 and from erfNum1 on being three consecutive values each; an
    // id inserted between them would send a text to the wrong column.
    for (int i = 0; i < 3; ++i) {
        if (has(erfText1 + i))
            m_grid.SetLineCell(line, row, str(teiln, texts[i]), erfText1 + i, 0);
        if (has(erfNum1 + i))
            m_grid.SetLineCell(line, row, FieldIntToRptStr(teiln.FieldByName(numbers[i]), true), erfNum1 + i, 0);
    }
    return row;
}

// Uses the list form for a single runner, so both ways give the same row; the list has one entry,
// which makes taking the first one valid.
QString TErgRows::LaeuferZeile()
{
    return LaeuferZeilen({ErgRunnerAt(m_t.teilnSt)}).constFirst();
}

// The legs come from the current team row and not from the runners, so runners of another team
// would be given wrong results. The rows keep the order of `runners`.
QStringList TErgRows::LaeuferZeilen(const std::vector<TErgRunner> &runners)
{
    // The team row is read once for all its runners.
    const TTeamLegs legs = teamLegs();
    QStringList rows;
    rows.reserve(qsizetype(runners.size()));
    for (const TErgRunner &runner : runners)
        rows << laeuferZeile(runner, legs);
    return rows;
}

QString TErgRows::laeuferZeile(const TErgRunner &runner, const TTeamLegs &legs)
{
    // A row for every runner: its cells are joined once.
    TRptRowBuilder row(m_grid.Line(3));
    // A runner without a leg number has -1 here; he still gets his name, year and card, while the
    // cells that depend on a leg stay empty.
    const int leg = runner.LNr;
    row.Set(erfLNr, IntToRptStr(runner.LNr, false));
    row.Set(erfName, PersonName(runner.Name, runner.Vorname, Options.nameLayout));
    const QString jgg = IntToRptStr(runner.Jgg, true);
    // A year of one digit gets a leading zero, so 7 is shown as 07.
    row.Set(erfJgg, jgg.size() == 1 ? QLatin1Char('0') + jgg : jgg);
    row.Set(erfSIKartenNr, IntToRptStr(runner.SIKartenNr, false));
    if (leg >= 1 && leg <= MaxLegs) {
        int status = 0;
        const WKZeit t = legs.Result(leg, status);
        row.Set(erfLegResult, FormatStatusOrTime(t, status, Options.timeFormat));
    }
    // The extended category list: leg place, variant, variant place,
    // changeover time and changeover place of this leg.
    if (Options.mode == ermKategorienErw && ExtendedDB && leg >= 1 && leg <= MaxLegs &&
        ExtendedDB->Locate(IdNrField, m_t.teiln.FieldByName(IdNrField).AsInteger())) {
        // The extended table has one row per team and numbered fields per leg: leg 2 reads Pl2,
        // Var2, VarPl2, WZeit2 and WPl2. In a runner row erfPlace therefore carries the changeover
        // place, not the place of the team.
        db::DataSet &ext = *ExtendedDB;
        const QString n = QString::number(leg);
        row.Set(erfLegPlace, FieldIntToRptStr(ext.FieldByName(QStringLiteral("Pl") + n), false));
        row.Set(erfVar, ext.FieldByName(QStringLiteral("Var") + n).AsString());
        row.Set(erfVarPlace, FieldIntToRptStr(ext.FieldByName(QStringLiteral("VarPl") + n), false));
        row.Set(erfChangeover, timeText(intOr(ext.FieldByName(QStringLiteral("WZeit") + n), NoTime)));
        row.Set(erfPlace, FieldIntToRptStr(ext.FieldByName(QStringLiteral("WPl") + n), false));
    }
    return row.Row();
}

// Takes the German label as StatistikRows delivers it and translates it here; the count goes into
// the column that the winners list uses for its number.
QString TErgRows::StatistikZeile(const QString &label, int count)
{
    QString row;
    m_grid.NewLineRow(1, row);
    m_grid.SetLineCell(1, row, Translate(label), erfText, 0);
    m_grid.SetLineCell(1, row, QString::number(count), erfWinners, 0);
    return row;
}

void TErgRows::ReportMemRow(std::int32_t teamId, int place, int leg, WKZeit behind)
{
    // The first gap reported for a team stays. If a team is reported with 0 and later with 120,
    // its row keeps showing 0, although the memory table gets a record for each call.
    if (!m_behind.contains(teamId))
        m_behind.insert(teamId, behind);
    // Without a memory table the gap has still been remembered, so the printed rows do not depend
    // on one.
    if (!MemDB)
        return;
    try {
        MemDB->Append();
        MemDB->FieldByName(IdNrField).SetAsInteger(teamId);
        MemDB->FieldByName(QStringLiteral("Platz")).SetAsInteger(place);
        MemDB->FieldByName(QStringLiteral("LNr")).SetAsInteger(leg);
        MemDB->FieldByName(QStringLiteral("Diff")).SetAsInteger(behind);
        MemDB->Post();
    } catch (const std::exception &) {
        // The list goes on; the team is reported as missing from the outputs.
        try {
            // Gives up the half-filled record so that the next Append does not meet it. Cancel may
            // fail too, and that must not stop the list either.
            MemDB->Cancel();
        } catch (const std::exception &) {
        }
        // The ids gathered here let the caller name the teams that did not get into the memory
        // table.
        m_refused.push_back(teamId);
    }
}

// Needed before a new list is built: because ReportMemRow keeps the first gap of a team, old
// entries would win over the new ones. The records of the memory table are not touched.
void TErgRows::ClearMemory()
{
    m_behind.clear();
    m_refused.clear();
}

// Fills a line-1 row that the caller has already opened, for the team on which the team table
// stands. It moves the runner table to the runner of `leg`, and in some modes looks up the
// category as well.
void TErgRows::StaffelZeile(QString &row, int place, int leg)
{
    db::DataSet &teiln = m_t.teiln;
    const int mode = Options.mode;
    int status = 0;
    const WKZeit legTime = m_t.daten.LegResult(leg, teiln, m_t.kat, status);
    m_grid.SetLineCell(1, row, FormatStatusOrTime(legTime, status, Options.timeFormat), erfLegResult, 0);
    // The split-time lists by team and by club do not number their entries, so they show the
    // stored place; the other modes print `place`.
    const bool stored = mode == ermZwZeitenStaffeln || mode == ermZwZeitenVerein;
    m_grid.SetLineCell(1, row,
                       ErgPlaceText(stored, teiln.FieldByName(QStringLiteral("AKKen")).AsBoolean(),
                                    intOr(teiln.FieldByName(QStringLiteral("Pl")), -1), place,
                                    Translate(QStringLiteral("AK_notclass"))),
                       erfPlace, 0);
    m_grid.SetLineCell(1, row, FieldIntToRptStr(teiln.FieldByName(QStringLiteral("StartNr")), false), erfStartNr, 0);
    const int teamId = teiln.FieldByName(IdNrField).AsInteger();
    m_grid.SetLineCell(1, row,
                       m_t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg})
                           ? PersonName(m_t.teilnSt, Options.nameLayout)
                           : MissingText,
                       erfName, 0);
    // These lists mix categories and need the name in the row. The split-time list by club is left
    // out because ZwZeitStempel writes the category into its team cell.
    if (mode == ermZwZeitenStaffeln || mode == ermZwZeitenBahn || mode == ermEinzelKombiZwZeiten) {
        const int katNr = intOr(teiln.FieldByName(KatNrField), -1);
        m_grid.SetLineCell(1, row, KatLangById(katNr, m_t.kat), erfKatLang, 0);
        m_grid.SetLineCell(1, row, KatKurzById(katNr, m_t.kat), erfKatKurz, 0);
    }
}

// Has three forms: the provisional course lists show listed and total teams, time and leg; the
// lists by variant show the course data; the remaining modes show the listed count alone. The
// course table must already stand on the course.
QString TErgRows::BahnHeader(const QString &printTime, int listed, int total, const QString &kombi, int leg)
{
    QString row;
    m_grid.NewHeaderRow(row);
    const QString bez = str(m_t.bahnen, QStringLiteral("Bez"));
    const int mode = Options.mode;
    if (mode == ermBahnen || mode == ermBahnenGross || mode == ermBahnenSehrGross) {
        m_grid.SetHeaderCell(row, counted(bez, listed, total), erfBahnBez, 0);
        m_grid.SetHeaderCell(row,
                             Options.largeFont ? printTime
                                               : Translate(QStringLiteral("Vorlaeufiges Ergebnis")) +
                                                     QStringLiteral("  ") + printTime,
                             erfLegResult, 0);
        m_grid.SetHeaderCell(row, Translate(QStringLiteral("nach Laeufer")) + QStringLiteral("  ") + QString::number(leg),
                             erfLNr, 0);
    } else if (mode == ermEinzelKombi || mode == ermEinzelKombiZwZeiten) {
        m_grid.SetHeaderCell(row, bez, erfBahnBez, 0);
        double km = 0;
        int hm = 0;
        int controls = 0;
        // Length and climb are worked out for the variant `kombi`, not for the course as a whole;
        // an empty `kombi` leaves just the course data in the cell.
        m_t.daten.BahnTeilData(intOr(m_t.bahnen.FieldByName(QStringLiteral("BahnNr")), 0), m_t.bahnTeil, kombi, km, hm,
                               controls);
        const QString course = ErgCourseText(km, hm);
        m_grid.SetHeaderCell(row, kombi.isEmpty() ? course : kombi + QLatin1Char(' ') + course, erfCourse, 0);
    } else {
        m_grid.SetHeaderCell(row, counted(bez, listed), erfBahnBez, 0);
    }
    return row;
}

// Writes the split times of one runner as blocks of three rows (controls, times, splits) and
// returns the number of rows added. It returns 0 and adds nothing without split columns, without
// card or spare-code tables, or when team or runner is not found.
int TErgRows::ZwZeitStempel(const TSplitItem &item, int place, int splitColumns)
{
    if (splitColumns <= 0 || !SITeiln || !PosReserv)
        return 0;
    if (!m_t.teiln.Locate(IdNrField, item.teamId) || !m_t.teilnSt.Locate(IdNrField, item.runnerId))
        return 0;
    // The steps build on each other: the card data comes first, then the course of the leg in
    // place of the cleared one, the spare codes and the start and finish. The check and the result
    // list come last because they work on all of these.
    TDBSITeilnSatz card(item.runnerId, std::uint8_t(Options.timeFormat), EventDate, Options.zeroTime, false);
    card.LoadFromDataset(*SITeiln);
    card.ClearCourse();
    const int katNr = intOr(m_t.teiln.FieldByName(KatNrField), -1);
    const QString var = str(m_t.teilnSt, QStringLiteral("Var"));
    if (m_t.kat.Locate(KatNrField, katNr)) {
        const int bahnNr = intOr(m_t.kat.FieldByName(QStringLiteral("BahnNr%1").arg(item.leg)), 0);
        if (bahnNr > 0 && m_t.bahnen.Locate(QStringLiteral("BahnNr"), bahnNr))
            card.LoadLegCourse(bahnNr, var, m_t.bahnTeil);
    }
    card.LoadSpareCodes(*PosReserv);
    card.SetStartFinish(item.start, item.finish);
    card.CheckPunches();
    card.BuildResultList();

    const int c = card.Punches.Count();
    const int extras = card.ExtraPunches.Count();
    // One column for each control, one for the finish and, if there are extra punches, an empty
    // one in front of them. 12 controls and 2 extras make 12 + 1 + 1 + 2 = 16 columns.
    const int total = c + 1 + (extras > 0 ? 1 + extras : 0);
    const int rows = ErgSplitBlockRows(total, splitColumns);
    // Announced before the rows are written, so that the block can stay on one page; with at most
    // 15 rows the byte is large enough.
    m_grid.AddKeepTogether(std::uint8_t(std::clamp(rows, 0, 255)));
    // A control character put in front of the extra punches in the grid; the label fields in
    // ErgLabel show them without it.
    const QChar italic(2);
    // The course data of the runner: length, climb and variant letters.
    QString courseText;
    if (!var.isEmpty() && m_t.kat.Locate(KatNrField, katNr)) {
        const int bahnNr = intOr(m_t.kat.FieldByName(QStringLiteral("BahnNr%1").arg(item.leg)), 0);
        double km = 0;
        int hm = 0;
        int controls = 0;
        if (bahnNr > 0)
            m_t.daten.BahnTeilData(bahnNr, m_t.bahnTeil, var, km, hm, controls);
        // Written without units, so 5.2, 180 and variant AB give "5.2 180 AB". If the category is
        // not found, only the variant letters remain.
        courseText = QString::number(km, 'f', 1).trimmed() + QLatin1Char(' ') +
                     (hm > 0 ? QString::number(hm) : QString()) + QLatin1Char(' ') + var;
    } else if (!var.isEmpty()) {
        courseText = var;
    }
    int added = 0;
    // `p` is the first column of a block. With 10 columns per row the five blocks hold 50 columns,
    // and what lies beyond is not printed.
    for (int p = 0, block = 0; p <= total - 1 && block < 5; p += splitColumns, ++block) {
        QString controls, times, splits;
        m_grid.NewLineRow(1, controls);
        m_grid.NewLineRow(1, times);
        m_grid.NewLineRow(1, splits);
        // Only the first block names the team; the blocks below it continue the columns and leave
        // the cells on the left empty. The leg number uses the start number's column, one row
        // below it.
        if (block == 0) {
            StaffelZeile(controls, place, item.leg);
            m_grid.SetLineCell(1, times, QString::number(item.leg), erfStartNr, 0);
            QString team = TeamDisplayName(m_t.teiln, m_t.club);
            if (Options.mode == ermZwZeitenVerein)
                team = KatLangById(katNr, m_t.kat) + QLatin1Char(' ') + str(m_t.teiln, QStringLiteral("StBez"));
            m_grid.SetLineCell(1, times, team, erfName, 0);
            // In the list by variant the heading from BahnHeader already gives the course data.
            if (Options.mode != ermEinzelKombiZwZeiten)
                m_grid.SetLineCell(1, splits, courseText, erfName, 0);
        }
        // The second test ends the last block early: with 16 columns at 10 per row, the second
        // block fills 6.
        for (int k = 0; k < splitColumns && p + k < total; ++k) {
            const int i = p + k;
            QString control, time, split;
            if (i < c) {
                control = QString::number(i + 1) + QLatin1Char('(') + card.PunchCodeText(i) + QLatin1Char(')');
                time = card.PunchTimeText(i);
                split = card.SplitTimeText(i);
            } else if (i == c) {
                control = Translate(QStringLiteral("Z_Finishpunch"));
                time = card.TimeText(card.FinishTime);
                // The split to the finish stands behind those of the controls at index c, and it
                // may be missing.
                split = c < card.SplitTimes.Count() ? card.SplitTimeText(c) : QString();
            } else if (i > c + 1) {
                // Index c + 1 matches none of the branches and stays empty as a gap. The extras
                // start after it: with c = 12, column index 14 shows extra punch 0.
                control = italic + QLatin1Char('*') + card.ExtraPunchCodeText(i - c - 2);
                time = italic + card.ExtraPunchTimeText(i - c - 2);
            }
            m_grid.SetLineCell(1, controls, control, erfSplitColumn, k + 1);
            m_grid.SetLineCell(1, times, time, erfSplitColumn, k + 1);
            m_grid.SetLineCell(1, splits, split, erfSplitColumn, k + 1);
        }
        m_grid.AddLineRow(1, controls);
        m_grid.AddLineRow(1, times);
        m_grid.AddLineRow(1, splits);
        added += 3;
    }
    return added;
}

// ---- Report grid ----------------------------------------------------------------------

bool TErgRows::LineHasColumns(int line) const
{
    return m_grid.LineHasColumns(line);
}

void TErgRows::AddKeepTogether(int rows)
{
    // The grid takes a byte: without the limit 300 rows would turn into 44, with it they become
    // 255.
    m_grid.AddKeepTogether(std::uint8_t(std::clamp(rows, 0, 255)));
}

void TErgRows::AddTitleRow(const QString &row)
{
    m_grid.AddTitleRow(row);
}

void TErgRows::AddLineRow(int line, const QString &row)
{
    m_grid.AddLineRow(line, row);
}

void TErgRows::AddBlankRow()
{
    m_grid.AddBlankRow();
}

void TErgRows::AddRow(const QString &text)
{
    m_grid.AddRow(text);
}

void TErgRows::AddPageBreak()
{
    m_grid.AddPageBreak();
}

// ---- Labels -------------------------------------------------------------------------------

bool TErgRows::ErgLabel(ILabelJob &job, std::int32_t teamId, int place, int leg, WKZeit behind)
{
    // An unknown team ends here, before any label field has been set.
    if (!locateTeam(teamId))
        return false;
    db::DataSet &teiln = m_t.teiln;
    // Taken from the record, since `teamId` may be 0 for the current team and the runner lookups
    // below need the real number.
    const int id = teiln.FieldByName(IdNrField).AsInteger();
    const int mode = Options.mode;
    const bool stored = ErgStoredPlaceMode(mode) || mode == ermZwZeitenStaffeln || mode == ermZwZeitenVerein;
    job.SetField(Options.eventName, erfEventName, 0);
    job.SetField(ErgPlaceText(stored, teiln.FieldByName(QStringLiteral("AKKen")).AsBoolean(),
                              intOr(teiln.FieldByName(QStringLiteral("Pl")), -1), place,
                              Translate(QStringLiteral("AK_notclass"))),
                 erfPlace, 0);
    job.SetField(timeText(behind), erfBehind, 0);
    m_t.daten.FillTeilnLabel(job, teiln, m_t.club);

    // In these modes the label shows the whole relay: course, runner and result of each leg go
    // into fields numbered by the leg. In the other modes only `leg` is filled, with its course
    // and result under index 0.
    const bool allLegs = inModes(mode, {ermStaffeln, ermKategorienOffiziell, ermVereine, ermBahnenOffiziell,
                                        ermKategorienErw});
    const int katNr = intOr(teiln.FieldByName(KatNrField), -1);
    int anzL = 0;
    if (m_t.kat.Locate(KatNrField, katNr)) {
        m_t.daten.FillKatLabel(job, m_t.kat, false);
        anzL = intOr(m_t.kat.FieldByName(QStringLiteral("AnzL")), 0);
        const WKZeit start = intOr(m_t.kat.FieldByName(QStringLiteral("StartZ1")), NoTime);
        job.SetField(Options.startAbsolute ? FormatClockTime(Options.zeroTime, start, Options.startFormat)
                                           : FormatWKZeit(start, Options.startFormat),
                     erfKatStart, 0);
        bool emergency = false;
        int status = 0;
        // Without a selected leg the result covers the number of legs of the category.
        const WKZeit total = m_t.daten.ComputeTeamResult(leg > 0 ? leg : anzL, teiln, m_t.kat, emergency, status);
        job.SetField(FormatStatusOrTime(total, status, Options.timeFormat), erfTeamResult, 0);
        // Runs from 1 to the category's legs when all legs are shown. Otherwise it runs once for
        // `leg`, and not at all when that is 0 or above MaxLegs.
        for (int n = allLegs ? 1 : leg; n >= 1 && n <= (allLegs ? anzL : leg) && n <= MaxLegs; ++n) {
            // Located anew on each turn, so that reading the course number does not depend on
            // where the calls in between left the category table.
            m_t.kat.Locate(KatNrField, katNr);
            const int bahnNr = intOr(m_t.kat.FieldByName(QStringLiteral("BahnNr%1").arg(n)), 0);
            if (bahnNr > 0 && m_t.bahnen.Locate(QStringLiteral("BahnNr"), bahnNr))
                m_t.daten.FillBahnLabel(job, m_t.bahnen, allLegs ? n : 0);
        }
    }
    // Stands outside the category branch, so the runners are filled in even if the team's category
    // is not found. A leg without a runner row is passed over.
    for (int n = 1; n <= MaxLegs; ++n) {
        if (!allLegs && n != leg)
            continue;
        if (!m_t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{id, n}))
            continue;
        m_t.daten.FillTeilnStLabel(job, m_t.teilnSt, Options.nameLayout, allLegs);
        int status = 0;
        const WKZeit t = m_t.daten.LegResult(n, teiln, m_t.kat, status);
        job.SetField(FormatStatusOrTime(t, status, Options.timeFormat), erfLegResult, allLegs ? n : 0);
    }
    // Split times of the runner of leg n in the split-time lists.
    const bool splitMode = inModes(mode, {ermZwZeitenStaffeln, ermZwZeitenKat, ermZwZeitenVerein, ermZwZeitenBahn,
                                          ermEinzelKatZwZeiten, ermEinzelKombiZwZeiten});
    // Needs a real leg from 1 to MaxLegs, because the splits belong to a single runner; in other
    // cases the label simply has no split fields.
    if (splitMode && SITeiln && PosReserv && leg >= 1 && leg <= MaxLegs &&
        m_t.teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{id, leg})) {
        TDBSITeilnSatz card(m_t.teilnSt.FieldByName(IdNrField).AsInteger(), std::uint8_t(Options.timeFormat), EventDate,
                            Options.zeroTime, false);
        card.LoadFromDataset(*SITeiln);
        card.ClearCourse();
        if (m_t.kat.Locate(KatNrField, katNr)) {
            const int bahnNr = intOr(m_t.kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)), 0);
            if (bahnNr > 0)
                card.LoadLegCourse(bahnNr, str(m_t.teilnSt, QStringLiteral("Var")), m_t.bahnTeil);
        }
        card.LoadSpareCodes(*PosReserv);
        const WKZeit start = m_t.daten.LegStartTime(leg, teiln, m_t.kat);
        // Unlike ZwZeitStempel, which is handed both times, this takes the start from the leg
        // calculation and the finish from the team's field for the leg, for leg 2 Ziel2; an empty
        // field counts as NoTime.
        card.SetStartFinish(start, intOr(teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg)), NoTime));
        card.CheckPunches();
        card.BuildResultList();
        const int c = card.Punches.Count();
        // The field numbers start at 1 while the punches start at 0. With 12 controls they fill
        // fields 1 to 12, the finish takes 13, field 14 stays free as in the printed block, and
        // the extra punches follow from 15 on.
        for (int i = 1; i <= c; ++i) {
            job.SetField(QString::number(i) + QLatin1Char('(') + card.PunchCodeText(i - 1) + QLatin1Char(')'),
                         erfSplitControl, i);
            job.SetField(card.PunchTimeText(i - 1), erfSplitColumn, i);
        }
        job.SetField(Translate(QStringLiteral("Z_Finishpunch")), erfSplitControl, c + 1);
        job.SetField(card.TimeText(card.FinishTime), erfSplitColumn, c + 1);
        for (int j = 0; j < card.ExtraPunches.Count(); ++j) {
            job.SetField(QLatin1Char('*') + card.ExtraPunchCodeText(j), erfSplitControl, c + 3 + j);
            job.SetField(card.ExtraPunchTimeText(j), erfSplitColumn, c + 3 + j);
        }
        // Goes up to and including index c, so the split to the finish lands in field c + 1 beside
        // the finish time; a shorter list of splits ends the loop earlier.
        for (int i = 0; i < card.SplitTimes.Count() && i <= c; ++i)
            job.SetField(card.SplitTimeText(i), erfSplit, i + 1);
    }
    return true;
}

} // namespace rdesk
