// Courses read again and again, generated: random forked courses (parts with
// forks, or a course given as its variations) with climbs and lengths typed
// between the reads, and controls (descriptions, kinds, symbols, controls of
// no course), spare-control pairs and courses of category legs typed too;
// files that keep, reorder, rename, drop, add or change codes of variants
// and parts, or leave a course out, read through the course import window
// as a course file, as course data (sections or variations) and as an OCAD
// relay export, in the modes "Loeschen und neu erzeugen", "Nur vorhandene
// aendern" and "Hinzufuegen und aendern", with the controls made anew (the
// window's default) or kept. After each read an oracle that looks only at
// the tables before and after, at the file it wrote and at the window's log
// checks:
// - a climb or length stands on a part only when the file gives it there or
//   it stood before on a part of the same course with the same codes (a part
//   that had no codes may keep its own); made anew (mode 0), a part keeps
//   none;
// - a value stored for codes that no part of the course keeps it with is
//   named in the log (where the file does not give that value for every
//   part, every such value must be), and no value kept is named;
// - each value typed for a control stays with it, or the control is one the
//   file uses made anew, or it is deleted, and the log names each typed value
//   so taken away (and each control deleted); no course part, course start
//   or spare-control pair uses a code that is no control after the read; the
//   pairs stay as they were;
// - mode 0 names the courses of the category legs it takes away, an OCAD read
//   each runner's variant it clears;
// - the summary's counts are the rows the read wrote: courses inserted and
//   changed, part rows written and deleted, controls added, made anew and
//   deleted, courses and parts left as they were; no row is written without
//   a change;
// - the same file read again loses nothing and names nothing, and writes no
//   row of any table; made anew (mode 0), the courses are written again as
//   they were.
// RDESK_COURSE_READ_SCENARIOS (reads per kind of file) and
// RDESK_COURSE_READ_SEED make longer runs.

#include "BahnImportWindowFixture.h"

#include "courses/descriptions/IOFSymbols.h"
#include "courses/files/BahnDatei.h"
#include "data/WKInterface.h"
#include "platform/db/Database.h"

#include <QSqlQuery>
#include <QSqlRecord>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <set>

using namespace rdesk;

namespace course_read_again {

using Codes = QList<int>;

enum class FileKind { Csv, XmlSections, XmlVariations, Ocad };

const char *kindName(FileKind kind)
{
    switch (kind) {
    case FileKind::Csv:
        return "course file";
    case FileKind::XmlSections:
        return "course data in sections";
    case FileKind::XmlVariations:
        return "course data in variations";
    case FileKind::Ocad:
        break;
    }
    return "OCAD relay export";
}

const char *kindButton(FileKind kind)
{
    return kind == FileKind::Csv ? "rb_CSV" : kind == FileKind::Ocad ? "rb_OCAD" : "rb_CondesXML";
}

int envNumber(const char *name, int fallback)
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue(name, &ok);
    return ok && n > 0 ? n : fallback;
}

class Random
{
public:
    explicit Random(unsigned seed) : m_g(seed) {}
    int operator()(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(m_g); }
    bool chance(double p) { return std::bernoulli_distribution(p)(m_g); }
    template <typename T> void shuffle(QList<T> &list) { std::shuffle(list.begin(), list.end(), m_g); }

private:
    std::mt19937 m_g;
};

QString joined(const Codes &codes, QChar separator)
{
    QStringList texts;
    for (int code : codes)
        texts << QString::number(code);
    return texts.join(separator);
}

QString letter(int j)
{
    return QString(QChar(char16_t(u'A' + j)));
}

// ---- What the next file gives ---------------------------------------------------

// One course of the file. Each fork of a part ends with the part's join code,
// so that the ways through the course meet there.
struct GenCourse
{
    int nr = 1;
    QString name;
    QList<QList<Codes>> parts;   // per part its forks (sections, OCAD)
    QList<Codes> variations;     // course data in variations: the ways through it
    std::map<Codes, int> climbs; // course file: the climb its lines give a fork
    std::map<Codes, double> kms; // course file: the length its lines give a fork
    // OCAD: the course of category `nr` ("H<nr>"), whose teams run
    // their legs in `draw`: per team and leg the fork of each part
    int legs = 2;
    int teams = 1;
    int firstTeam = 1; // start number
    QList<QList<QList<int>>> draw;
    bool leftOut = false; // not in the file this time
};

struct Generated
{
    FileKind kind = FileKind::Csv;
    QList<GenCourse> courses;
    bool legLengths = false; // course data: leg lengths given
    bool ocadClimb = false;  // OCAD: the lines give a climb
    int nextCode = 31;

    int fresh() { return nextCode++; }
    int variantCount(const GenCourse &c) const
    {
        int n = 1;
        for (const QList<Codes> &part : c.parts)
            n = std::max(n, int(part.size()));
        return n;
    }
};

// The length of the leg to a code, in metres (the same for the same code).
int legMetres(int code)
{
    return 100 + (code * 37) % 700;
}

QString courseFileText(const Generated &g)
{
    QString text = CourseFileFormatLines(TInterfaceOptions{}) + QStringLiteral("\r\n");
    for (const GenCourse &c : g.courses) {
        if (c.leftOut)
            continue;
        const int variants = g.variantCount(c);
        text += QStringLiteral("%1;\"%2\";1;120;%3;%4;\r\n").arg(c.nr).arg(c.name).arg(variants).arg(c.parts.size());
        for (qsizetype t = 0; t < c.parts.size(); ++t) {
            for (int j = 0; j < variants; ++j) {
                const Codes &fork = c.parts[t][j % c.parts[t].size()];
                const auto km = c.kms.find(fork);
                const auto hm = c.climbs.find(fork);
                text += QStringLiteral("%1;%2;%3;%4;%5;%6;\r\n")
                            .arg(c.nr)
                            .arg(t + 1)
                            .arg(letter(j), km == c.kms.end() ? QString() : QString::number(km->second, 'f', 2),
                                 hm == c.climbs.end() ? QString() : QString::number(hm->second), joined(fork, u';'));
            }
        }
        text += QStringLiteral("//***\r\n");
    }
    return text;
}

QString xmlControls(const Generated &g, const Codes &codes)
{
    QString out;
    for (int code : codes) {
        out += QStringLiteral("<CourseControl><ControlCode>%1</ControlCode>").arg(code);
        if (g.legLengths)
            out += QStringLiteral("<LegLength>%1</LegLength>").arg(legMetres(code));
        out += QStringLiteral("</CourseControl>");
    }
    return out;
}

QString courseDataText(const Generated &g)
{
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE CourseData SYSTEM \"IOFdata.dtd\">\n"
                                 "<CourseData>\n");
    for (const GenCourse &c : g.courses) {
        if (c.leftOut)
            continue;
        // the import numbers a course after its id + 1
        doc += QStringLiteral("<Course><CourseName>%1</CourseName><CourseId>%2</CourseId>\n").arg(c.name).arg(c.nr - 1);
        if (g.kind == FileKind::XmlVariations) {
            for (qsizetype v = 0; v < c.variations.size(); ++v)
                doc += QStringLiteral("<CourseVariation><CourseVariationId>%1</CourseVariationId><StartPointCode>S1</StartPointCode>"
                                      "%2<DistanceToFinish>120</DistanceToFinish></CourseVariation>\n")
                           .arg(v + 1)
                           .arg(xmlControls(g, c.variations.at(v)));
        } else {
            doc += QStringLiteral("<CourseSectionList><StartPointCode>S1</StartPointCode>");
            for (qsizetype t = 0; t < c.parts.size(); ++t) {
                doc += QStringLiteral("<CourseSection><CourseSectionId>%1</CourseSectionId>").arg(t + 1);
                for (qsizetype j = 0; j < c.parts.at(t).size(); ++j)
                    doc += QStringLiteral("<CourseBranch><CourseBranchId>%1</CourseBranchId>%2</CourseBranch>")
                               .arg(letter(int(j)), xmlControls(g, c.parts[t][j]));
                doc += QStringLiteral("</CourseSection>\n");
            }
            doc += QStringLiteral("<DistanceToFinish>120</DistanceToFinish></CourseSectionList>\n");
        }
        doc += QStringLiteral("</Course>\n");
    }
    return doc + QStringLiteral("</CourseData>\n");
}

QString ocadText(const Generated &g)
{
    QStringList lines;
    for (const GenCourse &c : g.courses) {
        if (c.leftOut)
            continue;
        for (int team = 0; team < c.teams; ++team) {
            for (int leg = 0; leg < c.legs; ++leg) {
                QString line = QStringLiteral("1;\"Staffel\";%1.%2;x;%3;S1;")
                                   .arg(c.firstTeam + team)
                                   .arg(leg + 1)
                                   .arg(g.ocadClimb ? QStringLiteral("140") : QString());
                for (qsizetype t = 0; t < c.parts.size(); ++t) {
                    for (int code : c.parts[t][c.draw[team][leg][t]])
                        line += QStringLiteral("%1;%2;").arg(legMetres(code) / 1000.0, 0, 'f', 3).arg(code);
                }
                lines << line + QStringLiteral("0.120;F1");
            }
        }
    }
    return lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n");
}

QString fileText(const Generated &g)
{
    switch (g.kind) {
    case FileKind::Csv:
        return courseFileText(g);
    case FileKind::XmlSections:
    case FileKind::XmlVariations:
        return courseDataText(g);
    case FileKind::Ocad:
        break;
    }
    return ocadText(g);
}

// ---- Building and changing the courses ------------------------------------------

Codes newFork(Generated &g, Random &rnd, int join)
{
    Codes fork;
    for (int n = rnd(1, 3); n > 0; --n)
        fork << g.fresh();
    return fork << join;
}

QList<Codes> newPart(Generated &g, Random &rnd, int forks)
{
    const int join = g.fresh();
    QList<Codes> part;
    for (int j = 0; j < forks; ++j)
        part << newFork(g, rnd, join);
    return part;
}

int maxForks(const Generated &g, const GenCourse &c)
{
    return g.kind == FileKind::Ocad ? std::min(3, c.legs) : 3;
}

// The ways through a course: every combination of its forks when they are
// few, else the course's variants (way j runs fork j of each part, as far as
// it has one).
QList<Codes> variationsOf(const GenCourse &c)
{
    int product = 1;
    int variants = 1;
    for (const QList<Codes> &part : c.parts) {
        product *= int(part.size());
        variants = std::max(variants, int(part.size()));
    }
    QList<Codes> ways;
    if (product <= 12) {
        for (int n = 0; n < product; ++n) {
            Codes way;
            int rest = n;
            for (const QList<Codes> &part : c.parts) {
                way += part.at(rest % part.size());
                rest /= int(part.size());
            }
            ways << way;
        }
    } else {
        for (int j = 0; j < variants; ++j) {
            Codes way;
            for (const QList<Codes> &part : c.parts)
                way += part.at(j % part.size());
            ways << way;
        }
    }
    return ways;
}

void redraw(GenCourse &c, Random &rnd)
{
    c.draw.clear();
    for (int team = 0; team < c.teams; ++team) {
        QList<int> offsets;
        for (const QList<Codes> &part : c.parts)
            offsets << rnd(0, int(part.size()) - 1);
        QList<QList<int>> legs;
        for (int leg = 0; leg < c.legs; ++leg) {
            QList<int> forks;
            for (qsizetype t = 0; t < c.parts.size(); ++t)
                forks << (leg + offsets.at(t)) % int(c.parts.at(t).size());
            legs << forks;
        }
        c.draw << legs;
    }
}

// The climbs and lengths the course file's lines give: some forks get them.
void pickFileValues(GenCourse &c, Random &rnd)
{
    c.climbs.clear();
    c.kms.clear();
    const double climbShare = rnd(0, 2) / 2.0, kmShare = rnd(0, 2) / 2.0;
    for (const QList<Codes> &part : std::as_const(c.parts)) {
        for (const Codes &fork : part) {
            if (rnd.chance(climbShare))
                c.climbs[fork] = rnd(1, 400);
            if (rnd.chance(kmShare))
                c.kms[fork] = rnd(10, 990) / 100.0;
        }
    }
}

Generated newScenario(FileKind kind, Random &rnd)
{
    Generated g;
    g.kind = kind;
    g.ocadClimb = rnd.chance(0.5);
    g.legLengths = rnd.chance(0.5);
    const int courses = rnd(1, 2);
    for (int n = 1; n <= courses; ++n) {
        GenCourse c;
        c.nr = n;
        c.name = QStringLiteral("Bahn %1").arg(QChar(char16_t(u'K' + n)));
        if (kind == FileKind::Ocad) {
            c.legs = rnd(2, 4);
            c.teams = rnd(1, 2);
            c.firstTeam = g.courses.isEmpty() ? 1 : g.courses.last().firstTeam + g.courses.last().teams;
        }
        for (int t = rnd(1, kind == FileKind::Csv ? 4 : 3); t > 0; --t)
            c.parts << newPart(g, rnd, rnd(1, maxForks(g, c)));
        if (kind == FileKind::XmlVariations)
            c.variations = variationsOf(c);
        if (kind == FileKind::Csv)
            pickFileValues(c, rnd);
        if (kind == FileKind::Ocad)
            redraw(c, rnd);
        g.courses << c;
    }
    return g;
}

// One change of the file; a short text of what it did.
QString mutateSections(Generated &g, GenCourse &c, Random &rnd)
{
    const int t = rnd(0, int(c.parts.size()) - 1);
    QList<Codes> &part = c.parts[t];
    switch (rnd(0, 10)) {
    case 0:
        rnd.shuffle(part);
        return QStringLiteral("forks of part %1 reordered").arg(t + 1);
    case 1: {
        Codes &fork = part[rnd(0, int(part.size()) - 1)];
        if (fork.size() > 1)
            fork[rnd(0, int(fork.size()) - 2)] = g.fresh();
        else
            fork.prepend(g.fresh());
        return QStringLiteral("a code of part %1 changed").arg(t + 1);
    }
    case 2: {
        const int join = g.fresh();
        for (Codes &fork : part)
            fork.last() = join;
        return QStringLiteral("the join code of part %1 changed").arg(t + 1);
    }
    case 3:
        if (part.size() > 1) {
            part.removeAt(rnd(0, int(part.size()) - 1));
            return QStringLiteral("a fork of part %1 dropped").arg(t + 1);
        }
        [[fallthrough]];
    case 4:
        if (part.size() < maxForks(g, c)) {
            part.insert(rnd(0, int(part.size())), newFork(g, rnd, part.front().last()));
            return QStringLiteral("a fork added to part %1").arg(t + 1);
        }
        return QStringLiteral("kept");
    case 5:
        if (c.parts.size() > 1) {
            c.parts.removeAt(t);
            return QStringLiteral("part %1 dropped").arg(t + 1);
        }
        [[fallthrough]];
    case 6:
        if (c.parts.size() < (g.kind == FileKind::Csv ? 4 : 3)) {
            c.parts.insert(rnd(0, int(c.parts.size())), newPart(g, rnd, rnd(1, maxForks(g, c))));
            return QStringLiteral("a part added");
        }
        return QStringLiteral("kept");
    case 7:
        if (g.kind != FileKind::Ocad) {
            c.name = QStringLiteral("Bahn %1").arg(g.fresh());
            return QStringLiteral("renamed");
        }
        redraw(c, rnd);
        return QStringLiteral("drawn anew");
    case 8:
        if (g.kind == FileKind::Csv)
            pickFileValues(c, rnd);
        else if (g.kind == FileKind::Ocad)
            g.ocadClimb = !g.ocadClimb;
        else
            g.legLengths = !g.legLengths;
        return QStringLiteral("values of the file changed");
    case 9:
        if (c.parts.size() > 1) {
            const int other = (t + 1) % int(c.parts.size());
            c.parts.swapItemsAt(t, other);
            return QStringLiteral("parts %1 and %2 exchanged").arg(t + 1).arg(other + 1);
        }
        return QStringLiteral("kept");
    default:
        return QStringLiteral("kept");
    }
}

QString mutateVariations(Generated &g, GenCourse &c, Random &rnd)
{
    const int v = rnd(0, int(c.variations.size()) - 1);
    switch (rnd(0, 6)) {
    case 0:
        rnd.shuffle(c.variations);
        return QStringLiteral("variations reordered");
    case 1:
        c.variations[v][rnd(0, int(c.variations[v].size()) - 1)] = g.fresh();
        return QStringLiteral("a code of variation %1 changed").arg(v + 1);
    case 2:
        if (c.variations.size() > 1) {
            c.variations.removeAt(v);
            return QStringLiteral("variation %1 dropped").arg(v + 1);
        }
        [[fallthrough]];
    case 3:
        // beyond ten ways with forks that depend on each other a course
        // cannot be cut into parts and is refused
        for (int n = rnd(1, 3); n > 0 && c.variations.size() < 12; --n) {
            Codes way = c.variations.at(v);
            way[rnd(0, int(way.size()) - 1)] = g.fresh();
            c.variations.insert(rnd(0, int(c.variations.size())), way);
        }
        return QStringLiteral("variations added");
    case 4:
        c.name = QStringLiteral("Bahn %1").arg(g.fresh());
        return QStringLiteral("renamed");
    case 5:
        g.legLengths = !g.legLengths;
        return QStringLiteral("leg lengths changed");
    default:
        return QStringLiteral("kept");
    }
}

// A course of the file left out, or one left out given again; at least one
// course stays in the file.
QString leaveOut(Generated &g, Random &rnd)
{
    if (g.courses.size() < 2 || !rnd.chance(0.5))
        return {};
    GenCourse &c = g.courses[rnd(0, int(g.courses.size()) - 1)];
    if (c.leftOut) {
        c.leftOut = false;
        return QStringLiteral("course %1 in the file again").arg(c.nr);
    }
    if (std::count_if(g.courses.begin(), g.courses.end(), [](const GenCourse &o) { return !o.leftOut; }) < 2)
        return {};
    c.leftOut = true;
    return QStringLiteral("course %1 left out").arg(c.nr);
}

QString mutate(Generated &g, Random &rnd)
{
    QStringList done;
    if (const QString out = leaveOut(g, rnd); !out.isEmpty())
        done << out;
    for (int n = rnd(0, 2); n > 0; --n) {
        GenCourse &c = g.courses[rnd(0, int(g.courses.size()) - 1)];
        done << QStringLiteral("course %1: ").arg(c.nr)
                    + (g.kind == FileKind::XmlVariations ? mutateVariations(g, c, rnd) : mutateSections(g, c, rnd));
    }
    for (GenCourse &c : g.courses) {
        if (g.kind != FileKind::Ocad)
            break;
        // the legs run the parts as they are now
        if (c.draw.front().front().size() != c.parts.size())
            redraw(c, rnd);
        for (QList<QList<int>> &team : c.draw)
            for (QList<int> &leg : team)
                for (qsizetype t = 0; t < leg.size(); ++t)
                    leg[t] = std::min(leg[t], int(c.parts.at(t).size()) - 1);
    }
    return done.isEmpty() ? QStringLiteral("kept") : done.join(QStringLiteral("; "));
}

// ---- The tables as the oracle sees them -----------------------------------------

struct StoredRow
{
    qint64 version = 0;
    QVariantMap values;
};
using TableRows = std::map<qint64, StoredRow>; // by row id
using Snapshot = std::map<QString, TableRows>;

const char *const kTables[] = {"Bahnen", "BahnTeil", "Kat", "PosBes", "PosReserv", "Teiln", "TeilnSt"};

struct PartRow
{
    qint64 rid = 0;
    int tb = 0;
    QString var;
    double km = 0.0;
    int hm = -1;
    Codes codes;
};

int intOf(const QVariant &v, int none = -1)
{
    return v.isNull() ? none : v.toInt();
}

QList<PartRow> partRowsOf(const Snapshot &s, int nr)
{
    QList<PartRow> rows;
    for (const auto &[rid, row] : s.at(QStringLiteral("BahnTeil"))) {
        if (intOf(row.values.value(QStringLiteral("BahnNr"))) != nr)
            continue;
        PartRow p;
        p.rid = rid;
        p.tb = intOf(row.values.value(QStringLiteral("TbNr")));
        p.var = row.values.value(QStringLiteral("Var")).toString();
        p.km = row.values.value(QStringLiteral("BahnKm")).toDouble();
        p.hm = intOf(row.values.value(QStringLiteral("BahnHm")));
        for (int i = 1; i <= 64; ++i) {
            const int code = intOf(row.values.value(QStringLiteral("CodeNr%1").arg(i)));
            if (code <= 0)
                break;
            p.codes << code;
        }
        rows << p;
    }
    return rows;
}

std::optional<std::pair<qint64, StoredRow>> courseRowOf(const Snapshot &s, int nr)
{
    for (const auto &[rid, row] : s.at(QStringLiteral("Bahnen"))) {
        if (intOf(row.values.value(QStringLiteral("BahnNr"))) == nr)
            return std::pair{rid, row};
    }
    return std::nullopt;
}

struct TableDiff
{
    std::set<qint64> inserted, deleted, written;
    int writtenUnchanged = 0;
};

TableDiff diffOf(const TableRows &before, const TableRows &after)
{
    TableDiff d;
    for (const auto &[rid, row] : after) {
        const auto was = before.find(rid);
        if (was == before.end()) {
            d.inserted.insert(rid);
        } else if (was->second.version != row.version) {
            d.written.insert(rid);
            if (was->second.values == row.values)
                ++d.writtenUnchanged;
        }
    }
    for (const auto &[rid, row] : before) {
        if (after.count(rid) == 0)
            d.deleted.insert(rid);
    }
    return d;
}

// The log's messages for a value no part keeps.
QString climbLost()
{
    return Translate(QStringLiteral("Steigung nicht uebernommen: keine Teilbahn laeuft diese Posten mehr"));
}

QString kmLost()
{
    return Translate(QStringLiteral("Laenge nicht uebernommen: keine Teilbahn laeuft diese Posten mehr"));
}

bool sameValue(double a, double b)
{
    return std::abs(a - b) < 1e-9;
}

// A table's rows by their values (without their automatic numbers), to
// compare rows made anew with those they replace.
QStringList contentOf(const TableRows &rows)
{
    QStringList out;
    for (const auto &[rid, row] : rows) {
        QStringList cells;
        for (auto it = row.values.begin(); it != row.values.end(); ++it) {
            if (it.key() != QLatin1String("IdNr"))
                cells << it.key() + u'=' + it.value().toString();
        }
        out << cells.join(u'|');
    }
    out.sort();
    return out;
}

// ---- Controls, spare-control pairs and the courses of the legs ----------------

// The values of a control: every field of the control table but its code.
using ControlValues = std::map<QString, QString>;

std::map<int, ControlValues> controlsOf(const Snapshot &s)
{
    std::map<int, ControlValues> controls;
    for (const auto &[rid, row] : s.at(QStringLiteral("PosBes"))) {
        ControlValues values;
        for (auto it = row.values.begin(); it != row.values.end(); ++it) {
            if (it.key().compare(QLatin1String("CodeNr"), Qt::CaseInsensitive) != 0)
                values[it.key()] = it.value().toString();
        }
        controls[intOf(row.values.value(QStringLiteral("CodeNr")))] = values;
    }
    return controls;
}

// A value of a control as the import makes it: the description "Importiert",
// the kind "Posten", every other field empty.
QString freshValue(const QString &field)
{
    if (field == QLatin1String("PBes"))
        return Translate(QStringLiteral("Importiert"));
    return field == QLatin1String("PTyp") ? QStringLiteral("0") : QString();
}

// How the log names a value of a control: "<caption>: <value>".
QString controlValueText(const QString &field, const QString &value)
{
    const QString symbol = Translate(QStringLiteral("IOF-Symbol"));
    if (field == QLatin1String("PBes"))
        return Translate(QStringLiteral("Beschreibung (Text)")) + QStringLiteral(": ") + value;
    if (field == QLatin1String("PTyp"))
        return Translate(QStringLiteral("Typ")) + QStringLiteral(": ")
               + Translate(value == QLatin1String("1")   ? QStringLiteral("Start")
                           : value == QLatin1String("2") ? QStringLiteral("Pflichtstrecke")
                                                         : QStringLiteral("Posten"));
    if (field == QLatin1String("IOFSymWert"))
        return symbol + QStringLiteral(" F ") + Translate(QStringLiteral("Wert")) + QStringLiteral(": ")
               + QString(value).replace(u'\t', u' ');
    if (field.startsWith(QLatin1String("IOFSym")) && field.size() == 7)
        return symbol + u' ' + field.right(1) + QStringLiteral(": ") + QString::number(IOFSymCode(value));
    return field + QStringLiteral(": ") + value; // a field the log does not know yet
}

// The codes a course uses after a read: its start and the codes of its parts
// up to the first empty one.
std::set<int> codesOfCourses(const Snapshot &s)
{
    std::set<int> codes;
    for (const auto &[rid, row] : s.at(QStringLiteral("Bahnen"))) {
        if (intOf(row.values.value(QStringLiteral("StartCodeNr"))) > 0)
            codes.insert(intOf(row.values.value(QStringLiteral("StartCodeNr"))));
    }
    for (const auto &[rid, row] : s.at(QStringLiteral("BahnTeil"))) {
        for (int i = 1; i <= 64; ++i) {
            const int code = intOf(row.values.value(QStringLiteral("CodeNr%1").arg(i)));
            if (code <= 0)
                break;
            codes.insert(code);
        }
    }
    return codes;
}

// The spare-control pairs: the code replaced, the spare code.
std::set<std::pair<int, int>> pairsOf(const Snapshot &s)
{
    std::set<std::pair<int, int>> pairs;
    for (const auto &[rid, row] : s.at(QStringLiteral("PosReserv")))
        pairs.insert({intOf(row.values.value(QStringLiteral("CodeNr"))), intOf(row.values.value(QStringLiteral("ReserveCodeNr")))});
    return pairs;
}

// The codes of the courses in the file: the start (code 1 in every kind)
// and the codes of their parts or variations.
std::set<int> fileCodes(const Generated &g)
{
    std::set<int> codes{1};
    for (const GenCourse &c : g.courses) {
        if (c.leftOut)
            continue;
        for (const QList<Codes> &part : c.parts)
            for (const Codes &fork : part)
                codes.insert(fork.begin(), fork.end());
        for (const Codes &way : c.variations)
            codes.insert(way.begin(), way.end());
    }
    return codes;
}

// The log rows with one of `messages` (untranslated), sorted.
QStringList rowsWith(const QStringList &log, const QStringList &messages)
{
    QStringList rows;
    for (const QString &row : log) {
        for (const QString &m : messages) {
            if (row.endsWith(u'\t' + Translate(m)))
                rows << row;
        }
    }
    rows.sort();
    return rows;
}

const QString kRenewed = QStringLiteral("Angabe nicht uebernommen: Posten neu erzeugt");
const QString kTakenAway = QStringLiteral("Angabe nicht uebernommen: Posten geloescht");
const QString kControlDeleted = QStringLiteral("Posten geloescht");
const QString kLegsTaken = QStringLiteral("Zuordnung der Bahnen zu den Strecken geloescht");
const QString kVariantCleared = QStringLiteral("Variante geloescht");
const QString kVariantNoLine = QStringLiteral("Keine Zeile in der Datei: Variante geloescht");

// The courses of the legs of each category: short name, legs, courses.
struct KatLegs
{
    QString kurz;
    int anzL = 0;
    QList<int> legs;
};

std::map<int, KatLegs> legsOf(const Snapshot &s)
{
    std::map<int, KatLegs> kats;
    for (const auto &[rid, row] : s.at(QStringLiteral("Kat"))) {
        KatLegs k{row.values.value(QStringLiteral("KatKurz")).toString().trimmed(), intOf(row.values.value(QStringLiteral("AnzL")), 0), {}};
        for (int i = 1; i <= 10; ++i)
            k.legs << intOf(row.values.value(QStringLiteral("BahnNr%1").arg(i)));
        kats[intOf(row.values.value(QStringLiteral("KatNr")))] = k;
    }
    return kats;
}

// ---- The scenario runner ----------------------------------------------------------

class CourseReadAgain : public test::BahnImportWindowFixture
{
protected:
    db::Database *reader()
    {
        if (!m_reader)
            m_reader = db::Database::open(daten->EventFolder);
        return m_reader.get();
    }

    Snapshot snapshot()
    {
        Snapshot s;
        for (const char *table : kTables) {
            TableRows &rows = s[QLatin1String(table)];
            QSqlQuery q = reader()->run(QStringLiteral("SELECT * FROM %1").arg(QLatin1String(table)));
            while (q.next()) {
                const QSqlRecord r = q.record();
                StoredRow row;
                for (int i = 0; i < r.count(); ++i) {
                    if (!r.fieldName(i).startsWith(u'_'))
                        row.values.insert(r.fieldName(i), q.value(i));
                }
                row.version = q.value(QStringLiteral("_ver")).toLongLong();
                rows[q.value(QStringLiteral("_rid")).toLongLong()] = row;
            }
        }
        return s;
    }

    void emptyEvent()
    {
        for (const char *table : kTables)
            reader()->run(QStringLiteral("DELETE FROM %1").arg(QLatin1String(table)));
    }

    // The categories, teams and runners the OCAD export names.
    void addRelay(const Generated &g)
    {
        const QString ev = eventFolder(1);
        int id = 0;
        for (const GenCourse &c : g.courses) {
            addRow(ev, QStringLiteral("Kat"), {{"KatNr", c.nr}, {"KatKurz", QStringLiteral("H%1").arg(c.nr)}, {"AnzL", c.legs}});
            for (int team = c.firstTeam; team < c.firstTeam + c.teams; ++team) {
                addRow(ev, QStringLiteral("Teiln"), {{"IdNr", team}, {"StartNr", team}, {"KatNr", c.nr}, {"ClubNr", 1}});
                for (int leg = 1; leg <= c.legs; ++leg)
                    addRow(ev, QStringLiteral("TeilnSt"), {{"IdNr", ++id}, {"StIdNr", team}, {"LNr", leg}});
            }
        }
    }

    // The courses the file gives, by number, as they stand in `s` (OCAD:
    // the course the category's legs run).
    QList<int> courseNumbers(const Generated &g, const Snapshot &s)
    {
        QList<int> nrs;
        if (g.kind != FileKind::Ocad) {
            for (const GenCourse &c : g.courses)
                nrs << c.nr;
            return nrs;
        }
        for (const auto &[rid, row] : s.at(QStringLiteral("Kat")))
            nrs << intOf(row.values.value(QStringLiteral("BahnNr1")));
        return nrs;
    }

    // Types climbs and lengths for some of the code lists of the courses:
    // the same value on every part that runs them.
    void typeValues(const Generated &g, Random &rnd)
    {
        const Snapshot s = snapshot();
        db::Table t;
        t.SetDatabaseName(eventFolder(1));
        t.SetTableName(QStringLiteral("BahnTeil"));
        t.Open();
        db::Transaction tx(*t.GetDatabase());
        for (int nr : courseNumbers(g, s)) {
            std::map<Codes, std::pair<int, double>> typed; // -1 / 0: not typed
            for (const PartRow &p : partRowsOf(s, nr)) {
                if (p.codes.isEmpty() || typed.count(p.codes) > 0)
                    continue;
                typed[p.codes] = {rnd.chance(0.4) ? rnd(1, 400) : -1, rnd.chance(0.3) ? rnd(10, 990) / 100.0 : 0.0};
            }
            for (const PartRow &p : partRowsOf(s, nr)) {
                const auto it = typed.find(p.codes);
                if (it == typed.end() || (it->second.first < 0 && it->second.second <= 0.0))
                    continue;
                ASSERT_TRUE(t.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{nr, p.tb, p.var}));
                t.Edit();
                if (it->second.first > 0)
                    t.FieldByName(QStringLiteral("BahnHm")).SetAsInteger(it->second.first);
                if (it->second.second > 0.0)
                    t.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(it->second.second);
                t.Post();
            }
        }
        tx.commit();
        typeControls(rnd);
        if (g.kind != FileKind::Ocad)
            typeLegs(g, rnd);
    }

    // Types descriptions, kinds and symbols for some controls, now and then
    // a marked route or a control that no course runs, and a spare-control
    // pair (now and then with a spare code that is a control itself), as the
    // control network and the spare controls windows store them.
    void typeControls(Random &rnd)
    {
        const Snapshot s = snapshot();
        db::Table t, r;
        for (auto [table, name] : {std::pair{&t, "PosBes"}, std::pair{&r, "PosReserv"}}) {
            table->SetDatabaseName(eventFolder(1));
            table->SetTableName(QLatin1String(name));
            table->Open();
        }
        db::Transaction tx(*t.GetDatabase());
        const auto symbol = [&](int lo, int hi) { return rnd.chance(0.3) ? IOFSymText(rnd(lo, hi)) : QString(); };
        const auto type = [&](int code, const QString &text) {
            t.FieldByName(QStringLiteral("PBes")).SetAsString(text);
            // the kind its code allows
            t.FieldByName(QStringLiteral("PTyp")).SetAsInteger(code <= 9 ? 1 : code <= 29 ? 2 : 0);
            t.FieldByName(QStringLiteral("IOFSymC")).SetAsString(symbol(33, 43));
            t.FieldByName(QStringLiteral("IOFSymD")).SetAsString(symbol(48, 130));
            t.FieldByName(QStringLiteral("IOFSymE")).SetAsString(symbol(48, 141));
            const bool dimension = rnd.chance(0.2);
            t.FieldByName(QStringLiteral("IOFSymF")).SetAsString(dimension ? IOFSymText(rnd(251, 254)) : symbol(142, 143));
            t.FieldByName(QStringLiteral("IOFSymWert"))
                .SetAsString(dimension ? QStringLiteral("%1\t%2").arg(rnd(1, 9)).arg(rnd(1, 9)) : QString());
            t.FieldByName(QStringLiteral("IOFSymG")).SetAsString(symbol(144, 215));
            t.FieldByName(QStringLiteral("IOFSymH")).SetAsString(symbol(216, 220));
        };
        const std::map<int, ControlValues> controls = controlsOf(s);
        for (const auto &[code, values] : controls) {
            if (!rnd.chance(0.25))
                continue;
            ASSERT_TRUE(t.Locate(QStringLiteral("CodeNr"), code));
            t.Edit();
            type(code, QStringLiteral("Getippt %1").arg(rnd(1, 999)));
            t.Post();
        }
        for (const int code : {rnd(10, 29), rnd(900, 999)}) {
            if (!rnd.chance(0.2) || t.Locate(QStringLiteral("CodeNr"), code))
                continue;
            t.Append();
            daten->SetPosBesDefaults(t);
            t.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(code);
            type(code, QStringLiteral("Ohne Bahn %1").arg(code));
            t.Post();
        }
        const std::set<std::pair<int, int>> pairs = pairsOf(s);
        const int spare = rnd(600, 899);
        if (pairs.size() < 3 && rnd.chance(0.3) && !controls.empty()
            && std::none_of(pairs.begin(), pairs.end(), [&](const auto &p) { return p.second == spare; })) {
            auto replaced = controls.begin();
            std::advance(replaced, rnd(0, int(controls.size()) - 1));
            if (std::none_of(pairs.begin(), pairs.end(), [&](const auto &p) { return p.first == replaced->first; })) {
                r.Append();
                r.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(replaced->first);
                r.FieldByName(QStringLiteral("ReserveCodeNr")).SetAsInteger(spare);
                r.Post();
                if (rnd.chance(0.3) && !t.Locate(QStringLiteral("CodeNr"), spare)) {
                    t.Append();
                    daten->SetPosBesDefaults(t);
                    t.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(spare);
                    type(spare, QStringLiteral("Ersatz %1").arg(spare));
                    t.Post();
                }
            }
        }
        tx.commit();
    }

    // Now and then gives the legs of the category other courses (one of the
    // courses in the event, or none).
    void typeLegs(const Generated &g, Random &rnd)
    {
        if (!rnd.chance(0.4))
            return;
        const Snapshot s = snapshot();
        QList<int> courses;
        for (const GenCourse &c : g.courses) {
            if (courseRowOf(s, c.nr))
                courses << c.nr;
        }
        db::Table k;
        k.SetDatabaseName(eventFolder(1));
        k.SetTableName(QStringLiteral("Kat"));
        k.Open();
        ASSERT_TRUE(k.Locate(QStringLiteral("KatNr"), 1));
        k.Edit();
        for (int leg = 1; leg <= 3; ++leg)
            k.FieldByName(QStringLiteral("BahnNr%1").arg(leg))
                .SetAsInteger(!courses.isEmpty() && rnd.chance(0.7) ? courses.at(rnd(0, int(courses.size()) - 1)) : -1);
        k.Post();
    }

    struct Summary
    {
        std::map<QString, QStringList> counts; // label -> the three cells
        QStringList log;                       // "text\tmessage"
        bool rolledBack = false;
        int number(const QString &label, int column) const
        {
            const auto it = counts.find(Translate(label));
            return it == counts.end() || column >= it->second.size() ? -1 : it->second.at(column).toInt();
        }
    };

    // Reads the file through the window as the user does.
    Summary read(const Generated &g, int mode, bool controlsNew, const QString &file)
    {
        messages.clear();
        messages.allowUnexpected(true);
        if (window->IsReportMode())
            window->miReportEndeClick();
        radio(controlsNew ? "rb_ImportPOstenNeu" : "rb_ImportPostenUse")->click();
        startImport(kindButton(g.kind), mode, file);
        messages.allowUnexpected(false);
        Summary out;
        EXPECT_TRUE(window->IsReportMode());
        for (const test::ShownMessage &m : messages.shown()) {
            if (m.text.contains(QStringLiteral("Die Bahnen werden ueberschrieben.")))
                continue;
            // only a run that took no course may say so in a box
            EXPECT_TRUE(m.text.contains(QStringLiteral("Keine Bahn importiert"))) << qPrintable(m.text);
            out.rolledBack = true;
        }
        for (const QString &row : rowsOf(rkLine + 2)) {
            QStringList cells = row.split(u'\t');
            const QString label = cells.takeFirst();
            out.counts[label] = cells;
        }
        for (QString row : rowsOf(rkLine + 1)) {
            if (row.endsWith(u'\t'))
                row.chop(1);
            out.log << row;
        }
        return out;
    }

    void checkRead(const Generated &g, int mode, const Snapshot &before, const Snapshot &after, const Summary &sum);
    void checkValues(const Generated &g, bool keeps, const Snapshot &before, const Snapshot &after, const Summary &sum,
                     int nrBefore, int nrAfter, const GenCourse *given);
    void checkControls(const Generated &g, const Snapshot &before, const Snapshot &after, const Summary &sum);
    void checkLegsAndVariants(const Generated &g, int mode, const Snapshot &before, const Snapshot &after, const Summary &sum);
    void checkCounts(const Generated &g, const Snapshot &before, const Snapshot &after, const Summary &sum);

    void run(FileKind kind);

    std::shared_ptr<db::Database> m_reader;
};

// What the file gives a part of the course after the read.
struct Given
{
    bool climb = false, km = false;
    int climbValue = -1;
    double kmValue = 0.0;
};

Given givenFor(const Generated &g, const GenCourse *c, const PartRow &row)
{
    Given given;
    if (!c)
        return given; // not in the file
    switch (g.kind) {
    case FileKind::Csv:
        if (const auto hm = c->climbs.find(row.codes); hm != c->climbs.end())
            given = {true, false, hm->second, 0.0};
        if (const auto km = c->kms.find(row.codes); km != c->kms.end()) {
            given.km = true;
            given.kmValue = km->second;
        }
        break;
    case FileKind::XmlSections:
    case FileKind::XmlVariations:
        given.km = g.legLengths;
        break;
    case FileKind::Ocad:
        // the lines' climb is the first part's; every length comes from the
        // legs' distances
        given.climb = g.ocadClimb && row.tb == 1;
        given.climbValue = 140;
        given.km = true;
        break;
    }
    return given;
}

// Does the file give this value for every part of the course (then a
// value stored before is no loss of what was typed)?
bool givenEverywhere(const Generated &g, const GenCourse *c, const QList<PartRow> &rows, bool climb)
{
    return std::all_of(rows.begin(), rows.end(), [&](const PartRow &r) {
        const Given given = givenFor(g, c, r);
        return climb ? given.climb : given.km;
    });
}

void CourseReadAgain::checkValues(const Generated &g, bool keeps, const Snapshot &before, const Snapshot &after,
                                  const Summary &sum, int nrBefore, int nrAfter, const GenCourse *given)
{
    const QList<PartRow> old = nrBefore > 0 ? partRowsOf(before, nrBefore) : QList<PartRow>();
    const QList<PartRow> now = nrAfter > 0 ? partRowsOf(after, nrAfter) : QList<PartRow>();
    // what stood before for each code list
    std::map<Codes, std::set<int>> climbs;
    std::map<Codes, std::set<double>> kms;
    std::map<std::pair<int, QString>, PartRow> oldByKey;
    for (const PartRow &p : old) {
        oldByKey[{p.tb, p.var}] = p;
        if (p.hm > 0)
            climbs[p.codes].insert(p.hm);
        if (p.km > 0.0)
            kms[p.codes].insert(p.km);
    }
    for (const PartRow &p : now) {
        SCOPED_TRACE(QStringLiteral("course %1 part %2%3 %4").arg(nrAfter).arg(p.tb).arg(p.var, joined(p.codes, u' ')).toStdString());
        const Given file = givenFor(g, given, p);
        // a part that had no codes may keep what was typed for it
        const auto own = oldByKey.find({p.tb, p.var});
        const bool ownWithoutCodes = own != oldByKey.end() && own->second.codes.isEmpty();
        if (file.climb) {
            EXPECT_EQ(p.hm, file.climbValue);
        } else if (!keeps) {
            EXPECT_LE(p.hm, 0) << "a course made anew keeps a climb";
        } else if (!(ownWithoutCodes && p.hm == own->second.hm)) {
            const auto stood = climbs.find(p.codes);
            if (!p.codes.isEmpty() && stood != climbs.end()) {
                EXPECT_EQ(stood->second.count(p.hm), 1u) << "climb " << p.hm << " is not the one stored for these codes";
            } else {
                EXPECT_LE(p.hm, 0) << "a climb stored for other codes";
            }
        }
        if (file.km) {
            if (g.kind == FileKind::Csv) {
                EXPECT_TRUE(sameValue(p.km, file.kmValue)) << p.km << " for " << file.kmValue;
            }
        } else if (!keeps) {
            EXPECT_LE(p.km, 0.0) << "a course made anew keeps a length";
        } else if (!(ownWithoutCodes && sameValue(p.km, own->second.km))) {
            const auto stood = kms.find(p.codes);
            if (!p.codes.isEmpty() && stood != kms.end()) {
                EXPECT_TRUE(std::any_of(stood->second.begin(), stood->second.end(), [&](double km) { return sameValue(km, p.km); }))
                    << "length " << p.km << " is not the one stored for these codes";
            } else {
                EXPECT_LE(p.km, 0.0) << "a length stored for other codes";
            }
        }
    }
    // Each value stored before is kept by a part of the same codes, or
    // named in the log.
    const QString climbLost = course_read_again::climbLost();
    const QString kmLost = course_read_again::kmLost();
    // (a course that is gone, or made anew, keeps none)
    const bool climbsRequired = !keeps || now.isEmpty() || !givenEverywhere(g, given, now, true);
    const bool kmsRequired = !keeps || now.isEmpty() || !givenEverywhere(g, given, now, false);
    QStringList named;
    for (const QString &row : sum.log) {
        if (row.endsWith(u'\t' + climbLost) || row.endsWith(u'\t' + kmLost))
            named << row;
    }
    for (const PartRow &p : old) {
        if (p.codes.isEmpty())
            continue;
        const QString suffix = QStringLiteral(": %1%2 %3: ").arg(p.tb).arg(p.var, joined(p.codes, u' '));
        const auto namedAs = [&](const QString &value, const QString &message) {
            return named.filter(QRegularExpression(QStringLiteral("^%1 .*%2\t%3$")
                                                       .arg(nrBefore)
                                                       .arg(QRegularExpression::escape(suffix + value), QRegularExpression::escape(message))));
        };
        if (p.hm > 0) {
            const bool kept = std::any_of(now.begin(), now.end(), [&](const PartRow &r) {
                return r.codes == p.codes && (r.hm == p.hm || givenFor(g, given, r).climb);
            });
            const QStringList rows = namedAs(QString::number(p.hm), climbLost);
            if (kept) {
                EXPECT_TRUE(rows.isEmpty()) << "a climb kept is named: " << qPrintable(rows.join(u'\n'));
            } else if (climbsRequired) {
                EXPECT_EQ(rows.size(), 1) << "the climb " << p.hm << " of " << p.tb << qPrintable(p.var) << " "
                                          << qPrintable(joined(p.codes, u' ')) << " is not named";
            }
            for (const QString &row : rows)
                named.removeOne(row);
        }
        if (p.km > 0.0) {
            const bool kept = std::any_of(now.begin(), now.end(), [&](const PartRow &r) {
                return r.codes == p.codes && (sameValue(r.km, p.km) || givenFor(g, given, r).km);
            });
            const QStringList rows = namedAs(FormatCourseKm(p.km), kmLost);
            if (kept) {
                EXPECT_TRUE(rows.isEmpty()) << "a length kept is named: " << qPrintable(rows.join(u'\n'));
            } else if (kmsRequired) {
                EXPECT_EQ(rows.size(), 1) << "the length " << p.km << " of " << p.tb << qPrintable(p.var) << " "
                                          << qPrintable(joined(p.codes, u' ')) << " is not named";
            }
            for (const QString &row : rows)
                named.removeOne(row);
        }
    }
    // rows that name a value of this course that never stood
    const QString prefix = QString::number(nrBefore) + u' ';
    for (const QString &row : std::as_const(named))
        EXPECT_FALSE(row.startsWith(prefix)) << "named, but not stored so: " << qPrintable(row);
}

void CourseReadAgain::checkCounts(const Generated &g, const Snapshot &before, const Snapshot &after, const Summary &sum)
{
    for (const char *table : kTables) {
        const TableDiff d = diffOf(before.at(QLatin1String(table)), after.at(QLatin1String(table)));
        EXPECT_EQ(d.writtenUnchanged, 0) << table << ": rows written without a change";
    }
    const TableDiff courses = diffOf(before.at(QStringLiteral("Bahnen")), after.at(QStringLiteral("Bahnen")));
    const TableDiff parts = diffOf(before.at(QStringLiteral("BahnTeil")), after.at(QStringLiteral("BahnTeil")));
    const TableDiff controls = diffOf(before.at(QStringLiteral("PosBes")), after.at(QStringLiteral("PosBes")));
    EXPECT_EQ(sum.number(QStringLiteral("Bahnen"), 0), int(courses.inserted.size())) << "courses inserted";
    EXPECT_EQ(sum.number(QStringLiteral("Bahnen"), 1), int(courses.written.size())) << "courses changed";
    EXPECT_EQ(sum.log.filter(u'\t' + Translate(QStringLiteral("Bahn geloescht"))).size(), qsizetype(courses.deleted.size()))
        << "courses deleted";
    EXPECT_EQ(sum.number(QStringLiteral("Teilbahnen"), 0), int(parts.inserted.size())) << "parts inserted";
    EXPECT_EQ(sum.number(QStringLiteral("Teilbahnen"), 1), int(parts.written.size())) << "parts changed";
    EXPECT_EQ(std::max(0, sum.number(QStringLiteral("Teilbahnen geloescht"), 1)), int(parts.deleted.size())) << "parts deleted";
    EXPECT_EQ(sum.number(QStringLiteral("Postens"), 0), int(controls.inserted.size())) << "controls inserted";
    EXPECT_EQ(sum.number(QStringLiteral("Postens neu erzeugt"), 1), int(controls.written.size())) << "controls made anew";
    EXPECT_EQ(sum.number(QStringLiteral("Postens geloescht"), 1), int(controls.deleted.size())) << "controls deleted";

    // The courses of the file that stand as they stood, and the parts of
    // the courses it gave that stand as they stood.
    int unchanged = 0, unchangedParts = 0;
    const QList<int> was = courseNumbers(g, before), is = courseNumbers(g, after);
    for (qsizetype i = 0; i < was.size(); ++i) {
        if (g.courses.at(i).leftOut)
            continue;
        // refused lines leave their course as it stood, but are no course
        // the file gave as it was
        const bool refused = g.kind == FileKind::Ocad
                                 ? sum.log.contains(QStringLiteral("H%1\t").arg(g.courses.at(i).nr)
                                                    + Translate(QStringLiteral("Kategorie bleibt unveraendert")))
                                 : !sum.log
                                        .filter(QRegularExpression(
                                            QStringLiteral("^(%1 |\\$\\$ %2;).*\t%3$")
                                                .arg(was.at(i))
                                                .arg(QRegularExpression::escape(g.courses.at(i).name),
                                                     QRegularExpression::escape(Translate(QStringLiteral("Teilbahnen wurden nicht importiert"))))))
                                        .isEmpty();
        if (refused)
            continue;
        for (const PartRow &p : partRowsOf(after, is.at(i))) {
            if (parts.inserted.count(p.rid) == 0 && parts.written.count(p.rid) == 0)
                ++unchangedParts;
        }
        const auto row = courseRowOf(before, was.at(i));
        if (row && was.at(i) == is.at(i) && courses.written.count(row->first) == 0 && courses.deleted.count(row->first) == 0)
            ++unchanged;
    }
    EXPECT_EQ(sum.number(QStringLiteral("Bahnen unveraendert"), 1), unchanged) << "courses unchanged";
    EXPECT_EQ(sum.number(QStringLiteral("Teilbahnen unveraendert"), 1), unchangedParts) << "parts unchanged";
}

void CourseReadAgain::checkControls(const Generated &g, const Snapshot &before, const Snapshot &after, const Summary &sum)
{
    // Each control keeps its values, or is one the file uses made anew, or
    // is deleted; the log names each typed value so taken away.
    const std::map<int, ControlValues> was = controlsOf(before), now = controlsOf(after);
    const auto isFresh = [](const ControlValues &values) {
        return std::all_of(values.begin(), values.end(), [](const auto &v) { return v.second == freshValue(v.first); });
    };
    const std::set<int> inFile = fileCodes(g), used = codesOfCourses(after);
    const std::set<std::pair<int, int>> pairs = pairsOf(after);
    EXPECT_EQ(pairs, pairsOf(before)) << "spare-control pairs changed";
    QStringList expected;
    const auto name = [&](int code, const ControlValues &values, const QString &message, bool withText) {
        for (const auto &[field, value] : values) {
            if (value != freshValue(field) && (withText || field != QLatin1String("PBes")))
                expected << QString::number(code) + u' ' + controlValueText(field, value) + u'\t' + Translate(message);
        }
    };
    for (const auto &[code, values] : was) {
        const auto it = now.find(code);
        if (it != now.end() && it->second == values)
            continue;
        SCOPED_TRACE(QStringLiteral("control %1 %2").arg(code).arg(values.at(QStringLiteral("PBes"))).toStdString());
        if (it != now.end()) {
            EXPECT_TRUE(isFresh(it->second)) << "a control changed, not as the import makes it";
            EXPECT_EQ(inFile.count(code), 1u) << "a control the file does not use made anew";
            name(code, values, kRenewed, true);
        } else {
            EXPECT_EQ(used.count(code), 0u) << "a control a course still uses deleted";
            EXPECT_TRUE(std::none_of(pairs.begin(), pairs.end(), [&, code = code](const auto &p) { return p.first == code || p.second == code; }))
                << "a control of a spare-control pair deleted";
            expected << QString::number(code) + u' ' + values.at(QStringLiteral("PBes")).trimmed() + u'\t' + Translate(kControlDeleted);
            name(code, values, kTakenAway, false);
        }
    }
    for (const auto &[code, values] : now) {
        if (was.count(code) == 0) {
            EXPECT_TRUE(isFresh(values)) << "control " << code << " added, not as the import makes it";
            EXPECT_EQ(inFile.count(code), 1u) << "control " << code << " added, the file does not use it";
        }
    }
    expected.sort();
    EXPECT_EQ(rowsWith(sum.log, {kRenewed, kTakenAway, kControlDeleted}), expected) << "the values the controls lost";
    // no course part, course start or pair uses a code that is no control
    for (int code : used) {
        EXPECT_EQ(now.count(code), 1u) << "a course uses " << code << ", no control";
    }
    for (const auto &[code, spare] : pairs) {
        EXPECT_EQ(now.count(code), 1u) << "a spare-control pair replaces " << code << ", no control";
        EXPECT_EQ(now.count(spare), was.count(spare)) << "the spare control " << spare;
    }
}

void CourseReadAgain::checkLegsAndVariants(const Generated &g, int mode, const Snapshot &before, const Snapshot &after,
                                           const Summary &sum)
{
    // Mode 0 names each category's courses of the legs it takes away; other
    // modes leave them to the OCAD courses.
    const std::map<int, KatLegs> was = legsOf(before), now = legsOf(after);
    QStringList expected;
    for (const auto &[katNr, k] : was) {
        const auto it = now.find(katNr);
        ASSERT_NE(it, now.end()) << "category " << qPrintable(k.kurz) << " deleted";
        if (g.kind != FileKind::Ocad && mode != 0) {
            EXPECT_EQ(it->second.legs, k.legs) << "the courses of the legs of " << qPrintable(k.kurz);
        }
        if (mode != 0)
            continue;
        qsizetype shown = std::min(qsizetype(k.anzL), k.legs.size());
        bool lost = false;
        for (qsizetype i = 0; i < k.legs.size(); ++i) {
            if (g.kind != FileKind::Ocad) {
                EXPECT_LE(it->second.legs.at(i), 0) << "mode 0 left " << qPrintable(k.kurz) << " a course";
            }
            if (k.legs.at(i) > 0) {
                shown = std::max(shown, i + 1);
                lost = lost || it->second.legs.at(i) != k.legs.at(i);
            }
        }
        if (!lost)
            continue;
        QStringList legs;
        for (qsizetype i = 0; i < shown; ++i)
            legs << (k.legs.at(i) > 0 ? QString::number(k.legs.at(i)) : QStringLiteral("-"));
        expected << k.kurz + QStringLiteral(": ") + legs.join(u' ') + u'\t' + Translate(kLegsTaken);
    }
    expected.sort();
    EXPECT_EQ(rowsWith(sum.log, {kLegsTaken}), expected) << "the courses of the legs taken away";

    // A runner's variant that the file does not give again is named.
    std::map<int, QString> startNrs;
    for (const auto &[rid, row] : before.at(QStringLiteral("Teiln")))
        startNrs[intOf(row.values.value(QStringLiteral("IdNr")))] = row.values.value(QStringLiteral("StartNr")).toString();
    std::map<qint64, QString> vars;
    for (const auto &[rid, row] : after.at(QStringLiteral("TeilnSt")))
        vars[rid] = row.values.value(QStringLiteral("Var")).toString();
    QStringList cleared = rowsWith(sum.log, {kVariantCleared, kVariantNoLine});
    for (const auto &[rid, row] : before.at(QStringLiteral("TeilnSt"))) {
        const QString var = row.values.value(QStringLiteral("Var")).toString();
        if (var.isEmpty() || !vars.at(rid).isEmpty())
            continue;
        const QString runner = startNrs[intOf(row.values.value(QStringLiteral("StIdNr")))] + u'.'
                               + row.values.value(QStringLiteral("LNr")).toString();
        const QStringList named = cleared.filter(QRegularExpression(
            QStringLiteral("^%1( %2)?\t").arg(QRegularExpression::escape(runner), QRegularExpression::escape(var))));
        EXPECT_EQ(named.size(), 1) << "the variant " << qPrintable(var) << " of " << qPrintable(runner) << " cleared";
        for (const QString &r : named)
            cleared.removeOne(r);
    }
    EXPECT_TRUE(cleared.isEmpty()) << "variants named, not cleared: " << qPrintable(cleared.join(u'\n'));
}

void CourseReadAgain::checkRead(const Generated &g, int mode, const Snapshot &before, const Snapshot &after, const Summary &sum)
{
    if (sum.rolledBack) {
        for (const char *table : kTables) {
            const TableDiff d = diffOf(before.at(QLatin1String(table)), after.at(QLatin1String(table)));
            EXPECT_TRUE(d.inserted.empty() && d.deleted.empty() && d.written.empty()) << table << " changed by a run rolled back";
        }
        return;
    }
    const QList<int> was = courseNumbers(g, before), is = courseNumbers(g, after);
    for (qsizetype i = 0; i < was.size(); ++i) {
        const GenCourse *given = g.courses.at(i).leftOut ? nullptr : &g.courses.at(i);
        checkValues(g, mode != 0, before, after, sum, was.at(i), is.at(i), given);
    }
    checkControls(g, before, after, sum);
    checkLegsAndVariants(g, mode, before, after, sum);
    checkCounts(g, before, after, sum);
}

void CourseReadAgain::run(FileKind kind)
{
    const int scenarios = envNumber("RDESK_COURSE_READ_SCENARIOS", 75);
    const unsigned seed = unsigned(envNumber("RDESK_COURSE_READ_SEED", 20240501)) + unsigned(kind) * 7919u;
    Random rnd(seed);
    int done = 0;
    for (int chain = 0; done < scenarios; ++chain) {
        emptyEvent();
        Generated g = newScenario(kind, rnd);
        if (kind == FileKind::Ocad)
            addRelay(g);
        else
            addRow(eventFolder(1), QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "H1"}, {"AnzL", 3}});
        for (int step = 0, steps = rnd(3, 8); step < steps && done < scenarios; ++step, ++done) {
            const QString change = step == 0 ? QStringLiteral("first read") : mutate(g, rnd);
            SCOPED_TRACE(QStringLiteral("%1, seed %2, chain %3, read %4 (%5):\n%6")
                             .arg(QLatin1String(kindName(kind)))
                             .arg(seed)
                             .arg(chain)
                             .arg(step + 1)
                             .arg(change, fileText(g))
                             .toStdString());
            if (step > 0)
                typeValues(g, rnd);
            const QString file = writeFile(QStringLiteral("bahnen%1.txt").arg(done % 2), fileText(g).toUtf8());
            // "Loeschen und neu erzeugen", "Nur vorhandene aendern" or
            // "Hinzufuegen und aendern"; the controls made anew (the
            // window's default) or kept
            const int modes[] = {0, 1, 3};
            const int mode = step == 0 ? 3 : modes[rnd(0, 2)];
            const bool controlsNew = rnd.chance(0.5);
            SCOPED_TRACE(QStringLiteral("mode %1, controls %2").arg(mode).arg(controlsNew ? "anew" : "kept").toStdString());
            const Snapshot before = snapshot();
            const Summary first = read(g, mode, controlsNew, file);
            const Snapshot after = snapshot();
            checkRead(g, mode, before, after, first);

            // The same file once more loses nothing and writes nothing; made
            // anew, the courses are written again as they were.
            const Summary second = read(g, mode, controlsNew, file);
            const Snapshot again = snapshot();
            for (const char *table : kTables) {
                const QString name = QLatin1String(table);
                if (mode == 0 && (name == QLatin1String("Bahnen") || name == QLatin1String("BahnTeil"))) {
                    EXPECT_EQ(contentOf(again.at(name)), contentOf(after.at(name))) << table << " made anew otherwise";
                    continue;
                }
                const TableDiff d = diffOf(after.at(name), again.at(name));
                EXPECT_TRUE(d.inserted.empty() && d.deleted.empty() && d.written.empty()) << table << " written by the same file again";
            }
            if (!second.rolledBack) {
                checkCounts(g, after, again, second);
                EXPECT_TRUE(second.log.filter(climbLost()).isEmpty() && second.log.filter(kmLost()).isEmpty()
                            && rowsWith(second.log, {kRenewed, kTakenAway, kControlDeleted, kLegsTaken, kVariantCleared,
                                                     kVariantNoLine})
                                   .isEmpty())
                    << qPrintable(second.log.join(u'\n'));
            }
            if (HasFailure())
                return;
        }
    }
}

} // namespace course_read_again

using course_read_again::CourseReadAgain;
using course_read_again::FileKind;

TEST_F(CourseReadAgain, CourseFile)
{
    run(FileKind::Csv);
}

TEST_F(CourseReadAgain, CourseDataInSections)
{
    run(FileKind::XmlSections);
}

TEST_F(CourseReadAgain, CourseDataInVariations)
{
    run(FileKind::XmlVariations);
}

TEST_F(CourseReadAgain, OcadRelayExport)
{
    run(FileKind::Ocad);
}
