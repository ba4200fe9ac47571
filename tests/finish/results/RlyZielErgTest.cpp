// The results window inside the program's main window: opened from
// "Wettkampftag" > "Ergebnisse", lists chosen in the range dialog as the user
// does (clicks and keys), the places it stores in the event, the club list
// printed to PDF and as labels (read back with pdftotext), the statistics,
// a list not part of this program, and screenshots in German.

#include "finish/results/ErgAutoIntSekDlg.h"
#include "finish/results/ErgAutoPrint.h"
#include "finish/results/ErgRows.h"
#include "finish/results/ErgSplitRows.h"
#include "finish/results/ErgTextExport.h"
#include "finish/results/ResultsRegister.h"
#include "finish/results/RlyBerErg.h"
#include "finish/results/RlyZielErg.h"

#include "ui_RlyBerErg.h"
#include "ui_RlyZielErg.h"

#include "frame/MainFixture.h"
#include "frame/ModalDriver.h"
#include "support/KeyboardUser.h"
#include "support/LocalServers.h"

#include "data/AppCfgAllg.h"
#include "devices/cards/SIKartenDB.h"
#include "data/Credentials.h"
#include "frame/PmEmailDefDlg.h"
#include "frame/PmEmailSend.h"
#include "data/NavWKDatenArchiv.h"
#include "data/ShippedLayouts.h"
#include "data/WKCfg.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "report/InterfaceReport.h"
#include "report/PmLabelPrintDlg.h"
#include "report/PmPrintDlg.h"
#include "report/PmWebServerDef.h"
#include "report/PublishReport.h"
#include "report/RptGrids.h"

#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <map>
#include <set>

namespace rdesk::test {
namespace {

constexpr WKZeit ZeroHour = 10 * 36000;   // 10:00 zero time

class ResultsWindowTest : public MainFixture
{
protected:
    void SetUp() override
    {
        MainFixture::SetUp();
        QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
        ASSERT_TRUE(shipped.open(QIODevice::ReadOnly));
        folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
        CreateObjects("[General]\r\nLanguage=3\r\n");
        ASSERT_GT(InstallShippedLayouts(*appCfg, QStringLiteral(RDESK_RESOURCES_DIR)), 0);
        TRlyWKCfg event;
        event.WKNr = 1;
        event.Name = QStringLiteral("Stadtstaffel");
        event.ZTDate = double(QDate(1899, 12, 30).daysTo(QDate(2025, 6, 14)));
        event.ZT = ZeroHour;
        event.ChipSystem = 1;
        ASSERT_EQ(wkDaten->CreateEventFolder(event), 0);
        appCfg->SetWKI(1);
        StartMain([](IAreaCommands &areas) { RegisterResultsWindows(areas); });
        main->resize(1000, 650);
        fillEvent();
    }

    void TearDown() override
    {
        if (window)
            window->close();
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main->CloseAllChilds();
        MainFixture::TearDown();
    }

    db::Table &open(const char *name)
    {
        auto t = std::make_unique<db::Table>();
        wkDaten->AttachTable(*t);
        t->SetTableName(QLatin1String(name));
        t->Open();
        tables.push_back(std::move(t));
        return *tables.back();
    }

    static void set(db::Table &t, const char *field, const QVariant &value)
    {
        t.FieldByName(QLatin1String(field)).SetValue(value);
    }

    // Two categories, three clubs; the teams changed over at the finishes.
    void fillEvent()
    {
        db::Table &kat = open("Kat");
        db::Table &club = open("Club");
        db::Table &teiln = open("Teiln");
        db::Table &teilnSt = open("TeilnSt");
        const char *kats[][2] = {{"H21", "Herren"}, {"D21", "Damen"}};
        for (int k = 1; k <= 2; ++k) {
            kat.Append();
            wkDaten->SetKatDefaults(kat);
            set(kat, "KatNr", k);
            set(kat, "KatKurz", QString::fromLatin1(kats[k - 1][0]));
            set(kat, "KatLang", QString::fromLatin1(kats[k - 1][1]));
            set(kat, "AnzL", 3);
            set(kat, "StartZ1", 0);
            kat.Post();
        }
        const char *clubs[][3] = {{"OLG", "Bern", "SUI"}, {"KTV", "Basel", "SUI"}, {"TuS", "Hamburg", "GER"}};
        db::Table &adress = open("Adress");
        for (int c = 1; c <= 3; ++c) {
            adress.Append();
            set(adress, "Name", QStringLiteral("Kontakt %1").arg(clubs[c - 1][1]));
            set(adress, "EMail", QStringLiteral("%1@club.example").arg(QString::fromLatin1(clubs[c - 1][0]).toLower()));
            adress.Post();
            const int adressId = adress.FieldByName(QStringLiteral("IdNr")).AsInteger();
            club.Append();
            set(club, "AdressIdNr", adressId);
            set(club, "ClubNr", c);
            set(club, "Abk", QString::fromLatin1(clubs[c - 1][0]));
            set(club, "Ort", QString::fromLatin1(clubs[c - 1][1]));
            set(club, "Nat", QString::fromLatin1(clubs[c - 1][2]));
            club.Post();
        }
        // id, category, club, leg times in minutes (0: not yet in)
        const int teams[][6] = {{1, 1, 1, 52, 49, 55}, {2, 1, 2, 50, 51, 50}, {3, 1, 3, 53, 47, 60},
                                {4, 1, 1, 58, 56, 0},  {5, 2, 3, 61, 60, 59}, {6, 2, 1, 58, 64, 62},
                                {7, 2, 2, 70, 0, 0}};
        const char *names[] = {"Meier", "Keller", "Huber", "Schmid", "Brunner", "Fischer", "Weber"};
        for (const auto &t : teams) {
            teiln.Append();
            wkDaten->SetTeilnDefaults(teiln);
            set(teiln, "IdNr", t[0]);
            set(teiln, "KatNr", t[1]);
            set(teiln, "ClubNr", t[2]);
            set(teiln, "StartNr", 100 + t[0]);
            set(teiln, "StBez", QString::number(t[0]));
            set(teiln, "Pl", 0);
            WKZeit at = 0;
            for (int leg = 1; leg <= 3; ++leg) {
                const int minutes = t[2 + leg];
                if (minutes == 0)
                    break;
                at += minutes * 600;
                set(teiln, QStringLiteral("Ziel%1").arg(leg).toLatin1().constData(), at);
                if (leg < 3)
                    set(teiln, QStringLiteral("Start%1").arg(leg + 1).toLatin1().constData(), at);
            }
            teiln.Post();
            for (int leg = 1; leg <= 3; ++leg) {
                teilnSt.Append();
                set(teilnSt, "IdNr", t[0] * 10 + leg);
                set(teilnSt, "StIdNr", t[0]);
                set(teilnSt, "LNr", leg);
                set(teilnSt, "Name", QString::fromLatin1(names[t[0] - 1]));
                set(teilnSt, "Vorname", QStringLiteral("Läufer %1").arg(leg));
                set(teilnSt, "Jgg", 88 + leg);
                set(teilnSt, "SIKartenNr", 200000 + t[0] * 10 + leg);
                teilnSt.Post();
            }
        }
        for (auto &t : tables)
            t->Close();
    }

    int storedPlace(int id)
    {
        db::Table &teiln = open("Teiln");
        EXPECT_TRUE(teiln.Locate(QStringLiteral("IdNr"), id));
        const int pl = teiln.FieldByName(QStringLiteral("Pl")).AsInteger();
        teiln.Close();
        return pl;
    }

    // Opens the window from the main menu.
    TRlyZielErgForm *openFromMenu()
    {
        QAction *item = Item("miZielErg");
        EXPECT_TRUE(item && item->isEnabled());
        item->trigger();
        QApplication::processEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *r = qobject_cast<TRlyZielErgForm *>(w); r && r->isVisible()) {
                window = r;
            }
        EXPECT_TRUE(window);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }

    // Runs `command` (which shows the range dialog modally) and lets `user`
    // work in the dialog while it is open.
    void withRangeDialog(const std::function<void()> &command,
                         const std::function<void(TBereichRlyErgebnisForm &)> &user)
    {
        bool handled = false;
        QTimer::singleShot(0, [&] {
            auto *dialog = qobject_cast<TBereichRlyErgebnisForm *>(QApplication::activeModalWidget());
            EXPECT_TRUE(QTest::qWaitFor([&] {
                dialog = qobject_cast<TBereichRlyErgebnisForm *>(QApplication::activeModalWidget());
                return dialog != nullptr;
            }));
            if (!dialog)
                return;
            handled = true;
            // The modal dialog takes the keyboard as on a desktop.
            QApplication::setActiveWindow(dialog);
            EXPECT_TRUE(QTest::qWaitForWindowActive(dialog));
            user(*dialog);
        });
        command();
        EXPECT_TRUE(handled);
    }

    // Ticks or clears "Notstart hinten klassieren" with the keyboard.
    static void setMassStartLast(TRlyZielErgForm &w, bool on)
    {
        if (w.ui->fld_NotstartamEnde->isChecked() != on) {
            w.ui->fld_NotstartamEnde->setFocus();
            QTest::keyClick(w.ui->fld_NotstartamEnde, Qt::Key_Space);
        }
    }

    // Builds the official list of the type chosen in the range dialog.
    void buildOfficial(TRlyZielErgForm &w, QRadioButton *Ui::TBereichRlyErgebnisForm::*type)
    {
        withRangeDialog([&w] { w.miErgListen->trigger(); },
                        [type](TBereichRlyErgebnisForm &d) {
                            click((*d.ui).*type);
                            click(d.ui->btn_OK);
                        });
    }

    static void click(QAbstractButton *b)
    {
        QTest::mouseClick(b, Qt::LeftButton, {}, QPoint(8, b->height() / 2));
    }

    static void screenshot(QWidget *w, const QString &name)
    {
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        QApplication::processEvents();
        EXPECT_TRUE(w->grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + name));
    }

    static QString pdfText(const QString &pdf)
    {
        QProcess p;
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000));
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    QString rowsText() const
    {
        QStringList rows;
        for (int i = 0; i < window->ChildDBReport->Rows.Count(); ++i)
            rows << window->ChildDBReport->Rows.Text(i);
        return rows.join(QLatin1Char('\n'));
    }

    std::vector<std::unique_ptr<db::Table>> tables;
    QPointer<TRlyZielErgForm> window;
};

TEST_F(ResultsWindowTest, OfficialClubListFromTheMenuStoresPlacesAndPrintsToPdfAndLabels)
{
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Ergebnisse"));
    // "Notstart hinten klassieren" is kept at once; "sehr gross" follows "Grossformat".
    w->ui->fld_NotstartamEnde->setFocus();
    QTest::keyClick(w->ui->fld_NotstartamEnde, Qt::Key_Space);
    EXPECT_TRUE(appCfg->LatestartEnd);
    QTest::keyClick(w->ui->fld_NotstartamEnde, Qt::Key_Space);
    EXPECT_FALSE(appCfg->LatestartEnd);
    EXPECT_FALSE(w->ui->fld_VerylargeFont->isEnabled());
    click(w->ui->fld_LargeFont);
    EXPECT_TRUE(w->ui->fld_VerylargeFont->isEnabled());
    click(w->ui->fld_LargeFont);
    screenshot(w, QStringLiteral("RlyZielErg.png"));

    withRangeDialog([w] { w->miErgListen->trigger(); },
                    [](TBereichRlyErgebnisForm &d) {
                        EXPECT_EQ(d.Page(), 2);
                        click(d.ui->rb_TypClub);
                        d.ui->fld_MitNamen->setFocus();
                        if (!d.ui->fld_MitNamen->isChecked())
                            QTest::keyClick(d.ui->fld_MitNamen, Qt::Key_Space);
                        d.resize(d.sizeHint());
                        screenshot(&d, QStringLiteral("RlyZielErg_Bereich.png"));
                        click(d.ui->btn_OK);
                    });
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_EQ(w->ReportMode, ermVereine);
    EXPECT_EQ(w->ReportTitle, QStringLiteral("Ergebnis"));
    EXPECT_TRUE(w->miSendEMails->isEnabled());
    // The club list stored the places: Herren 2 (2:31:00) before 1 (2:36:00)
    // before 3 (2:40:00); team 4 is still out.
    EXPECT_EQ(storedPlace(2), 1);
    EXPECT_EQ(storedPlace(1), 2);
    EXPECT_EQ(storedPlace(3), 3);
    EXPECT_EQ(storedPlace(4), -1);
    EXPECT_EQ(storedPlace(5), 1);
    const QString rows = rowsText();
    for (const char *text : {"OLG Bern", "KTV Basel", "TuS Hamburg", "Herren 1", "2:36:00", "Meier"})
        EXPECT_TRUE(rows.contains(QString::fromUtf8(text))) << text;
    // Every team of every club is in the report memory, with its place.
    EXPECT_EQ(w->ReportMemDB.RecordCount(), 7);
    QTest::qWait(100);
    screenshot(w, QStringLiteral("RlyZielErg_Bericht.png"));

    // Printed on the layout's printer: a PDF file.
    const QString pdf = folder.file(QStringLiteral("vereine.pdf"));
    w->ChildDBReport->PrinterName = pdf;
    w->AskPrintDialog = false;
    w->PrintedOnce = true;   // the printer was chosen before (else the print dialog comes first)
    w->miDruckerReportClick();
    const QString printed = pdfText(pdf);
    for (const char *text : {"Ergebnis", "OLG Bern", "Herren 1", "2:36:00", "Meier", "Stadtstaffel"})
        EXPECT_TRUE(printed.contains(QString::fromUtf8(text))) << text << "\n" << printed.toStdString();

    // One label per listed team, with its stored place and time.
    const QString labels = folder.file(QStringLiteral("etiketten.pdf"));
    const QString layout = folder.file(QStringLiteral("Ergebnis.lmf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RDESK_RESOURCES_DIR "/Layout/Default/Ergebnis.lmf"), layout));
    {
        IniFile ini(layout);
        ini.writeString(QStringLiteral("Printer"), QStringLiteral("Name"), labels);
        ini.save();
    }
    w->LayoutFile = layout;
    w->AskLabelDialog = false;
    w->miLabelReportClick();
    const QString labelText = pdfText(labels);
    for (const char *text : {"Stadtstaffel", "KTV Basel", "2:31:00", "H21"})
        EXPECT_TRUE(labelText.contains(QString::fromUtf8(text))) << text << "\n" << labelText.toStdString();

    // The interface file: one line per listed team, in list order.
    w->ChildDBReport->CSVType = 0;
    w->ChildDBReport->CSV = folder.file(QStringLiteral("vereine.csv"));
    w->AskInterfaceDialog = false;
    w->miInterfaceReportClick();
    QFile csv(w->ChildDBReport->InterfaceFileName());
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << csv.fileName().toStdString();
    const QStringList csvLines = QString::fromLatin1(csv.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(csvLines.size(), 1 + 7);
    EXPECT_TRUE(csvLines.at(1).contains(QStringLiteral("Meier"))) << csvLines.at(1).toStdString();   // team 1 of club 1
    // The IOF XML result list of the same teams.
    w->ChildDBReport->CSVType = 2;
    w->ChildDBReport->XML = folder.file(QStringLiteral("vereine.xml"));
    w->miInterfaceReportClick();
    EXPECT_EQ(messages.pendingAnswers(), 0);
    QFile xml(w->ChildDBReport->XML);
    ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
    const QByteArray xmlText = xml.readAll();
    EXPECT_TRUE(xmlText.contains("<ResultList>")) << xmlText.left(300).toStdString();
    EXPECT_EQ(xmlText.count("<TeamResult>"), 7);

    w->miReportEndeClick();
    EXPECT_FALSE(w->IsReportMode());
}

// The results CSV is the same file whatever the machine's locale: the fee
// with a comma and the times with ":", as the program writes them in German
// (the fee was 0.00 in the C locale, the times 2.36.00 where the locale
// separates hours and minutes by a point).
TEST_F(ResultsWindowTest, TheResultsCsvIsTheSameInEveryLocale)
{
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    struct RestoredSeparator
    {
        QChar saved = TimeSeparator();
        ~RestoredSeparator() { SetTimeSeparator(saved); }
    } restored;
    struct Case
    {
        const char *locale;
        QChar timeSeparator;   // as the program reads it from the system's locale
    };
    std::map<std::string, QByteArray> files;
    for (const Case &c : {Case{"de_DE", u':'}, Case{"C", u':'}, Case{"fi_FI", u'.'}}) {
        SCOPED_TRACE(c.locale);
        const ScopedLocale locale(c.locale);
        SetTimeSeparator(c.timeSeparator);
        buildOfficial(*w, &Ui::TBereichRlyErgebnisForm::rb_TypKat);
        ASSERT_EQ(w->ReportMode, ermKategorienOffiziell);
        w->ChildDBReport->CSVType = 0;
        w->ChildDBReport->CSV = folder.file(QStringLiteral("ergebnis_%1.csv").arg(QLatin1String(c.locale)));
        w->AskInterfaceDialog = false;
        w->miInterfaceReportClick();
        QFile csv(w->ChildDBReport->InterfaceFileName());
        ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << csv.fileName().toStdString();
        files[c.locale] = csv.readAll();
        w->miReportEndeClick();
    }
    const QStringList lines = QString::fromLatin1(files.at("de_DE")).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 5);   // the teams with a time, team 4 is still out
    const QString team2 = lines.at(1);   // Herren 2, 2:31:00, the winner
    EXPECT_TRUE(team2.contains(QStringLiteral(";2:31:00;0;"))) << team2.toStdString();
    EXPECT_TRUE(team2.contains(QStringLiteral(";\"0,00\";"))) << team2.toStdString();
    EXPECT_TRUE(team2.contains(QStringLiteral(";50:00;1:41:00;51:00;0;"))) << team2.toStdString();
    EXPECT_EQ(files.at("C"), files.at("de_DE"));
    EXPECT_EQ(files.at("fi_FI"), files.at("de_DE"));
}

TEST_F(ResultsWindowTest, TheClubListIsEMailedEachClubItsOwnPage)
{
    QTemporaryDir secrets;
    credentials::setFile(secrets.filePath(QStringLiteral("credentials.ini")));
    const QString user = QStringLiteral("ergebnisse");
    const QString password = QStringLiteral("Zq9+erg#5");
    TestSmtpServer smtp{user, password};
    ASSERT_TRUE(smtp.running());
    appCfg->SMTPHost = QStringLiteral("127.0.0.1");
    appCfg->SMTPPort = smtp.port();
    appCfg->SMTPUser = user;
    appCfg->SMTPPassword = password;
    appCfg->SMTPFrom = QStringLiteral("auswertung@staffel.example");

    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    buildOfficial(*w, &Ui::TBereichRlyErgebnisForm::rb_TypClub);
    ASSERT_EQ(w->ReportMode, ermVereine);
    // The pages go where the publish dialog would have put them.
    w->ChildDBReport->HTM = folder.file(QStringLiteral("web/vereine.htm"));
    QDir().mkpath(folder.file(QStringLiteral("web")));
    w->ChildDBReport->EMailSubject = QStringLiteral("Ergebnisse");
    w->ChildDBReport->EMailText = {QStringLiteral("Hallo")};
    w->AskPublishDialog = false;
    whenModal<TPmEmailDefForm>([](TPmEmailDefForm &dialog) { runGuarded([&] { dialog.OkClicked(); }); });
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *send = qobject_cast<TPmEMailSendForm *>(top))
                if (!send->Busy() && send->SentCount() + send->FailedCount() == 3)
                    send->close();
    });
    poll.start(20);
    messages.answer(mrOk, QStringLiteral("Vergessen Sie nicht"));
    ASSERT_TRUE(w->miSendEMails->isEnabled());
    w->miSendEMails->trigger();
    poll.stop();
    ASSERT_TRUE(eventually([&] { return smtp.messages().size() == 3; }));
    for (const QByteArray &m : smtp.messages()) {
        const QString text = QString::fromLatin1(m);
        const bool toOlg = text.contains(QStringLiteral("olg@club.example"));
        const bool toKtv = text.contains(QStringLiteral("ktv@club.example"));
        const QRegularExpression re(QStringLiteral(
            "Content-Disposition: attachment; filename=\"[^\"]+\"\\r?\\nContent-Transfer-Encoding: base64\\r?\\n\\r?\\n([A-Za-z0-9+/=\\r\\n]+)"));
        QByteArray b64 = re.match(text).captured(1).toLatin1();
        b64.replace("\r", "").replace("\n", "");
        const QString page = QString::fromUtf8(QByteArray::fromBase64(b64));
        EXPECT_EQ(page.contains(QStringLiteral("Bern")), toOlg) << page.toStdString();
        EXPECT_EQ(page.contains(QStringLiteral("Basel")), toKtv);
        EXPECT_EQ(page.contains(QStringLiteral("Hamburg")), !toOlg && !toKtv);
    }
    credentials::setFile({});
}

TEST_F(ResultsWindowTest, ProvisionalListByCategoryAfterRunnerTwo)
{
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    withRangeDialog([w] { w->miReport->trigger(); },
                    [](TBereichRlyErgebnisForm &d) {
                        EXPECT_EQ(d.Page(), 1);
                        click(d.ui->rb_RlyLNrAusw);
                        d.ui->fld_RlyLnrAusw->setFocus();
                        d.ui->fld_RlyLnrAusw->selectAll();
                        QTest::keyClicks(d.ui->fld_RlyLnrAusw, QStringLiteral("2"));
                        QTest::keyClick(d.ui->fld_RlyLnrAusw, Qt::Key_Tab);
                        EXPECT_TRUE(d.ui->rb_RlyLNrAusw->isChecked());
                        EXPECT_EQ(d.ui->fld_RlyLnrAusw->text(), QStringLiteral("2"));
                        EXPECT_TRUE(d.ui->gb_EinzelKatLNr->isHidden());
                        click(d.ui->btn_OK);
                    });
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_EQ(w->ReportMode, ermKategorien);
    EXPECT_EQ(w->SelLeg, 2);
    const QString rows = rowsText();
    EXPECT_TRUE(rows.contains(QStringLiteral("Herren  (4/4)"))) << rows.toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("nach Läufer  2")));
    EXPECT_TRUE(rows.contains(QStringLiteral("Damen  (2/3)")));   // the third team is not in yet
    EXPECT_FALSE(w->miSendEMails->isEnabled());
}

// A category in which the race is still on: teams in, a team still out, two
// teams whose last runner went off in the emergency start, a team out of
// competition and one with a mispunch.
struct MixedTeam
{
    int id;
    int legs[3];       // leg times in minutes; 0: not in yet
    bool massStart;    // the runner of the category's mass-start leg (3) went off in the emergency start
    bool outOfCompetition;
    int status;        // NCKen of leg 2
};

constexpr WKZeit MassStartAt = 90 * TenthsPerMinute;   // the category's emergency start, 1:30:00

const std::vector<MixedTeam> &mixedTeams()
{
    static const std::vector<MixedTeam> teams = {
        {11, {40, 45, 50}, false, false, 0},   // 2:15:00
        {12, {50, 38, 57}, false, false, 0},   // 2:25:00
        {13, {44, 43, 0}, false, false, 0},    // runner 3 still out
        {14, {45, 50, 40}, true, false, 0},    // 2:15:00 over its legs
        {15, {40, 52, 35}, true, false, 0},    // 2:07:00 over its legs
        {16, {35, 40, 40}, false, true, 0},    // fastest, out of competition
        {17, {42, 44, 41}, false, false, 3},   // mispunch
    };
    return teams;
}

// Two categories in which "Notstart hinten klassieren" decides the places:
// in the first the fastest team ran its last leg from the emergency start, in
// the second an emergency-start team has the time of the last regular team.
const std::vector<MixedTeam> &fastMassStartTeams()
{
    static const std::vector<MixedTeam> teams = {
        {41, {40, 45, 50}, false, false, 0},   // 2:15:00
        {42, {45, 45, 50}, false, false, 0},   // 2:20:00
        {43, {45, 50, 30}, true, false, 0},    // 2:05:00 over its legs, the fastest
    };
    return teams;
}

const std::vector<MixedTeam> &tiedMassStartTeams()
{
    static const std::vector<MixedTeam> teams = {
        {51, {40, 40, 40}, false, false, 0},   // 2:00:00
        {52, {40, 40, 50}, false, false, 0},   // 2:10:00
        {53, {40, 50, 50}, false, false, 0},   // 2:20:00
        {54, {45, 50, 45}, true, false, 0},    // 2:20:00 over its legs
        {55, {50, 50, 45}, true, false, 0},    // 2:25:00 over its legs
    };
    return teams;
}

// Appends category `katNr` of three legs with its emergency start at
// `massStartAt` for the runners of leg `massStartLeg`, and its teams (and
// their runners to `teilnSt` when given).
void addMixedCategory(TRlyWKDaten &daten, db::Table &kat, db::Table &teiln, int katNr, const QString &name,
                      const std::vector<MixedTeam> &teams, int massStartLeg = 3, WKZeit massStartAt = MassStartAt,
                      db::Table *teilnSt = nullptr)
{
    const auto set = [](db::Table &t, const QString &field, const QVariant &value) {
        t.FieldByName(field).SetValue(value);
    };
    kat.Append();
    daten.SetKatDefaults(kat);
    set(kat, QStringLiteral("KatNr"), katNr);
    set(kat, QStringLiteral("KatKurz"), name.left(3).toUpper());
    set(kat, QStringLiteral("KatLang"), name);
    set(kat, QStringLiteral("AnzL"), 3);
    set(kat, QStringLiteral("StartZ1"), 0);
    set(kat, QStringLiteral("NotStartZ1"), massStartAt);
    kat.Post();
    for (const MixedTeam &t : teams) {
        teiln.Append();
        daten.SetTeilnDefaults(teiln);
        set(teiln, QStringLiteral("IdNr"), t.id);
        set(teiln, QStringLiteral("KatNr"), katNr);
        set(teiln, QStringLiteral("ClubNr"), 1 + t.id % 3);
        set(teiln, QStringLiteral("StartNr"), 100 + t.id);
        set(teiln, QStringLiteral("StBez"), QString::number(t.id));
        set(teiln, QStringLiteral("AKKen"), t.outOfCompetition);
        set(teiln, QStringLiteral("NCKen2"), t.status);
        WKZeit at = 0;
        for (int leg = 1; leg <= 3 && t.legs[leg - 1]; ++leg) {
            const bool mass = leg == massStartLeg && t.massStart;
            if (leg > 1)
                set(teiln, QStringLiteral("Start%1").arg(leg), mass ? NotStartTime : at);
            at = (mass ? massStartAt : at) + t.legs[leg - 1] * TenthsPerMinute;
            set(teiln, QStringLiteral("Ziel%1").arg(leg), at);
        }
        teiln.Post();
        for (int leg = 1; teilnSt && leg <= 3; ++leg) {
            teilnSt->Append();
            set(*teilnSt, QStringLiteral("IdNr"), t.id * 10 + leg);
            set(*teilnSt, QStringLiteral("StIdNr"), t.id);
            set(*teilnSt, QStringLiteral("LNr"), leg);
            set(*teilnSt, QStringLiteral("Name"), name);
            set(*teilnSt, QStringLiteral("Vorname"), QStringLiteral("Läufer %1").arg(leg));
            teilnSt->Post();
        }
    }
}

// The places of a mixed category computed here from the legs alone: the
// teams with a time and without a status, in competition, by time (emergency-
// start teams behind the others when `massStartLast`); equal times of one
// group share a place and the next takes its position; every other team has
// none (-1).
std::map<int, int> expectedMixedPlaces(const std::vector<MixedTeam> &teams, bool massStartLast)
{
    struct Ranked
    {
        int id;
        int group;
        int minutes;
    };
    std::vector<Ranked> ranked;
    std::map<int, int> places;
    for (const MixedTeam &t : teams) {
        places[t.id] = -1;
        const bool finished = t.legs[0] && t.legs[1] && t.legs[2];
        if (!finished || t.outOfCompetition || t.status != 0)
            continue;
        ranked.push_back({t.id, massStartLast && t.massStart ? 1 : 0, t.legs[0] + t.legs[1] + t.legs[2]});
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const Ranked &a, const Ranked &b) {
        return a.group != b.group ? a.group < b.group : a.minutes < b.minutes;
    });
    for (std::size_t i = 0; i < ranked.size(); ++i) {
        const bool tie = i > 0 && ranked[i].minutes == ranked[i - 1].minutes && ranked[i].group == ranked[i - 1].group;
        places[ranked[i].id] = tie ? places[ranked[i - 1].id] : int(i + 1);
    }
    return places;
}

TEST_F(ResultsWindowTest, StoredPlacesOfEmergencyStartTeamsFollowTheOthersWhileTeamsAreStillOut)
{
    addMixedCategory(*wkDaten, open("Kat"), open("Teiln"), 3, QStringLiteral("Mixed"), mixedTeams());
    for (auto &t : tables)
        t->Close();
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    for (const bool massStartLast : {true, false}) {
        SCOPED_TRACE(massStartLast ? "Notstart hinten klassieren" : "ranked with the others");
        setMassStartLast(*w, massStartLast);
        const std::map<int, int> expected = expectedMixedPlaces(mixedTeams(), massStartLast);
        // The official list by club stores the places of every team.
        buildOfficial(*w, &Ui::TBereichRlyErgebnisForm::rb_TypClub);
        ASSERT_EQ(w->ReportMode, ermVereine);
        std::map<int, int> stored;
        for (const auto &[id, place] : expected)
            stored[id] = storedPlace(id);
        EXPECT_EQ(stored, expected);
        w->miReportEndeClick();
        // The official list by category numbers its teams alike.
        buildOfficial(*w, &Ui::TBereichRlyErgebnisForm::rb_TypKat);
        ASSERT_EQ(w->ReportMode, ermKategorienOffiziell);
        std::map<int, int> listed;
        for (const TErgMemRow &row : ErgMemRows(w->ReportMemDB))
            if (expected.count(row.IdNr))
                listed[row.IdNr] = row.Platz;
        for (const auto &[id, place] : listed)
            EXPECT_EQ(place, expected.at(id)) << "team " << id;
        EXPECT_EQ(listed.size(), 6u);   // all but the team still out
        w->miReportEndeClick();
    }
}

// With "Notstart hinten klassieren" and without, the official list, its IOF
// XML, the stored places and the winners list place the teams alike: an
// emergency-start team classified behind the regular teams takes the next
// place (never a regular team's), and it wins only where the official list
// puts it first.
TEST_F(ResultsWindowTest, EveryListAndTheIofXmlTakeTheirPlacesFromTheOfficialRanking)
{
    addMixedCategory(*wkDaten, open("Kat"), open("Teiln"), 4, QStringLiteral("Schnell"), fastMassStartTeams());
    addMixedCategory(*wkDaten, open("Kat"), open("Teiln"), 5, QStringLiteral("Gleichstand"), tiedMassStartTeams());
    for (auto &t : tables)
        t->Close();
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    const auto build = [&](QAction *item, QRadioButton *Ui::TBereichRlyErgebnisForm::*type) {
        withRangeDialog([item] { item->trigger(); },
                        [type](TBereichRlyErgebnisForm &d) {
                            if (type)
                                click((*d.ui).*type);
                            click(d.ui->btn_OK);
                        });
    };
    for (const bool massStartLast : {true, false}) {
        SCOPED_TRACE(massStartLast ? "Notstart hinten klassieren" : "ranked with the others");
        setMassStartLast(*w, massStartLast);
        std::map<int, int> expected = expectedMixedPlaces(fastMassStartTeams(), massStartLast);
        expected.merge(expectedMixedPlaces(tiedMassStartTeams(), massStartLast));
        std::set<int> expectedWinners;
        for (const auto &[id, place] : expected)
            if (place == 1)
                expectedWinners.insert(id);

        // The official list by category: its rows and its IOF XML result list.
        build(w->miErgListen, &Ui::TBereichRlyErgebnisForm::rb_TypKat);
        ASSERT_EQ(w->ReportMode, ermKategorienOffiziell);
        std::map<int, int> listed;
        for (const TErgMemRow &row : ErgMemRows(w->ReportMemDB))
            if (expected.count(row.IdNr))
                listed[row.IdNr] = row.Platz;
        EXPECT_EQ(listed, expected);
        w->ChildDBReport->CSVType = 2;
        w->ChildDBReport->XML = folder.file(QStringLiteral("ergebnis.xml"));
        w->AskInterfaceDialog = false;
        w->miInterfaceReportClick();
        QFile xml(w->ChildDBReport->XML);
        ASSERT_TRUE(xml.open(QIODevice::ReadOnly));
        const QString xmlText = QString::fromLatin1(xml.readAll());
        xml.close();
        const QRegularExpression team(QStringLiteral("<TeamResult>.*?<TeamName>[^<]* (\\d+)</TeamName>.*?"
                                                     "<ResultPosition>(\\d*)</ResultPosition>"),
                                      QRegularExpression::DotMatchesEverythingOption);
        std::map<int, int> positions;
        for (auto it = team.globalMatch(xmlText); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            const int id = m.captured(1).toInt();
            if (expected.count(id))
                positions[id] = m.captured(2).isEmpty() ? -1 : m.captured(2).toInt();
        }
        EXPECT_EQ(positions, expected) << xmlText.toStdString();
        w->miReportEndeClick();

        // The club list stores the places.
        build(w->miErgListen, &Ui::TBereichRlyErgebnisForm::rb_TypClub);
        ASSERT_EQ(w->ReportMode, ermVereine);
        std::map<int, int> stored;
        for (const auto &[id, place] : expected)
            stored[id] = storedPlace(id);
        EXPECT_EQ(stored, expected);
        w->miReportEndeClick();

        // The winners list names the teams on place 1.
        build(w->miSiegerliste, nullptr);
        ASSERT_EQ(w->ReportMode, ermSieger);
        std::set<int> winners;
        for (const TErgMemRow &row : ErgMemRows(w->ReportMemDB))
            if (expected.count(row.IdNr))
                winners.insert(row.IdNr);
        EXPECT_EQ(winners, expectedWinners);
        w->miReportEndeClick();
    }
}

// A category whose second runners partly went off in an emergency start at
// 60:00, so that "Notstart hinten klassieren" decides the standing after
// leg 2.
constexpr WKZeit ChangeoverMassStartAt = 60 * TenthsPerMinute;

const std::vector<MixedTeam> &standingTeams()
{
    static const std::vector<MixedTeam> teams = {
        {61, {25, 25, 30}, false, false, 0},   // after leg 2: 50:00
        {62, {40, 40, 30}, false, false, 0},   // 80:00
        {63, {62, 10, 30}, true, false, 0},    // 72:00 over its legs
        {64, {65, 15, 30}, true, false, 0},    // 80:00 over its legs, the time of team 62
        {65, {20, 20, 30}, false, true, 0},    // 40:00, out of competition
    };
    return teams;
}

// The places of the standing after leg 2 of standingTeams() by hand.
std::map<int, int> expectedStandingPlaces(bool massStartLast)
{
    if (massStartLast)
        return {{61, 1}, {62, 2}, {63, 3}, {64, 4}, {65, -1}};
    return {{61, 1}, {63, 2}, {62, 3}, {64, 3}, {65, -1}};
}

// "Kategorien (erweitert)" places the standing after leg 2 of every team as
// the provisional list "nach Läufer 2" of that standing does: with
// "Notstart hinten klassieren" the teams whose runner 2 went off in the
// emergency start follow the others and take the next places, never the
// place of a regular team; a team out of competition has none.
TEST_F(ResultsWindowTest, ChangeoverPlacesOfTheExtendedListAreThePlacesOfTheProvisionalStanding)
{
    constexpr int Kat = 6;
    addMixedCategory(*wkDaten, open("Kat"), open("Teiln"), Kat, QStringLiteral("Wechsel"), standingTeams(), 2,
                     ChangeoverMassStartAt, &open("TeilnSt"));
    for (auto &t : tables)
        t->Close();
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    const auto ours = [](int id) { return id / 10 == Kat; };
    for (const bool massStartLast : {true, false}) {
        SCOPED_TRACE(massStartLast ? "Notstart hinten klassieren" : "ranked with the others");
        setMassStartLast(*w, massStartLast);
        // The provisional list of the standing after runner 2.
        withRangeDialog([w] { w->miReport->trigger(); },
                        [](TBereichRlyErgebnisForm &d) {
                            click(d.ui->rb_RlyLNrAusw);
                            d.ui->fld_RlyLnrAusw->setFocus();
                            d.ui->fld_RlyLnrAusw->selectAll();
                            QTest::keyClicks(d.ui->fld_RlyLnrAusw, QStringLiteral("2"));
                            QTest::keyClick(d.ui->fld_RlyLnrAusw, Qt::Key_Tab);
                            click(d.ui->btn_OK);
                        });
        ASSERT_EQ(w->ReportMode, ermKategorien);
        ASSERT_EQ(w->SelLeg, 2);
        std::map<int, int> provisional;
        for (const TErgMemRow &row : ErgMemRows(w->ReportMemDB))
            if (ours(row.IdNr))
                provisional[row.IdNr] = row.Platz > 0 ? row.Platz : -1;
        w->miReportEndeClick();

        // The extended list: the changeover place ("W.-Pl.") in the row of
        // each team's second runner.
        buildOfficial(*w, &Ui::TBereichRlyErgebnisForm::rb_TypKatExt);
        ASSERT_EQ(w->ReportMode, ermKategorienErw);
        const TReportGrid &grid = *w->ChildDBReport;
        const int placeColumn = grid.Line(3).IndexOf(esfPlace, 0);
        ASSERT_GE(placeColumn, 0);
        const std::vector<TErgMemRow> teams = ErgMemRows(w->ReportMemDB);
        std::map<int, int> changeover;
        int team = -1;
        int runner = 0;
        for (int i = 0; i < grid.Rows.Count(); ++i) {
            if (grid.Rows.Kind(i) == rkLine + 1) {
                ++team;
                runner = 0;
            } else if (grid.Rows.Kind(i) == rkLine + 3 && ++runner == 2) {
                ASSERT_LT(team, int(teams.size()));
                const QString cell = RowCells(grid.Rows.Text(i), placeColumn + 1).at(placeColumn);
                changeover[teams[std::size_t(team)].IdNr] = cell.isEmpty() ? -1 : cell.toInt();
            }
        }
        std::erase_if(changeover, [&](const auto &e) { return !ours(e.first); });
        EXPECT_EQ(changeover, provisional);
        EXPECT_EQ(changeover, expectedStandingPlaces(massStartLast));
        w->miReportEndeClick();
    }
}

TEST_F(ResultsWindowTest, StatisticsBuildsAtOnceWithoutLabelsOrInterfaceFile)
{
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    w->miERgStatistik->trigger();
    QApplication::processEvents();
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_EQ(w->ReportMode, ermStatistik);
    EXPECT_EQ(w->ReportTitle, QStringLiteral("Abschlussbilanz"));
    EXPECT_FALSE(w->miLabelReport->isEnabled());
    EXPECT_FALSE(w->miInterfaceReport->isEnabled());
    const QString rows = rowsText();
    EXPECT_TRUE(rows.contains(QStringLiteral("Gemeldet\t7"))) << rows.toStdString();
    EXPECT_TRUE(rows.contains(QStringLiteral("Nicht erfasst\t2")));
}

// The runner, split-time, course and extended lists run from the menu through
// the window's rows: each lists the runners of the event.
TEST_F(ResultsWindowTest, TheRunnerAndSplitTimeListsComeFromTheMenu)
{
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    struct Case
    {
        QAction *item;
        QRadioButton *Ui::TBereichRlyErgebnisForm::*type;
        int mode;
    };
    const Case cases[] = {
        {w->miErgListen, &Ui::TBereichRlyErgebnisForm::rb_TypEinzelKat, ermEinzelKat},
        {w->miErgListen, &Ui::TBereichRlyErgebnisForm::rb_TypKatExt, ermKategorienErw},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        withRangeDialog([&] { c.item->trigger(); },
                        [&](TBereichRlyErgebnisForm &d) {
                            click((*d.ui).*c.type);
                            click(d.ui->btn_OK);
                        });
        EXPECT_EQ(w->ReportMode, c.mode);
        EXPECT_TRUE(rowsText().contains(QStringLiteral("Meier"))) << rowsText().toStdString();
        w->miReportEndeClick();
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // Every mode has its builder in the dispatch table.
    for (int mode : {1, 2, 3, 4, 5, 8, 11, 12, 13, 14, 15, 31, 32, 33, 34, 35, 36, 37, 41, 42, 43, 51, 52, 61, 62, 71, 72}) {
        const auto &table = TRlyZielErgForm::DispatchTable();
        const auto line = std::find_if(table.begin(), table.end(), [mode](const auto &l) { return l.mode == mode; });
        ASSERT_NE(line, table.end()) << mode;
        EXPECT_TRUE(line->build) << mode;
    }
}

TEST_F(ResultsWindowTest, ASplitTimeListWithoutSplitColumnsInItsLayoutSaysOnceWhyAndPrintsNoSplitBlock)
{
    // The shipped layout of the split times of single teams, without its
    // split-time columns.
    QDirIterator it(appCfg->ReportDir, {QStringLiteral("005050004.rpf")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    const QString file = it.next();
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QList<QByteArray> lines = f.readAll().split('\n');
    f.close();
    lines.removeIf([](const QByteArray &l) { return l.contains(",23,"); });
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(lines.join('\n'));
    f.close();

    // The list of split times is wired in as the program's builders are.
    auto &table = TRlyZielErgForm::DispatchTable();
    auto line = std::find_if(table.begin(), table.end(), [](const auto &l) { return l.mode == ermZwZeitenStaffeln; });
    ASSERT_NE(line, table.end());
    std::vector<int> seen;
    const auto builder = line->build;
    line->build = [&seen](TRlyZielErgForm &w) {
        seen.push_back(w.SplitColumns);
        for (int columns : {0, 1, 16})
            EXPECT_EQ(ErgSplitBlockRows(columns, w.SplitColumns), 0);
    };
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    messages.answer(mrOk, QStringLiteral("keine Spalte für Zwischenzeiten"));
    for (int i = 0; i < 2; ++i) {
        withRangeDialog([w] { w->miERgSIListen->trigger(); },
                        [](TBereichRlyErgebnisForm &d) {
                            click(d.ui->rb_TypTeiln);
                            click(d.ui->btn_OK);
                        });
        EXPECT_EQ(w->ReportMode, ermZwZeitenStaffeln);
        w->miReportEndeClick();
    }
    line->build = builder;
    EXPECT_EQ(seen, (std::vector<int>{0, 0}));   // built both times, said once
    EXPECT_EQ(messages.pendingAnswers(), 0);
    // The block of a card with 12 controls, 2 extra punches: 16 columns, 5 per row.
    EXPECT_EQ(ErgSplitBlockRows(16, 5), 12);
    EXPECT_EQ(ErgSplitBlockRows(100, 5), 15);   // at most five blocks
}

TEST_F(ResultsWindowTest, ATeamTheReportMemoryRefusesIsNamedAfterTheList)
{
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    w->ReportMemDB.BeforePost.add([](db::DataSet &ds) {
        if (ds.FieldByName(QStringLiteral("IdNr")).AsInteger() == 3)
            throw std::runtime_error("no room");
    });
    messages.answer(mrOk, QStringLiteral("Etiketten, Schnittstellen-Dateien und E-Mails fehlen für die Staffeln (Id): 3"));
    buildOfficial(*w, &Ui::TBereichRlyErgebnisForm::rb_TypKat);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_EQ(w->ReportMode, ermKategorienOffiziell);
    // The list itself is complete; the memory holds every other team.
    EXPECT_TRUE(rowsText().contains(QStringLiteral("TuS Hamburg 3")));
    EXPECT_EQ(w->ReportMemDB.RecordCount(), 4);   // 5 teams with a result, one refused
}

TEST_F(ResultsWindowTest, AutomaticPrintingPrintsChangedCategoriesEveryIntervalUntilReportModeIsLeft)
{
    // Every print of the automatic list goes to a PDF file.
    QDirIterator it(appCfg->ReportDir, {QStringLiteral("005050005.rpf")}, QDir::Files, QDirIterator::Subdirectories);
    ASSERT_TRUE(it.hasNext());
    const QString pdf = folder.file(QStringLiteral("automatisch.pdf"));
    {
        IniFile ini(it.next());
        ini.writeString(QStringLiteral("Printer"), QStringLiteral("Name"), pdf);
        ini.save();
    }
    appCfg->AutoResultIntSec = 6000;   // ten minutes
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    QDateTime now(QDate(2025, 6, 14), QTime(11, 0));
    w->Clock = [&now] { return now; };
    w->AskPrintDialog = false;   // the printer chosen once
    withRangeDialog([w] { w->miERgAuto->trigger(); },
                    [](TBereichRlyErgebnisForm &d) {
                        EXPECT_EQ(d.Page(), 5);
                        click(d.ui->rb_DrAutoGeaendert);
                        click(d.ui->btn_OK);
                    });
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_EQ(w->ReportMode, ermAutomatisch);
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Herren")));
    EXPECT_TRUE(w->ErgAutoTimer->isActive());
    EXPECT_EQ(w->NextPrint, now.addSecs(600));
    EXPECT_TRUE(w->StatusPanelText(1).startsWith(QStringLiteral("Nächster automatischer Ausdruck: ")));

    // Before the interval is over a tick prints nothing.
    QFile::remove(pdf);
    now = now.addSecs(300);
    w->ErgAutoTimerTick();
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // Then, without a dialog, only what changed: nothing.
    now = now.addSecs(301);
    w->ErgAutoTimerTick();
    ASSERT_TRUE(QFileInfo::exists(pdf));
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("keine neuen Ergebnisse")));
    EXPECT_EQ(w->NextPrint, now.addSecs(600));

    // "Zuruecksetzen": the next print lists every category again.
    messages.answer(mrOk, QStringLiteral("wieder alle Kategorien"));
    w->miErgautoReset->trigger();
    QFile::remove(pdf);
    now = now.addSecs(600);
    w->ErgAutoTimerTick();
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Damen")));

    // Leaving report mode ends the cycle.
    w->miReportEndeClick();
    EXPECT_FALSE(w->ErgAutoTimer->isActive());
    EXPECT_FALSE(w->ClockTimer->isActive());
    EXPECT_TRUE(w->AskPrintDialog);

    // On the stopped list neither "Intervall" nor "Zuruecksetzen" starts a
    // cycle, and nothing is printed.
    QFile::remove(pdf);
    whenModal<TErgAutoIntSekForm>([](TErgAutoIntSekForm &d) { runGuarded([&] { d.OkClicked(); }); });
    w->miSetErgautoIntervall->trigger();
    EXPECT_FALSE(w->ErgAutoTimer->isActive());
    messages.answer(mrOk, QStringLiteral("wieder alle Kategorien"));
    w->miErgautoReset->trigger();
    EXPECT_FALSE(w->ErgAutoTimer->isActive());
    now = now.addSecs(3600);
    QTest::qWait(50);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

// The automatic printing driven by a test clock, with the printed marks of
// the category table after each step.
class AutomaticPrintingTest : public ResultsWindowTest
{
protected:
    void SetUp() override
    {
        ResultsWindowTest::SetUp();
        QDirIterator it(appCfg->ReportDir, {QStringLiteral("005050005.rpf")}, QDir::Files,
                        QDirIterator::Subdirectories);
        ASSERT_TRUE(it.hasNext());
        pdf = folder.file(QStringLiteral("automatisch.pdf"));
        IniFile ini(it.next());
        ini.writeString(QStringLiteral("Printer"), QStringLiteral("Name"), pdf);
        ini.save();
        appCfg->AutoResultIntSec = 6000;   // ten minutes
    }

    // Opens the window and starts "Automatisch" with "Nur geaenderte Kat.".
    TRlyZielErgForm *start(bool askPrinter = false)
    {
        TRlyZielErgForm *w = openFromMenu();
        if (!w)
            return nullptr;
        w->Clock = [this] { return now; };
        w->AskPrintDialog = askPrinter;
        withRangeDialog([w] { w->miERgAuto->trigger(); },
                        [](TBereichRlyErgebnisForm &d) {
                            click(d.ui->rb_DrAutoGeaendert);
                            click(d.ui->btn_OK);
                        });
        return w;
    }

    // The printed marks (ErgDr<leg>, ErgDrOW<leg>) of a category.
    std::pair<int, int> marks(int katNr, int leg = 3)
    {
        db::Table &kat = open("Kat");
        EXPECT_TRUE(kat.Locate(QStringLiteral("KatNr"), katNr));
        const auto value = [&](const QString &name) {
            const db::Field &f = kat.FieldByName(name);
            return f.IsNull() ? -1 : f.AsInteger();
        };
        const std::pair<int, int> m{value(QStringLiteral("ErgDr%1").arg(leg)),
                                    value(QStringLiteral("ErgDrOW%1").arg(leg))};
        kat.Close();
        return m;
    }

    void setTeam(int id, const char *field, const QVariant &value)
    {
        db::Table &teiln = open("Teiln");
        ASSERT_TRUE(teiln.Locate(QStringLiteral("IdNr"), id));
        teiln.Edit();
        set(teiln, field, value);
        teiln.Post();
        teiln.Close();
    }

    void setMark(int katNr, int leg, int value)
    {
        db::Table &kat = open("Kat");
        ASSERT_TRUE(kat.Locate(QStringLiteral("KatNr"), katNr));
        kat.Edit();
        kat.FieldByName(QStringLiteral("ErgDr%1").arg(leg)).SetAsInteger(value);
        kat.Post();
        kat.Close();
    }

    // One interval later, the tick; the text printed (empty: nothing).
    QString cycle(TRlyZielErgForm *w)
    {
        QFile::remove(pdf);
        now = now.addSecs(601);
        w->ErgAutoTimerTick();
        return QFileInfo::exists(pdf) ? pdfText(pdf) : QString();
    }

    QString pdf;
    QDateTime now{QDate(2025, 6, 14), QTime(11, 0)};
};

TEST_F(AutomaticPrintingTest, CyclesPublishByHandResetAndLeaveKeepTheMarksOfTheStanding)
{
    setMark(1, 1, 7);   // a mark of another standing, which no step touches
    TRlyZielErgForm *w = start();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->IsReportMode());
    // Start: both categories printed, their counts after the last leg kept.
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Herren")));
    EXPECT_EQ(marks(1), std::pair(3, 0));
    EXPECT_EQ(marks(2), std::pair(2, 0));
    EXPECT_TRUE(w->ErgAutoTimer->isActive());
    w->resize(1000, 600);
    QTest::qWait(50);
    screenshot(w, QStringLiteral("RlyZielErg_Automatisch.png"));

    // Cycle 1: nothing new.
    QString printed = cycle(w);
    EXPECT_TRUE(printed.contains(QStringLiteral("keine neuen Ergebnisse"))) << printed.toStdString();
    EXPECT_EQ(marks(1), std::pair(3, 0));
    EXPECT_EQ(marks(2), std::pair(2, 0));

    // Cycle 2: team 4 finished; only the men's list is printed.
    setTeam(4, "Ziel3", (58 + 56 + 57) * 600);
    printed = cycle(w);
    EXPECT_TRUE(printed.contains(QStringLiteral("Herren")));
    EXPECT_FALSE(printed.contains(QStringLiteral("Damen")));
    EXPECT_EQ(marks(1), std::pair(4, 0));
    EXPECT_EQ(marks(2), std::pair(2, 0));

    // Published by hand while the cycle runs: with its dialog once, and the
    // timer paused meanwhile ...
    const QString htm = folder.file(QStringLiteral("vorlaeufig.htm"));
    w->ChildDBReport->HTM = htm;
    w->ChildDBReport->AsHTM = true;
    bool pausedInDialog = false;
    whenModal<TPublishReportForm>([&](TPublishReportForm &d) {
        pausedInDialog = !w->ErgAutoTimer->isActive();
        runGuarded([&] { d.OkClicked(); });
    });
    w->miPublishReport->trigger();
    EXPECT_TRUE(pausedInDialog);
    EXPECT_TRUE(w->ErgAutoTimer->isActive());
    EXPECT_TRUE(QFileInfo::exists(htm));
    EXPECT_TRUE(w->RepeatPublish);
    EXPECT_FALSE(w->AskPublishDialog);

    // The interface file likewise.
    const QString csv = folder.file(QStringLiteral("vorlaeufig.csv"));
    w->ChildDBReport->CSV = csv;
    w->ChildDBReport->CSVType = 0;
    whenModal<TInterfaceReportForm>([](TInterfaceReportForm &d) { runGuarded([&] { d.OkClicked(); }); });
    w->miInterfaceReport->trigger();
    EXPECT_TRUE(QFileInfo::exists(csv));
    EXPECT_TRUE(w->RepeatInterface);
    EXPECT_FALSE(w->AskInterfaceDialog);
    EXPECT_TRUE(w->ErgAutoTimer->isActive());

    // ... then every cycle publishes and writes the interface file too,
    // without a dialog. Cycle 3: team 6 is disqualified; only the women's
    // list.
    QFile::remove(htm);
    QFile::remove(csv);
    setTeam(6, "NcKen3", 4);
    printed = cycle(w);
    EXPECT_TRUE(printed.contains(QStringLiteral("Damen")));
    EXPECT_FALSE(printed.contains(QStringLiteral("Herren")));
    EXPECT_EQ(marks(1), std::pair(4, 0));
    EXPECT_EQ(marks(2), std::pair(1, 1));
    ASSERT_TRUE(QFileInfo::exists(htm));
    QFile html(htm);
    ASSERT_TRUE(html.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(html.readAll()).contains(QStringLiteral("Damen")));
    EXPECT_TRUE(QFileInfo::exists(csv));

    // "Zuruecksetzen": the marks of the standing (the last leg) only.
    messages.answer(mrOk, QStringLiteral("wieder alle Kategorien"));
    w->miErgautoReset->trigger();
    EXPECT_TRUE(w->ErgAutoTimer->isActive());
    EXPECT_EQ(marks(1), std::pair(-1, -1));
    EXPECT_EQ(marks(2), std::pair(-1, -1));
    EXPECT_EQ(marks(1, 1).first, 7);
    printed = cycle(w);
    EXPECT_TRUE(printed.contains(QStringLiteral("Herren")));
    EXPECT_TRUE(printed.contains(QStringLiteral("Damen")));
    EXPECT_EQ(marks(1), std::pair(4, 0));
    EXPECT_EQ(marks(2), std::pair(1, 1));

    // Leaving report mode ends the cycle and forgets the repeated publish.
    w->miReportEnde->trigger();
    EXPECT_FALSE(w->ErgAutoTimer->isActive());
    EXPECT_FALSE(w->ClockTimer->isActive());
    EXPECT_FALSE(w->RepeatPublish);
    EXPECT_FALSE(w->RepeatInterface);
    EXPECT_TRUE(w->AskPublishDialog);
    EXPECT_TRUE(w->AskInterfaceDialog);
    EXPECT_TRUE(w->AskPrintDialog);
    EXPECT_EQ(marks(1), std::pair(4, 0));

    // "Intervall" on the stopped list starts nothing.
    whenModal<TErgAutoIntSekForm>([](TErgAutoIntSekForm &d) { runGuarded([&] { d.OkClicked(); }); });
    w->miSetErgautoIntervall->trigger();
    EXPECT_FALSE(w->ErgAutoTimer->isActive());
    EXPECT_EQ(cycle(w), QString());
    EXPECT_EQ(marks(1, 1).first, 7);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(AutomaticPrintingTest, ResetWithAStandingAfterARunnerSetsBackThatLegOnly)
{
    RlyAppCfg->SelLeg = 2;
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    w->Clock = [this] { return now; };
    w->AskPrintDialog = false;
    withRangeDialog([w] { w->miERgAuto->trigger(); },
                    [](TBereichRlyErgebnisForm &d) {
                        click(d.ui->rb_DrAutoGeaendert);
                        click(d.ui->rb_RlyLNrAusw);
                        d.ui->fld_RlyLnrAusw->selectAll();
                        QTest::keyClicks(d.ui->fld_RlyLnrAusw, QStringLiteral("2"));
                        click(d.ui->btn_OK);
                    });
    ASSERT_EQ(w->SelLeg, 2);
    // After runner 2: Herren 4 teams, Damen 2.
    EXPECT_EQ(marks(1, 2), std::pair(4, 0));
    EXPECT_EQ(marks(2, 2), std::pair(2, 0));
    setMark(1, 3, 5);
    messages.answer(mrOk, QStringLiteral("wieder alle Kategorien"));
    w->miErgautoReset->trigger();
    EXPECT_EQ(marks(1, 2), std::pair(-1, -1));
    EXPECT_EQ(marks(2, 2), std::pair(-1, -1));
    EXPECT_EQ(marks(1, 3).first, 5);
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(AutomaticPrintingTest, ACancelledFirstPrintDialogPrintsNothingUntilPrintedByHand)
{
    whenModal<TPmPrintDialog>([](TPmPrintDialog &d) { d.reject(); });
    TRlyZielErgForm *w = start(true);
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_FALSE(w->PrintedOnce);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    EXPECT_TRUE(w->ErgAutoTimer->isActive());
    // The cycle rebuilds but prints nothing.
    EXPECT_EQ(cycle(w), QString());
    // By hand the print dialog comes again (the list was never printed),
    // with the timer paused; afterwards the cycle prints.
    bool pausedInDialog = false;
    whenModal<TPmPrintDialog>([&](TPmPrintDialog &d) {
        pausedInDialog = !w->ErgAutoTimer->isActive();
        runGuarded([&] { d.OkClicked(); });
    });
    w->miDruckerReport->trigger();
    EXPECT_TRUE(pausedInDialog);
    EXPECT_TRUE(w->PrintedOnce);
    EXPECT_TRUE(w->ErgAutoTimer->isActive());
    EXPECT_TRUE(QFileInfo::exists(pdf));
    setTeam(4, "Ziel3", (58 + 56 + 57) * 600);
    EXPECT_TRUE(cycle(w).contains(QStringLiteral("Herren")));
}

TEST_F(AutomaticPrintingTest, ACancelledFirstLabelDialogPrintsNoLabelsUntilPrintedByHand)
{
    const QString labels = folder.file(QStringLiteral("etiketten.pdf"));
    const QString layout = folder.file(QStringLiteral("Ergebnis.lmf"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RDESK_RESOURCES_DIR "/Layout/Default/Ergebnis.lmf"), layout));
    {
        IniFile ini(layout);
        ini.writeString(QStringLiteral("Printer"), QStringLiteral("Name"), labels);
        ini.save();
    }
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    w->Clock = [this] { return now; };
    w->LayoutFile = layout;
    click(w->ui->rb_ErgAutoLabels);
    ASSERT_TRUE(w->ui->rb_ErgAutoLabels->isChecked());
    whenModal<TPmLabelPrintDialog>([](TPmLabelPrintDialog &d) { d.reject(); });
    withRangeDialog([w] { w->miERgAuto->trigger(); },
                    [](TBereichRlyErgebnisForm &d) {
                        click(d.ui->rb_DrAutoGeaendert);
                        click(d.ui->btn_OK);
                    });
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_FALSE(w->PrintedOnce);
    EXPECT_FALSE(QFileInfo::exists(labels));
    EXPECT_TRUE(w->ErgAutoTimer->isActive());
    // The cycle rebuilds, but neither the report nor labels are printed.
    setTeam(4, "Ziel3", (58 + 56 + 57) * 600);
    EXPECT_EQ(cycle(w), QString());
    EXPECT_FALSE(QFileInfo::exists(labels));
    // Labels by hand (their dialog was answered once): printed, and from
    // then on every cycle prints them.
    w->miLabelReport->trigger();
    EXPECT_TRUE(w->PrintedOnce);
    EXPECT_TRUE(w->ErgAutoTimer->isActive());
    ASSERT_TRUE(QFileInfo::exists(labels));
    QFile::remove(labels);
    setTeam(6, "NcKen3", 4);
    EXPECT_EQ(cycle(w), QString());   // labels, not the report
    ASSERT_TRUE(QFileInfo::exists(labels));
    EXPECT_TRUE(pdfText(labels).contains(QStringLiteral("OLG Bern")));
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(AutomaticPrintingTest, APrintDueWhileAQuestionIsOpenWaitsAndCardsAreServedWhileTheListIsBuilt)
{
    TRlyZielErgForm *w = start();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->ErgAutoTimer->isActive());
    // A question of another window is open when the print falls due.
    QFile::remove(pdf);
    now = now.addSecs(601);
    bool tickedWhileOpen = false;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        EXPECT_TRUE(box);
        w->ErgAutoTimerTick();
        tickedWhileOpen = true;
        EXPECT_FALSE(QFileInfo::exists(pdf));
        if (box)
            box->reject();
    });
    QDialog question(main.get());
    question.setModal(true);
    question.exec();
    EXPECT_TRUE(tickedWhileOpen);
    EXPECT_FALSE(QFileInfo::exists(pdf));
    // Answered: the next tick prints. A card that the reader delivers while
    // the list is built (a queued call, as the drivers deliver) is served
    // during the automatic output, not after it.
    setTeam(4, "Ziel3", (58 + 56 + 57) * 600);
    bool servedDuringOutput = false, served = false;
    QMetaObject::invokeMethod(
        main.get(), [&] {
            served = true;
            servedDuringOutput = w->AutoOutputRunning() && !QFileInfo::exists(pdf);
        },
        Qt::QueuedConnection);
    w->ErgAutoTimerTick();
    EXPECT_TRUE(served);
    EXPECT_TRUE(servedDuringOutput);
    EXPECT_TRUE(pdfText(pdf).contains(QStringLiteral("Herren")));
    // While an automatic output runs somewhere, a print that falls due waits.
    {
        const TErgAutoOutputScope other;
        QFile::remove(pdf);
        now = now.addSecs(601);
        w->ErgAutoTimerTick();
        EXPECT_FALSE(QFileInfo::exists(pdf));
    }
    w->ErgAutoTimerTick();
    EXPECT_TRUE(QFileInfo::exists(pdf));
}

// Closing the window while its automatic output runs (a close that reaches
// it while the desk is served) waits until the output has ended; then it
// leaves the list as a close in report mode does.
TEST_F(AutomaticPrintingTest, ClosingDuringAnAutomaticOutputClosesAfterIt)
{
    TRlyZielErgForm *w = start();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->ErgAutoTimer->isActive());
    setTeam(4, "Ziel3", (58 + 56 + 57) * 600);
    bool closedDuringOutput = true;
    QMetaObject::invokeMethod(
        main.get(), [&] { closedDuringOutput = window && window->AutoOutputRunning() && !window->close(); },
        Qt::QueuedConnection);
    EXPECT_TRUE(cycle(w).contains(QStringLiteral("Herren")));   // printed completely
    EXPECT_TRUE(closedDuringOutput);
    // Then the close is carried out: in report mode it leaves the list (and
    // so ends the automatic printing).
    EXPECT_TRUE(eventually([&] { return window && !window->IsReportMode(); }));
    EXPECT_FALSE(w->ErgAutoTimer->isActive());
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

TEST_F(AutomaticPrintingTest, APublishToTheWebChosenByHandIsUploadedAgainAtEveryPrint)
{
    QTemporaryDir secrets;
    credentials::setFile(secrets.filePath(QStringLiteral("credentials.ini")));
    TestFtpServer ftp{QStringLiteral("web"), QStringLiteral("Qx7!web")};
    ASSERT_TRUE(ftp.running());
    QDir(ftp.root()).mkdir(QStringLiteral("ergebnisse"));
    const QString remote = ftp.root() + QStringLiteral("/ergebnisse/vorlaeufig.htm");
    TRlyZielErgForm *w = start();
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->ErgAutoTimer->isActive());
    TReportGrid &grid = *w->ChildDBReport;
    grid.HTM = folder.file(QStringLiteral("vorlaeufig.htm"));
    grid.AsHTM = true;
    grid.PublishtoWeb = true;
    grid.PublishWebserver.Servername = ftp.host();
    grid.PublishWebserver.HostDirName = QStringLiteral("ergebnisse");
    grid.PublishWebserver.Username = QStringLiteral("web");
    grid.PublishWebserver.Password = QStringLiteral("Qx7!web");
    grid.PublishWebserver.UseRAS = false;
    // By hand: the publish dialog and the upload target, once.
    whenModal<TPublishReportForm>([](TPublishReportForm &d) { runGuarded([&] { d.OkClicked(); }); });
    whenModal<TPmWebServerDefForm>([](TPmWebServerDefForm &d) { runGuarded([&] { d.OkClicked(); }); });
    w->miPublishReport->trigger();
    ASSERT_TRUE(QFileInfo::exists(remote));
    EXPECT_TRUE(w->RepeatPublish);
    EXPECT_TRUE(w->ErgAutoTimer->isActive());

    // Every automatic print uploads again, without a dialog; what the reader
    // delivers meanwhile is served while the upload runs.
    QFile::remove(remote);
    setTeam(4, "Ziel3", (58 + 56 + 57) * 600);
    int served = 0;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (w->AutoOutputRunning())
            ++served;
    });
    reader.start(5);
    EXPECT_TRUE(cycle(w).contains(QStringLiteral("Herren")));
    reader.stop();
    ASSERT_TRUE(QFileInfo::exists(remote));
    QFile page(remote);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(page.readAll()).contains(QStringLiteral("Herren")));
    EXPECT_GT(served, 0);
    EXPECT_EQ(messages.pendingAnswers(), 0);
    credentials::setFile({});
}

// The split-time, single-runner and extended category lists as the user sees
// them in the window's preview, in German, over a course of three controls
// and the runners' read cards.
TEST_F(ResultsWindowTest, SplitTimeRunnerAndExtendedListsInThePreview)
{
    {
        db::Table &bahnen = open("Bahnen");
        bahnen.Append();
        set(bahnen, "BahnNr", 1);
        set(bahnen, "Bez", QStringLiteral("Waldbahn"));
        set(bahnen, "AnzTb", 1);
        set(bahnen, "AnzVar", 1);
        bahnen.Post();
        db::Table &bahnTeil = open("BahnTeil");
        bahnTeil.Append();
        set(bahnTeil, "IdNr", 1);
        set(bahnTeil, "BahnNr", 1);
        set(bahnTeil, "TbNr", 1);
        set(bahnTeil, "Var", QStringLiteral("A"));
        set(bahnTeil, "BahnKm", 6.4);
        set(bahnTeil, "BahnHm", 180);
        const int codes[] = {31, 32, 33};
        for (int k = 1; k <= 64; ++k)
            bahnTeil.FieldByName(QStringLiteral("CodeNr%1").arg(k)).SetAsInteger(k <= 3 ? codes[k - 1] : -1);
        bahnTeil.Post();
        db::Table &kat = open("Kat");
        for (kat.First(); !kat.Eof(); kat.Next()) {
            kat.Edit();
            for (int leg = 1; leg <= 3; ++leg)
                kat.FieldByName(QStringLiteral("BahnNr%1").arg(leg)).SetAsInteger(1);
            kat.Post();
        }
        // Every runner who finished read his card: the three controls at
        // about a quarter, half and three quarters of his leg, the card kept
        // with the event's zero time as the finish desk keeps it.
        db::Table &teiln = open("Teiln");
        db::Table &teilnSt = open("TeilnSt");
        db::Table &siTeiln = open("SITeiln");
        for (teiln.First(); !teiln.Eof(); teiln.Next()) {
            const int team = teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();
            WKZeit legStart = 0;
            for (int leg = 1; leg <= 3; ++leg) {
                const db::Field &ziel = teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg));
                if (ziel.IsNull() || ziel.AsInteger() >= NoTime)
                    break;
                const WKZeit finish = ziel.AsInteger();
                ASSERT_TRUE(teilnSt.Locate(QStringLiteral("IdNr"), team * 10 + leg));
                teilnSt.Edit();
                set(teilnSt, "Var", QStringLiteral("A"));
                teilnSt.Post();
                TDBSITeilnSatz card(team * 10 + leg, MMMSS, 0, ZeroHour, false);
                card.Options = TCardOptions{};
                card.SCVersion = SC24Hour;
                card.SIKartenNr = 200000 + team * 10 + leg;
                card.SICnt = 1;
                // uneven shares, so that the runners differ at each control
                const int shares[] = {20 + team, 50 - team, 75 + leg};
                for (int i = 0; i < 3; ++i)
                    card.Punches.AddStempel(0, codes[i], legStart + (finish - legStart) * shares[i] / 100);
                ASSERT_TRUE(card.SaveToDataset(siTeiln));
                legStart = finish;
            }
        }
        for (auto &t : tables)
            t->Close();
    }
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    struct Case
    {
        QAction *item;
        QRadioButton *Ui::TBereichRlyErgebnisForm::*type;
        int mode;
        const char *file;
        QStringList shows;   // cells standing side by side in one row
    };
    // Keller's team (50, 51 and 50 minutes): leg 1 ran from the zero time,
    // its controls at 22, 48 and 76 percent of the 50 minutes.
    const Case cases[] = {
        {w->miERgSIListen, &Ui::TBereichRlyErgebnisForm::rb_TypKat, ermZwZeitenKat, "RlyZielErg_Zwischenzeiten.png",
         {QStringLiteral("Läufer 1 Keller\t50:00"),
          // times since the leg's start, then each control's split
          QStringLiteral("\t1\tKTV Basel 2\t\t11:00\t24:00\t38:00\t50:00"),
          QStringLiteral("6.4 180 A\t\t11:00\t13:00\t14:00\t12:00")}},
        {w->miErgListen, &Ui::TBereichRlyErgebnisForm::rb_TypEinzelKat, ermEinzelKat, "RlyZielErg_Einzeln.png",
         {QStringLiteral("1\tLäufer 1 Keller\tKTV Basel 2\tA\t50:00")}},
        // leg 2 third of four, leg 3 the fastest, the team in after 2:31:00
        {w->miErgListen, &Ui::TBereichRlyErgebnisForm::rb_TypKatExt, ermKategorienErw, "RlyZielErg_Erweitert.png",
         {QStringLiteral("Läufer 2 Keller\t51:00\t3\tA\t"), QStringLiteral("Läufer 3 Keller\t50:00\t1\tA\t"),
          QStringLiteral("\t2:31:00")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        withRangeDialog([&] { c.item->trigger(); },
                        [&](TBereichRlyErgebnisForm &d) {
                            click((*d.ui).*c.type);
                            click(d.ui->btn_OK);
                        });
        ASSERT_TRUE(w->IsReportMode());
        EXPECT_EQ(w->ReportMode, c.mode);
        for (const QString &cells : c.shows)
            EXPECT_TRUE(rowsText().contains(cells)) << cells.toStdString() << "\n" << rowsText().toStdString();
        w->resize(1100, 720);
        QTest::qWait(100);
        screenshot(w, QLatin1String(c.file));
        w->miReportEndeClick();
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

} // namespace
} // namespace rdesk::test
