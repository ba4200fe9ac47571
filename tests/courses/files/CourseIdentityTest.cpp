// What a course read again keeps belongs to a course and to the codes of its
// parts: a file that gives one course twice changes it once, and a climb or
// length typed for a part stays with the codes it was typed for when the
// file gives the variants in another order or under other letters; one that
// no part keeps is named. Runners already given a variant whose controls a
// read changes are named.

#include "BahnImportWindowFixture.h"

#include "data/WKInterface.h"
#include "platform/db/Database.h"

#include <QSqlQuery>

#include <map>

using namespace rdesk;

namespace {

using CourseIdentityTest = test::BahnImportWindowFixture;

using Codes = QList<int>;

// A course of the file: its number (a text that is no number for course data
// without a numeric course id), its name, and per part the codes of each
// variant (A, B, ...).
struct FileCourse
{
    QString id;
    QString name;
    QList<QList<Codes>> parts;
};

enum class FileKind { Csv, Xml, Ocad };

const char *fileKindButton(FileKind kind)
{
    return kind == FileKind::Csv ? "rb_CSV" : kind == FileKind::Xml ? "rb_CondesXML" : "rb_OCAD";
}

const char *fileKindName(FileKind kind)
{
    return kind == FileKind::Csv ? "course file" : kind == FileKind::Xml ? "course data" : "OCAD relay export";
}

QString joined(const Codes &codes, QChar separator)
{
    QStringList texts;
    for (int code : codes)
        texts << QString::number(code);
    return texts.join(separator);
}

// The course file as the program writes it; no length and no climb in the
// part lines.
QByteArray courseFile(const QList<FileCourse> &courses)
{
    QString text = CourseFileFormatLines(TInterfaceOptions{}) + QStringLiteral("\r\n");
    for (const FileCourse &c : courses) {
        text += QStringLiteral("%1;\"%2\";1;120;%3;%4;\r\n").arg(c.id, c.name).arg(c.parts.front().size()).arg(c.parts.size());
        for (qsizetype t = 0; t < c.parts.size(); ++t)
            for (qsizetype j = 0; j < c.parts.at(t).size(); ++j)
                text += QStringLiteral("%1;%2;%3;;;%4;\r\n").arg(c.id).arg(t + 1).arg(QChar(char16_t(u'A' + j))).arg(joined(c.parts[t][j], u';'));
        text += QStringLiteral("//***\r\n");
    }
    return text.toUtf8();
}

// Course data with sections and branches, without leg lengths; a numeric id
// n is written as the course id n - 1 (the import adds 1).
QByteArray courseData(const QList<FileCourse> &courses)
{
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE CourseData SYSTEM \"IOFdata.dtd\">\n"
                                 "<CourseData>\n");
    for (const FileCourse &c : courses) {
        bool numeric = false;
        const int nr = c.id.toInt(&numeric);
        doc += QStringLiteral("<Course><CourseName>%1</CourseName><CourseId>%2</CourseId><CourseSectionList>"
                              "<StartPointCode>S1</StartPointCode>")
                   .arg(c.name, numeric ? QString::number(nr - 1) : c.id);
        for (qsizetype t = 0; t < c.parts.size(); ++t) {
            doc += QStringLiteral("<CourseSection><CourseSectionId>%1</CourseSectionId>").arg(t + 1);
            for (qsizetype j = 0; j < c.parts.at(t).size(); ++j) {
                doc += QStringLiteral("<CourseBranch><CourseBranchId>%1</CourseBranchId>").arg(QChar(char16_t(u'A' + j)));
                for (int code : c.parts[t][j])
                    doc += QStringLiteral("<CourseControl><ControlCode>%1</ControlCode></CourseControl>").arg(code);
                doc += QStringLiteral("</CourseBranch>");
            }
            doc += QStringLiteral("</CourseSection>");
        }
        doc += QStringLiteral("<DistanceToFinish>120</DistanceToFinish></CourseSectionList></Course>\n");
    }
    return (doc + QStringLiteral("</CourseData>\n")).toUtf8();
}

// The OCAD relay export of team 1, whose leg j + 1 runs variant j of every
// part (the legs in order fill the letters A, B, ...); no climb.
QByteArray ocadFile(const FileCourse &c)
{
    QStringList lines;
    for (qsizetype j = 0; j < c.parts.front().size(); ++j) {
        QString line = QStringLiteral("1;\"Staffel\";1.%1;x;;S1;").arg(j + 1);
        for (const QList<Codes> &part : c.parts)
            for (int code : part.at(j))
                line += QStringLiteral("0.100;%1;").arg(code);
        lines << line + QStringLiteral("0.100;F1");
    }
    return (lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8();
}

// Course data with course 4 "Staffel" (course id 3) given as its variations.
QByteArray courseVariations(const QList<Codes> &list)
{
    QString doc = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE CourseData SYSTEM \"IOFdata.dtd\">\n"
                                 "<CourseData><Course><CourseName>Staffel</CourseName><CourseId>3</CourseId>\n");
    for (qsizetype v = 0; v < list.size(); ++v) {
        doc += QStringLiteral("<CourseVariation><CourseVariationId>%1</CourseVariationId><StartPointCode>S1</StartPointCode>").arg(v + 1);
        for (int code : list.at(v))
            doc += QStringLiteral("<CourseControl><ControlCode>%1</ControlCode></CourseControl>").arg(code);
        doc += QStringLiteral("</CourseVariation>\n");
    }
    return (doc + QStringLiteral("</Course></CourseData>\n")).toUtf8();
}

QByteArray fileOf(FileKind kind, const QList<FileCourse> &courses)
{
    return kind == FileKind::Csv ? courseFile(courses) : kind == FileKind::Xml ? courseData(courses) : ocadFile(courses.front());
}

// A part row's codes, length and climb.
struct PartRow
{
    Codes codes;
    double km = 0.0;
    int hm = -1;
};

std::map<std::pair<int, QString>, PartRow> partRows(const QString &ev, int nr)
{
    std::map<std::pair<int, QString>, PartRow> rows;
    db::Table t;
    t.SetDatabaseName(ev);
    t.SetTableName(QStringLiteral("BahnTeil"));
    t.Open();
    for (t.First(); !t.Eof(); t.Next()) {
        if (t.FieldByName(QStringLiteral("BahnNr")).AsInteger() != nr)
            continue;
        PartRow row;
        for (int i = 1; i <= 64; ++i) {
            const int code = t.FieldByName(QStringLiteral("CodeNr%1").arg(i)).AsInteger();
            if (code <= 0)
                break;
            row.codes << code;
        }
        row.km = t.FieldByName(QStringLiteral("BahnKm")).AsFloat();
        row.hm = t.FieldByName(QStringLiteral("BahnHm")).IsNull() ? -1 : t.FieldByName(QStringLiteral("BahnHm")).AsInteger();
        rows[{t.FieldByName(QStringLiteral("TbNr")).AsInteger(), t.FieldByName(QStringLiteral("Var")).AsString()}] = row;
    }
    return rows;
}

} // namespace

// Course data or a course file that gives one course number twice: in every
// mode the first block is the course and the second is refused with a row,
// so the course keeps its parts and the climbs typed for them, and the counts
// say what happened. Course ids that are no numbers find a course by its
// name: two of one name are one course only, with a row saying so.
TEST_F(CourseIdentityTest, ACourseTheFileGivesTwiceIsTakenOnceInEveryMode)
{
    const QList<QList<Codes>> parts{{{31, 40}, {32, 40}}, {{33, 50}, {34, 50}}};
    const QList<QList<Codes>> other{{{35}}};
    const QString byNumber = QStringLiteral("Bahn-Nr. mehrfach in der Datei: nur die erste Bahn importiert");
    const QString byName = QStringLiteral("Bezeichnung mehrfach in der Datei: nur die erste Bahn importiert");
    struct Case
    {
        FileKind kind;
        int mode;
        QList<FileCourse> courses;
        int course;          // the course the first block gives
        const char *counts;  // the summary's course row
        QString refusal;
        bool typedStays;     // the climb typed before stays (the course is not made anew)
    };
    const auto twice = [&](const QString &id) {
        return QList<FileCourse>{{id, QStringLiteral("Herren A"), parts}, {id, QStringLiteral("Zweite"), other}};
    };
    const QList<FileCourse> textIds{{QStringLiteral("HA"), QStringLiteral("Herren A"), parts},
                                    {QStringLiteral("HB"), QStringLiteral("Herren A"), other}};
    const Case cases[] = {
        {FileKind::Csv, 0, twice(QStringLiteral("4")), 4, "Bahnen\t1\t0\t1\t", byNumber, false},
        {FileKind::Csv, 1, twice(QStringLiteral("4")), 4, "Bahnen\t0\t1\t1\t", byNumber, true},
        {FileKind::Csv, 2, twice(QStringLiteral("5")), 5, "Bahnen\t1\t0\t1\t", byNumber, false},
        {FileKind::Csv, 3, twice(QStringLiteral("4")), 4, "Bahnen\t0\t1\t1\t", byNumber, true},
        {FileKind::Xml, 0, twice(QStringLiteral("4")), 4, "Bahnen\t1\t0\t1\t", byNumber, false},
        {FileKind::Xml, 1, twice(QStringLiteral("4")), 4, "Bahnen\t0\t1\t1\t", byNumber, true},
        {FileKind::Xml, 2, twice(QStringLiteral("5")), 5, "Bahnen\t1\t0\t1\t", byNumber, false},
        {FileKind::Xml, 3, twice(QStringLiteral("4")), 4, "Bahnen\t0\t1\t1\t", byNumber, true},
        {FileKind::Xml, 0, textIds, 9001, "Bahnen\t1\t0\t1\t", byName, false},
        {FileKind::Xml, 3, textIds, 9001, "Bahnen\t1\t0\t1\t", byName, false},
    };
    const QString ev = eventFolder(1);
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1, mode %2, %3").arg(QLatin1String(fileKindName(c.kind))).arg(c.mode).arg(c.courses.front().id).toStdString());
        // Course 4 "Herren" as read before, with a climb typed for its part 2B.
        startImport("rb_CSV", 0, writeFile(QStringLiteral("vorher.csv"), courseFile({{QStringLiteral("4"), QStringLiteral("Herren"), parts}})));
        ASSERT_EQ(window->Counts.CoursesInserted, 1);
        typeClimb(4, 2, QStringLiteral("B"), 40);

        startImport(fileKindButton(c.kind), c.mode, writeFile(QStringLiteral("doppelt.txt"), fileOf(c.kind, c.courses)));
        ASSERT_TRUE(window->IsReportMode());
        const QStringList counts = rowsOf(rkLine + 2);
        EXPECT_TRUE(counts.contains(QLatin1String(c.counts))) << qPrintable(counts.join(u'\n'));
        EXPECT_EQ(window->Counts.CoursesUnchanged, 0);
        EXPECT_EQ(window->Counts.PartsFailed, 1);
        const QStringList log = rowsOf(rkLine + 1);
        EXPECT_EQ(log.filter(c.refusal).size(), 1) << qPrintable(log.join(u'\n'));
        EXPECT_EQ(log.filter(QStringLiteral("Teilbahnen wurden nicht importiert")).size(), 1) << qPrintable(log.join(u'\n'));
        EXPECT_TRUE(log.filter(QStringLiteral("Bahn unveraendert")).isEmpty()) << qPrintable(log.join(u'\n'));

        // The course is the first block's, with every part row and its codes.
        EXPECT_EQ(value(ev, QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), c.course, QStringLiteral("Bez")).toString(), "Herren A");
        const auto rows = partRows(ev, c.course);
        ASSERT_EQ(rows.size(), 4u);
        EXPECT_EQ(rows.at({2, QStringLiteral("B")}).codes, (Codes{34, 50}));
        if (c.typedStays) {
            EXPECT_EQ(rows.at({2, QStringLiteral("B")}).hm, 40);
        }
    }
}

// One sweep over the parts of a course read again through the import
// window: the file keeps its variants, gives them in another order, or
// under other letters beside a new one. Each climb typed (and, where the
// file gives none, each length) stays with the codes it was typed for; a
// part of new codes starts as a new part does.
TEST_F(CourseIdentityTest, EachTypedClimbStaysWithTheCodesOfItsPart)
{
    const QList<QList<Codes>> first{{{31, 40}, {32, 40}, {36, 40}}, {{33, 50}, {34, 50}, {37, 50}}};
    const std::map<Codes, int> typed{{{31, 40}, 11}, {{32, 40}, 12}, {{36, 40}, 13},
                                     {{33, 50}, 21}, {{34, 50}, 22}, {{37, 50}, 23}};
    struct Reading
    {
        const char *name;
        QList<QList<Codes>> parts;
    };
    const Reading readings[] = {
        {"keeps", first},
        {"reorders", {{{36, 40}, {31, 40}, {32, 40}}, {{34, 50}, {37, 50}, {33, 50}}}},
        {"renames beside a new variant", {{{31, 40}, {32, 40}, {36, 40}}, {{38, 50}, {33, 50}, {34, 50}}}},
    };
    const QString ev = eventFolder(1);
    addRow(ev, QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "K1"}, {"AnzL", 3}});
    addRow(ev, QStringLiteral("Teiln"), {{"IdNr", 1}, {"StartNr", 1}, {"KatNr", 1}, {"ClubNr", 1}});
    for (int leg = 1; leg <= 3; ++leg)
        addRow(ev, QStringLiteral("TeilnSt"), {{"IdNr", leg}, {"StIdNr", 1}, {"LNr", leg}});
    for (const FileKind kind : {FileKind::Csv, FileKind::Xml, FileKind::Ocad}) {
        for (const Reading &r : readings) {
            SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(fileKindName(kind)), QLatin1String(r.name)).toStdString());
            startImport(fileKindButton(kind), 0, writeFile(QStringLiteral("erst.txt"), fileOf(kind, {{QStringLiteral("4"), QStringLiteral("Staffel"), first}})));
            ASSERT_EQ(window->Counts.CoursesInserted, 1);
            const int nr = kind == FileKind::Ocad ? value(ev, QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("BahnNr1")).toInt() : 4;
            // a climb and a length typed for each part
            {
                db::Table t;
                t.SetDatabaseName(ev);
                t.SetTableName(QStringLiteral("BahnTeil"));
                t.Open();
                for (const auto &[key, row] : partRows(ev, nr)) {
                    ASSERT_TRUE(t.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{nr, key.first, key.second}));
                    t.Edit();
                    t.FieldByName(QStringLiteral("BahnHm")).SetAsInteger(typed.at(row.codes));
                    t.FieldByName(QStringLiteral("BahnKm")).SetAsFloat(typed.at(row.codes) / 10.0);
                    t.Post();
                }
            }

            startImport(fileKindButton(kind), 3, writeFile(QStringLiteral("wieder.txt"), fileOf(kind, {{QStringLiteral("4"), QStringLiteral("Staffel"), r.parts}})));
            ASSERT_TRUE(window->IsReportMode());
            const auto rows = partRows(ev, kind == FileKind::Ocad ? value(ev, QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("BahnNr1")).toInt() : 4);
            ASSERT_EQ(rows.size(), 6u);
            for (int t = 0; t < 2; ++t) {
                for (int j = 0; j < 3; ++j) {
                    const QString letter(QChar(char16_t(u'A' + j)));
                    SCOPED_TRACE(QStringLiteral("%1%2").arg(t + 1).arg(letter).toStdString());
                    const PartRow &row = rows.at({t + 1, letter});
                    ASSERT_EQ(row.codes, r.parts[t][j]);
                    const auto was = typed.find(row.codes);
                    // a part of new codes: as a new part of its kind of file
                    const int fresh = kind == FileKind::Csv ? -1 : 0;
                    EXPECT_EQ(row.hm, was != typed.end() ? was->second : fresh);
                    // the OCAD export gives every length itself
                    if (kind != FileKind::Ocad) {
                        EXPECT_DOUBLE_EQ(row.km, was != typed.end() ? was->second / 10.0 : 0.0);
                    }
                }
            }
        }
    }
}

// Course data whose variants now run other controls change the course of the
// runners already given them: the protocol names each of them; a runner
// whose variant keeps its controls, a runner of another course and the same
// data read again are not named.
TEST_F(CourseIdentityTest, ARunnerWhoseDistributedVariantRunsOtherControlsIsNamed)
{
    const QString ev = eventFolder(1);
    const QList<QList<Codes>> first{{{31, 40}, {32, 40}}, {{33, 50}, {34, 50}}};
    const QList<QList<Codes>> changed{{{31, 40}, {32, 40}}, {{38, 50}, {34, 50}}}; // 2A runs other controls
    const FileCourse other{QStringLiteral("5"), QStringLiteral("Einzel"), {{{31, 50}}}};
    startImport("rb_CondesXML", 0, writeFile(QStringLiteral("bahnen.xml"), courseData({{QStringLiteral("4"), QStringLiteral("Herren"), first}, other})));
    ASSERT_EQ(window->Counts.CoursesInserted, 2);
    addRow(ev, QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "H21"}, {"AnzL", 2}, {"BahnNr1", 4}, {"BahnNr2", 4}});
    addRow(ev, QStringLiteral("Kat"), {{"KatNr", 2}, {"KatKurz", "D21"}, {"AnzL", 1}, {"BahnNr1", 5}});
    const struct
    {
        int team, startNr, kat, leg;
        const char *var;
    } runners[] = {{1, 11, 1, 1, "AB"}, {1, 11, 1, 2, "BA"}, {2, 12, 1, 1, "BB"}, {2, 12, 1, 2, ""}, {3, 21, 2, 1, "A"}};
    int id = 0;
    for (const auto &r : runners) {
        if (r.leg == 1)
            addRow(ev, QStringLiteral("Teiln"), {{"IdNr", r.team}, {"StartNr", r.startNr}, {"KatNr", r.kat}, {"ClubNr", 1}});
        addRow(ev, QStringLiteral("TeilnSt"), {{"IdNr", ++id}, {"StIdNr", r.team}, {"LNr", r.leg}, {"Var", QLatin1String(r.var)}});
    }
    const QString message = QStringLiteral("Bereits verteilte Variante laeuft jetzt andere Posten");
    const QString file = writeFile(QStringLiteral("neu.xml"), courseData({{QStringLiteral("4"), QStringLiteral("Herren"), changed}, other}));
    startImport("rb_CondesXML", 3, file);
    ASSERT_TRUE(window->IsReportMode());
    const QStringList named = rowsOf(rkLine + 1).filter(message);
    ASSERT_EQ(named.size(), 1) << qPrintable(rowsOf(rkLine + 1).join(u'\n'));
    EXPECT_TRUE(named.front().startsWith(QStringLiteral("4 Herren: 11.2 BA\t") + message)) << qPrintable(named.front());
    startImport("rb_CondesXML", 3, file);
    EXPECT_TRUE(rowsOf(rkLine + 1).filter(message).isEmpty()) << qPrintable(rowsOf(rkLine + 1).join(u'\n'));
}

// A block that gives one part twice: the first line is the part, the second
// is refused with a row and counted as failed.
TEST_F(CourseIdentityTest, APartTheBlockGivesTwiceIsTakenOnce)
{
    QString text = CourseFileFormatLines(TInterfaceOptions{}) + QStringLiteral("\r\n");
    text += QStringLiteral("4;\"Herren\";1;120;2;1;\r\n4;1;A;;;31;40;\r\n4;1;A;;;35;40;\r\n4;1;B;;;32;40;\r\n//***\r\n");
    startImport("rb_CSV", 3, writeFile(QStringLiteral("bahnen.csv"), text.toUtf8()));
    ASSERT_TRUE(window->IsReportMode());
    const auto rows = partRows(eventFolder(1), 4);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at({1, QStringLiteral("A")}).codes, (Codes{31, 40}));
    EXPECT_EQ(rows.at({1, QStringLiteral("B")}).codes, (Codes{32, 40}));
    EXPECT_EQ(window->Counts.PartsInserted, 2); // the new course's 1A and 1B
    EXPECT_EQ(window->Counts.PartsChanged, 0);
    EXPECT_EQ(window->Counts.PartsFailed, 1);
    const QStringList log = rowsOf(rkLine + 1);
    EXPECT_EQ(log.filter(QStringLiteral("4;1;A;;;35;40;\t+++ Nicht importiert: Teilbahn/Variante mehrfach: nur die erste Zeile importiert")).size(), 1)
        << qPrintable(log.join(u'\n'));
}

// Course data that give a course as its variations, read again with the
// variations in another order: the variants take other letters, each climb
// stays with its codes, and the runners already given a variant whose
// controls changed are named.
TEST_F(CourseIdentityTest, VariationsInAnotherOrderKeepTheirClimbsAndNameTheirRunners)
{
    const auto variations = courseVariations;
    const QString ev = eventFolder(1);
    startImport("rb_CondesXML", 0, writeFile(QStringLiteral("erst.xml"), variations({{31, 40, 33, 50}, {32, 40, 34, 50}})));
    ASSERT_EQ(window->Counts.CoursesInserted, 1);
    std::map<Codes, int> typed;
    int parts = 0;
    for (const auto &[key, row] : partRows(ev, 4)) {
        typed[row.codes] = 10 * key.first + (key.second == QStringLiteral("A") ? 1 : 2);
        typeClimb(4, key.first, key.second, typed[row.codes]);
        parts = std::max(parts, key.first);
    }
    ASSERT_EQ(typed.size(), partRows(ev, 4).size()) << "every part of the course runs codes of its own";
    addRow(ev, QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "H21"}, {"AnzL", 2}, {"BahnNr1", 4}, {"BahnNr2", 4}});
    addRow(ev, QStringLiteral("Teiln"), {{"IdNr", 1}, {"StartNr", 7}, {"KatNr", 1}, {"ClubNr", 1}});
    addRow(ev, QStringLiteral("TeilnSt"), {{"IdNr", 1}, {"StIdNr", 1}, {"LNr", 1}, {"Var", QString(parts, u'A')}});
    addRow(ev, QStringLiteral("TeilnSt"), {{"IdNr", 2}, {"StIdNr", 1}, {"LNr", 2}, {"Var", QString(parts, u'B')}});

    startImport("rb_CondesXML", 3, writeFile(QStringLiteral("wieder.xml"), variations({{32, 40, 34, 50}, {31, 40, 33, 50}})));
    ASSERT_TRUE(window->IsReportMode());
    for (const auto &[key, row] : partRows(ev, 4)) {
        SCOPED_TRACE(QStringLiteral("%1%2").arg(key.first).arg(key.second).toStdString());
        ASSERT_EQ(typed.count(row.codes), 1u);
        EXPECT_EQ(row.hm, typed.at(row.codes));
    }
    EXPECT_NE(partRows(ev, 4).at({1, QStringLiteral("A")}).hm, 11); // the letters did change
    const QStringList named = rowsOf(rkLine + 1).filter(QStringLiteral("Bereits verteilte Variante laeuft jetzt andere Posten"));
    EXPECT_EQ(named.size(), 2) << qPrintable(rowsOf(rkLine + 1).join(u'\n'));
    EXPECT_EQ(named.filter(QStringLiteral("4 Staffel: 7.1 ")).size(), 1) << qPrintable(named.join(u'\n'));
    EXPECT_EQ(named.filter(QStringLiteral("4 Staffel: 7.2 ")).size(), 1) << qPrintable(named.join(u'\n'));
}

// Course data given as its variations (every pairing of two forks in two
// parts), read again with one code changed in one variation: the variations
// now meet only at the finish control, so the course has one part of four
// variants instead of two parts of two. No part runs the codes a climb or a
// length was typed for: none stands on a part of other codes, each is named,
// and the part rows the course no longer has are counted as deleted.
TEST_F(CourseIdentityTest, OneCodeChangedInOneVariationNamesEachValueNoPartKeeps)
{
    const QString ev = eventFolder(1);
    startImport("rb_CondesXML", 0, writeFile(QStringLiteral("erst.xml"), courseVariations({{31, 40, 33, 50}, {31, 40, 34, 50},
                                                                                          {32, 40, 33, 50}, {32, 40, 34, 50}})));
    const auto typed = partRows(ev, 4);
    ASSERT_EQ(typed.size(), 4u);
    {
        db::Table t;
        t.SetDatabaseName(ev);
        t.SetTableName(QStringLiteral("BahnTeil"));
        t.Open();
        for (const auto &[key, row] : typed) {
            ASSERT_TRUE(t.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{4, key.first, key.second}));
            t.Edit();
            t.FieldByName(QStringLiteral("BahnHm")).SetAsInteger(10 * key.first + (key.second == QStringLiteral("A") ? 1 : 2));
            t.FieldByName(QStringLiteral("BahnKm")).SetAsFloat((10 * key.first + (key.second == QStringLiteral("A") ? 1 : 2)) / 10.0);
            t.Post();
        }
    }

    startImport("rb_CondesXML", 3, writeFile(QStringLiteral("wieder.xml"), courseVariations({{31, 41, 33, 50}, {31, 40, 34, 50},
                                                                                            {32, 40, 33, 50}, {32, 40, 34, 50}})));
    ASSERT_TRUE(window->IsReportMode());
    const auto rows = partRows(ev, 4);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.at({1, QStringLiteral("A")}).codes, (Codes{31, 41, 33, 50}));
    EXPECT_EQ(rows.at({1, QStringLiteral("D")}).codes, (Codes{32, 40, 34, 50}));
    for (const auto &[key, row] : rows) {
        SCOPED_TRACE(QStringLiteral("%1%2").arg(key.first).arg(key.second).toStdString());
        EXPECT_EQ(row.hm, 0);
        EXPECT_EQ(row.km, 0.0);
    }
    const QStringList log = rowsOf(rkLine + 1);
    for (const char *row : {"1A 31 40: 11\tSteigung", "1B 32 40: 12\tSteigung", "2A 33 50: 21\tSteigung", "2B 34 50: 22\tSteigung",
                            "1A 31 40: 1.1\tLaenge", "1B 32 40: 1.2\tLaenge", "2A 33 50: 2.1\tLaenge", "2B 34 50: 2.2\tLaenge"}) {
        EXPECT_EQ(log.filter(QStringLiteral("4 Staffel: ") + QLatin1String(row)
                             + QStringLiteral(" nicht uebernommen: keine Teilbahn laeuft diese Posten mehr"))
                      .size(),
                  1)
            << row << '\n' << qPrintable(log.join(u'\n'));
    }
    EXPECT_TRUE(rowsOf(rkLine + 2).contains(QStringLiteral("Teilbahnen geloescht\t\t2\t\t"))) << qPrintable(rowsOf(rkLine + 2).join(u'\n'));
}

// An OCAD export read again as it was writes no row, the category's
// included. A new draw in which one fork of the second part runs another
// control replaces the course: its part rows count as written and those of
// the course it replaces as deleted, the climb typed for the part whose
// codes stay is kept, and the one typed for codes no part runs is named.
TEST_F(CourseIdentityTest, AnOcadCourseReadAgainWritesOnlyWhatItChangesAndNamesALostClimb)
{
    const QString ev = eventFolder(1);
    addRow(ev, QStringLiteral("Kat"), {{"KatNr", 1}, {"KatKurz", "K1"}, {"AnzL", 2}});
    addRow(ev, QStringLiteral("Teiln"), {{"IdNr", 1}, {"StartNr", 1}, {"KatNr", 1}, {"ClubNr", 1}});
    for (int leg = 1; leg <= 2; ++leg)
        addRow(ev, QStringLiteral("TeilnSt"), {{"IdNr", leg}, {"StIdNr", 1}, {"LNr", leg}});
    const QString file = writeFile(QStringLiteral("erst.txt"), ocadFile({QStringLiteral("4"), QStringLiteral("Staffel"), {{{31, 40}, {32, 40}}, {{33, 50}, {34, 50}}}}));
    startImport("rb_OCAD", 3, file);
    const int nr = value(ev, QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("BahnNr1")).toInt();
    ASSERT_GT(nr, 0);
    typeClimb(nr, 2, QStringLiteral("A"), 21);
    typeClimb(nr, 2, QStringLiteral("B"), 22);
    const auto versions = [&] {
        QStringList out;
        auto db = db::Database::open(ev);
        for (const char *table : {"Bahnen", "BahnTeil", "Kat", "TeilnSt"}) {
            QSqlQuery q = db->run(QStringLiteral("SELECT _rid, _ver FROM %1").arg(QLatin1String(table)));
            while (q.next())
                out << QStringLiteral("%1 %2 %3").arg(QLatin1String(table), q.value(0).toString(), q.value(1).toString());
        }
        return out;
    };
    const QStringList before = versions();
    startImport("rb_OCAD", 3, file);
    EXPECT_EQ(window->Counts.CoursesUnchanged, 1);
    EXPECT_EQ(versions(), before);

    startImport("rb_OCAD", 3, writeFile(QStringLiteral("neu.txt"), ocadFile({QStringLiteral("4"), QStringLiteral("Staffel"), {{{31, 40}, {32, 40}}, {{33, 50}, {35, 50}}}})));
    ASSERT_EQ(value(ev, QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("BahnNr1")).toInt(), nr);
    const auto rows = partRows(ev, nr);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows.at({2, QStringLiteral("A")}).hm, 21);
    EXPECT_EQ(rows.at({2, QStringLiteral("B")}).codes, (Codes{35, 50}));
    EXPECT_EQ(rows.at({2, QStringLiteral("B")}).hm, 0);
    const QStringList log = rowsOf(rkLine + 1);
    EXPECT_EQ(log.filter(QStringLiteral(": 2B 34 50: 22\tSteigung nicht uebernommen: keine Teilbahn laeuft diese Posten mehr")).size(), 1)
        << qPrintable(log.join(u'\n'));
    EXPECT_TRUE(log.filter(QStringLiteral("Laenge nicht uebernommen")).isEmpty()) << "the export gives every length";
    const QStringList counts = rowsOf(rkLine + 2);
    // the new course's four part rows are inserted, none changed
    for (const char *row : {"Bahnen\t1\t0\t0\t", "Teilbahnen\t4\t0\t0\t", "Teilbahnen geloescht\t\t4\t\t"})
        EXPECT_TRUE(counts.contains(QLatin1String(row))) << row << '\n' << qPrintable(counts.join(u'\n'));
}
