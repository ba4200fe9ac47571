// Courses read again and again through "Bahnen > Import" of the real
// program: the OCAD relay export of a new draw, the same export once more,
// then a course file that gives the course in another order and a second
// time. What was typed for a part stays with its controls, a course read as
// it was counts as unchanged, one course number is one course, and runners
// whose variant now runs other controls are named.

#include "OrganiserProgram.h"

#include "courses/files/RlyBahnImport.h"
#include "data/WKInterface.h"
#include "platform/Codec.h"

#include <QRegularExpression>

using namespace rdesk;
using namespace rdesk::test;

namespace {

// The OCAD relay export of team 1: leg l runs the codes of `legs[l - 1]`.
QStringList OcadLegs(const QList<QList<int>> &legs)
{
    QStringList lines;
    for (qsizetype l = 0; l < legs.size(); ++l) {
        QString line = QStringLiteral("1;\"Staffel\";1.%1;x;120;S1;").arg(l + 1);
        for (int code : legs.at(l))
            line += QStringLiteral("0.100;%1;").arg(code);
        lines << line + QStringLiteral("0.100;F1");
    }
    return lines;
}

// The climb of part row `part` + `letter` of course `nr`, with its codes.
QString PartOf(int nr, int part, const QString &letter)
{
    const QStringList fields{QStringLiteral("BahnNr"), QStringLiteral("TbNr"), QStringLiteral("Var"), QStringLiteral("BahnHm"),
                             QStringLiteral("CodeNr1"), QStringLiteral("CodeNr2")};
    const QString key = QStringLiteral("%1|%2|%3|").arg(nr).arg(part).arg(letter);
    const QStringList rows = Rows("BahnTeil", fields).filter(QRegularExpression(u'^' + QRegularExpression::escape(key)));
    return rows.isEmpty() ? QStringLiteral("<none>") : rows.front().mid(key.size());
}

} // namespace

TEST(CourseReimport, WhatWasTypedStaysWithTheControlsAndEachCourseIsTakenOnce)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    AddRow("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren"}, {"AnzL", 2}, {"StartZ1", 18000}, {"Vakant", 0},
                   {"StartNr1", -1}});
    AddRow("Club", {{"ClubNr", 1}, {"Ort", "Zürich"}, {"Abk", "OLZ"}});
    AddRow("Teiln", {{"IdNr", 1}, {"KatNr", 1}, {"ClubNr", 1}, {"StBez", "1"}, {"StartNr", 1}, {"StBlock", -1}});
    for (int leg = 1; leg <= 2; ++leg)
        AddRow("TeilnSt", {{"IdNr", leg}, {"StIdNr", 1}, {"LNr", leg}, {"Name", "Meier"}, {"Vorname", "Hans"}});

    QPointer<TChildForm> w = program.open("miBahnImport");
    ASSERT_NE(w, nullptr);
    auto *window = qobject_cast<TRlyBahnImportForm *>(w.data());
    ASSERT_NE(window, nullptr);
    const auto import = [&](const char *kind, const QString &file) {
        if (window->IsReportMode())
            window->miReportEndeClick();
        window->findChild<QRadioButton *>(QLatin1String(kind))->click();
        if (QLatin1String(kind) == QLatin1String("rb_CSV"))
            window->findChild<QComboBox *>(QStringLiteral("fld_CSVDelimiter"))->setCurrentIndex(1); // ";"
        window->findChild<QRadioButton *>(QStringLiteral("rb_BahnAddUpdate"))->click();
        window->findChild<QLineEdit *>(QStringLiteral("fld_ImportFilename"))->setText(file);
        program.messages.answer(mrYes, Translate(QStringLiteral("Die Bahnen werden ueberschrieben.")));
        window->findChild<QAction *>(QStringLiteral("miImportStart"))->trigger();
        EXPECT_EQ(program.messages.pendingAnswers(), 0);
        EXPECT_TRUE(window->IsReportMode());
    };
    const auto log = [&] {
        QStringList rows;
        const TReportGrid &grid = *window->ChildDBReport;
        for (int i = 0; i < grid.Rows.Count(); ++i)
            rows << grid.Rows.Text(i);
        return rows;
    };
    const auto typeClimb = [](int nr, int part, const char *letter, int climb) {
        db::Table t;
        UrWKDaten->AttachTable(t);
        t.SetTableName(QStringLiteral("BahnTeil"));
        t.Open();
        ASSERT_TRUE(t.Locate(QStringLiteral("BahnNr;TbNr;Var"), QVariantList{nr, part, QLatin1String(letter)}));
        t.Edit();
        t.FieldByName(QStringLiteral("BahnHm")).SetAsInteger(climb);
        t.Post();
    };

    // The first draw: leg 1 runs 31 40 33 50, leg 2 32 40 34 50; climbs
    // typed for the second parts.
    const QString draw1 = program.folder.file(QStringLiteral("auslosung1.txt"));
    ASSERT_TRUE(writeTextLines(draw1, OcadLegs({{31, 40, 33, 50}, {32, 40, 34, 50}})));
    import("rb_OCAD", draw1);
    const int nr = Rows("Kat", {QStringLiteral("BahnNr1")}).value(0).toInt();
    ASSERT_EQ(nr, 9001);
    typeClimb(nr, 2, "A", 21);
    typeClimb(nr, 2, "B", 22);

    // The same export again changes nothing and says so.
    const QStringList before = Rows("BahnTeil", {QStringLiteral("IdNr"), QStringLiteral("BahnHm"), QStringLiteral("BahnKm")});
    import("rb_OCAD", draw1);
    EXPECT_EQ(window->Counts.CoursesInserted, 0);
    EXPECT_EQ(window->Counts.CoursesUnchanged, 1);
    EXPECT_EQ(log().filter(QStringLiteral("9001 H21 OCAD Bahn\t") + Translate(QStringLiteral("Bahn unveraendert"))).size(), 1)
        << qPrintable(log().join(u'\n'));
    EXPECT_EQ(Rows("BahnTeil", {QStringLiteral("IdNr"), QStringLiteral("BahnHm"), QStringLiteral("BahnKm")}), before);

    // A new draw gives the legs the other way round: the letters change, the
    // climbs stay with their controls.
    const QString draw2 = program.folder.file(QStringLiteral("auslosung2.txt"));
    ASSERT_TRUE(writeTextLines(draw2, OcadLegs({{32, 40, 34, 50}, {31, 40, 33, 50}})));
    import("rb_OCAD", draw2);
    EXPECT_EQ(PartOf(nr, 2, QStringLiteral("A")), QStringLiteral("22|34|50"));
    EXPECT_EQ(PartOf(nr, 2, QStringLiteral("B")), QStringLiteral("21|33|50"));
    EXPECT_EQ(Rows("TeilnSt", {QStringLiteral("Var")}), (QStringList{QStringLiteral("AA"), QStringLiteral("BB")}));

    // A course file that gives the course twice, the first time with its
    // second part's variants exchanged: the second block is refused, the
    // climbs follow their controls, and both runners are named.
    TInterfaceOptions csv;
    csv.Format = ifCSV;
    csv.Separator = QLatin1Char(';');
    const QString courseFile = program.folder.file(QStringLiteral("bahnen.csv"));
    ASSERT_TRUE(writeTextLines(courseFile, CourseFileFormatLines(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                               + QStringList{QStringLiteral("9001;\"Herren\";1;100;2;2;"),
                                                             QStringLiteral("9001;1;A;;;32;40;"), QStringLiteral("9001;1;B;;;31;40;"),
                                                             QStringLiteral("9001;2;A;;;33;50;"), QStringLiteral("9001;2;B;;;34;50;"),
                                                             QStringLiteral("//***"), QStringLiteral("9001;\"Einzel\";1;100;1;1;"),
                                                             QStringLiteral("9001;1;A;;;35;"), QStringLiteral("//***")}));
    import("rb_CSV", courseFile);
    const QStringList rows = log();
    EXPECT_TRUE(rows.contains(Translate(QStringLiteral("Bahnen")) + QStringLiteral("\t0\t1\t1\t"))) << qPrintable(rows.join(u'\n'));
    EXPECT_EQ(rows.filter(Translate(QStringLiteral("Bahn-Nr. mehrfach in der Datei: nur die erste Bahn importiert"))).size(), 1)
        << qPrintable(rows.join(u'\n'));
    const QString moved = Translate(QStringLiteral("Bereits verteilte Variante laeuft jetzt andere Posten"));
    for (const char *runner : {"9001 Herren: 1.1 AA\t", "9001 Herren: 1.2 BB\t"})
        EXPECT_EQ(rows.filter(QLatin1String(runner) + moved).size(), 1) << runner << '\n' << qPrintable(rows.join(u'\n'));
    EXPECT_EQ(PartOf(nr, 2, QStringLiteral("A")), QStringLiteral("21|33|50"));
    EXPECT_EQ(PartOf(nr, 2, QStringLiteral("B")), QStringLiteral("22|34|50"));
    EXPECT_EQ(Rows("Bahnen", {QStringLiteral("BahnNr"), QStringLiteral("Bez"), QStringLiteral("AnzTb")}),
              QStringList{QStringLiteral("9001|Herren|2")});
    w->close();
    w->close();
}

// A course file read twice in "Hinzufuegen und aendern": the first read
// inserts the course and its four part rows, the second writes nothing, and
// its counts say so (no part row counted as inserted beside the unchanged).
TEST(CourseReimport, TheSameCourseFileAgainCountsNoRowAsWritten)
{
    ScopedLocale locale("de_DE");
    EmptyProgram program;
    NewEvent(program);
    ASSERT_EQ(UrWKCfg->WKNr, 1);
    QPointer<TChildForm> w = program.open("miBahnImport");
    auto *window = qobject_cast<TRlyBahnImportForm *>(w.data());
    ASSERT_NE(window, nullptr);
    TInterfaceOptions csv;
    csv.Format = ifCSV;
    csv.Separator = QLatin1Char(';');
    const QString file = program.folder.file(QStringLiteral("bahnen.csv"));
    ASSERT_TRUE(writeTextLines(file, CourseFileFormatLines(csv).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)
                                         + QStringList{QStringLiteral("4;\"Herren\";1;100;2;2;"), QStringLiteral("4;1;A;\"1.5\";20;31;40;"),
                                                       QStringLiteral("4;1;B;\"1.6\";20;32;40;"), QStringLiteral("4;2;A;\"2.5\";30;33;50;"),
                                                       QStringLiteral("4;2;B;\"2.6\";30;34;50;"), QStringLiteral("//***")}));
    // the count row `name` as "inserted|changed|failed"
    const auto counts = [&](const QString &name) {
        const TReportGrid &grid = *window->ChildDBReport;
        for (int i = 0; i < grid.Rows.Count(); ++i) {
            const QStringList cells = grid.Rows.Text(i).split(u'\t');
            if (cells.value(0) == Translate(name))
                return cells.mid(1, 3).join(u'|');
        }
        return QStringLiteral("<none>");
    };
    const auto import = [&] {
        if (window->IsReportMode())
            window->miReportEndeClick();
        window->findChild<QRadioButton *>(QStringLiteral("rb_CSV"))->click();
        window->findChild<QComboBox *>(QStringLiteral("fld_CSVDelimiter"))->setCurrentIndex(1); // ";"
        window->findChild<QRadioButton *>(QStringLiteral("rb_BahnAddUpdate"))->click();
        window->findChild<QLineEdit *>(QStringLiteral("fld_ImportFilename"))->setText(file);
        program.messages.answer(mrYes, Translate(QStringLiteral("Die Bahnen werden ueberschrieben.")));
        window->findChild<QAction *>(QStringLiteral("miImportStart"))->trigger();
        EXPECT_EQ(program.messages.pendingAnswers(), 0);
        EXPECT_TRUE(window->IsReportMode());
    };
    import();
    EXPECT_EQ(counts(QStringLiteral("Bahnen")), QStringLiteral("1|0|0"));
    EXPECT_EQ(counts(QStringLiteral("Teilbahnen")), QStringLiteral("4|0|0"));
    const QStringList parts = Rows("BahnTeil", {QStringLiteral("IdNr"), QStringLiteral("BahnHm"), QStringLiteral("BahnKm")});
    import();
    EXPECT_EQ(counts(QStringLiteral("Bahnen")), QStringLiteral("0|0|0"));
    EXPECT_EQ(counts(QStringLiteral("Teilbahnen")), QStringLiteral("0|0|0"));
    EXPECT_EQ(counts(QStringLiteral("Bahnen unveraendert")), QStringLiteral("|1|"));
    EXPECT_EQ(counts(QStringLiteral("Teilbahnen unveraendert")), QStringLiteral("|4|"));
    EXPECT_EQ(Rows("BahnTeil", {QStringLiteral("IdNr"), QStringLiteral("BahnHm"), QStringLiteral("BahnKm")}), parts);
    w->close();
}
