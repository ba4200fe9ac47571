/*
 * Turns the lines of a course file, or the lines made from XML course data, into course rows and
 * part rows, logging and counting the outcome. readCourseLines cuts the list into blocks, gives
 * the course line to ImportCourseLine and then each part line to ImportPartLine, and ends a taken
 * block with settleParts. The steps share m_current, the course being filled (-1 after a refusal),
 * and m_partsBefore, its part rows as they were before the course line wrote anything. That
 * snapshot decides which typed lengths and climbs move along with their codes, and what the log
 * names as lost. A refusal travels as LineRejected and is caught in the method that threw it, so
 * the run goes on with the next line.
 */
#include "courses/files/BahnImport.h"

#include "courses/files/BahnImportRows.h"
#include "courses/model/BahnDb.h"
#include "data/PmDBComp.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "platform/db/Database.h"

#include <algorithm>
#include <map>
#include <set>

namespace rdesk {

using namespace courseimport;

// The number comes from m_current, not from the line, so a course found by name or numbered
// automatically is logged under the number it really has.
QString TCourseImport::importLogLine(const TCourseLine &c) const
{
    return (m_current < 0 ? QStringLiteral("$$") : QString::number(m_current)) + u' ' + c.Bez.trimmed()
           + QStringLiteral("; ") + c.TbText + QStringLiteral("; ") + c.VarText;
}

// Settles the course number first, then checks it against the mode, and only then writes the
// course row and its part rows in an inner transaction. Returns false for a refused line, whose
// part lines must then not be imported.
bool TCourseImport::ImportCourseLine(const QString &line)
{
    const TCourseLine c = ParseCourseLine(m_format, line);
    int number = c.BahnNr;
    // Set before the checks so that a refused line is logged under the number the file gave; the
    // final number replaces it further down.
    m_current = number;
    // A new course must meet an empty snapshot: a part row missing from it counts as made by this
    // line, here and in ImportPartLine.
    m_partsBefore.clear();
    m_courseBefore = false;
    db::Table &b = m_t->bahnen;
    bool inserted = false;
    bool changed = true;
    int partsMade = 0; // the part rows the line adds
    try {
        if (c.AnzTb <= 0 || c.AnzVar <= 0)
            throw LineRejected{rejectText(QStringLiteral("Bahnangaben unvollstaendig"))};
        if (c.AnzTb > MaxCourseParts || c.AnzVar > MaxVariants)
            throw LineRejected{rejectText(QStringLiteral("Erlaubte Werte:")) + QStringLiteral(" 1 - ")
                               + QStringLiteral("10")};
        // ensureControl throws LineRejected when the control cannot be made, which refuses the
        // line before the course row is touched.
        if (c.StartCodeNr > 0)
            ensureControl(c.StartCodeNr);
        bool byName = false;
        // A line without a number takes the first course of the same name, ignoring case. Without
        // a match the number stays unset: mode 1 then refuses the line, the other modes number it
        // automatically.
        if (number <= 0) {
            for (b.First(); !b.Eof(); b.Next()) {
                if (b.FieldByName(QStringLiteral("Bez")).AsString().compare(c.Bez, Qt::CaseInsensitive) == 0) {
                    number = b.FieldByName(kBahnNrField).AsInteger();
                    byName = true;
                    break;
                }
            }
        }
        // One course of the file per course: a second block for a course an
        // earlier block of this file already gave would overwrite it.
        if (number > 0 && m_taken.count(number) > 0)
            throw LineRejected{byName ? QStringLiteral("Bezeichnung mehrfach in der Datei: nur die erste Bahn importiert")
                                      : QStringLiteral("Bahn-Nr. mehrfach in der Datei: nur die erste Bahn importiert")};
        // Locate also leaves b on the row that Edit changes below, so nothing in between may move
        // b. keepPartsBefore reads only the part table, and nextAutoNumber runs only when no
        // course was found.
        const bool exists = number > 0 && b.Locate(kBahnNrField, number);
        const int mode = m_options.Mode;
        // For a stored course 7, modes 1 and 3 go on to change it while 0 and 2 refuse the line;
        // when there is no course 7, mode 1 refuses and the others add it.
        if (mode == 1) {
            if (number <= 0)
                throw LineRejected{QStringLiteral("Keine Bahnnummer angegeben")};
            if (!exists)
                throw LineRejected{QStringLiteral("Bahn nicht gefunden")};
        } else if (exists && mode != 3) {
            throw LineRejected{QStringLiteral("Bahn-Nr. schon vorhanden")};
        }
        if (number <= 0)
            number = nextAutoNumber();
        m_current = number;
        // The snapshot has to be taken before SyncCourseParts, which may already add or remove
        // part rows.
        if (exists)
            keepPartsBefore(number);
        // Course row and part rows are committed together. The name hides the parameter of the
        // same name in this block; the outer handler logs the text line again.
        db::Transaction line(*b.GetDatabase());
        try {
            if (exists) {
                b.Edit();
            } else {
                b.Append();
                m_daten.SetBahnenDefaults(b);
                inserted = true;
            }
            // A course found keeps what the line does not give (a name, start
            // code or finish run-in typed by hand).
            b.FieldByName(kBahnNrField).SetAsInteger(number);
            if (inserted || !c.Bez.isEmpty())
                b.FieldByName(QStringLiteral("Bez")).SetAsString(c.Bez.left(30));
            // The text is tested, not the number, so a 0 written in the file is taken while an
            // empty field keeps the stored code.
            if (inserted || !c.StartText.isEmpty())
                b.FieldByName(QStringLiteral("StartCodeNr")).SetAsInteger(c.StartCodeNr);
            if (inserted || !c.ZielText.isEmpty())
                b.FieldByName(QStringLiteral("ZielStr")).SetAsInteger(c.ZielStr);
            b.FieldByName(QStringLiteral("AnzTb")).SetAsInteger(c.AnzTb);
            b.FieldByName(QStringLiteral("AnzVar")).SetAsInteger(c.AnzVar);
            changed = PostIfChanged(b);
            SyncCourseParts(m_daten, m_t->bahnTeil, number, number, c.AnzTb, c.AnzVar);
            // Counts the pairs the snapshot lacks: a new course of 3 parts and 2 variants gives 6,
            // a stored one growing from 2 to 3 parts with 2 variants gives 2.
            for (int tb = 1; tb <= c.AnzTb; ++tb)
                for (int j = 1; j <= c.AnzVar; ++j)
                    partsMade += m_partsBefore.count({tb, QString(VariantLetter(j))}) == 0 ? 1 : 0;
            line.commit();
        } catch (const db::EDatabaseError &) {
            // Becomes a refusal of this one line, so the blocks after it are still imported.
            // Exceptions other than the two types caught here leave the method.
            logDiscardedError("course import");
            cancelQuietly(b);
            b.Refresh();
            m_t->bahnTeil.Refresh();
            throw LineRejected{QStringLiteral("Bahn wurde nicht importiert")};
        } catch (const std::out_of_range &) {
            logDiscardedError("course import");
            cancelQuietly(b);
            b.Refresh();
            m_t->bahnTeil.Refresh();
            throw LineRejected{QStringLiteral("Bahn wurde nicht importiert")};
        }
    } catch (const LineRejected &r) {
        ++m_counts.CoursesFailed;
        cancelQuietly(b);
        log(line, r.message);
        log(importLogLine(c), QStringLiteral("Teilbahnen wurden nicht importiert"));
        // Reset only after importLogLine has used the number. From here ImportPartLine refuses
        // part lines too, as it needs a positive m_current.
        m_current = -1;
        return false;
    }
    // Entered only after the commit, so a refused block does not bar a later block for the same
    // course.
    m_taken.insert(number);
    m_counts.PartsInserted += partsMade;
    if (inserted)
        ++m_counts.CoursesInserted;
    else
        ++m_counts.CoursesChanged;
    if (!changed)
        ++m_counts.CoursesUnchanged;
    log(importLogLine(c), inserted  ? QStringLiteral("Bahn neu eingefuegt")
                          : changed ? QStringLiteral("Bahn geaendert")
                                    : QStringLiteral("Bahn unveraendert"));
    return true;
}

// Stands in for ImportCourseLine when the reason for refusing a block is known beforehand. Since
// m_current is reset before logging, the log line shows "$$" instead of a number.
bool TCourseImport::refuseCourseLine(const QString &line, const QString &reason)
{
    // Logged and counted as a course line the import rejects.
    const TCourseLine c = ParseCourseLine(m_format, line);
    m_current = -1;
    ++m_counts.CoursesFailed;
    log(line, rejectText(reason));
    log(importLogLine(c), QStringLiteral("Teilbahnen wurden nicht importiert"));
    return false;
}

// Fills a part row that already exists and never adds one: the course line must have been taken
// and must have set up the part and variant. Nothing is returned; a refusal shows in PartsFailed.
void TCourseImport::ImportPartLine(const QString &line)
{
    const TPartLine p = ParsePartLine(m_format, line);
    db::Table &t = m_t->bahnTeil;
    try {
        // A part line without a number belongs to the current course. With course 12 current, an
        // empty number or 12 passes and 13 is refused.
        const int nr = p.NrText.isEmpty() ? m_current : p.BahnNr;
        if (nr != m_current || m_current <= 0)
            throw LineRejected{rejectText(QStringLiteral("Bahnnummer falsch"))};
        // The row found here is the one edited below; ensureControl and valuesFollowingCodes leave
        // the position of t alone.
        if (p.TbNr < 1 || p.TbNr > MaxCourseParts || p.Var.size() != 1
            || !t.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{nr, p.TbNr, p.Var.toUpper()}))
            throw LineRejected{rejectText(QStringLiteral("Teilbahn/Variante unbekannt"))};
        // Starting from -1 clears what a shorter line no longer gives: 5 codes on a row that had 8
        // set places 6 to 8 to -1. Codes beyond MaxPartCodes are ignored.
        QVector<int> codes(MaxPartCodes, -1);
        for (qsizetype i = 0; i < p.Codes.size() && i < MaxPartCodes; ++i) {
            const int code = SafeStrToInt(p.Codes.at(i));
            if (code > 32767)
                throw LineRejected{rejectText(QStringLiteral("Teilbahn wurde nicht importiert"))};
            codes[i] = code;
            if (code > 0)
                ensureControl(code);
        }
        if (p.BahnHm > 32767)
            throw LineRejected{rejectText(QStringLiteral("Teilbahn wurde nicht importiert"))};
        const PartValues follows = valuesFollowingCodes(p.TbNr, p.Var.toUpper(), codesUpToEmpty(codes));
        try {
            t.Edit();
            // a length or climb the line does not give stays as typed, with
            // the codes it was typed for
            const std::pair<int, QString> key{p.TbNr, p.Var.toUpper()};
            double km = 0.0;
            // The file's value comes first, then the one that follows the codes, else the stored
            // one stays. m_givenKms serves settleParts and lasts for the block; m_fileKms also
            // holds the course number and is not emptied with the block.
            if (ParseCourseKm(p.KmText, km)) {
                t.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(km);
                m_givenKms.insert(key);
                m_fileKms.insert({nr, key.first, key.second});
            } else if (follows.found) {
                t.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(follows.km);
            }
            db::Field &climb = t.FieldByName(QStringLiteral("BahnHm"));
            if (!p.HmText.isEmpty()) {
                climb.SetAsInteger(p.BahnHm);
                m_givenClimbs.insert(key);
                m_fileClimbs.insert({nr, key.first, key.second});
            } else if (follows.found) {
                climb.SetAsInteger(follows.hm);
            }
            // Has to come after the climb is taken over, since that may have set -1: a part with
            // codes no part ran ends at 0 for XML but stays at -1 for a course file.
            if (p.HmText.isEmpty() && m_options.Kind == TCourseFileKind::Xml && (climb.IsNull() || climb.AsInteger() < 0))
                climb.SetAsInteger(0); // course data give none: 0 until one is typed
            for (int i = 0; i < MaxPartCodes; ++i)
                t.FieldByName(codeField(i + 1)).SetAsInteger(codes[i]);
            // a row its course line made counts as inserted only (there)
            const bool made = m_partsBefore.count(key) == 0;
            // PostIfChanged must stay the left operand because it does the writing; with made
            // tested first, a row the course line made would never be posted.
            if (!PostIfChanged(t) && !made)
                ++m_counts.PartsUnchanged;
            if (!made)
                ++m_counts.PartsChanged;
        } catch (const db::EDatabaseError &) {
            logDiscardedError("course import");
            cancelQuietly(t);
            throw LineRejected{QStringLiteral("Teilbahn wurde nicht importiert")};
        }
    } catch (const LineRejected &r) {
        ++m_counts.PartsFailed;
        cancelQuietly(t);
        log(line, r.message);
    }
}

// A block is a course line, for XML a class line, then part lines up to CourseEndLine. A course
// file starts with two format lines: with the course at index 2, parts at 3 and 4 and the end line
// at 5, the next block starts at 6. A last block without an end line runs to the end of the list.
void TCourseImport::readCourseLines(const QStringList &lines, bool xml)
{
    const int courses = int(std::count(lines.begin(), lines.end(), CourseEndLine));
    m_counts.LinesInFile = courses;
    qsizetype i = xml ? 0 : 2;
    const qsizetype n = lines.size();
    for (int block = 0; i < n; ++block) {
        const qsizetype courseLine = i++;
        if (xml && i < n)
            ++i; // the class line
        const qsizetype first = i;
        while (i < n && lines.at(i) != CourseEndLine)
            ++i;
        const qsizetype end = i++;
        // The key is the block's position counted from 0, so refused blocks have to be counted as
        // well.
        const auto refused = xml ? m_xmlRefused.constFind(block) : m_xmlRefused.constEnd();
        const bool taken = refused == m_xmlRefused.constEnd() ? ImportCourseLine(lines.at(courseLine))
                                                              : refuseCourseLine(lines.at(courseLine), refused.value());
        // one line per part: a second line for a part the block already
        // gave would overwrite it
        std::set<std::pair<int, QString>> given;
        for (qsizetype k = first; k < end; ++k) {
            ++m_counts.PartLines;
            // Part lines of a refused course are counted but not logged one by one; the course's
            // own log row already covers them.
            if (!taken) {
                ++m_counts.PartsFailed;
                continue;
            }
            const TPartLine p = ParsePartLine(m_format, lines.at(k));
            const std::pair<int, QString> key{p.TbNr, p.Var.toUpper()};
            if (given.count(key) > 0) {
                ++m_counts.PartsFailed;
                log(lines.at(k), rejectText(QStringLiteral("Teilbahn/Variante mehrfach: nur die erste Zeile importiert")));
                continue;
            }
            // ImportPartLine returns nothing, so the counter tells whether it refused. A refused
            // line leaves its part free, and a later line for the same part can still be taken.
            const int failed = m_counts.PartsFailed;
            ImportPartLine(lines.at(k));
            if (m_counts.PartsFailed == failed)
                given.insert(key);
        }
        // Must wait for the last part line, as it compares the stored rows with the snapshot, and
        // must precede the clearing below.
        if (taken)
            settleParts();
        // Done for refused blocks too. ImportCourseLine resets only the first two itself; values
        // left in the given sets would pass as given by the next block.
        m_courseBefore = false;
        m_partsBefore.clear();
        m_givenClimbs.clear();
        m_givenKms.clear();
    }
}

// Moves the position in the part table and lifts the range again at the end, so a caller that
// needs a certain row has to locate it afterwards.
TCourseImport::PartRows TCourseImport::readPartRows(int nr)
{
    db::Table &bt = m_t->bahnTeil;
    PartRows rows;
    bt.SetRange({nr}, {nr});
    for (bt.First(); !bt.Eof(); bt.Next()) {
        rows[{bt.FieldByName(QStringLiteral("TbNr")).AsInteger(), bt.FieldByName(QStringLiteral("Var")).AsString()}] =
            {partCodesOf(bt), bt.FieldByName(QStringLiteral("BahnKm")).AsFloat(),
             FieldAsIntDef(bt.FieldByName(QStringLiteral("BahnHm")))};
    }
    bt.CancelRange();
    return rows;
}

void TCourseImport::keepPartsBefore(int nr)
{
    m_partsBefore = readPartRows(nr);
    // Set even when the course had no part rows, which an empty snapshot alone could not tell from
    // a new course.
    m_courseBefore = true;
}

// Works on the snapshot alone, so part lines written earlier in the block do not affect the
// result. If 1A ran 31 32 over 4.0 km and 2A ran 33 34 over 5.0 km, and the file now gives 1A the
// codes 33 34, the result is 5.0 km.
TCourseImport::PartValues TCourseImport::valuesFollowingCodes(int tb, const QString &var, const QVector<int> &codes) const
{
    // A course read for the first time, or a part that runs the codes it
    // ran: its own values.
    if (!m_courseBefore)
        return {};
    const auto own = m_partsBefore.find({tb, var});
    if (own != m_partsBefore.end() && own->second.codes == codes)
        return {};
    // The part that ran these codes before, of the same number first.
    if (!codes.isEmpty()) {
        // The first pass looks only at parts of the same number, the second at all. Within a pass
        // the map order decides: the lowest part number, then the lowest letter.
        for (int pass = 0; pass < 2; ++pass) {
            for (const auto &[key, row] : m_partsBefore) {
                if (row.codes == codes && (pass == 1 || key.first == tb))
                    return {true, row.km, row.hm};
            }
        }
    }
    // Codes no part ran: what was typed for the part's old codes is no value
    // of these, and it starts as a new part (settleParts names a value no
    // part keeps). A part that had no codes yet keeps what was typed for it.
    if (own != m_partsBefore.end() && !own->second.codes.isEmpty())
        return {true, 0.0, -1};
    return {};
}

// Relies on m_current and the snapshot still belonging to the block just read. A course new in
// this run had nothing to lose, so it returns at once.
void TCourseImport::settleParts()
{
    if (!m_courseBefore)
        return;
    const int nr = m_current;
    const PartRows now = readPartRows(nr);
    db::Table &b = m_t->bahnen;
    const QString course = QString::number(nr) + u' '
                           + (b.Locate(kBahnNrField, nr) ? b.FieldByName(QStringLiteral("Bez")).AsString().trimmed() : QString());
    // the rows the course line's parts and variants took away
    for (const auto &[key, row] : m_partsBefore) {
        // Compared by number and letter, not by codes: going from 3 to 2 parts with 2 variants
        // counts 2.
        if (now.count(key) == 0)
            ++m_counts.PartsDeleted;
    }
    const auto given = [&](const std::set<std::pair<int, QString>> &rows, const std::pair<int, QString> &key) {
        return rows.count(key) > 0;
    };
    logLostValues(course, m_partsBefore, now, [&](const std::pair<int, QString> &key) { return given(m_givenClimbs, key); },
                  [&](const std::pair<int, QString> &key) { return given(m_givenKms, key); });
    logMovedRunners(course, now);
}

void TCourseImport::logLostValues(const QString &course, const PartRows &before, const PartRows &now,
                                  const std::function<bool(const std::pair<int, QString> &)> &climbGiven,
                                  const std::function<bool(const std::pair<int, QString> &)> &kmGiven, bool madeAnew)
{
    // A climb or length stood with the codes of its part. A part of the same
    // codes keeps it (or takes the file's); otherwise it is named, unless
    // the file gives that value for every part, so that no typed one could
    // stay anyway (courses made anew keep none: each is named).
    const auto everywhere = [&](const auto &givenFor) {
        // The test for empty is needed because all_of is true for no rows, which would silence the
        // log for a course left without parts.
        return !madeAnew && !now.empty()
               && std::all_of(now.begin(), now.end(), [&](const auto &row) { return givenFor(row.first); });
    };
    const bool climbsGiven = everywhere(climbGiven);
    const bool kmsGiven = everywhere(kmGiven);
    for (const auto &[key, row] : before) {
        // A value without codes has nothing to be followed by.
        if (row.codes.isEmpty())
            continue;
        bool climbKept = row.hm <= 0 || climbsGiven;
        bool kmKept = row.km <= 0.0 || kmsGiven;
        // Several parts may run the same codes now; one that keeps or is given the value is
        // enough, and climb and length may be settled by different parts.
        for (const auto &[nowKey, part] : now) {
            if (part.codes != row.codes)
                continue;
            climbKept = climbKept || part.hm == row.hm || climbGiven(nowKey);
            // Lengths are floating-point numbers, so they are compared with a small tolerance.
            kmKept = kmKept || std::abs(part.km - row.km) < 1e-9 || kmGiven(nowKey);
        }
        QStringList codes;
        for (int code : row.codes)
            codes << QString::number(code);
        // Gives for example "12 Lang: 2A 31 32 33: 120" once the value is appended.
        const QString part = course + QStringLiteral(": ") + QString::number(key.first) + key.second + u' ' + codes.join(u' ')
                             + QStringLiteral(": ");
        if (!climbKept)
            log(part + QString::number(row.hm), QStringLiteral("Steigung nicht uebernommen: keine Teilbahn laeuft diese Posten mehr"));
        if (!kmKept)
            log(part + FormatCourseKm(row.km), QStringLiteral("Laenge nicht uebernommen: keine Teilbahn laeuft diese Posten mehr"));
    }
}

// Goes from the changed parts to the category legs that run the course, then to the teams of those
// categories, and reads each such leg's variant string. It returns early when no part moved or no
// leg runs the course, which spares the pass over the teams.
void TCourseImport::logMovedRunners(const QString &course, const PartRows &now)
{
    // The variants whose codes the block changed: a runner already given
    // one of them now runs other controls.
    const int nr = m_current;
    std::set<std::pair<int, QString>> moved;
    for (const auto &[key, row] : m_partsBefore) {
        const auto it = now.find(key);
        // A row that is gone counts as moved as well; one that had no codes before does not, since
        // nobody could have been running it.
        if (!row.codes.isEmpty() && (it == now.end() || it->second.codes != row.codes))
            moved.insert(key);
    }
    if (moved.empty())
        return;
    // the legs that run the course, by category
    std::map<int, QList<int>> legs;
    db::Table &kat = m_t->kat;
    for (kat.First(); !kat.Eof(); kat.Next()) {
        // Keeps the field names built below within legs 1 to 10, whatever count is stored.
        const int anzL = std::clamp(kat.FieldByName(QStringLiteral("AnzL")).AsInteger(), 0, 10);
        for (int leg = 1; leg <= anzL; ++leg) {
            if (FieldAsIntDef(kat.FieldByName(kBahnNrField + QString::number(leg))) == nr)
                legs[kat.FieldByName(QStringLiteral("KatNr")).AsInteger()] << leg;
        }
    }
    if (legs.empty())
        return;
    db::Table &teiln = m_t->teiln;
    db::Table &st = m_t->teilnSt;
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        const auto k = legs.find(teiln.FieldByName(QStringLiteral("KatNr")).AsInteger());
        if (k == legs.end())
            continue;
        const int team = teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
        for (int leg : std::as_const(k->second)) {
            if (!st.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg}))
                continue;
            const QString var = st.FieldByName(QStringLiteral("Var")).AsString().trimmed();
            bool runsMoved = false;
            // The letter at position t belongs to part t + 1: "ABA" is looked up as 1A, 2B and 3A.
            // The loop stops at the first hit, so a runner gets one log row per course.
            for (qsizetype t = 0; t < var.size() && !runsMoved; ++t)
                runsMoved = moved.count({int(t) + 1, QString(var.at(t).toUpper())}) > 0;
            if (runsMoved)
                log(course + QStringLiteral(": ") + teiln.FieldByName(QStringLiteral("StartNr")).AsString() + u'.'
                        + QString::number(leg) + u' ' + var,
                    QStringLiteral("Bereits verteilte Variante laeuft jetzt andere Posten"));
        }
    }
}

} // namespace rdesk
