// The reports of the entry fee window with the shipped layouts: the two head
// lines of the overview, the invoices per club mailed one club at a time,
// receipts that read the payments of the moment.

#include "FeeEventFixture.h"

#include "data/AppCfgAllg.h"
#include "entries/fees/RlyMldStartgeld.h"
#include "platform/IniFile.h"
#include "report/HTMLWrtr.h"
#include "report/RptFileOut.h"
#include "report/RptPreview.h"
#include "support/FactoryLayouts.h"

#include "frame/NumDlg.h"
#include "frame/PmComp.h"
#include "report/PmLabels.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QTimer>
#include <QFileInfo>
#include <QPointer>
#include <QTest>

using namespace rdesk;

namespace {

// Drives the real window over the fixture's event. Tests either switch it to report mode and read
// the grid and the interface lines, or fill receipts directly from the window's state.
class FeeWindowReports : public test::FeeEventFixture
{
protected:
    // Runs before any window is opened, so the layouts are in the report directory when a test
    // switches to a report.
    FeeWindowReports()
    {
        // The factory layouts where the program finds them.
        for (int report : {frOverview, frTeamInvoices, frClubInvoices})
            EXPECT_TRUE(test::InstallFactoryLayout(app->ReportDir, TRlyMldStartgeldForm::FeeHelpContext, report));
    }
    // The window goes first: this body runs before the base class destructor, so the form is gone
    // before the event and its tables are taken down.
    ~FeeWindowReports() override
    {
        if (window)
            delete window.data();
    }
    // Meant to be called once per test, as the member remembers only the latest window. It uses
    // EXPECT because ASSERT cannot be used in a function that returns a value.
    TRlyMldStartgeldForm &openWindow()
    {
        window = new TRlyMldStartgeldForm(nullptr, nullptr);
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }
    // Number and title are set before the switch, which builds the report from them. A failed
    // ASSERT leaves only this helper; the test itself goes on.
    void report(TRlyMldStartgeldForm &w, int number)
    {
        w.ReportNumber = number;
        w.ReportTitle = QStringLiteral("Startgelder");
        w.SwitchToReportMode();
        ASSERT_TRUE(w.IsReportMode());
    }
    void screenshot(TRlyMldStartgeldForm &w, const char *name)
    {
        // Asks for a repaint and lets the event loop run briefly, so that the picture shows the
        // finished report.
        w.ChildDBReportView->viewport()->update();
        QTest::qWait(50);
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + QLatin1String(name)));
    }

    // Becomes null by itself when the form is destroyed, so the destructor cannot delete it twice.
    QPointer<TRlyMldStartgeldForm> window;
};

// The second head line exists only while the report is shown. After leaving report mode the layout
// file is read again to prove that the prices did not get into it.
TEST_F(FeeWindowReports, TheOverviewShowsThePricesInASecondHeadLineThatIsNotSaved)
{
    TRlyMldStartgeldForm &w = openWindow();
    w.resize(900, 500);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    report(w, frOverview);
    EXPECT_EQ(w.ReportIds(), std::vector<int>({7, 8, 9}));
    TReportGrid &grid = *w.ChildDBReport;
    EXPECT_TRUE(grid.Line(2).Used);
    EXPECT_EQ(grid.Line(2).Caption(grid.Line(2).IndexOf(ffSpecial, 2)), QStringLiteral("à 12,50\u00a0€"));
    EXPECT_EQ(grid.Line(1).Caption(grid.Line(1).IndexOf(ffSpecial, 5)), QStringLiteral("Parken"));
    // The overview covers all clubs in one list, so there is nothing to mail per club; the
    // invoices per club enable this item.
    EXPECT_FALSE(w.miSendEMails->isEnabled());
    screenshot(w, "fee_overview_report.png");

    // the club interface file lists what the report listed
    TInterfaceOptions csv;
    // The data line is made from the current record. In this report IdNr holds the club number; in
    // the team invoices it holds the team id.
    ASSERT_TRUE(w.ReportMemDB.Locate(QStringLiteral("IdNr"), 9));
    QString line;
    w.InterfaceDataLine(csv, line);
    EXPECT_EQ(line, QStringLiteral(R"(9;"OLV";"Thun";"";"70,00";"0,00";1;"5,00";2;"20,00";0;"0,00";0;"0,00";0;"0,00";0;"0,00";)"));

    w.miReportEndeClick();
    EXPECT_FALSE(w.IsReportMode());
    TReportGrid saved;
    // Loaded into a separate grid, since the window's own grid could still hold the heads in
    // memory. The 13 columns are club number, name, rental, five special fees and five amounts.
    ASSERT_TRUE(saved.LoadLayout(ReportFileName(*app, TRlyMldStartgeldForm::FeeHelpContext, frOverview)));
    EXPECT_EQ(saved.Line(1).Count(), 13);
    EXPECT_EQ(saved.Line(2).Count(), 0);
}

// However the pages fall, each club receives the page of its own invoice
// and nothing of another club's.
TEST_F(FeeWindowReports, InvoicesPerClubAreMailedOneClubAtATime)
{
    // Gives clubs 8 and 9 an address with e-mail as well; club 7 has one from the fixture. The
    // address is linked within the same pass, while it is still the last one added.
    for (int nr : {8, 9}) {
        add(QStringLiteral("Adress"), {{QStringLiteral("Name"), QStringLiteral("Kasse %1").arg(nr)},
                                       {QStringLiteral("EMail"), QStringLiteral("kasse%1@example.org").arg(nr)}});
        setField(QStringLiteral("Club"), QStringLiteral("ClubNr"), nr, QStringLiteral("AdressIdNr"), lastAdress());
    }
    TRlyMldStartgeldForm &w = openWindow();
    w.resize(900, 600);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    report(w, frClubInvoices);
    EXPECT_EQ(w.ReportIds(), std::vector<int>({7, 8, 9}));
    EXPECT_TRUE(w.miSendEMails->isEnabled());
    screenshot(w, "fee_club_invoices_report.png");

    TReportGrid &grid = *w.ChildDBReport;
    // These settings ask for HTML with separate pages, under a name in the test's temporary
    // folder. They must be in place before WriteFile runs.
    grid.AsHTM = true;
    grid.HTMSepP = true;
    grid.HTM = folder.file(QStringLiteral("rechnung.htm"));
    TRptHTMLFileout out(w.ReportTitle, w.HTMLWriter, w.EventName, &grid);
    out.WriteFile();
    // Called after the pages are written, because each recipient record names the page file that
    // is opened below.
    w.CollectFeeRecipients(w.RptDB, w.TeilnDB, w.AdressDB, w.EMailMemDB);

    // Club 7 is searched by "OLZ" alone, so the test does not depend on how the umlaut of its town
    // is written in the HTML.
    const QMap<int, QString> clubText{{7, "OLZ"}, {8, "OLB Bern"}, {9, "OLV Thun"}};
    QList<int> mailed;
    for (w.EMailMemDB.First(); !w.EMailMemDB.Eof(); w.EMailMemDB.Next()) {
        const int nr = w.EMailMemDB.FieldByName(QStringLiteral("ClubNr")).AsInteger();
        mailed << nr;
        QFile page(w.EMailMemDB.FieldByName(QStringLiteral("HTMDatei")).AsString());
        ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << nr;
        const QString html = QString::fromUtf8(page.readAll());
        // Tests both directions: the page of club 8 must contain "OLB Bern" and must contain
        // neither "OLZ" nor "OLV Thun".
        for (auto it = clubText.cbegin(); it != clubText.cend(); ++it)
            EXPECT_EQ(html.contains(it.value()), it.key() == nr) << nr << " " << it.value().toStdString();
    }
    // Also rules out that a club is skipped, mailed twice or sorted differently.
    EXPECT_EQ(mailed, QList<int>({7, 8, 9}));
}

// Runs without showing the window; report mode and the interface lines do not need it on screen.
TEST_F(FeeWindowReports, TeamInvoicesListTheMarkedTeamsOfClubsAboveZero)
{
    TRlyMldStartgeldForm &w = openWindow();
    report(w, frTeamInvoices);
    // team 4 of the vacant club is not offered
    EXPECT_EQ(w.ReportIds(), std::vector<int>({1, 2, 3}));
    TInterfaceOptions csv;
    QString header;
    w.InterfaceHeaderLine(csv, header);
    EXPECT_EQ(header, QStringLiteral("Stnr;Staffel;Lang;Startgeld;Leihgebühr;Bezahlt"));
    ASSERT_TRUE(w.ReportMemDB.Locate(QStringLiteral("IdNr"), 3));
    QString line;
    w.InterfaceDataLine(csv, line);
    // The last field "0" marks the team as unpaid, and 5,00 is its one rented chip.
    EXPECT_EQ(line, QStringLiteral(R"(103;"OLV Thun";"Kategorie H21";"70,00";"5,00";"0";)"));
}

// A club receipt shows what the club's teams have paid by the time it is
// printed, also when the window was opened before.
TEST_F(FeeWindowReports, ClubReceiptsReadThePaymentsOfTheMoment)
{
    TRlyMldStartgeldForm &w = openWindow();
    // The value read when the window opened: only team 1 of club 7 has paid, 90,00.
    EXPECT_DOUBLE_EQ(w.ClubMemDB.value(7), 90);
    // Changes the table behind the open window, without any refresh.
    setTeam(2, 80, true);
    // Selects which receipts FillReceipts makes. Report mode is not needed.
    w.ReportNumber = frClubInvoices;
    test::RecordingLabelJob job;
    w.FillReceipts(job);
    ASSERT_EQ(job.labels.size(), 3);
    // 50,00 from the club itself plus 90,00 and 80,00 from its teams make 220,00. The bill is
    // 215,50, so the open amount turns negative instead of stopping at zero.
    EXPECT_TRUE(job.labels[0].contains(QStringLiteral("63:0=220,00 €")));
    EXPECT_TRUE(job.labels[0].contains(QStringLiteral("73:0=-4,50 €")));
    // Filling the receipts has also updated the window's stored sum, 90 + 80 = 170.
    EXPECT_DOUBLE_EQ(w.ClubMemDB.value(7), 170);

    w.ReportNumber = frBlankReceipts;
    w.BlankReceiptCount = 5;
    test::RecordingLabelJob blank;
    w.FillReceipts(blank);
    EXPECT_EQ(blank.labels.size(), 5);
}

// "Leere Quittungen": the number asked for is printed on the shipped blank
// receipt layout and proposed the next time.
TEST_F(FeeWindowReports, BlankReceiptsArePrintedOnTheShippedLayout)
{
    // Loads the shipped file and saves a copy with another printer, so the shipped layout stays
    // unchanged.
    TLabelLayout layout(QStringLiteral(RDESK_RESOURCES_DIR "/Layout/Default/QuittungLeer.lmf"));
    ASSERT_FALSE(layout.FileName.isEmpty());
    const QString pdf = folder.file(QStringLiteral("quittungen.pdf"));
    // The printer name is a file path ending in .pdf, so the output lands in a file that can be
    // read back.
    layout.PrinterName = pdf;
    QDir().mkpath(app->LayoutDir);
    const QString file = app->LayoutDir + QStringLiteral("/QuittungLeer.lmf");
    ASSERT_TRUE(layout.SaveToFile(file));

    TRlyMldStartgeldForm &w = openWindow();
    w.LayoutFile = file;
    w.AskLabelDialog = false;
    int proposed = -1;
    // Must be queued before the click. The click opens a modal dialog and does not return until it
    // is closed, so the timer fires inside the dialog's own event loop. If some other dialog is
    // active, nothing is entered and proposed stays -1.
    QTimer::singleShot(0, [&] {
        if (auto *dialog = qobject_cast<TNummernForm *>(QApplication::activeModalWidget())) {
            proposed = dialog->Value();
            dialog->Nummer()->setText(QStringLiteral("2"));
            dialog->OkClicked();
        }
    });
    w.MiQuittungLeerClick();
    // 3 is proposed at first; the 2 entered is kept as the next proposal.
    EXPECT_EQ(proposed, 3);
    EXPECT_EQ(w.BlankReceiptCount, 2);
    QProcess p;
    // Needs the external program pdftotext in the search path; "-" sends the text to standard
    // output. If it cannot be started, the wait below fails the test.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    ASSERT_TRUE(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    // A fee name and the event name each appear once per receipt, so two hits mean two receipts.
    EXPECT_EQ(text.count(QStringLiteral("Parken")), 2);
    EXPECT_EQ(text.count(QStringLiteral("Stadtstaffel")), 2);
}

} // namespace
