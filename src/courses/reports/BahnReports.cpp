/*
 * Writes the course reports and the relay distribution reports into a report grid or a list of
 * symbol sheets, reading through the table cursors bundled in TBahnReportTables. A combination
 * string gives the variant letter run on each course part; CombinationCodes turns it into control
 * codes, length and climb, and most builders rest on it. Cursors are shared state: helpers move
 * them with Locate, so a builder must place a cursor before it reads a row and place it again
 * after a helper has moved it. Courses, teams and runners that can no longer be found are skipped.
 * Row splitting is kept apart from the tables, in functions that work on plain lists.
 */
#include "courses/reports/BahnReports.h"

#include "courses/descriptions/IOFSheets.h"
#include "courses/model/BahnModel.h"
#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/PostenCode.h"
#include "data/TableChecks.h"
#include "platform/db/DataSet.h"
#include "report/RptGrids.h"

#include <QVariantList>

#include <algorithm>
#include <map>

namespace rdesk {

namespace {

// Also the stem of the leg columns of a category: legCourse appends the leg and reads BahnNr1 to
// BahnNr10.
const QString BahnNr = QStringLiteral("BahnNr");
const QString KatNr = QStringLiteral("KatNr");
const QString IdNr = QStringLiteral("IdNr");

int intOf(db::DataSet &d, const QString &field) { return d.FieldByName(field).AsInteger(); }
QString textOf(db::DataSet &d, const QString &field) { return d.FieldByName(field).AsString(); }

// A number of a report cell: negative empty, 0 only when shown.
QString num(int v, bool zeroShown)
{
    // num(0, false) and num(-1, true) are empty, num(0, true) is "0".
    if (v < 0 || (v == 0 && !zeroShown))
        return {};
    return QString::number(v);
}

// One decimal, rounded: 4.96 gives "5.0". Negative lengths print as 0.0.
QString kmText(double km) { return QString::number(std::max(0.0, km), 'f', 1); }

void keepTogether(TReportGrid &grid, int rows) { grid.AddKeepTogether(KeepTogetherCount(rows)); }

bool locateRunner(db::DataSet &teilnSt, int teamId, int leg)
{
    return teilnSt.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{teamId, leg});
}

// The runners of a team in leg order: (leg, variant string).
QList<QPair<int, QString>> teamRunners(db::DataSet &teilnSt, int teamId)
{
    // Legs without a row are left out, so each pair carries its own leg number. The search leaves
    // the cursor wherever the last leg tried put it; a caller that wants a runner's name must
    // locate him again.
    QList<QPair<int, QString>> runners;
    for (int leg = 1; leg <= 10; ++leg)
        if (locateRunner(teilnSt, teamId, leg))
            runners.append({leg, textOf(teilnSt, QStringLiteral("Var"))});
    return runners;
}

int legCourse(db::DataSet &kat, int leg)
{
    // A leg outside 1 to 10 has no column; 0 stands for no course.
    return leg >= 1 && leg <= 10 ? intOf(kat, BahnNr + QString::number(leg)) : 0;
}

// The limit of 10 matches the leg columns and keeps the legs inside the fixed arrays used for
// counting and checking.
int legsOf(db::DataSet &kat) { return std::clamp(intOf(kat, QStringLiteral("AnzL")), 0, 10); }

// Adds the sheet of course `bahnNr` (the course cursor on it) run with `var`.
void addSheet(TIOFAusgabeliste &list, QWidget *sheetBox, TReportGrid *grid, const TBahnReportTables &t, int bahnNr,
              const QString &var, const QString &title)
{
    db::DataSet &bahnen = *t.bahnen;
    const QString bez = textOf(bahnen, QStringLiteral("Bez"));
    const int zielTyp = intOf(bahnen, QStringLiteral("ZielTyp"));
    const int zielStr = intOf(bahnen, QStringLiteral("ZielStr"));
    const int startCode = intOf(bahnen, QStringLiteral("StartCodeNr"));
    double km = 0;
    int hm = 0;
    // Codes that are not ordinary controls are included here, since postenOnly is false; length
    // and climb come back in the same pass.
    const QList<int> codes = CombinationCodes(*t.bahnTeil, bahnNr, var, false, &km, &hm);
    TIOFAusgabe &sheet = list.Add(sheetBox, grid);
    sheet.SetHeaderTexts(num(bahnNr, false), kmText(km), QString::number(hm), title,
                         var + QStringLiteral("   ") + bez);
    sheet.SetHeaderValues(zielTyp, zielStr);
    // The start takes position 0 and appears only when the course names a start code that has a
    // description.
    if (startCode > 0 && t.posBes->Locate(QStringLiteral("CodeNr"), startCode))
        sheet.AddPosten(0, t.posBes);
    int position = 0;
    for (int code : codes) {
        ++position;
        // A code without a description still takes a row, with a null table, so the numbers of the
        // controls after it stay right.
        sheet.AddPosten(position, t.posBes->Locate(QStringLiteral("CodeNr"), code) ? t.posBes : nullptr);
    }
}

// One description row: position, "(code)", text.
void addDescriptionRow(TReportGrid &grid, int position, int code, const QString &text)
{
    // Position 0 and code 0 leave their cells empty; the finish row uses both.
    QString row;
    grid.NewLineRow(1, row);
    grid.SetLineCell(1, row, num(position, false), bfPart, 0);
    grid.SetLineCell(1, row, code > 0 ? QStringLiteral("(%1)").arg(code) : QString(), bfCode, 0);
    grid.SetLineCell(1, row, text, bfPBes, 0);
    grid.AddLineRow(1, row);
}

void addControlRow(TReportGrid &grid, db::DataSet &posBes, int position, int code)
{
    // An unknown code leaves a row with its position alone, which keeps the numbering in step with
    // the course.
    if (posBes.Locate(QStringLiteral("CodeNr"), code))
        addDescriptionRow(grid, position, code, textOf(posBes, QStringLiteral("PBes")));
    else
        addDescriptionRow(grid, position, 0, QString());
}

void addTeamRow(TReportGrid &grid, const TBahnReportTables &t, const QString &fixedText = {})
{
    db::DataSet &teiln = *t.teiln;
    QString row;
    grid.NewLineRow(1, row);
    grid.SetLineCell(1, row, num(intOf(teiln, QStringLiteral("StartNr")), false), bfStartNr, 0);
    grid.SetLineCell(1, row, t.club ? TeamDisplayName(teiln, *t.club) : textOf(teiln, QStringLiteral("StBez")),
                     bfTeam, 0);
    grid.SetLineCell(1, row, KatLangById(intOf(teiln, KatNr), *t.kat), bfKatLang, 0);
    // Tests for null, not for empty: the default argument is a null string and means that the cell
    // is not wanted.
    if (!fixedText.isNull())
        grid.SetLineCell(1, row, fixedText, bfFixedText, 0);
    grid.AddLineRow(1, row);
}

} // namespace

// ---- Row rules ----------------------------------------------------------------------------

std::uint8_t KeepTogetherCount(int rows) { return std::uint8_t(std::clamp(rows, 0, 255)); }

QList<QStringList> SplitPartCodes(const QStringList &codes, int columns)
{
    // Without a column for codes there is still one empty row, so the caller can print the part's
    // label and length.
    if (columns <= 0)
        return {QStringList()};
    QList<QStringList> rows;
    const int n = int(codes.size());
    int i = 0;
    while (i < n) {
        QStringList row;
        for (int col = 1; i < n && col <= columns; ++col) {
            // Keeps a single code from standing alone in the last row. Nine codes in eight columns
            // give 7 and 2, not 8 and 1; ten give 8 and 2. The test for a row already begun
            // matters with one column: without it the loop would break before taking a code and
            // never end.
            if (col == columns && n - i == 2 && !row.isEmpty())
                break; // the last two codes go to the next row together
            row << codes.at(i++);
        }
        rows << row;
    }
    return rows;
}

QList<TRunnerRow> SplitRunnerEntries(const QStringList &entries, int columns)
{
    QList<TRunnerRow> rows;
    // No entries, no rows; BuildTeamList relies on this to leave the runner out.
    if (entries.isEmpty())
        return rows;
    if (columns <= 0)
        return {TRunnerRow{1, {}}};
    const int n = int(entries.size());
    int p = 0;
    while (p < n) {
        TRunnerRow row;
        // Rows after the first start in column 2, indented under the first entry. With a single
        // column they must start in 1, or they would take no entry and the loop would not end.
        row.FirstColumn = rows.isEmpty() || columns < 2 ? 1 : 2;
        for (int c = row.FirstColumn; p < n && c <= columns; ++c) {
            // Same rule as in SplitPartCodes. Six entries in five columns give four in columns 1
            // to 4, then two in columns 2 and 3.
            if (c == columns && n - p == 2 && !row.Entries.isEmpty())
                break;
            row.Entries << entries.at(p++);
        }
        rows << row;
    }
    return rows;
}

QString CourseCodeText(int code)
{
    return IsPflichtstreckeCode(code) ? QStringLiteral("<%1>").arg(code) : QString::number(code);
}

QString LengthClimbText(double km, int hm)
{
    QString text = kmText(km) + u' ' + Translate(QStringLiteral("km_Kilometer"));
    // A climb of 0 is left out, while the length is printed even when it is 0.0.
    if (hm > 0)
        text += QStringLiteral("  ") + QString::number(hm) + u' ' + Translate(QStringLiteral("Hm_Climbmeter"));
    return text;
}

QList<int> PartRowCodes(db::DataSet &bahnTeil)
{
    QList<int> codes;
    for (int k = 1; k <= 64; ++k) {
        const db::Field &f = bahnTeil.FieldByName(QStringLiteral("CodeNr%1").arg(k));
        // Reads the row under the cursor, which the caller must have placed. Codes fill the
        // columns from the left, so the first empty or non-positive one ends the part: 31, 32, 0,
        // 40 gives 31 and 32.
        if (f.IsNull() || f.AsInteger() <= 0)
            break;
        codes << f.AsInteger();
    }
    return codes;
}

QList<int> CombinationCodes(db::DataSet &bahnTeil, int bahnNr, const QString &var, bool postenOnly, double *km,
                            int *hm, bool *complete)
{
    QList<int> codes;
    double length = 0;
    int climb = 0;
    // An empty combination is never complete, although no part of it can be missing.
    bool all = !var.isEmpty();
    for (int i = 0; i < var.size(); ++i) {
        // The character at index i is the variant run on part i + 1: "BA" reads variant B of part
        // 1, then variant A of part 2.
        if (!bahnTeil.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{bahnNr, i + 1, QString(var.at(i))})) {
            // A missing part does not stop the walk. Codes, length and climb then cover the parts
            // that were found, and the flag is what tells the caller of the gap.
            all = false;
            continue;
        }
        // Negative values count as 0, so they cannot shorten the total.
        length += std::max(0.0, bahnTeil.FieldByName(QStringLiteral("BahnKm")).AsFloat());
        climb += std::max(0, intOf(bahnTeil, QStringLiteral("BahnHm")));
        for (int code : PartRowCodes(bahnTeil))
            if (!postenOnly || IsPostenCode(code))
                codes << code;
    }
    if (km)
        *km = length;
    if (hm)
        *hm = climb;
    if (complete)
        *complete = all;
    return codes;
}

// ---- Course reports ---------------------------------------------------------------------------

void BuildCourseList(TReportGrid &grid, const TBahnReportTables &t, const QList<int> &courses, int totalCourses,
                     const std::function<void(int)> &listed)
{
    db::DataSet &bahnen = *t.bahnen;
    db::DataSet &bahnTeil = *t.bahnTeil;
    // The layout sets how many codes fit in one row; SplitPartCodes wraps at this number.
    const int columns = grid.CountLineFields(2, bfCode);
    grid.AddBlankRow();
    int count = 0;
    for (int bahnNr : courses) {
        // A course that is gone is not counted either, so the closing line can show fewer courses
        // than were asked for.
        if (!bahnen.Locate(BahnNr, bahnNr))
            continue;
        ++count;
        const int anzTb = intOf(bahnen, QStringLiteral("AnzTb"));
        const int anzVar = intOf(bahnen, QStringLiteral("AnzVar"));
        QString row;
        grid.NewLineRow(1, row);
        grid.SetLineCell(1, row, num(bahnNr, false), bfBahnNr, 0);
        grid.SetLineCell(1, row, textOf(bahnen, QStringLiteral("Bez")), bfBez, 0);
        grid.SetLineCell(1, row, num(intOf(bahnen, QStringLiteral("StartCodeNr")), false), bfStartCode, 0);
        grid.SetLineCell(1, row, num(intOf(bahnen, QStringLiteral("ZielStr")), true), bfZielStr, 0);
        grid.SetLineCell(1, row, num(anzVar, true), bfAnzVar, 0);
        grid.SetLineCell(1, row, num(anzTb, true), bfAnzTb, 0);
        grid.SetLineCell(1, row, num(KombiCountOf(anzTb, anzVar), true), bfCount, 0);
        // Covers the course line, the blank row after it and one row per variant of the first
        // part, so a course heading is not left alone at the foot of a page. It is asked for
        // before the rows are added.
        keepTogether(grid, 2 + anzVar);
        grid.AddLineRow(1, row);
        // Tells the caller which courses really got a line, in the order of the lines.
        if (listed)
            listed(bahnNr);
        grid.AddBlankRow();
        for (int i = 1; i <= anzTb; ++i) {
            keepTogether(grid, anzVar);
            for (int j = 1; j <= anzVar; ++j) {
                const QString letter(VariantLetter(j));
                if (!bahnTeil.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{bahnNr, i, letter}))
                    continue;
                QStringList texts;
                for (int code : PartRowCodes(bahnTeil))
                    texts << CourseCodeText(code);
                // A variant without codes gets no row at all, not even its label.
                if (texts.isEmpty())
                    continue;
                const QList<QStringList> rows = SplitPartCodes(texts, columns);
                for (int r = 0; r < rows.size(); ++r) {
                    QString line;
                    grid.NewLineRow(2, line);
                    // Label, length and climb stand on the first row of a part; the rows that
                    // follow carry codes alone.
                    if (r == 0) {
                        grid.SetLineCell(2, line, PartLabel(i, letter), bfPart, 0);
                        grid.SetLineCell(2, line,
                                         LengthClimbText(bahnTeil.FieldByName(QStringLiteral("BahnKm")).AsFloat(),
                                                         intOf(bahnTeil, QStringLiteral("BahnHm"))),
                                         bfKmHm, 0);
                    }
                    for (int k = 0; k < rows.at(r).size(); ++k)
                        grid.SetLineCell(2, line, rows.at(r).at(k), bfCode, k + 1);
                    grid.AddLineRow(2, line);
                }
            }
        }
        grid.AddBlankRow();
        grid.AddBlankRow();
    }
    grid.AddBlankRow();
    grid.AddRow(Translate(QStringLiteral("Anzahl Bahnen gesamt:")) + QStringLiteral("  ") + QString::number(count)
                + u'/' + QString::number(totalCourses));
    grid.AddBlankRow();
}

QString CourseCategories(db::DataSet &kat, int bahnNr)
{
    QStringList names;
    for (kat.First(); !kat.Eof(); kat.Next()) {
        for (int leg = 1; leg <= 10; ++leg)
            if (legCourse(kat, leg) == bahnNr) {
                names << textOf(kat, QStringLiteral("KatKurz"));
                // One hit is enough, so a category that runs the course on several legs is named
                // once.
                break;
            }
    }
    return names.join(QStringLiteral(", "));
}

void BuildCourseSymbolSheets(TIOFAusgabeliste &list, QWidget *sheetBox, TReportGrid *grid, const TBahnReportTables &t,
                             const QList<TKombiChoice> &kombis)
{
    for (const TKombiChoice &k : kombis) {
        if (!t.bahnen->Locate(BahnNr, k.BahnNr))
            continue;
        const QString title = CourseCategories(*t.kat, k.BahnNr);
        // addSheet reads the course row under the cursor, so bahnen is put on it right before the
        // call.
        t.bahnen->Locate(BahnNr, k.BahnNr);
        addSheet(list, sheetBox, grid, t, k.BahnNr, k.Var, title);
    }
}

void BuildCourseTextDescriptions(TReportGrid &grid, const TBahnReportTables &t, const QList<TKombiChoice> &kombis,
                                 bool fullPages)
{
    bool first = true;
    for (const TKombiChoice &k : kombis) {
        if (!t.bahnen->Locate(BahnNr, k.BahnNr))
            continue;
        const int zielStr = intOf(*t.bahnen, QStringLiteral("ZielStr"));
        QList<QList<int>> parts;
        // Counted before anything is written, because the grid has to be told ahead of the rows.
        // The 3 stands for two title rows and a blank one; each part adds its codes and one more.
        // Parts of 5 and 4 codes with a finish give 3 + 6 + 5 + 1 = 15.
        int rows = 3;
        for (int i = 0; i < k.Var.size(); ++i) {
            if (!t.bahnTeil->Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{k.BahnNr, i + 1, QString(k.Var.at(i))}))
                continue;
            // The codes are kept per part, so the writing below needs no second search in
            // bahnTeil.
            parts << PartRowCodes(*t.bahnTeil);
            rows += int(parts.last().size()) + 1;
        }
        if (zielStr > 0)
            ++rows;
        if (fullPages) {
            // The break goes before a course, not after it, so there is none ahead of the first
            // one printed and none behind the last. Courses that were skipped do not clear the
            // flag.
            if (!first)
                grid.AddPageBreak();
        } else {
            keepTogether(grid, rows);
        }
        first = false;
        grid.AddTitleRow(k.Var);
        grid.AddTitleRow(QString::number(k.BahnNr) + u' ' + textOf(*t.bahnen, QStringLiteral("Bez")));
        grid.AddBlankRow();
        // Numbering runs on through all parts of the combination; it does not start again with a
        // new part.
        int position = 0;
        for (const QList<int> &codes : parts)
            for (int code : codes)
                addControlRow(grid, *t.posBes, ++position, code);
        if (zielStr > 0)
            addDescriptionRow(grid, 0, 0,
                              Translate(QStringLiteral("Ziel")) + u' ' + QString::number(zielStr) + u' '
                                  + Translate(QStringLiteral("m_Meter")));
        grid.AddBlankRow();
        grid.AddBlankRow();
        grid.AddBlankRow();
    }
}

// ---- Distribution reports ----------------------------------------------------------------------

int TKombiCount::Total() const
{
    int sum = 0;
    for (int c : Legs)
        sum += c;
    return sum;
}

TCourseCount CountCourseKombis(const TBahnReportTables &t, int bahnNr)
{
    TCourseCount result;
    result.BahnNr = bahnNr;
    // An unknown course comes back without combinations, and BuildCountReport then leaves it out.
    if (!t.bahnen->Locate(BahnNr, bahnNr))
        return result;
    const int anzTb = intOf(*t.bahnen, QStringLiteral("AnzTb"));
    const int anzVar = intOf(*t.bahnen, QStringLiteral("AnzVar"));
    // Only the combinations some runner has, kept in the order of combinations.
    std::map<QString, std::array<int, 10>> counts;
    db::DataSet &kat = *t.kat;
    for (kat.First(); !kat.Eof(); kat.Next()) {
        // Leg columns beyond the category's own number of legs are ignored, even if they name this
        // course.
        const int anzL = legsOf(kat);
        QList<int> legs;
        for (int leg = 1; leg <= anzL; ++leg)
            if (legCourse(kat, leg) == bahnNr)
                legs << leg;
        if (legs.isEmpty())
            continue;
        // The largest number of legs among the categories that run the course, on whichever legs
        // they run it. The count report uses it to decide how many leg columns to fill.
        result.Legs = std::max(result.Legs, anzL);
        const int katNr = intOf(kat, KatNr);
        QList<int> teams;
        for (t.teiln->First(); !t.teiln->Eof(); t.teiln->Next())
            if (intOf(*t.teiln, KatNr) == katNr)
                teams << intOf(*t.teiln, IdNr);
        for (int team : teams)
            for (int leg : legs) {
                if (!locateRunner(*t.teilnSt, team, leg))
                    continue;
                const QString var = textOf(*t.teilnSt, QStringLiteral("Var"));
                // Runners without a combination, with lower-case letters or with one that does not
                // fit the course's parts and variants are not counted.
                if (var.isEmpty() || var != var.toUpper() || !IsCombinationOf(var, anzTb, anzVar))
                    continue;
                // The map creates the ten counters as zeros at the first runner of a combination.
                // Leg 1 is counted at index 0.
                counts[var][std::size_t(leg - 1)]++;
            }
    }
    // A map is walked in key order, so the result runs AA, AB, BA and so on, whatever order the
    // teams came in.
    for (const auto &[kombi, legs] : counts)
        result.Kombis.push_back({kombi, legs});
    return result;
}

void BuildCountReport(TReportGrid &grid, const TBahnReportTables &t, const QList<int> &courses)
{
    grid.AddBlankRow();
    for (int bahnNr : courses) {
        const TCourseCount count = CountCourseKombis(t, bahnNr);
        if (count.Kombis.empty())
            continue;
        t.bahnen->Locate(BahnNr, bahnNr);
        QString title;
        grid.NewHeaderRow(title);
        grid.SetHeaderCell(title, num(bahnNr, false), bfBahnNr, 0);
        grid.SetHeaderCell(title, textOf(*t.bahnen, QStringLiteral("Bez")), bfBez, 0);
        // Keeps at most ten combinations with the title and its blank row: 4 combinations ask for
        // 6 rows, 25 ask for 12.
        keepTogether(grid, std::min(int(count.Kombis.size()), 10) + 2);
        grid.AddTitleRow(title);
        grid.AddBlankRow();
        for (const TKombiCount &k : count.Kombis) {
            double km = 0;
            int hm = 0;
            // Called for length and climb; the codes it returns are not needed here.
            CombinationCodes(*t.bahnTeil, bahnNr, k.Kombi, false, &km, &hm);
            QString row;
            grid.NewLineRow(1, row);
            grid.SetLineCell(1, row, k.Kombi, bfVar, 0);
            grid.SetLineCell(1, row, LengthClimbText(km, hm), bfKmHm, 0);
            // Legs that no category of the course has stay empty, while a leg that exists but has
            // no runner with this combination shows 0.
            for (int leg = 1; leg <= 10; ++leg)
                grid.SetLineCell(1, row, leg <= count.Legs ? QString::number(k.Legs[std::size_t(leg - 1)]) : QString(),
                                 bfCount, leg);
            grid.SetLineCell(1, row, QString::number(k.Total()), bfTotal, 0);
            grid.AddLineRow(1, row);
        }
        grid.AddBlankRow();
        grid.AddBlankRow();
    }
}

QString CheckTeamKombis(const TBahnReportTables &t, int teamId)
{
    // Results come in three forms: "--- " when the data does not allow a judgement, "*** " when
    // variants are wrong, and the plain OK text. The first problem found ends the check.
    const QString inconsistent = QStringLiteral("--- ") + Translate(QStringLiteral("Datenbank inkonsistent"));
    QStringList strings;
    for (const auto &r : teamRunners(*t.teilnSt, teamId)) {
        if (r.second.isEmpty())
            return QStringLiteral("--- ") + Translate(QStringLiteral("unvollstaendige Eingabe"));
        strings << r.second;
    }
    if (!t.teiln->Locate(IdNr, teamId) || !t.kat->Locate(KatNr, intOf(*t.teiln, KatNr)))
        return inconsistent;
    const int anzL = legsOf(*t.kat);
    // Eleven places, so that legs 1 to 10 can be used as the index directly.
    std::array<bool, 11> grouped{};
    // Legs are judged in groups that share a course, and a leg already in a group is passed over.
    // With courses 1, 2, 1 on three legs the groups are 1 and 3, then 2.
    for (int i = 1; i <= anzL; ++i) {
        if (grouped[std::size_t(i)])
            continue;
        const int course = legCourse(*t.kat, i);
        if (!t.bahnen->Locate(BahnNr, course))
            return inconsistent;
        const int anzTb = intOf(*t.bahnen, QStringLiteral("AnzTb"));
        // A course of one variant is not forked: its legs all run variant A.
        const bool single = intOf(*t.bahnen, QStringLiteral("AnzVar")) == 1;
        QList<int> group;
        for (int k = i; k <= anzL; ++k)
            if (legCourse(*t.kat, k) == course) {
                group << k;
                grouped[std::size_t(k)] = true;
            }
        // A leg alone on its course runs any one of its variants (they go
        // round the teams), as the window's check counts it.
        if (group.size() == 1) {
            const int variants = intOf(*t.bahnen, QStringLiteral("AnzVar"));
            const QString s = i <= strings.size() ? strings.at(i - 1) : QString();
            for (int part = 1; part <= anzTb; ++part) {
                // A missing letter counts as variant 0 and is refused like a letter beyond the
                // course's variants.
                const int v = part <= s.size() ? VariantNumber(s.at(part - 1)) : 0;
                if (v < 1 || v > variants)
                    return QStringLiteral("*** ") + Translate(QStringLiteral("Varianten fehlen oder kommen doppelt vor"));
            }
            continue;
        }
        // A group of n legs must show the first n letters on each part. As there are as many
        // letters as legs, a letter used twice means that another is missing. Three legs with AB,
        // BA, CC pass; with AA, BA, CC part 2 lacks B.
        for (int part = 1; part <= anzTb; ++part)
            for (int v = 1; v <= (single ? 1 : int(group.size())); ++v) {
                const QChar letter = VariantLetter(v);
                bool found = false;
                for (int k : group) {
                    const QString s = k <= strings.size() ? strings.at(k - 1) : QString();
                    if (part <= s.size() && s.at(part - 1) == letter)
                        found = true;
                }
                if (!found)
                    return QStringLiteral("*** ") + Translate(QStringLiteral("Varianten fehlen oder kommen doppelt vor"));
            }
    }
    return Translate(QStringLiteral("OK"));
}

void BuildCheckReport(TReportGrid &grid, const TBahnReportTables &t, const QList<int> &teams, int nameLayout,
                      const std::function<void(int)> &listed)
{
    Q_UNUSED(nameLayout);
    grid.AddBlankRow();
    for (int team : teams) {
        const QString result = CheckTeamKombis(t, team);
        // CheckTeamKombis moves the team cursor, so the team is located after it and before
        // addTeamRow reads the row.
        if (!t.teiln->Locate(IdNr, team))
            continue;
        keepTogether(grid, 2);
        addTeamRow(grid, t, result);
        if (listed)
            listed(team);
        QString row;
        grid.NewLineRow(2, row);
        int k = 0;
        // A runner without a combination shows twenty dots in his cell. The cells count the
        // runners found, from 1.
        for (const auto &r : teamRunners(*t.teilnSt, team))
            grid.SetLineCell(2, row, r.second.isEmpty() ? QString(20, u'.') : r.second, bfVar, ++k);
        grid.AddLineRow(2, row);
        grid.AddBlankRow();
    }
}

void BuildTeamList(TReportGrid &grid, const TBahnReportTables &t, const QList<int> &teams, int nameLayout,
                   const std::function<void(int)> &listed)
{
    const int columns = grid.CountLineFields(2, bfCode);
    grid.AddBlankRow();
    for (int team : teams) {
        if (!t.teiln->Locate(IdNr, team))
            continue;
        // Without its category the team still gets its own row, but no course can be read for its
        // runners.
        const bool katFound = t.kat->Locate(KatNr, intOf(*t.teiln, KatNr));
        const QList<QPair<int, QString>> runners = teamRunners(*t.teilnSt, team);
        // One row for the team and one per runner; rows that wrap are not included.
        keepTogether(grid, int(runners.size()) + 1);
        addTeamRow(grid, t);
        if (listed)
            listed(team);
        for (const auto &r : runners) {
            QStringList entries;
            const int course = katFound ? legCourse(*t.kat, r.first) : 0;
            if (course > 0) {
                bool complete = false;
                // Ordinary controls alone are wanted here. The list is printed only if all parts
                // of the combination were found, since a list with gaps would look like a whole
                // course.
                const QList<int> codes = CombinationCodes(*t.bahnTeil, course, r.second, true, nullptr, nullptr,
                                                          &complete);
                if (complete && !codes.isEmpty()) {
                    // Start and finish are entries like the controls, so five controls make seven
                    // entries to spread over the columns.
                    entries << Translate(QStringLiteral("S_StartCourse"));
                    for (int code : codes)
                        entries << QString::number(code);
                    entries << Translate(QStringLiteral("Z_FinishCourse"));
                }
            }
            const QList<TRunnerRow> rows = SplitRunnerEntries(entries, columns);
            if (rows.isEmpty())
                continue;
            // teamRunners left the cursor on another leg, and PersonName reads the row under it.
            locateRunner(*t.teilnSt, team, r.first);
            for (int i = 0; i < rows.size(); ++i) {
                QString row;
                grid.NewLineRow(2, row);
                if (i == 0) {
                    grid.SetLineCell(2, row, num(r.first, false), bfLNr, 0);
                    grid.SetLineCell(2, row, PersonName(*t.teilnSt, nameLayout), bfName, 0);
                    grid.SetLineCell(2, row, r.second, bfVar, 0);
                }
                // Entries begin at the row's FirstColumn, so wrapped rows are indented by one
                // column.
                for (int k = 0; k < rows.at(i).Entries.size(); ++k)
                    grid.SetLineCell(2, row, rows.at(i).Entries.at(k), bfCode, rows.at(i).FirstColumn + k);
                grid.AddLineRow(2, row);
            }
        }
        grid.AddBlankRow();
    }
}

namespace {

// Positions the cursors on a chosen runner; false when his team or row is gone.
bool locateLegRunner(const TBahnReportTables &t, const TLegRunner &r)
{
    return t.teiln->Locate(IdNr, r.TeamId) && t.teilnSt->Locate(IdNr, r.RunnerId);
}

QString teamName(const TBahnReportTables &t)
{
    return t.club ? TeamDisplayName(*t.teiln, *t.club) : textOf(*t.teiln, QStringLiteral("StBez"));
}

} // namespace

void BuildRunnerSymbolSheets(TIOFAusgabeliste &list, QWidget *sheetBox, TReportGrid *grid,
                             const TBahnReportTables &t, const QList<TLegRunner> &runners)
{
    for (const TLegRunner &r : runners) {
        if (!locateLegRunner(t, r))
            continue;
        const QString var = textOf(*t.teilnSt, QStringLiteral("Var"));
        const int leg = intOf(*t.teilnSt, QStringLiteral("LNr"));
        // A sheet needs a course to describe, so a runner whose category or course cannot be found
        // gets none. The last Locate also leaves bahnen on the course, as addSheet requires.
        if (!t.kat->Locate(KatNr, intOf(*t.teiln, KatNr)))
            continue;
        const int course = legCourse(*t.kat, leg);
        if (course <= 0 || !t.bahnen->Locate(BahnNr, course))
            continue;
        const QString title = textOf(*t.kat, QStringLiteral("KatKurz")) + u' '
                              + num(intOf(*t.teiln, QStringLiteral("StartNr")), false) + u' ' + QString::number(leg)
                              + QStringLiteral("  ") + teamName(t);
        addSheet(list, sheetBox, grid, t, course, var, title);
    }
}

void BuildRunnerTextDescriptions(TReportGrid &grid, const TBahnReportTables &t, const QList<TLegRunner> &runners)
{
    for (const TLegRunner &r : runners) {
        if (!locateLegRunner(t, r))
            continue;
        const QString var = textOf(*t.teilnSt, QStringLiteral("Var"));
        const int leg = intOf(*t.teilnSt, QStringLiteral("LNr"));
        QList<int> codes;
        // Here a missing category or course leaves the list of codes empty, and the runner still
        // gets his title row.
        if (t.kat->Locate(KatNr, intOf(*t.teiln, KatNr))) {
            const int course = legCourse(*t.kat, leg);
            if (course > 0)
                codes = CombinationCodes(*t.bahnTeil, course, var, false);
        }
        // The title, the blank row after it and one row per control.
        keepTogether(grid, int(codes.size()) + 2);
        grid.AddTitleRow(num(intOf(*t.teiln, QStringLiteral("StartNr")), false) + QStringLiteral("  ")
                         + QString::number(leg) + QStringLiteral("  ") + teamName(t));
        grid.AddBlankRow();
        // Positions start again at 1 for each runner; a code without a description keeps its
        // number.
        int position = 0;
        for (int code : codes)
            addControlRow(grid, *t.posBes, ++position, code);
        grid.AddBlankRow();
        grid.AddBlankRow();
    }
}

} // namespace rdesk
