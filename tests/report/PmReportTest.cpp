/*
 * Prints a TReportGrid through TRptPrintOut into a PDF file and checks the pages by turning that
 * PDF back into text. The fixture holds one grid that the tests fill with title and line rows; a
 * TPmPrintDialog built on the grid selects its printer, and then Print() lays out the rows. The
 * dialog therefore has to exist before printing starts, even where it is not shown. Tests about
 * page ends first measure how many rows fit on a page, so their row counts follow the fonts and
 * paper in use instead of fixed numbers.
 */
#include "report/PmReport.h"

#include "data/Allgemein.h"
#include "platform/Clock.h"
#include "platform/Errors.h"
#include "report/PmPrintDlg.h"
#include "report/Printdlg.h"
#include "report/RptPrinter.h"

#include "SampleReport.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QFile>
#include <QLineEdit>
#include <QLocale>
#include <QPageLayout>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace rdesk;

namespace {

// The pages of a PDF file as text (pdftotext keeps the layout).
QStringList pdfPages(const QString &file)
{
    // The result is empty when pdftotext cannot be started, takes longer than 30 seconds or writes
    // nothing, so callers check the size before they index a page.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000))
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(u'\f');
    // pdftotext ends a page with a form feed, so "a\fb\f" splits into "a", "b" and an empty tail
    // that is no page.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// FieldId is the key under which title() and line() later fill the cell, so the numbers used there
// have to match the ones given here.
TRptLabel col(int fieldId, int pos, int width, int align = 0)
{
    TRptLabel l;
    l.FieldId = fieldId;
    l.Pos = pos;
    l.Width = width;
    l.Align = std::uint8_t(align);
    return l;
}

class PrintTest : public ::testing::Test
{
protected:
    PrintTest()
        : clock(QDateTime(QDate(2026, 6, 14), QTime(10, 30))), scoped(&clock)
    {
        // The default locale belongs to the whole process, so the destructor sets it back to C for
        // the tests that follow.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        grid.PrinterName = dir.file("liste.pdf"); // the layout prints to a PDF file
        grid.Header.Add("Titel", col(1, 0, 800));
        grid.Line(1).Add("Name", col(1, 0, 600));
        grid.Line(1).Add("Zeit", col(2, 1200, 300, 2));
        grid.UseLine(1);
    }
    ~PrintTest() override { QLocale::setDefault(QLocale::c()); }

    // Adds a section title: the row string is prepared, filled and then appended, in this order.
    // The grid does not show the title until AddTitleRow() has been called.
    void title(const QString &text)
    {
        QString row;
        grid.NewHeaderRow(row);
        grid.SetHeaderCell(row, text, 1, 0);
        grid.AddTitleRow(row);
    }
    void line(const QString &name)
    {
        QString row;
        grid.NewLineRow(1, row);
        grid.SetLineCell(1, row, name, 1, 0);
        grid.SetLineCell(1, row, QStringLiteral("1:00"), 2, 0);
        grid.AddLineRow(1, row);
    }
    // Prints as the print command does when the layout asks for no dialog:
    // the dialog selects the layout's printer without being shown.
    QStringList print(TRptPrintOut *out = nullptr)
    {
        TPmPrintDialog dialog(nullptr, &grid);
        // A test that wants to read PageCount() afterwards passes its own object; otherwise this
        // local one does the printing and is dropped.
        TRptPrintOut own("Ergebnisliste", "Jukola 2026", &grid);
        (out ? *out : own).Print();
        return pdfPages(grid.PrinterName);
    }
    // Number of one-line rows that page 1 holds below a section title.
    int rowsOnFirstPage()
    {
        // Drops the rows the grid holds, before and after measuring, so a test must call this
        // before it adds rows of its own.
        grid.Rows.Clear();
        title("Probe");
        for (int i = 0; i < 200; ++i)
            line(QStringLiteral("Zeile%1").arg(i, 3, 10, QLatin1Char('0')));
        const QStringList pages = print();
        int n = 0;
        // Counts up from Zeile000 until a name is missing on page 1; the result is at most 200,
        // and 0 when printing gave no page. Three digits keep the names equally long, as "Zeile1"
        // would also be found inside "Zeile10".
        while (n < 200 && pages.value(0).contains(QStringLiteral("Zeile%1").arg(n, 3, 10, QLatin1Char('0'))))
            ++n;
        grid.Rows.Clear();
        return n;
    }

    // The clock is declared before the scope object that takes its address, since members are
    // built in this order and destroyed in reverse.
    FixedClock clock;
    ScopedClock scoped;
    test::TestFolder dir;
    test::ScriptedMessageService messages;
    TReportGrid grid;
};

} // namespace

TEST_F(PrintTest, OneSectionOnOnePageWithPageHead)
{
    title("Herren 21");
    line("Meier");
    line("Huber");
    line("Maier");
    const QStringList pages = print();
    ASSERT_EQ(pages.size(), 1);
    const QString &page = pages[0];
    for (const char *text : {"Jukola 2026", "So. 14.06.2026 10:30", "Ergebnisliste", "Seite 1", "Rdesk3", "Name",
                             "Zeit", "Herren 21", "Meier", "Huber", "Maier"})
        EXPECT_TRUE(page.contains(QString::fromLatin1(text))) << text << "\n" << page.toStdString();
    // Head, column titles, title and rows in this order.
    EXPECT_LT(page.indexOf("Seite 1"), page.indexOf("Name"));
    // A missing text has index -1 and would count as coming first; the loop above has already
    // reported such a text.
    EXPECT_LT(page.indexOf("Name"), page.indexOf("Herren 21"));
    EXPECT_LT(page.indexOf("Herren 21"), page.indexOf("Meier"));
}

TEST_F(PrintTest, LongSectionContinuesWithRepeatedTitleAndPageNumbers)
{
    const int perPage = rowsOnFirstPage();
    // Catches a failed measurement: with 0 rows per page the test below would print no rows at
    // all.
    ASSERT_GT(perPage, 20);
    title("Herren 21");
    // If 50 rows fit on page 1, this gives 600 rows, L0000 to L0599. Later pages carry a title
    // too, so at least 12 pages are needed and the page numbers reach two digits.
    const int rows = perPage * 12;
    for (int i = 0; i < rows; ++i)
        line(QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0')));
    TRptPrintOut out("Ergebnisliste", "Jukola 2026", &grid);
    const QStringList pages = print(&out);
    ASSERT_GE(pages.size(), 12);
    EXPECT_EQ(out.PageCount(), pages.size());
    for (int p = 0; p < pages.size(); ++p) {
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Seite %1").arg(p + 1))) << p;
        EXPECT_TRUE(pages[p].contains(QStringLiteral("Jukola 2026"))) << p;
        if (p > 0) { // the section goes on: its title in italic with "(Forts.)"
            EXPECT_TRUE(pages[p].contains(QRegularExpression(QStringLiteral("Herren 21 +\\(Forts\\.\\)")))) << p;
        }
    }
    EXPECT_FALSE(pages[0].contains(QStringLiteral("(Forts.)")));
    // Every row printed once.
    const QString all = pages.join(QString());
    // Samples rows 0, 97, 194 and so on. A count of exactly 1 finds both a row lost at a page end
    // and one printed again on the next page.
    for (int i = 0; i < rows; i += 97)
        EXPECT_EQ(all.count(QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0'))), 1) << i;
}

TEST_F(PrintTest, SectionsStartNewPagesWhenAskedAndTitlesKeepTheirRows)
{
    grid.SP = true;
    for (int s = 1; s <= 3; ++s) {
        title(QStringLiteral("Abschnitt %1").arg(s));
        line(QStringLiteral("Zeile %1").arg(s));
    }
    QStringList pages = print();
    ASSERT_EQ(pages.size(), 3); // the first title stays on page 1, every later one starts a page
    for (int s = 1; s <= 3; ++s)
        EXPECT_TRUE(pages[s - 1].contains(QStringLiteral("Abschnitt %1").arg(s)));

    // Without SP, a title whose next 5 rows do not fit moves to the next page
    // together with them.
    grid.SP = false;
    // Measuring also removes the three sections printed above, so the next part starts with an
    // empty grid.
    const int perPage = rowsOnFirstPage();
    // With 50 rows per page, 47 rows without a title leave space for three rows and one title. The
    // new title alone would still fit, but not together with its five rows.
    for (int i = 0; i < perPage - 3; ++i)
        line(QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0')));
    title("Neuer Abschnitt");
    for (int i = 0; i < 5; ++i)
        line(QStringLiteral("N%1").arg(i));
    pages = print();
    ASSERT_EQ(pages.size(), 2);
    EXPECT_TRUE(pages[1].contains(QStringLiteral("Neuer Abschnitt")));
    EXPECT_FALSE(pages[0].contains(QStringLiteral("Neuer Abschnitt")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("N0")));
}

TEST_F(PrintTest, KeepTogetherBlocksAndPageBreaks)
{
    const int perPage = rowsOnFirstPage();
    title("Block");
    // With 50 rows per page, 44 rows follow the title and leave space for six, too little for the
    // block of 12. The block moves to page 2 as a whole, and the page break then opens page 3.
    for (int i = 0; i < perPage - 6; ++i)
        line(QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0')));
    // The keep-together row stands before the rows it binds and gives their number.
    grid.AddKeepTogether(12);
    for (int i = 0; i < 12; ++i)
        line(QStringLiteral("K%1").arg(i, 2, 10, QLatin1Char('0')));
    grid.AddPageBreak();
    grid.AddBlankRow();
    grid.AddBlankRow();
    line("NachUmbruch");
    const QStringList pages = print();
    ASSERT_EQ(pages.size(), 3);
    EXPECT_FALSE(pages[0].contains(QStringLiteral("K00")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("K00")));
    EXPECT_TRUE(pages[1].contains(QStringLiteral("K11")));
    EXPECT_TRUE(pages[2].contains(QStringLiteral("NachUmbruch")));
}

TEST_F(PrintTest, KeepTogetherWithoutNumberIsOneRow)
{
    const int perPage = rowsOnFirstPage();
    title("Block");
    // Leaves space for two rows. A block counted as one row still fits; a larger count than two
    // would push "Danach" to a second page.
    for (int i = 0; i < perPage - 2; ++i)
        line(QStringLiteral("F%1").arg(i, 3, 10, QLatin1Char('0')));
    grid.Rows.AddRow(QStringLiteral("viele"), rkKeepTogether); // not a number: a block of 1 row
    line("Danach");
    const QStringList pages = print();
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(pages[0].contains(QStringLiteral("Danach")));
}

TEST_F(PrintTest, CancelledSecondCopyOfThreeGivesNoThird)
{
    title("Herren 21");
    for (int i = 0; i < 150; ++i)
        line(QStringLiteral("Zeile %1").arg(i));
    grid.Copies = 3;
    TPmPrintDialog dialog(nullptr, &grid);
    TRptPrintOut out("Ergebnisliste", "Jukola 2026", &grid);
    QStringList titles;
    int firstCopyPages = 0;
    // Runs inside Print(), once a page is reported. During copy 1 it keeps the last page number,
    // which ends up as the page count of a whole copy; on page 1 of copy 2 it presses Cancel.
    out.OnPage = [&titles, &firstCopyPages](int copy, int page) {
        if (copy == 1)
            firstCopyPages = page;
        if (copy != 2 || page != 1)
            return;
        // The box is opened by the print run itself, so it has to be looked up among the open
        // forms. A failing ASSERT here leaves the callback, not the test.
        TPrintBox *box = FindOpenForm<TPrintBox>();
        ASSERT_NE(box, nullptr);
        titles.append(box->TitleText());
        box->CancelButton()->click();
    };
    // The answer is queued before Print(), because the message appears while Print() is still
    // running.
    messages.answer(mrOk, QStringLiteral("Ausdruck abgebrochen"));
    out.Print();
    EXPECT_EQ(titles, QStringList{QStringLiteral("Ergebnisliste (2/3)")});
    EXPECT_EQ(out.JobsFinished(), 1);
    // The cancelled copy stops at the page it was cancelled on instead of
    // laying out the rest first; the first copy is whole.
    EXPECT_EQ(out.PageCount(), 1);
    EXPECT_GE(firstCopyPages, 3);
    // The first copy was finished under the plain file name before the cancel, and the cancelled
    // job must not touch it.
    EXPECT_EQ(pdfPages(grid.PrinterName).size(), firstCopyPages);
    EXPECT_FALSE(QFile::exists(dir.file("liste_2.pdf"))); // the cancelled copy is discarded
    EXPECT_FALSE(QFile::exists(dir.file("liste_3.pdf")));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(PrintTest, EveryCopyIsAJobOfItsOwn)
{
    title("Herren 21");
    line("Meier");
    // The first job writes to the name in PrinterName; the second gets "_2" before the extension,
    // so neither overwrites the other.
    grid.Copies = 2;
    TPmPrintDialog dialog(nullptr, &grid);
    TRptPrintOut out("Ergebnisliste", "Jukola 2026", &grid);
    out.Print();
    EXPECT_EQ(out.JobsFinished(), 2);
    EXPECT_EQ(pdfPages(dir.file("liste.pdf")).size(), 1);
    EXPECT_EQ(pdfPages(dir.file("liste_2.pdf")).size(), 1);
}

TEST_F(PrintTest, MarginsInsideTheUnprintableBorderBecomeZero)
{
    SelectPrinter(grid.PrinterName, 0);
    QPageLayout layout = ReportPrinter().pageLayout();
    layout.setUnits(QPageLayout::Millimeter);
    // Gives the PDF printer an unprintable border of 6 mm at the sides and 4 mm at top and bottom.
    layout.setMinimumMargins(QMarginsF(6, 4, 6, 4));
    layout.setMargins(QMarginsF(6, 4, 6, 4));
    ASSERT_TRUE(ReportPrinter().setPageLayout(layout));
    grid.LR = 50;  // 5 mm, inside the 6 mm border
    grid.OR = 100; // 10 mm: 6 mm below the border
    TRptPrintOut out("T", "E", &grid);
    out.CalcPage();
    // Positions count in tenths of a millimetre from the printable area. Left: 50 - 60 = -10
    // becomes 0. Top: 100 - 40 = 60. The width is 2100 less 60 on both sides, 1980, with a
    // tolerance of 1 for rounding.
    EXPECT_EQ(out.Left(), 0);
    EXPECT_EQ(out.Top(), 60);
    EXPECT_NEAR(out.UsableWidth(), 2100 - 120, 1);
    SelectPrinter(grid.PrinterName, 0);
    // The fixture does not own this printer, so the border is taken back by hand. The minimum goes
    // first, since margins below the minimum would be refused.
    layout.setMinimumMargins(QMarginsF());
    layout.setMargins(QMarginsF());
    ReportPrinter().setPageLayout(layout);
}

TEST_F(PrintTest, ReportWithoutPrintableRowsPrintsNoPage)
{
    // Neither a blank row nor a page break has content, so no page is begun and no PDF file
    // appears.
    grid.AddBlankRow();
    grid.AddPageBreak();
    TPmPrintDialog dialog(nullptr, &grid);
    TRptPrintOut out("Ergebnisliste", "Jukola 2026", &grid);
    out.Print();
    EXPECT_EQ(out.PageCount(), 0);
    EXPECT_FALSE(QFile::exists(grid.PrinterName));
}

TEST_F(PrintTest, PrintDialogChecksCopiesAndMargins)
{
    grid.Copies = 2;
    // The dialog shows whole millimetres: 105 tenths appear as "10". OK writes the field back as
    // 100, so the half millimetre is lost even if nobody edits the field.
    grid.OR = 105;
    TPmPrintDialog dialog(nullptr, &grid);
    struct Fields
    {
        QLineEdit *fld_DrKopien, *fld_DrORand, *fld_DrURand;
        QLabel *fld_Druckername, *fld_Orientation;
        QCheckBox *fld_DrSeitenTrennen;
    } fields{dialog.findChild<QLineEdit *>("fld_DrKopien"), dialog.findChild<QLineEdit *>("fld_DrORand"),
             dialog.findChild<QLineEdit *>("fld_DrURand"), dialog.findChild<QLabel *>("fld_Druckername"),
             dialog.findChild<QLabel *>("fld_Orientation"), dialog.findChild<QCheckBox *>("fld_DrSeitenTrennen")};
    Fields *f = &fields;
    EXPECT_EQ(f->fld_DrKopien->text(), QStringLiteral("2"));
    EXPECT_EQ(f->fld_DrORand->text(), QStringLiteral("10"));
    EXPECT_EQ(f->fld_Druckername->text(), grid.PrinterName);
    EXPECT_EQ(f->fld_Orientation->text(), QStringLiteral("Hoch"));
    // hasFocus() is true just in the active window, so the dialog must be shown and active before
    // the focus checks.
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    f->fld_DrKopien->setText("0");
    messages.answer(mrOk, QStringLiteral("Wert nicht im erlaubten Bereich"));
    EXPECT_FALSE(runGuarded([&] { dialog.OkClicked(); }));
    EXPECT_TRUE(f->fld_DrKopien->hasFocus());

    f->fld_DrKopien->setText("3");
    // The number of copies is valid now, so the check gets as far as the bottom margin, where 300
    // exceeds the limit of 255 mm.
    f->fld_DrURand->setText("300");
    messages.answer(mrOk, QStringLiteral("Es ist maximal ein Rand von 255 mm erlaubt."));
    EXPECT_FALSE(runGuarded([&] { dialog.OkClicked(); }));
    EXPECT_TRUE(f->fld_DrURand->hasFocus());
    // A dialog starts out with the result Rejected; this shows that neither failed OK has accepted
    // it.
    EXPECT_EQ(dialog.result(), QDialog::Rejected);

    const QString dirPath = QStringLiteral(RDESK_SCREENSHOT_DIR);
    QDir().mkpath(dirPath);
    EXPECT_TRUE(dialog.grab().save(dirPath + QStringLiteral("/report_print_dialog.png")));

    f->fld_DrURand->setText("12");
    f->fld_DrSeitenTrennen->setChecked(true);
    EXPECT_TRUE(runGuarded([&] { dialog.OkClicked(); }));
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(grid.Copies, 3);
    EXPECT_EQ(grid.UR, 120);
    EXPECT_EQ(grid.OR, 100);
    EXPECT_TRUE(grid.SP);
    EXPECT_EQ(grid.Orientation, 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(PrintTest, SampleResultListPrintsWithAllItsRows)
{
    // The sample layout brings its own columns, so those of the fixture have to go first.
    grid.Header.Clear();
    grid.Line(1).Clear();
    test::SampleLayout(grid);
    test::SampleRows(grid, 3, 25, 3);
    const QStringList pages = print();
    QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
    // QFile::copy() does not overwrite, so a PDF left by an earlier run has to be removed.
    QFile::remove(QStringLiteral(RDESK_SCREENSHOT_DIR "/report_print.pdf"));
    QFile::copy(grid.PrinterName, QStringLiteral(RDESK_SCREENSHOT_DIR "/report_print.pdf")); // for a reviewer
    ASSERT_GE(pages.size(), 3);
    const QString all = pages.join(QString());
    // The last leg of team 25 occurs once in each of the three categories.
    EXPECT_EQ(all.count(QStringLiteral("Muster, Max 25-3")), 3);
    // A team never starts on one page and ends on the next (keep-together).
    for (const QString &page : pages) {
        // If a page ended after leg 1 or 2 of a team, its last leg 1 would stand below its last
        // leg 3. A page without runners fails as well, since both indexes are then -1.
        const int lastLeg1 = page.lastIndexOf(QRegularExpression(QStringLiteral("\\b1 +Muster")));
        const int lastLeg3 = page.lastIndexOf(QRegularExpression(QStringLiteral("\\b3 +Muster")));
        EXPECT_LT(lastLeg1, lastLeg3);
    }
}
