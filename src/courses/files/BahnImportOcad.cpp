#include "courses/files/BahnImport.h"

#include "courses/files/BahnImportRows.h"
#include "courses/model/BahnDb.h"
#include "data/PmDBComp.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "platform/db/Database.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

namespace rdesk {

using namespace courseimport;

// ---- OCAD relay export -----------------------------------------------------------

struct TCourseImport::OcadRun
{
    struct Leg
    {
        TOcadLeg leg;
        int idNr = -1;
        int katNr = -1;
        QString var;
    };
    struct Course
    {
        int bahnNr = -1; // given by planOcadCourses
        QString katKurz;
        int startCodeNr = -1;
        int zielStr = -1;
        int anzL = 0;
        QList<int> oldCourses; // the courses of its legs before, in leg order
        int replaces = -1;     // the dropped course whose number it takes
        bool unchanged = false; // that course is already what the file gives: it stays as it is
        QList<QList<QVector<int>>> sections;
        QList<QList<double>> km;
        PartRows rows; // the part rows to be written
        int fileClimb = -1; // the lines' climb, the first part's; -1 none
    };
    std::vector<TOcadLeg> all;     // every line read
    std::vector<Leg> legs;         // the lines of known runners
    std::map<int, QString> refused; // categories left as they were, with the reason
    std::map<int, Course> courses;  // the categories replaced, with their new course
    std::set<int> oldCourses;       // the courses these categories ran before
    std::set<int> dropped;          // those of them no category runs any more, deleted
    // Each of the old courses as it was. The course that takes a dropped
    // course's number keeps its start code and finish run-in where the file
    // gives nothing; a part keeps a climb the file does not give from the
    // old part that ran the same codes, whatever letter that part had.
    struct Kept
    {
        QString bez;
        int startCodeNr = -1, zielStr = -1, anzTb = 0, anzVar = 0;
        PartRows rows;
    };
    std::map<int, Kept> kept;
};

void TCourseImport::logKept(const QString &text)
{
    // Mode 0 took every course away before the lines were read. Should the
    // run be rolled back after all, Run says instead that nothing changed.
    if (m_options.Mode == 0) {
        m_undoneWhenRolledBack.append({m_log.size(), QStringLiteral("Kategorie bleibt unveraendert")});
        log(text, QStringLiteral("Kategorie bleibt ohne Bahn"));
    } else {
        log(text, QStringLiteral("Kategorie bleibt unveraendert"));
    }
}

void TCourseImport::readOcad(const QStringList &lines)
{
    m_counts.LinesInFile = int(lines.size());
    OcadRun run;
    readOcadLegs(lines, run);
    std::stable_sort(run.legs.begin(), run.legs.end(), [](const OcadRun::Leg &a, const OcadRun::Leg &b) {
        return std::tie(a.katNr, a.leg.StartNr, a.leg.LNr) < std::tie(b.katNr, b.leg.StartNr, b.leg.LNr);
    });
    // Second pass: per category one course, its parts and the variant strings.
    for (size_t from = 0; from < run.legs.size();) {
        size_t to = from;
        while (to < run.legs.size() && run.legs[to].katNr == run.legs[from].katNr)
            ++to;
        deriveOcadCourse(run, from, to);
        from = to;
    }
    keepOldCourses(run);
    planOcadCourses(run);
    dropReplacedCourses(run);
    createOcadCourses(run);
    writeOcadResults(run);
    clearUnlistedVariants(run);
    logOcadLines(run);
}

void TCourseImport::readOcadLegs(const QStringList &lines, OcadRun &run)
{
    db::Table &teiln = m_t->teiln;
    db::Table &st = m_t->teilnSt;
    db::Table &kat = m_t->kat;
    for (const QString &line : lines) {
        if (line.trimmed().isEmpty())
            continue;
        run.all.push_back(ParseOcadLine(line));
        const TOcadLeg &leg = run.all.back();
        QString rejected;
        try {
            if (leg.StartCodeNr > 0)
                ensureControl(leg.StartCodeNr);
            for (int code : leg.Codes)
                ensureControl(code);
        } catch (const LineRejected &r) {
            ++m_counts.CoursesFailed;
            log(line, r.message);
            rejected = r.message;
        }
        if (!leg.NumberOk || leg.StartNr < 0 || !teiln.Locate(QStringLiteral("StartNr"), leg.StartNr))
            continue;
        const int team = teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
        const int katNr = teiln.FieldByName(QStringLiteral("KatNr")).AsInteger();
        if (!kat.Locate(QStringLiteral("KatNr"), katNr))
            continue;
        // A line of the team whose leg or controls cannot be read leaves
        // the category as it was: its runner would keep a variant string
        // of the old course.
        if (leg.LNr < 1 || leg.Codes.isEmpty()) {
            run.refused.try_emplace(katNr, QStringLiteral("Zeile nicht lesbar"));
            log(line, QStringLiteral("Zeile nicht lesbar"));
            continue;
        }
        if (!st.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg.LNr}))
            continue;
        // A line that cannot be taken, or a second line of the same leg,
        // leaves its category as it was.
        const int idNr = st.FieldByName(QStringLiteral("IdNr")).AsInteger();
        if (!rejected.isEmpty()) {
            run.refused.try_emplace(katNr, rejected);
            continue;
        }
        if (std::any_of(run.legs.begin(), run.legs.end(), [&](const OcadRun::Leg &l) { return l.idNr == idNr; })) {
            run.refused.try_emplace(katNr, QStringLiteral("Doppelte Zeile fuer Startnummer und Strecke"));
            log(line, QStringLiteral("Doppelte Zeile fuer Startnummer und Strecke"));
            continue;
        }
        run.legs.push_back({leg, idNr, katNr, QString()});
    }
}

void TCourseImport::deriveOcadCourse(OcadRun &run, size_t from, size_t to)
{
    db::Table &kat = m_t->kat;
    const int katNr = run.legs[from].katNr;
    kat.Locate(QStringLiteral("KatNr"), katNr);
    const int anzL = std::clamp(kat.FieldByName(QStringLiteral("AnzL")).AsInteger(), 1, 10);
    const QString katKurz = kat.FieldByName(QStringLiteral("KatKurz")).AsString();
    // Everything is checked before the category's old course goes: a
    // category with an unsound line keeps its course and variant strings.
    QList<QVector<int>> seqs;
    for (size_t i = from; i < to; ++i)
        seqs << run.legs[i].leg.Codes;
    const QVector<int> joins = OcadJoinControls(seqs);
    QList<QList<QVector<int>>> sections;
    const QStringList vars = OcadVariantStrings(seqs, joins, anzL, &sections);
    QString reason;
    if (auto r = run.refused.find(katNr); r != run.refused.end())
        reason = r->second;
    else if (joins.size() > MaxCourseParts)
        reason = QStringLiteral("Mehr als 10 gemeinsame Posten: keine Bahn erzeugt");
    else if (joins.isEmpty())
        reason = QStringLiteral("Kein gemeinsamer Posten aller Strecken: keine Bahn erzeugt");
    else if (vars.contains(QString()))
        reason = QStringLiteral("Eine Strecke passt zu keiner Variante: keine Bahn erzeugt");
    if (!reason.isEmpty()) {
        ++m_counts.CoursesFailed;
        log(katKurz, reason);
        logKept(katKurz);
        run.refused.try_emplace(katNr, reason);
        for (size_t i = from; i < to; ++i)
            run.legs[i].var.clear();
        return;
    }
    // The courses the category's legs ran so far go once no category runs
    // them any more (dropReplacedCourses); its legs are given the new course
    // by createOcadCourses, so that a category whose course stays as it was
    // is not written.
    OcadRun::Course course;
    // (mode 0 takes every course away: the legs ran none)
    for (int i = 1; i <= anzL && m_options.Mode != 0; ++i) {
        const int old = FieldAsIntDef(kat.FieldByName(kBahnNrField + QString::number(i)));
        if (old > 0 && !course.oldCourses.contains(old))
            course.oldCourses << old;
        if (old > 0)
            run.oldCourses.insert(old);
    }

    const TOcadLeg &first = run.legs[from].leg;
    course.katKurz = katKurz;
    course.startCodeNr = first.StartCodeNr;
    course.zielStr = first.HasFinish ? int(std::lround(first.FinishKm * 1000.0)) : -1;
    course.anzL = anzL;
    course.sections = sections;
    course.km = QList<QList<double>>(joins.size(), QList<double>(anzL, 0.0));
    for (size_t i = from; i < to; ++i)
        run.legs[i].var = vars.at(qsizetype(i - from));
    run.courses[katNr] = course;
}

namespace {

QString ocadCourseName(const QString &katKurz)
{
    return (katKurz + u' ' + Translate(QStringLiteral("OCAD")) + u' ' + Translate(QStringLiteral("Bahn"))).left(30);
}

} // namespace

bool TCourseImport::usedBeyond(OcadRun &run, int bahnNr)
{
    // A leg of a category the run replaces runs its new course.
    db::Table &kat = m_t->kat;
    for (kat.First(); !kat.Eof(); kat.Next()) {
        const auto replaced = run.courses.find(kat.FieldByName(QStringLiteral("KatNr")).AsInteger());
        for (int i = 1; i <= 10; ++i) {
            if ((replaced == run.courses.end() || i > replaced->second.anzL)
                && FieldAsIntDef(kat.FieldByName(kBahnNrField + QString::number(i))) == bahnNr)
                return true;
        }
    }
    return false;
}

void TCourseImport::keepOldCourses(OcadRun &run)
{
    db::Table &b = m_t->bahnen;
    for (int old : run.oldCourses) {
        if (!b.Locate(kBahnNrField, old))
            continue;
        OcadRun::Kept &kept = run.kept[old];
        kept.bez = b.FieldByName(QStringLiteral("Bez")).AsString();
        kept.startCodeNr = FieldAsIntDef(b.FieldByName(QStringLiteral("StartCodeNr")));
        kept.zielStr = FieldAsIntDef(b.FieldByName(QStringLiteral("ZielStr")));
        kept.anzTb = FieldAsIntDef(b.FieldByName(QStringLiteral("AnzTb")));
        kept.anzVar = FieldAsIntDef(b.FieldByName(QStringLiteral("AnzVar")));
        kept.rows = readPartRows(old);
        if (usedBeyond(run, old)) {
            log(QString::number(old) + u' ' + kept.bez.trimmed(), QStringLiteral("Bahn wird noch verwendet: nicht geloescht"));
            continue;
        }
        run.dropped.insert(old);
    }
}

void TCourseImport::planOcadCourses(OcadRun &run)
{
    // A new course takes the number of the course its category ran when
    // that course goes, so that the numbers on maps and lists stay the same
    // from one import to the next.
    std::set<int> taken;
    for (auto &[katNr, course] : run.courses) {
        for (int old : std::as_const(course.oldCourses)) {
            if (run.dropped.count(old) > 0 && taken.insert(old).second) {
                course.bahnNr = old;
                course.replaces = old;
                break;
            }
        }
    }
    // The part lengths from the legs' distances.
    for (OcadRun::Leg &l : run.legs) {
        auto it = run.courses.find(l.katNr);
        if (it == run.courses.end() || l.var.isEmpty())
            continue;
        OcadRun::Course &c = it->second;
        qsizetype pos = 0;
        for (qsizetype t = 0; t < l.var.size(); ++t) {
            const int j = VariantNumber(l.var.at(t)) - 1;
            const qsizetype n = c.sections[t][j].size();
            double km = 0.0;
            for (qsizetype i = pos; i < pos + n && i < l.leg.Dists.size(); ++i)
                km += l.leg.Dists.at(i);
            if (t + 1 == l.var.size() && c.zielStr > 0)
                km += c.zielStr / 1000.0;
            c.km[t][j] = km;
            pos += n;
        }
    }
    for (auto &[katNr, c] : run.courses) {
        const auto replaced = run.kept.find(c.replaces);
        if (replaced != run.kept.end()) {
            if (c.startCodeNr <= 0)
                c.startCodeNr = replaced->second.startCodeNr;
            if (c.zielStr < 0)
                c.zielStr = replaced->second.zielStr;
        }
        int firstClimb = -1;
        for (const OcadRun::Leg &l : run.legs) {
            if (l.katNr == katNr) {
                firstClimb = l.leg.BahnHm;
                break;
            }
        }
        c.fileClimb = firstClimb;
        // The old parts whose climbs a part may keep: those of the replaced
        // course first, then those of the category's other old courses.
        QList<const PartRows *> oldRows;
        if (replaced != run.kept.end())
            oldRows << &replaced->second.rows;
        for (int old : std::as_const(c.oldCourses)) {
            const auto k = run.kept.find(old);
            if (k != run.kept.end() && old != c.replaces)
                oldRows << &k->second.rows;
        }
        // A climb the file does not give (it gives the first part's only)
        // stays with the codes it was typed for: first the part of the same
        // number and letter, then of the same number, then any part.
        const auto keptClimb = [&](int part, const QString &letter, const QVector<int> &codes, int &climb) {
            for (int pass = 0; pass < 3; ++pass) {
                for (const PartRows *rows : std::as_const(oldRows)) {
                    for (const auto &[key, row] : *rows) {
                        if (row.codes != codes || (pass < 2 && key.first != part) || (pass == 0 && key.second != letter)
                            || (pass > 0 && codes.isEmpty()))
                            continue;
                        climb = row.hm;
                        return;
                    }
                }
            }
        };
        for (int t = 0; t < int(c.sections.size()); ++t) {
            for (int j = 0; j < c.anzL && j < c.sections[t].size(); ++j) {
                const QString letter(VariantLetter(j + 1));
                PartRow row{c.sections[t][j], c.km[t][j], t == 0 ? firstClimb : 0};
                if (t > 0 || firstClimb < 0)
                    keptClimb(t + 1, letter, row.codes, row.hm);
                c.rows[{t + 1, letter}] = row;
            }
        }
        // The course it replaces may already be what the file gives.
        if (replaced != run.kept.end()) {
            const OcadRun::Kept &k = replaced->second;
            bool same = k.bez == ocadCourseName(c.katKurz) && k.startCodeNr == c.startCodeNr && k.zielStr == c.zielStr
                        && k.anzTb == int(c.sections.size()) && k.anzVar == c.anzL && k.rows.size() == c.rows.size();
            for (auto it = c.rows.begin(); same && it != c.rows.end(); ++it) {
                const auto was = k.rows.find(it->first);
                same = was != k.rows.end() && was->second.codes == it->second.codes && was->second.hm == it->second.hm
                       && std::abs(was->second.km - it->second.km) < 1e-9;
            }
            c.unchanged = same;
        }
    }
}

void TCourseImport::dropReplacedCourses(OcadRun &run)
{
    db::Table &b = m_t->bahnen;
    for (int old : run.dropped) {
        // a course the file gives as it is stays
        if (std::any_of(run.courses.begin(), run.courses.end(),
                        [&](const auto &c) { return c.second.replaces == old && c.second.unchanged; }))
            continue;
        if (!b.Locate(kBahnNrField, old))
            continue;
        const QString text = QString::number(old) + u' ' + b.FieldByName(QStringLiteral("Bez")).AsString().trimmed();
        logLostOcadClimbs(run, old, text);
        m_counts.PartsDeleted += int(run.kept.at(old).rows.size());
        DeleteCourseParts(m_t->bahnTeil, old);
        b.Locate(kBahnNrField, old);
        b.Delete();
        log(text, QStringLiteral("Bahn geloescht"));
    }
}

void TCourseImport::logLostOcadClimbs(OcadRun &run, int old, const QString &course)
{
    // The course goes: a climb typed for its parts stays where a new course
    // of a category that ran it has a part of the same codes. The lines give
    // the lengths of every part and the climb of the first, so a length is
    // never typed for a derived course, and a climb only where a new course
    // has more than one part or the lines give none.
    PartRows now; // the parts of those courses, numbered through
    std::set<std::pair<int, QString>> given;
    for (const auto &[katNr, c] : run.courses) {
        if (!c.oldCourses.contains(old))
            continue;
        for (const auto &[key, row] : c.rows) {
            const std::pair<int, QString> newKey{int(now.size()), key.second};
            now[newKey] = row;
            if (key.first == 1 && c.fileClimb >= 0)
                given.insert(newKey);
        }
    }
    logLostValues(course, run.kept.at(old).rows, now,
                  [&](const std::pair<int, QString> &key) { return given.count(key) > 0; },
                  [](const std::pair<int, QString> &) { return true; });
}

void TCourseImport::createOcadCourses(OcadRun &run)
{
    db::Table &kat = m_t->kat;
    db::Table &b = m_t->bahnen;
    const auto setLegs = [&](int katNr, const OcadRun::Course &course) {
        if (kat.Locate(QStringLiteral("KatNr"), katNr)) {
            kat.Edit();
            for (int i = 1; i <= course.anzL; ++i) {
                kat.FieldByName(kBahnNrField + QString::number(i)).SetAsInteger(course.bahnNr);
                m_legsGiven.insert({katNr, i});
            }
            PostIfChanged(kat);
        }
    };
    const auto create = [&](int katNr, const OcadRun::Course &course) {
        // It is named after its category, whatever the course before was
        // called.
        b.Append();
        m_daten.SetBahnenDefaults(b);
        b.FieldByName(kBahnNrField).SetAsInteger(course.bahnNr);
        b.FieldByName(QStringLiteral("Bez")).SetAsString(ocadCourseName(course.katKurz));
        b.FieldByName(QStringLiteral("StartCodeNr")).SetAsInteger(course.startCodeNr);
        b.FieldByName(QStringLiteral("ZielStr")).SetAsInteger(course.zielStr);
        b.FieldByName(QStringLiteral("AnzVar")).SetAsInteger(course.anzL);
        b.FieldByName(QStringLiteral("AnzTb")).SetAsInteger(int(course.sections.size()));
        b.Post();
        ++m_counts.CoursesInserted;
        setLegs(katNr, course);
    };
    // The courses that take the number of the one they replace are made
    // first, so that no automatic number takes one of them.
    for (auto &[katNr, course] : run.courses) {
        if (course.replaces <= 0)
            continue;
        const QString text = QString::number(course.bahnNr) + u' ' + ocadCourseName(course.katKurz);
        if (course.unchanged) {
            ++m_counts.CoursesChanged;
            ++m_counts.CoursesUnchanged;
            log(text, QStringLiteral("Bahn unveraendert"));
            setLegs(katNr, course);
            continue;
        }
        log(text, QStringLiteral("Neue Bahn unter der Nummer der geloeschten Bahn"));
        create(katNr, course);
    }
    // The others (a new category, a course still run elsewhere, the second
    // category of a course two of them ran) take the next automatic number.
    for (auto &[katNr, course] : run.courses) {
        if (course.bahnNr > 0)
            continue;
        course.bahnNr = nextAutoNumber();
        create(katNr, course);
    }
}

void TCourseImport::writeOcadResults(OcadRun &run)
{
    db::Table &st = m_t->teilnSt;
    db::Table &b = m_t->bahnen;
    db::Table &bt = m_t->bahnTeil;
    // Third pass: the runners' variant strings and the part rows.
    for (const OcadRun::Leg &l : run.legs) {
        if (run.courses.count(l.katNr) == 0 || l.var.isEmpty() || !st.Locate(QStringLiteral("IdNr"), l.idNr)
            || st.FieldByName(QStringLiteral("Var")).AsString() == l.var)
            continue;
        st.Edit();
        st.FieldByName(QStringLiteral("Var")).SetAsString(l.var);
        st.Post();
    }
    for (auto &[katNr, c] : run.courses) {
        const int rows = int(c.rows.size());
        if (c.unchanged) {
            m_counts.PartLines += rows;
            m_counts.PartsChanged += rows;
            m_counts.PartsUnchanged += rows;
            continue;
        }
        if (!b.Locate(kBahnNrField, c.bahnNr))
            continue;
        SyncCourseParts(m_daten, bt, c.bahnNr, c.bahnNr, int(c.sections.size()), c.anzL);
        for (const auto &[key, row] : c.rows) {
            if (!bt.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{c.bahnNr, key.first, key.second}))
                continue;
            // the lines give every length and the first part's climb
            m_fileKms.insert({c.bahnNr, key.first, key.second});
            if (key.first == 1 && c.fileClimb >= 0)
                m_fileClimbs.insert({c.bahnNr, key.first, key.second});
            ++m_counts.PartLines;
            ++m_counts.PartsInserted; // a new course's row
            bt.Edit();
            for (int i = 0; i < MaxPartCodes; ++i)
                bt.FieldByName(codeField(i + 1)).SetAsInteger(i < row.codes.size() ? row.codes.at(i) : -1);
            bt.FieldByName(QStringLiteral("BahnHm")).SetAsInteger(row.hm);
            bt.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(row.km);
            bt.Post();
        }
    }
}

void TCourseImport::clearUnlistedVariants(OcadRun &run)
{
    // The runners of a replaced category that the file does not name keep
    // no variant string of the old course.
    db::Table &teiln = m_t->teiln;
    db::Table &st = m_t->teilnSt;
    if (m_options.Mode == 0) {
        // Mode 0 takes every course away: every runner the run gives no new
        // variant loses hers (settleModeZero).
        for (const OcadRun::Leg &l : run.legs) {
            if (run.courses.count(l.katNr) > 0 && !l.var.isEmpty())
                m_variantsGiven.insert(l.idNr);
        }
        return;
    }
    std::set<int> listed;
    for (const OcadRun::Leg &l : run.legs)
        listed.insert(l.idNr);
    for (teiln.First(); !teiln.Eof(); teiln.Next()) {
        const auto c = run.courses.find(teiln.FieldByName(QStringLiteral("KatNr")).AsInteger());
        if (c == run.courses.end())
            continue;
        const int team = teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
        for (int leg = 1; leg <= c->second.anzL; ++leg) {
            if (!st.Locate(QStringLiteral("StIdNr;LNr"), QVariantList{team, leg})
                || listed.count(st.FieldByName(QStringLiteral("IdNr")).AsInteger()) > 0
                || st.FieldByName(QStringLiteral("Var")).AsString().isEmpty())
                continue;
            st.Edit();
            st.FieldByName(QStringLiteral("Var")).SetAsString(QString());
            st.Post();
            log(teiln.FieldByName(QStringLiteral("StartNr")).AsString() + u'.' + QString::number(leg),
                QStringLiteral("Keine Zeile in der Datei: Variante geloescht"));
        }
    }
}

void TCourseImport::logOcadLines(OcadRun &run)
{
    // Lines whose leg got no course are logged.
    db::Table &teiln = m_t->teiln;
    db::Table &st = m_t->teilnSt;
    db::Table &kat = m_t->kat;
    for (const TOcadLeg &leg : run.all) {
        QString message;
        if (!leg.NumberOk || leg.StartNr < 0 || !teiln.Locate(QStringLiteral("StartNr"), leg.StartNr)) {
            message = QStringLiteral("Startnummer unbekannt");
        } else if (!kat.Locate(QStringLiteral("KatNr"), teiln.FieldByName(QStringLiteral("KatNr")).AsInteger())) {
            message = QStringLiteral("Kategorie unbekannt");
        } else if (run.refused.count(teiln.FieldByName(QStringLiteral("KatNr")).AsInteger()) > 0) {
            ++m_counts.StartNrFailed;
            logKept(leg.Line);
            continue;
        } else if (!st.Locate(QStringLiteral("StIdNr;LNr"),
                              QVariantList{teiln.FieldByName(QStringLiteral("IdNr")).AsInteger(), leg.LNr})) {
            message = QStringLiteral("Laeufer nicht gefunden");
        } else if (st.FieldByName(QStringLiteral("Var")).AsString().isEmpty()) {
            message = QStringLiteral("Bahn wurde nicht importiert");
        }
        if (message.isEmpty()) {
            ++m_counts.StartNrAssigned;
        } else {
            ++m_counts.StartNrFailed;
            log(leg.Line, message);
        }
    }
}

} // namespace rdesk
