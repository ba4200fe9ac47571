// The category and club lists built with the shipped factory layouts, their
// labels (through a recording label job and printed with the shipped label
// layouts) and the report preview.

#include "MasterFixture.h"

#include "../../frame/ModalDriver.h"
#include "support/FactoryLayouts.h"
#include "entries/dialogs/BerClub.h"
#include "entries/dialogs/BerKat.h"
#include "entries/master/NavMldClub.h"
#include "entries/master/RlyMldKategorien.h"

#include "data/AppCfgAllg.h"
#include "data/LabelJob.h"
#include "data/RptFormat.h"
#include "data/WKCfg.h"
#include "report/PmLabels.h"
#include "report/RptGrids.h"

#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QProcess>

#include <vector>

using namespace rdesk;

namespace {

// One SetField call: the value and the id of the label field it goes to. Text comes first, so
// expected labels can be written as {"D21", 15}.
struct Put
{
    QString text;
    int id;
    bool operator==(const Put &) const = default;
};

// GoogleTest finds this function by the argument's type and uses it, so a failed comparison shows
// text and id instead of raw bytes.
void PrintTo(const Put &p, std::ostream *os)
{
    *os << "{" << p.text.toStdString() << ", " << p.id << "}";
}

// Records the labels a window fills: one list of values per label.
class RecordingJob : public ILabelJob
{
public:
    std::vector<std::vector<Put>> labels;
    void SetField(const QString &text, int fieldId, int k) override
    {
        EXPECT_EQ(k, 0);
        // ASSERT also leaves the function, which keeps back() from being called on an empty list.
        ASSERT_FALSE(labels.empty()) << "a value before the first label";
        labels.back().push_back({text, fieldId});
    }
    // Starts an empty list, which stays empty if the window sets no value for that label.
    void NextLabel() override { labels.emplace_back(); }
};

// D21 gets a fee of 25.5 so that it cannot be confused with the default of 20. Of the three clubs
// only Bern has addresses, in the first and third place; this gives the tests a club with a gap
// and two without any.
class MasterReports : public test::MasterFixture
{
protected:
    MasterReports()
    {
        addKat(1, QStringLiteral("D21"), 3, 25.5);
        addKat(2, QStringLiteral("H21"), 4);
        addAdress(QStringLiteral("Anna Amsel")); // numbered 1 and 2
        addAdress(QStringLiteral("Bernd Buche"));
        addClub(0, QStringLiteral("Vakant"), QString());
        addClub(1, QStringLiteral("Bern"), QStringLiteral("OLG"), {1, 0, 2});
        addClub(2, QStringLiteral("Thun"), QStringLiteral("OLV"));
    }
    // Both windows are created without a parent. A test opens only one of them, and deleting the
    // null pointer of the other does nothing.
    ~MasterReports() override
    {
        delete katWindow.data();
        delete clubWindow.data();
    }

    // A shipped label layout, printed into a PDF file.
    QString shipLabelLayout(const char *file, const QString &pdf)
    {
        TLabelLayout layout(QStringLiteral(RDESK_RESOURCES_DIR "/Layout/Default/") + QLatin1String(file));
        EXPECT_FALSE(layout.FileName.isEmpty()) << file;
        EXPECT_FALSE(layout.Fields.isEmpty()) << file;
        // The PDF path is set as the printer in the loaded layout, which is then saved under the
        // event program's layout folder. The shipped file stays unchanged, and the path of the
        // copy is what the caller sets as LayoutFile.
        layout.PrinterName = pdf;
        QDir().mkpath(app->LayoutDir);
        const QString copy = app->LayoutDir + u'/' + QLatin1String(file);
        EXPECT_TRUE(layout.SaveToFile(copy));
        return copy;
    }
    // Needs the pdftotext tool on the search path; "-" sends its text to standard output. If it
    // cannot start or takes longer than 30 seconds, the result is empty and the checks for names
    // fail.
    static QString pdfText(const QString &pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
        if (!p.waitForFinished(30000))
            return {};
        return QString::fromUtf8(p.readAllStandardOutput());
    }
    // The cells of the rows of layout line `n`, by field id.
    static std::vector<QStringList> lineRows(const TReportGrid &grid, int n)
    {
        std::vector<QStringList> rows;
        for (int i = 0; i < grid.Rows.Count(); ++i) {
            if (grid.Rows.Kind(i) == rkLine + n)
                rows.push_back(grid.Rows.Text(i).split(u'\t'));
        }
        return rows;
    }
    static QString cell(const TReportGrid &grid, int n, const QStringList &row, int fieldId)
    {
        // The column is looked up by field id, so the tests do not depend on the column order of
        // the layout. A missing column returns a text with its id, which then appears in the
        // failed comparison.
        const int column = grid.Line(n).IndexOf(fieldId, 0);
        return column >= 0 && column < row.size() ? row.at(column) : QStringLiteral("<no column %1>").arg(fieldId);
    }

    QPointer<TRlyMldKategorienForm> katWindow;
    QPointer<TNavMldClubForm> clubWindow;
};

} // namespace

TEST_F(MasterReports, TheCategoryListFillsTheShippedLayoutAndGivesOneLabelPerCategory)
{
    // The layout has to be in the report folder before the report is built; the check of
    // LayoutFile below proves that this one was used.
    ASSERT_TRUE(test::InstallFactoryLayout(app->ReportDir, 2070, 1));
    katWindow = new TRlyMldKategorienForm(nullptr, nullptr);
    TRlyMldKategorienForm &w = *katWindow;
    ASSERT_TRUE(w.EnsureCreated());
    // Set before the click, because the range dialog is answered while miReportClick is running.
    // OK without changes takes all categories.
    test::whenModal<TBereichKatForm>([](TBereichKatForm &d) { d.OkClicked(); });
    w.miReportClick();
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_EQ(w.ChildDBReport->LayoutFile, ReportFileName(2070, 1));
    const TReportGrid &grid = *w.ChildDBReport;
    const std::vector<QStringList> rows = lineRows(grid, 1);
    ASSERT_EQ(rows.size(), 2u);
    // Expected cells by field id, first for D21 and then for H21. The last entry is 0 for both
    // because addKat stores a second fee of 0.
    const struct
    {
        int id;
        QString first, second;
    } cells[] = {
        {9, "1", "2"},
        {15, "D21", "H21"},
        {3, "Kategorie D21", "Kategorie H21"},
        {81, "3", "4"},
        {17, MoneyToRptStr(true, 25.5), MoneyToRptStr(true, 20)},
        {49, MoneyToRptStr(true, 0), MoneyToRptStr(true, 0)},
    };
    for (const auto &c : cells) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(cell(grid, 1, rows[0], c.id), c.first);
        EXPECT_EQ(cell(grid, 1, rows[1], c.id), c.second);
    }
    EXPECT_TRUE(grid.Line(1).Used);
    saveScreenshot(w, QStringLiteral("entries_kategorien_bericht.png"));

    // Labels: the report title, then the category with its fees.
    RecordingJob job;
    w.FillLabelsInto(job);
    ASSERT_EQ(job.labels.size(), 2u);
    // The comparison covers order as well as content, so a value that moves to another place in
    // the label fails too.
    EXPECT_EQ(job.labels[0],
              (std::vector<Put>{{w.ReportTitle, 12}, {"1", 9}, {"D21", 15}, {"Kategorie D21", 3}, {"", 35},
                                {MoneyToRptStr(true, 25.5), 17}, {MoneyToRptStr(true, 0), 49}}));
    EXPECT_FALSE(w.ReportTitle.isEmpty());
    // A category deleted since the report was built gives an empty label.
    ASSERT_TRUE(w.RptDB.Locate(QStringLiteral("KatNr"), 2));
    w.RptDB.Delete();
    job.labels.clear();
    w.FillLabelsInto(job);
    // The report still has its two rows, so there are still two labels; for the deleted category
    // NextLabel is called but no value follows.
    ASSERT_EQ(job.labels.size(), 2u);
    EXPECT_TRUE(job.labels[1].empty());

    // Printed with the shipped label layout.
    const QString pdf = folder.file(QStringLiteral("kategorien.pdf"));
    w.LayoutFile = shipLabelLayout("Kategorien.lmf", pdf);
    // Printing then starts without the label dialog, for which the test sets no handler.
    w.AskLabelDialog = false;
    w.miLabelReportClick();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("D21"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Kategorie D21"))) << text.toStdString();
}

TEST_F(MasterReports, TheClubListShowsTheChosenAddressesAndPrintsOneLabelPerClubAndAddress)
{
    ASSERT_TRUE(test::InstallFactoryLayout(app->ReportDir, 2090, 1));
    clubWindow = new TNavMldClubForm(nullptr, nullptr);
    TNavMldClubForm &w = *clubWindow;
    ASSERT_TRUE(w.EnsureCreated());
    const auto chooseAddresses = [](bool a1, bool a2, bool a3) {
        // Captures by value, because the handler runs after chooseAddresses has returned. The
        // check boxes are numbered from 1, hence j + 1.
        test::whenModal<TBereichClubForm>([=](TBereichClubForm &d) {
            const bool chosen[3] = {a1, a2, a3};
            for (int j = 0; j < 3; ++j)
                d.findChild<QCheckBox *>(QStringLiteral("fld_ShowAdresse%1").arg(j + 1))->setChecked(chosen[j]);
            d.OkClicked();
        });
    };
    chooseAddresses(true, false, true);
    w.miReportClick();
    ASSERT_TRUE(w.IsReportMode());
    const TReportGrid &grid = *w.ChildDBReport;
    EXPECT_TRUE(grid.Line(1).Used);
    EXPECT_TRUE(grid.Line(2).Used);
    const std::vector<QStringList> clubs = lineRows(grid, 1);
    // The rows follow the club numbers 0, 1 and 2, so clubs[1] is Bern.
    ASSERT_EQ(clubs.size(), 3u);
    EXPECT_EQ(cell(grid, 1, clubs[1], 6), "1");
    EXPECT_EQ(cell(grid, 1, clubs[1], 57), "Bern");
    EXPECT_EQ(cell(grid, 1, clubs[1], 58), "OLG");
    const std::vector<QStringList> addresses = lineRows(grid, 2);
    // Three clubs with two chosen addresses each: rows 0 and 1 belong to club 0, rows 2 and 3 to
    // Bern, rows 4 and 5 to Thun. A club without addresses still gets its rows.
    ASSERT_EQ(addresses.size(), 6u); // two per club
    EXPECT_EQ(cell(grid, 2, addresses[2], 59), "Club_Address1");
    EXPECT_EQ(cell(grid, 2, addresses[2], 1), "Anna Amsel");
    EXPECT_EQ(cell(grid, 2, addresses[3], 59), "Club_Address3");
    EXPECT_EQ(cell(grid, 2, addresses[3], 1), "Bernd Buche");
    EXPECT_EQ(cell(grid, 2, addresses[4], 1), ""); // Thun has none
    saveScreenshot(w, QStringLiteral("entries_vereine_bericht.png"));

    // One label per club and chosen address; the address fields only where
    // the club has that address.
    RecordingJob job;
    w.FillLabelsInto(job);
    // The labels come in the same order as the address rows, so index 2 is Bern's first address
    // and index 3 its third.
    ASSERT_EQ(job.labels.size(), 6u);
    // The seven club values that begin a label for Bern. The address values are added behind them,
    // with the name as the last one, which is why back() is enough to check the second label.
    const std::vector<Put> bern{{"1", 6}, {"OLG Bern", 2}, {"", 46}, {"", 40}, {"", 41}, {"", 43}, {"", 44}};
    std::vector<Put> bernFirst = bern;
    for (const Put &p : std::vector<Put>{{"", 19}, {"", 8}, {"", 7}, {"", 20}, {"", 32}, {"", 33}, {"", 34},
                                         {"Anna Amsel", 1}})
        bernFirst.push_back(p);
    EXPECT_EQ(job.labels[2], bernFirst);
    EXPECT_EQ(job.labels[3].back(), (Put{"Bernd Buche", 1}));
    // Thun has no address, so its label ends after the seven club values instead of carrying empty
    // address fields.
    EXPECT_EQ(job.labels[4].size(), bern.size()); // Thun: club fields only

    // Printed with the shipped address label layout.
    const QString pdf = folder.file(QStringLiteral("vereine.pdf"));
    w.LayoutFile = shipLabelLayout("Vereinsadressen.lmf", pdf);
    w.AskLabelDialog = false;
    w.miLabelReportClick();
    const QString text = pdfText(pdf);
    EXPECT_TRUE(text.contains(QStringLiteral("Anna Amsel"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Bernd Buche"))) << text.toStdString();

    // Without an address: club lines only, line 2 not printed, no labels.
    w.miReportEndeClick();
    // The report asks for its range again, so the choice must be set anew before the second click.
    chooseAddresses(false, false, false);
    w.miReportClick();
    ASSERT_TRUE(w.IsReportMode());
    EXPECT_FALSE(w.ChildDBReport->Line(2).Used);
    EXPECT_EQ(lineRows(*w.ChildDBReport, 2).size(), 0u);
    job.labels.clear();
    w.FillLabelsInto(job);
    // Labels are made per chosen address, so with none chosen not even NextLabel is called,
    // although the clubs are still in the report.
    EXPECT_TRUE(job.labels.empty());
}
