// The course import window: options, checks before the run, the log with its
// summary on the shipped layout, and a screenshot.

#include "courses/files/RlyBahnImport.h"

#include "data/AppCfgAllg.h"
#include "data/WKDatenFixture.h"
#include "frame/PmComp.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "support/FactoryLayouts.h"
#include "support/TestFolder.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>

#include <gtest/gtest.h>

using namespace rdesk;
using namespace rdesk::test;

namespace {

class BahnImportWindowTest : public WKDatenFixture
{
protected:
    void SetUp() override
    {
        makeDaten();
        cfg->Name = QStringLiteral("Stadtstaffel");
        ASSERT_EQ(createEvent(1), 0);
        ASSERT_EQ(open(1), 0);
        // The layout the program ships.
        ASSERT_TRUE(InstallFactoryLayout(UrAppCfg->ReportDir, TRlyBahnImportForm::HelpTopic, 1));
        window = new TRlyBahnImportForm(nullptr, nullptr);
        ASSERT_TRUE(window->EnsureCreated());
    }
    void TearDown() override { delete window.data(); }

    QLineEdit *fileField() { return window->findChild<QLineEdit *>(QStringLiteral("fld_ImportFilename")); }
    QRadioButton *radio(const char *name) { return window->findChild<QRadioButton *>(QLatin1String(name)); }

    QStringList rowsOf(int kind)
    {
        QStringList rows;
        const TReportGrid &grid = *window->ChildDBReport;
        for (int i = 0; i < grid.Rows.Count(); ++i) {
            if (grid.Rows.Kind(i) == kind)
                rows << grid.Rows.Text(i);
        }
        return rows;
    }

    ScriptedMessageService messages;
    QPointer<TRlyBahnImportForm> window;
};

} // namespace

TEST_F(BahnImportWindowTest, TheOptionsAreCheckedAndTheImportRunsAsTheWindowsReport)
{
    radio("rb_CSV")->click();
    window->findChild<QComboBox *>(QStringLiteral("fld_CSVDelimiter"))->setCurrentIndex(4);
    window->fld_CSVDelimiterClick();
    radio("rb_BahnAddUpdate")->click();
    radio("rb_ImportPostenUse")->click();

    fileField()->setText(folder.file(QStringLiteral("none.csv")));
    messages.answer(mrOk, QStringLiteral("unvollstaendige Eingabe"));
    window->findChild<QLineEdit *>(QStringLiteral("fld_CSVDelimiterChar"))->setText(QStringLiteral(" "));
    EXPECT_THROW(window->miImportClick(), ESilentAbort);
    window->findChild<QLineEdit *>(QStringLiteral("fld_CSVDelimiterChar"))->setText(QStringLiteral("|"));
    messages.answer(mrOk, QStringLiteral("Datei nicht gefunden"));
    EXPECT_THROW(window->miImportClick(), ESilentAbort);

    const QString file = folder.file(QStringLiteral("bahnen.csv"));
    ASSERT_TRUE(writeTextLines(file, {QStringLiteral("Bahnnummer|Bahn|Start|Ziel|Var|Teilb"),
                                      QStringLiteral("Bahnnummer|Tb.Nr.|Var.|km|Hm|Posten1"),
                                      QStringLiteral("4|\"Herren\"|1|120|2|1|"), QStringLiteral("4|1|A|\"2.35\"|40|31|32|"),
                                      QStringLiteral("4|1|C|\"2.35\"|40|31|32|"), QStringLiteral("//***")}));
    fileField()->setText(file);
    // Overwriting refused: nothing happens.
    messages.answer(mrNo, QStringLiteral("Die Bahnen werden ueberschrieben."));
    EXPECT_THROW(window->miImportClick(), ESilentAbort);
    EXPECT_FALSE(window->IsReportMode());

    messages.answer(mrYes, QStringLiteral("Die Bahnen werden ueberschrieben."));
    window->miImportClick();
    ASSERT_TRUE(window->IsReportMode());
    EXPECT_EQ(messages.pendingAnswers(), 0);
    EXPECT_EQ(window->Counts.CoursesInserted, 1);
    EXPECT_EQ(window->Counts.PartsChanged, 1);
    EXPECT_EQ(window->Counts.PartsFailed, 1);
    EXPECT_EQ(window->Counts.ControlsInserted, 3);
    const QStringList log = rowsOf(rkLine + 1);
    ASSERT_EQ(log.size(), 2);
    EXPECT_TRUE(log.at(0).startsWith(QStringLiteral("4 Herren; 1; 2\tBahn neu eingefuegt"))) << qPrintable(log.at(0));
    EXPECT_TRUE(log.at(1).contains(QStringLiteral("Teilbahn/Variante unbekannt")));
    const QStringList counts = rowsOf(rkLine + 2);
    EXPECT_TRUE(counts.contains(QStringLiteral("Bahnen\t1\t0\t0\t"))) << qPrintable(counts.join(u'\n'));
    EXPECT_TRUE(counts.contains(QStringLiteral("Postens\t3\t0\t0\t")));

    // The choices are kept for the next time.
    EXPECT_EQ(NavAppCfg->EvImportCourseAction, 3);
    EXPECT_FALSE(NavAppCfg->CoursesImportControlsNew);
    EXPECT_EQ(UrAppCfg->CSVDelimChar, QLatin1Char('|'));

    const QString dir = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dir);
    window->resize(900, 700);
    window->show();
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/courses_import_log.png")));
    window->miReportEndeClick();
    EXPECT_TRUE(window->grab().save(dir + QStringLiteral("/courses_import_window.png")));
}

TEST_F(BahnImportWindowTest, AnOcadFileKeepsItsNameAndTheDelimiterControlsAreOff)
{
    radio("rb_OCAD")->click();
    EXPECT_FALSE(window->findChild<QComboBox *>(QStringLiteral("fld_CSVDelimiter"))->isEnabled());
    EXPECT_EQ(window->Kind(), TCourseFileKind::Ocad);
    fileField()->setText(QStringLiteral("/daten/staffel.txt"));
    radio("rb_CondesXML")->click();
    EXPECT_TRUE(fileField()->text().isEmpty());
    radio("rb_OCAD")->click();
    EXPECT_EQ(fileField()->text(), QStringLiteral("/daten/staffel.txt"));
    window->AskFileName = [](const QString &, const QString &, const QString &filter) {
        EXPECT_EQ(filter, QStringLiteral("Alle Dateien (*.*)"));
        return QStringLiteral("/daten/other.txt");
    };
    window->btn_ImportFilenameClick();
    EXPECT_EQ(fileField()->text(), QStringLiteral("/daten/other.txt"));
}

TEST_F(BahnImportWindowTest, AnXmlFileOfAnotherKindIsRefusedBeforeTheQuestions)
{
    radio("rb_CondesXML")->click();
    fileField()->setText(test::requireRefFile(QStringLiteral("iof/EntryList_example2.xml")));
    messages.answer(mrOk, QStringLiteral("keine Bahndaten (CourseData): EntryList"));
    EXPECT_THROW(window->miImportClick(), ESilentAbort);
    EXPECT_FALSE(window->IsReportMode());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// An OCAD relay file with an unreadable line of one category: the log names
// the line, the category left as it was and the course it still runs, which
// the category imported beside it no longer deletes.
TEST_F(BahnImportWindowTest, TheOcadLogSaysWhatHappenedToEachCategoryAndOldCourse)
{
    const QString ev = eventFolder(1);
    addRow(ev, QStringLiteral("Bahnen"), {{"BahnNr", 50}, {"Bez", "Alt"}, {"AnzTb", 1}, {"AnzVar", 1}});
    for (int k = 1; k <= 2; ++k) {
        addRow(ev, QStringLiteral("Kat"), {{"KatNr", k}, {"KatKurz", QStringLiteral("K%1").arg(k)}, {"AnzL", 2},
                                           {"BahnNr1", 50}, {"BahnNr2", 50}});
        addRow(ev, QStringLiteral("Teiln"), {{"IdNr", k}, {"StartNr", k}, {"KatNr", k}, {"ClubNr", 1}});
        for (int leg = 1; leg <= 2; ++leg)
            addRow(ev, QStringLiteral("TeilnSt"), {{"IdNr", 2 * k + leg}, {"StIdNr", k}, {"LNr", leg}, {"Var", "A"}});
    }
    const QString file = folder.file(QStringLiteral("ocad.txt"));
    ASSERT_TRUE(writeTextLines(file, {QStringLiteral("1;S;1.1;x;120;S1;0.1;31;0.1;40;0.1;F1"),
                                      QStringLiteral("1;S;1.2;x;120;S1;0.1;32;0.1;40;0.1;F1"),
                                      QStringLiteral("1;S;2.1;x;120;S1;0.1;31;0.1;40;0.1;F1"),
                                      QStringLiteral("1;S;2.;x;120;S1;0.1;32;0.1;40;0.1;F1")}));
    radio("rb_OCAD")->click();
    radio("rb_BahnAddUpdate")->click();
    fileField()->setText(file);
    messages.answer(mrYes, QStringLiteral("Die Bahnen werden ueberschrieben."));
    window->miImportClick();
    ASSERT_TRUE(window->IsReportMode());
    const QString log = rowsOf(rkLine + 1).join(u'\n');
    for (const char *row : {"1;S;2.;x;120;S1;0.1;32;0.1;40;0.1;F1\tZeile nicht lesbar", "K2\tZeile nicht lesbar",
                            "K2\tKategorie bleibt unveraendert", "50 Alt\tBahn wird noch verwendet: nicht geloescht"})
        EXPECT_TRUE(log.contains(QLatin1String(row))) << row << '\n' << qPrintable(log);
    EXPECT_EQ(value(ev, QStringLiteral("Bahnen"), QStringLiteral("BahnNr"), 50, QStringLiteral("Bez")).toString(), "Alt");
    EXPECT_EQ(value(ev, QStringLiteral("Kat"), QStringLiteral("KatNr"), 2, QStringLiteral("BahnNr2")).toInt(), 50);
    EXPECT_EQ(value(ev, QStringLiteral("Kat"), QStringLiteral("KatNr"), 1, QStringLiteral("BahnNr2")).toInt(), 9001);
    EXPECT_EQ(value(ev, QStringLiteral("TeilnSt"), QStringLiteral("IdNr"), 6, QStringLiteral("Var")).toString(), "A");
}
