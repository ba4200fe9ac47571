// The reports of the courses window and of the distribution window, offscreen,
// with the shipped factory layouts.

#include "courses/descriptions/IOFSheetBox.h"
#include "courses/files/BahnDatei.h"
#include "courses/files/SIManagerExport.h"
#include "courses/forking/RlyBahnVerteilung.h"
#include "courses/forking/RlyBerKombi.h"
#include "courses/model/RlyBahnBahnen.h"
#include "courses/reports/BahnReports.h"
#include "courses/reports/TeamListOutput.h"
#include "entries/dialogs/RlyBerTeiln.h"

#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/LabelJob.h"
#include "data/WKInterface.h"
#include "report/PmLabels.h"
#include "data/WKDatenFixture.h"
#include "frame/BerAusw.h"
#include "frame/PmDBGrid.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QMap>
#include <QPair>
#include <QPointer>

using namespace rdesk;

namespace {

// The constructor builds one small relay event on disk, and each test then opens a window on it,
// sets ReportNumber, calls SwitchToReportMode and ends the report with miReportEndeClick before it
// moves to the next one. The expected counts and lines in the tests are worked out from the rows
// added here, so changing a row means recalculating them.
class ReportWindows : public test::WKDatenFixture
{
protected:
    ReportWindows()
    {
        makeDaten();
        // These are EXPECT checks because googletest's fatal ASSERT macros cannot be used in a
        // constructor. A failed step is recorded, but the test body still runs.
        EXPECT_EQ(createEvent(1), 0);
        EXPECT_EQ(open(1), 0);
        messages.allowUnexpected(true); // the text font of the descriptions may be missing
        const QString f = eventFolder(1);
        // The texts follow from the code, for example 31 gives "Posten 31". The text descriptions
        // are later searched for such a row.
        for (int code = 31; code <= 36; ++code)
            addRow(f, QStringLiteral("PosBes"), {{QStringLiteral("CodeNr"), code},
                                                 {QStringLiteral("PBes"), QStringLiteral("Posten %1").arg(code)}});
        // Two parts with two variants each make 2 x 2 = 4 combinations, which is the number of
        // sheets and SIManager lines expected later. The 80 in ZielStr comes back in each course
        // line of the interface files.
        addRow(f, QStringLiteral("Bahnen"), {{QStringLiteral("BahnNr"), 1}, {QStringLiteral("Bez"), QStringLiteral("Lang")},
                                             {QStringLiteral("AnzTb"), 2}, {QStringLiteral("AnzVar"), 2},
                                             {QStringLiteral("ZielStr"), 80}, {QStringLiteral("ZielTyp"), 0},
                                             {QStringLiteral("StartCodeNr"), -1}});
        int id = 0;
        // Adds one variant of one part of course 1. The running id is captured by reference, so
        // each call gets the next IdNr. The codes go into CodeNr1, CodeNr2 and so on, and the
        // fields beyond the list are not set. Each part has 1.5 and 20, so a combination of two
        // parts adds up to 3.0 and 40.
        auto part = [&](int tb, const char *var, QList<int> codes) {
            QVariantMap row{{QStringLiteral("IdNr"), ++id}, {QStringLiteral("BahnNr"), 1}, {QStringLiteral("TbNr"), tb},
                            {QStringLiteral("Var"), QString::fromLatin1(var)}, {QStringLiteral("BahnKm"), 1.5},
                            {QStringLiteral("BahnHm"), 20}};
            for (int k = 0; k < codes.size(); ++k)
                row.insert(QStringLiteral("CodeNr%1").arg(k + 1), codes.at(k));
            addRow(f, QStringLiteral("BahnTeil"), row);
        };
        // The controls of a combination are those of its two variants in part order: AA is 31 32
        // 34 35, AB is 31 32 36, BA is 33 34 35 and BB is 33 36.
        part(1, "A", {31, 32});
        part(1, "B", {33});
        part(2, "A", {34, 35});
        part(2, "B", {36});
        // Both legs of the category use course 1, so each team runs it twice with different
        // variants.
        addRow(f, QStringLiteral("Kat"), {{QStringLiteral("KatNr"), 1}, {QStringLiteral("KatKurz"), QStringLiteral("H21")},
                                          {QStringLiteral("KatLang"), QStringLiteral("Herren 21")},
                                          {QStringLiteral("AnzL"), 2}, {QStringLiteral("BahnNr1"), 1},
                                          {QStringLiteral("BahnNr2"), 1}});
        // Taken in running order: team 1 gets AB and BA, team 2 gets AA and BB. Each combination
        // therefore has exactly one runner, and within a team the two legs together cover each
        // variant of each part once.
        const QStringList vars{"AB", "BA", "AA", "BB"};
        int runner = 0;
        for (int team = 1; team <= 2; ++team) {
            addRow(f, QStringLiteral("Teiln"), {{QStringLiteral("IdNr"), team}, {QStringLiteral("KatNr"), 1},
                                                {QStringLiteral("StartNr"), 100 + team}, {QStringLiteral("ClubNr"), -1},
                                                {QStringLiteral("StBez"), QStringLiteral("Team %1").arg(team)}});
            for (int leg = 1; leg <= 2; ++leg) {
                // A braced list is evaluated from left to right, so the increment in IdNr has
                // taken effect before Var and Name read the counter. On team 2, leg 1 it becomes
                // 3, which gives vars.at(2) = "AA" and "Laeufer3". Moving the increment further
                // down would shift the variants and make the first index -1.
                addRow(f, QStringLiteral("TeilnSt"), {{QStringLiteral("IdNr"), ++runner}, {QStringLiteral("StIdNr"), team},
                                                      {QStringLiteral("LNr"), leg},
                                                      {QStringLiteral("Var"), vars.at(runner - 1)},
                                                      {QStringLiteral("Name"), QStringLiteral("Laeufer%1").arg(runner)}});
            }
        }
        for (int report = 1; report <= 3; ++report)
            EXPECT_TRUE(test::InstallFactoryLayout(UrAppCfg->ReportDir, 3020, report));
        for (int report = 1; report <= 5; ++report)
            EXPECT_TRUE(test::InstallFactoryLayout(UrAppCfg->ReportDir, 3080, report));
        // Saving a picture does not create missing folders, so the folder has to exist before the
        // tests save their screenshots.
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    }

    // Returns the text of each report row in order. The cells of a row are separated by tabs,
    // which is why the expected strings contain "\t", also after the last cell.
    static QStringList lineRows(const TReportGrid &g)
    {
        QStringList rows;
        for (int i = 0; i < g.Rows.Count(); ++i)
            rows << g.Rows.Text(i);
        return rows;
    }
};

} // namespace

TEST_F(ReportWindows, CoursesWindowListsCoursesAndDrawsTheirDescriptions)
{
    // QPointer turns null if the window is destroyed earlier, and the delete at the end then does
    // nothing.
    QPointer<TRlyBahnBahnenForm> w = new TRlyBahnBahnenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    w->CreateRangeDialog();
    w->ReportNumber = 1;
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IsReportMode());
    const QStringList rows = lineRows(*w->ChildDBReport);
    // The label goes through Translate so that the comparison follows the language in use. With
    // the single course of the fixture the figures are 1/1.
    EXPECT_TRUE(rows.contains(Translate(QStringLiteral("Anzahl Bahnen gesamt:")) + QStringLiteral("  1/1")))
        << rows.join(u'|').toStdString();
    EXPECT_EQ(w->ListedCourses(), std::vector<int>{1});
    w->miReportEndeClick();

    // Symbol sheets of every combination.
    w->KombiRangeDialog->ShowKombis();
    // The sheets follow the chosen combinations, so all rows are selected before the report
    // starts.
    w->KombiRangeDialog->Frame()->Grid()->SelectAllRows();
    w->ReportNumber = 2;
    w->SwitchToReportMode();
    // ASSERT is needed here because the next line dereferences the list.
    ASSERT_TRUE(w->IOFBox->List());
    EXPECT_EQ(w->IOFBox->List()->Count(), 4);
    EXPECT_FALSE(w->IOFBox->isHidden());
    // A fixed size keeps the screenshot the same from run to run.
    w->resize(900, 700);
    EXPECT_TRUE(w->grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_bahnen_sheets.png")));
    const QString pdf = folder.file(QStringLiteral("bahnen_sheets.pdf"));
    // The path of a PDF file stands in the place of a printer name, so the printout ends up in a
    // file whose existence can be checked. The print dialog is switched off because nobody could
    // answer it in an offscreen run.
    w->ChildDBReport->PrinterName = pdf;
    w->AskPrintDialog = false;
    w->miPrintClick();
    EXPECT_TRUE(QFile::exists(pdf));
    w->miReportEndeClick();
    EXPECT_TRUE(w->IOFBox->isHidden());
    EXPECT_EQ(w->IOFBox->List(), nullptr) << "the sheets are released with the report";

    // The text descriptions.
    w->ReportNumber = 3;
    // No new selection is made here, so the one from the symbol sheets still applies.
    w->SwitchToReportMode();
    // The row holds the position, the code in brackets and the text from PosBes. Control 31 is the
    // first one of part 1, variant A, so it stands at position 1 in AA and AB.
    EXPECT_TRUE(lineRows(*w->ChildDBReport).contains(QStringLiteral("1\t(31)\tPosten 31\t")))
        << lineRows(*w->ChildDBReport).join(u'|').toStdString();
    w->miReportEndeClick();
    delete w.data();
}

TEST_F(ReportWindows, DistributionWindowCountsChecksAndDescribesEachRunner)
{
    QPointer<TRlyBahnVerteilungForm> w = new TRlyBahnVerteilungForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    w->CreateRangeDialog();

    w->ReportNumber = 2;
    w->SwitchToReportMode();
    QStringList rows = lineRows(*w->ChildDBReport);
    // AB on leg 1, BA on leg 2, AA on leg 1, BB on leg 2: four combinations, one runner each.
    int counted = 0;
    // Counts rows, not different names, so a combination listed twice would raise the result to 5.
    // The tab in the comparison makes sure that the whole first cell is the combination.
    for (const QString &r : rows)
        if (r.startsWith(QStringLiteral("AA\t")) || r.startsWith(QStringLiteral("AB\t"))
            || r.startsWith(QStringLiteral("BA\t")) || r.startsWith(QStringLiteral("BB\t")))
            ++counted;
    EXPECT_EQ(counted, 4) << rows.join(u'|').toStdString();
    w->miReportEndeClick();

    w->ReportNumber = 4;
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IOFBox->List());
    // Two teams with two legs each give four runners. No range has been selected in this test.
    EXPECT_EQ(w->IOFBox->List()->Count(), 4) << "one sheet per leg runner";
    w->resize(900, 700);
    EXPECT_TRUE(w->grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_verteilung_sheets.png")));
    w->miReportEndeClick();
    EXPECT_EQ(w->IOFBox->List(), nullptr);

    w->ReportNumber = 5;
    w->SwitchToReportMode();
    rows = lineRows(*w->ChildDBReport);
    // The runners with AA and with AB both start at control 31, and the row of either one
    // satisfies the check.
    EXPECT_TRUE(rows.contains(QStringLiteral("1\t(31)\tPosten 31\t"))) << rows.join(u'|').toStdString();
    w->miReportEndeClick();
    delete w.data();
}

namespace {

// Reads a written file as Latin-1 lines. The file is opened without text mode, so the line ends
// stay CR LF and are checked along with the content. One closing line end is removed first:
// "a\r\nb\r\n" gives two lines, not a third empty one. Blanks at the end of a line are kept, as
// the fixed-width lines need them. A file that cannot be opened gives an empty list, while an
// empty file gives one empty line.
QStringList fileLines(const QString &name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QString text = QString::fromLatin1(f.readAll());
    if (text.endsWith(QStringLiteral("\r\n")))
        text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

} // namespace

// The course list's interface commands: "Standard-Format" writes the course
// file of the listed courses, "Export SIManager" one course per forking
// combination; each in both kinds, line for line.
TEST_F(ReportWindows, CourseListInterfaceCommandsWriteTheirFiles)
{
    QPointer<TRlyBahnBahnenForm> w = new TRlyBahnBahnenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    w->CreateRangeDialog();
    w->ReportNumber = 1;
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IsReportMode());
    for (QAction *a : {w->miInterfaceStandard, w->miExportSIManager})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    w->resize(760, 420);
    EXPECT_TRUE(w->grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_bahnen_liste.png")));
    // Without the dialog the commands write straight to the paths set below. Both kinds share one
    // path, so the loop can read the same file whichever kind is active.
    w->AskInterfaceDialog = false;
    const QString file = folder.file(QStringLiteral("bahnen.txt"));
    w->ChildDBReport->CSV = file;
    w->ChildDBReport->SSD = file;
    // "Lang" and 26 blanks fill a column of 30. The export lines use 23 blanks because "Lang AA"
    // is already 7 characters long.
    const QString pad26(26, u' ');
    const struct
    {
        int kind;
        bool si;
        QStringList data;   // the lines after the format lines
    } cases[] = {
        {ifCSV, false,
         {"1;\"Lang\";;80;2;2;", "1;1;A;\"1.5\";20;31;32;", "1;1;B;\"1.5\";20;33;", "1;2;A;\"1.5\";20;34;35;",
          "1;2;B;\"1.5\";20;36;", "//***"}},
        {ifSSD, false,
         {"    1Lang" + pad26 + "      80    2    2", "    1 1A         1.5   20 31 32",
          "    1 1B         1.5   20 33", "    1 2A         1.5   20 34 35", "    1 2B         1.5   20 36", "//***"}},
        {ifCSV, true,
         {"1000;\"Lang AA\";\"3.0\";40;;80;31;32;34;35;", "1001;\"Lang AB\";\"3.0\";40;;80;31;32;36;",
          "1002;\"Lang BA\";\"3.0\";40;;80;33;34;35;", "1003;\"Lang BB\";\"3.0\";40;;80;33;36;"}},
        {ifSSD, true,
         {" 1000Lang AA" + QString(23, u' ') + "         3.0   40      80 31 32 34 35",
          " 1001Lang AB" + QString(23, u' ') + "         3.0   40      80 31 32 36"}},
    };
    for (const auto &c : cases) {
        // All runs share one path, so the old file has to go. Otherwise a command that writes
        // nothing could be judged by the output of the run before.
        QFile::remove(file);
        w->ChildDBReport->CSVType = std::uint8_t(c.kind);
        if (c.si)
            w->miExportSIManagerClick();
        else
            w->miInterfaceStandardClick();
        EXPECT_FALSE(w->ExportSI) << "the export mark holds for one command";
        EXPECT_EQ(w->TransferCaption, w->WorkCaption);
        EXPECT_TRUE(w->InterfaceWritten);
        const QStringList lines = fileLines(file);
        // The expected header is built from the same settings and kind that apply to the command,
        // so it does not depend on fixed separators.
        const TInterfaceOptions options = InterfaceOptions(*UrAppCfg, c.kind);
        // The export starts with a single header line, while the course file may start with
        // several format lines. These are split at CR LF like the file itself so that the two
        // lists can be compared line by line.
        const QStringList header = c.si ? QStringList{ExportHeaderLine(options.Separator)}
                                        : CourseFileFormatLines(options).split(QStringLiteral("\r\n"));
        ASSERT_GE(lines.size(), header.size()) << c.kind << c.si;
        EXPECT_EQ(lines.mid(0, header.size()), header) << c.kind << c.si;
        const QStringList data = lines.mid(header.size());
        // The table lists only the first two lines for this case, so the total of four is checked
        // separately and the comparison stops after AB.
        if (c.si && c.kind == ifSSD) {
            ASSERT_EQ(data.size(), 4);
            EXPECT_EQ(data.mid(0, 2), c.data);
        } else {
            EXPECT_EQ(data, c.data) << c.kind << c.si << "\n" << data.join(u'\n').toStdString();
        }
    }
    // The course file reads back through the import's own reader.
    w->ChildDBReport->CSVType = ifCSV;
    // The last run of the loop left a fixed-width SIManager file at this path, so the course file
    // is written again as CSV before it is read.
    w->miInterfaceStandardClick();
    // Index 2 is the course line that follows two format lines. If the number of format lines
    // changes, this index has to change with it.
    const TCourseLine course = ParseCourseLine(CourseFileFormatOf(InterfaceOptions(*UrAppCfg, ifCSV)), fileLines(file).at(2));
    EXPECT_EQ(course.BahnNr, 1);
    EXPECT_EQ(course.Bez, QStringLiteral("Lang"));
    EXPECT_EQ(course.AnzTb, 2);

    // The text descriptions write no interface file.
    w->miReportEndeClick();
    w->ReportNumber = 3;
    w->KombiRangeDialog->ShowKombis();
    w->KombiRangeDialog->Frame()->Grid()->SelectAllRows();
    w->SwitchToReportMode();
    // Brings the commands up to date for report 3 before their state is read.
    w->UpdateActions();
    for (QAction *a : {w->miInterfaceStandard, w->miExportSIManager})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    w->miReportEndeClick();
    delete w.data();
}

// A file that cannot be written is reported as such, whichever command
// writes it, and is neither counted as written nor uploaded.
TEST_F(ReportWindows, CourseInterfaceFileThatCannotBeWrittenIsReported)
{
    QPointer<TRlyBahnBahnenForm> w = new TRlyBahnBahnenForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    w->CreateRangeDialog();
    w->ReportNumber = 1;
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IsReportMode());
    w->AskInterfaceDialog = false;
    // Neither of the two folders exists, and opening a file for writing does not create them, so
    // the open fails.
    const QString file = folder.file(QStringLiteral("missing/folder/bahnen.csv"));
    w->ChildDBReport->CSV = file;
    w->ChildDBReport->CSVType = ifCSV;
    for (bool si : {false, true}) {
        // Messages and written files are cleared for each command. Otherwise the error message of
        // the first command would also satisfy the check for the second.
        messages.clear();
        w->ChildDBReport->WrittenFiles.clear();
        if (si)
            w->miExportSIManagerClick();
        else
            w->miInterfaceStandardClick();
        EXPECT_FALSE(w->InterfaceWritten) << si;
        EXPECT_TRUE(w->ChildDBReport->WrittenFiles.isEmpty()) << si;
        EXPECT_FALSE(QFile::exists(file));
        // Other messages may appear as well, since the fixture allows them, so it is enough that
        // one of them contains the text.
        bool reported = false;
        for (const auto &m : messages.shown())
            reported = reported || m.text.contains(Translate(QStringLiteral("Datei konnte nicht geoeffnet werden:")));
        EXPECT_TRUE(reported) << si;
        EXPECT_FALSE(w->ExportSI);
    }
    w->miReportEndeClick();
    delete w.data();
}

namespace {

// A label job that keeps each label's texts by field id and position.
struct TeamLabels final : ILabelJob
{
    // Starts a new empty label, and the fields set from then on belong to it.
    void NextLabel() override { labels.append(QMap<QPair<int, int>, QString>()); }
    void SetField(const QString &text, int fieldId, int k) override
    {
        // A field that arrives before the first NextLabel opens a label itself, because last()
        // needs a list that is not empty.
        if (labels.isEmpty())
            labels.append(QMap<QPair<int, int>, QString>());
        // Setting the same field and position again replaces the earlier text.
        labels.last()[{fieldId, k}] = text;
    }
    QList<QMap<QPair<int, int>, QString>> labels;
};

} // namespace

// The team list of the distribution window gives one label and one
// interface line per listed team; the label layout ships with the program.
TEST_F(ReportWindows, DistributionTeamListPrintsLabelsAndWritesItsInterfaceFile)
{
    const QString f = eventFolder(1);
    addRow(f, QStringLiteral("Club"), {{QStringLiteral("ClubNr"), 3}, {QStringLiteral("Abk"), QStringLiteral("SV")},
                                       {QStringLiteral("Ort"), QStringLiteral("Nord")}});
    // Adds a third team to the two of the fixture. Unlike them it has a club, whose "SV" and
    // "Nord" together with the "1" from StBez make up the label text "SV Nord 1".
    addRow(f, QStringLiteral("Teiln"), {{QStringLiteral("IdNr"), 3}, {QStringLiteral("KatNr"), 1},
                                        {QStringLiteral("StartNr"), 12}, {QStringLiteral("ClubNr"), 3},
                                        {QStringLiteral("StBez"), QStringLiteral("1")}});
    // Starting at 10 keeps the new ids clear of the runners 1 to 4. The increment comes first in
    // the braced list, so the first pass has id 11, leg 11 - 10 = 1 and the name "Nord1".
    int runner = 10;
    for (const char *var : {"AB", "BA"})
        addRow(f, QStringLiteral("TeilnSt"), {{QStringLiteral("IdNr"), ++runner}, {QStringLiteral("StIdNr"), 3},
                                              {QStringLiteral("LNr"), runner - 10}, {QStringLiteral("Var"), QString::fromLatin1(var)},
                                              {QStringLiteral("Name"), QStringLiteral("Nord%1").arg(runner - 10)}});
    QPointer<TRlyBahnVerteilungForm> w = new TRlyBahnVerteilungForm(nullptr, nullptr);
    ASSERT_TRUE(w->EnsureCreated());
    w->CreateRangeDialog();
    w->TeamRangeDialog->VisibleFrame()->Grid()->SelectAllRows();
    w->ReportNumber = 1;
    w->SwitchToReportMode();
    ASSERT_TRUE(w->IsReportMode());
    w->UpdateActions();
    EXPECT_TRUE(w->miLabelReport->isEnabled());
    EXPECT_TRUE(w->miInterfaceReport->isEnabled());
    ASSERT_EQ(w->ReportIds().size(), 3u);

    // Labels: the team, its course on each leg, each runner on his leg.
    TeamLabels job;
    // The window fills anything that implements ILabelJob. The recording job shows the texts
    // without printing, and the same call fills the real printout further down.
    w->FillLabelsInto(job);
    ASSERT_EQ(job.labels.size(), 3);
    // The label is looked up by its start number 12, so the test does not depend on the order in
    // which the teams are listed.
    int nord = -1;
    for (int i = 0; i < job.labels.size(); ++i)
        if (job.labels[i].value({lfStartNr, 0}) == QStringLiteral("12"))
            nord = i;
    ASSERT_GE(nord, 0);
    const auto &label = job.labels[nord];
    // Position 0 holds what belongs to the whole team, while positions 1 and 2 hold what belongs
    // to that leg.
    EXPECT_EQ(label.value({lfClub, 0}), QStringLiteral("SV Nord 1"));
    EXPECT_EQ(label.value({lfKatKurz, 0}), QStringLiteral("H21"));
    EXPECT_EQ(label.value({lfBahnNr, 2}), QStringLiteral("1"));
    EXPECT_EQ(label.value({lfBahnBez, 1}), QStringLiteral("Lang"));
    EXPECT_EQ(label.value({lfName, 1}), QStringLiteral("Nord1"));
    EXPECT_EQ(label.value({lfVar, 1}), QStringLiteral("AB"));
    EXPECT_EQ(label.value({lfVar, 2}), QStringLiteral("BA"));
    // Only the presence of the result fields is checked, not their text.
    EXPECT_TRUE(label.contains({tlTeamResult, 0}));
    EXPECT_TRUE(label.contains({tlLegResult, 2}));
    EXPECT_EQ(w->RptTeilnStDB.Filter(), QString()) << "the runner filter is left clear";
    // A team that is gone leaves its label empty, its line "???".
    TBahnReportTables tables{&w->BahnenDB, &w->BahnTeilDB, &w->PosBesDB, &w->KatDB, &w->RptDB, &w->RptTeilnStDB, &w->ClubDB};
    TeamLabels none;
    // The label is opened by hand so that first() has an element even though nothing is filled in.
    // No team in the event has the id 999.
    none.NextLabel();
    FillTeamListLabel(none, *RlyWKDaten, tables, 999, {});
    EXPECT_TRUE(none.labels.first().isEmpty());
    EXPECT_EQ(TeamListInterfaceLine(InterfaceOptions(*UrAppCfg, ifCSV), tables, 999), QStringLiteral("???"));

    // The shipped label layout takes them without cutting a field.
    TLabelLayout layout(QStringLiteral(RDESK_RESOURCES_DIR "/Layout/Default/Bahnverteilung.lmf"));
    ASSERT_FALSE(layout.FileName.isEmpty()) << "the team-list label layout ships with the program";
    const QString pdf = folder.file(QStringLiteral("bahnverteilung_labels.pdf"));
    layout.PrinterName = pdf;
    layout.ApplyPrinter();
    TLabelPrintOut out(QStringLiteral("Etiketten"), &layout);
    out.ShowProgress = false;
    // Earlier messages are dropped, so whatever is found after printing comes from the label
    // print. Any message at all then fails the test, although the fixture tolerates unexpected
    // ones elsewhere.
    messages.clear();
    w->FillLabelsInto(out);
    out.Print();
    EXPECT_EQ(out.LabelsPlaced().size(), 3);
    EXPECT_TRUE(QFile::exists(pdf));
    for (const auto &m : messages.shown())
        ADD_FAILURE() << "label print: " << m.text.toStdString();
    // QFile::copy does not overwrite an existing file, so the copy of an earlier run is removed
    // first.
    QFile::remove(QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_verteilung_labels.pdf"));
    QFile::copy(pdf, QStringLiteral(RDESK_SCREENSHOT_DIR "/courses_verteilung_labels.pdf"));

    // Interface file: one line per team, CSV and fixed width.
    w->AskInterfaceDialog = false;
    const QString file = folder.file(QStringLiteral("verteilung.txt"));
    w->ChildDBReport->CSV = file;
    w->ChildDBReport->SSD = file;
    UrAppCfg->CSVStringDelim = 2; // no text delimiter
    // Both lines describe the team with start number 12 and end with the variants of legs 1 and 2.
    // In fixed width each variant fills 10 columns, so the blanks after "BA" are part of the
    // expected line.
    const struct
    {
        int kind;
        QString line;
    } cases[] = {{ifCSV, QStringLiteral("12;3;SV Nord;1;H21;1;AB;BA;")},
                 {ifSSD, QStringLiteral("    12    3SV Nord") + QString(34, u' ') + QStringLiteral("    1H21   1         AB        BA        ")}};
    for (const auto &c : cases) {
        w->ChildDBReport->CSVType = std::uint8_t(c.kind);
        w->miInterfaceReportClick();
        EXPECT_TRUE(w->InterfaceWritten);
        const QStringList lines = fileLines(file);
        // One header and three teams make four lines. Both kinds write to the same path, so a
        // second run that appended instead of replacing would give eight.
        ASSERT_EQ(lines.size(), 4) << c.kind;
        EXPECT_EQ(lines.first(), TeamListInterfaceHeader(InterfaceOptions(*UrAppCfg, c.kind)));
        // The header is separated by semicolons in both kinds, also above the fixed-width lines.
        // The split counts an empty piece after a closing semicolon too.
        EXPECT_EQ(lines.first().split(u';').size(), 16);
        EXPECT_TRUE(lines.contains(c.line)) << c.kind << "\n" << lines.join(u'\n').toStdString();
    }
    EXPECT_EQ(w->RptTeilnStDB.Filter(), QString());

    // The other reports offer neither.
    w->miReportEndeClick();
    w->ReportNumber = 3;
    w->SwitchToReportMode();
    // Updates the two commands for report 3, since they were enabled for the team list.
    w->UpdateActions();
    EXPECT_FALSE(w->miLabelReport->isEnabled());
    EXPECT_FALSE(w->miInterfaceReport->isEnabled());
    w->miReportEndeClick();
    delete w.data();
}
