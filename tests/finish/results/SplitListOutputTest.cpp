// The split-time lists as the organiser gets them: each split-time list of
// the results window built from its menu over a small event with stored
// cards, its report rows and its printed PDF (read back with pdftotext)
// compared with the dumps kept in golden/ (split_lists_rows.txt,
// split_lists_pdf.txt). The dumps hold forked courses, a spare control, a
// mispunch, extra punches, a runner without card, one without variant
// letters, a leg without course, tied leg times, a team out of competition
// and a team still out. RDESK_UPDATE_GOLDEN=1 rewrites them.

#include "finish/results/ResultsRegister.h"
#include "finish/results/RlyBerErg.h"
#include "finish/results/RlyZielErg.h"

#include "ui_RlyBerErg.h"

#include "frame/MainFixture.h"
#include "frame/Wartedlg.h"

#include "data/ShippedLayouts.h"
#include "data/WKCfg.h"
#include "devices/cards/SIKartenDB.h"
#include "platform/Clock.h"
#include "report/RptGrids.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

namespace rdesk::test {
namespace {

// WKZeit counts tenths of a second, so an hour is 36000 and the zero time is 360000.
constexpr WKZeit ZeroHour = 10 * 36000;   // 10:00 zero time
// One minute in tenths of a second; a leg of 52 minutes is 52 * 600 = 31200.
constexpr WKZeit Min = 600;

// A punch to be stored on a card. Its time counts from the event's zero time, not from midnight,
// because the first leg starts at 0.
struct Punch
{
    int code;
    WKZeit at;   // event time
};

// Builds the event once per test in SetUp, then drives the results window as a user would:
// openFromMenu finds the form and keeps it in window, buildSplitList fills its report, and
// rowsText, pdfText and compareWithGolden turn the result into text and check it. openFromMenu has
// to come first, since buildSplitList and rowsText use window without a check.
class SplitListOutputTest : public MainFixture
{
protected:
    // The steps build on each other: the event folder must exist before SetWKI(1) selects it, and
    // the event must be selected before fillEvent attaches tables to it. A failed ASSERT here
    // makes gtest skip the test body, while TearDown still runs.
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
        // The date is stored as days since 30 December 1899, the base of Delphi and OLE dates; 14
        // June 2025 becomes 45822.
        event.ZTDate = double(QDate(1899, 12, 30).daysTo(QDate(2025, 6, 14)));
        event.ZT = ZeroHour;
        event.ChipSystem = 1;
        ASSERT_EQ(wkDaten->CreateEventFolder(event), 0);
        appCfg->SetWKI(1);
        StartMain([](IAreaCommands &areas) { RegisterResultsWindows(areas); });
        fillEvent(event);
    }

    void TearDown() override
    {
        if (window)
            window->close();
        // processEvents() outside a running event loop does not delete objects marked with
        // deleteLater(), so the DeferredDelete events are sent by hand before the main window's
        // children are closed.
        QApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        main->CloseAllChilds();
        MainFixture::TearDown();
    }

    // The table belongs to the tables member. The returned reference stays valid while more tables
    // are opened, because the vector moves only the unique_ptrs and not the tables, but it ends
    // when fillEvent clears the vector.
    db::Table &open(const char *name)
    {
        auto t = std::make_unique<db::Table>();
        wkDaten->AttachTable(*t);
        t->SetTableName(QLatin1String(name));
        t->Open();
        tables.push_back(std::move(t));
        return *tables.back();
    }

    // Writes to the table's current record, so calls belong between Append() and Post().
    static void set(db::Table &t, const QString &field, const QVariant &value)
    {
        t.FieldByName(field).SetValue(value);
    }

    // Stores one Bahnen record and one BahnTeil record per variant. IdNr runs on across calls
    // through partId: course 1 takes 1 and 2 for its variants A and B, course 2 takes 3 and course
    // 3 takes 4. BahnKm and BahnHm follow from the number, so course 2 has 5.5 and 80.
    void course(int bahnNr, const QString &name, std::initializer_list<std::pair<const char *, std::vector<int>>> parts)
    {
        db::Table &bahnen = open("Bahnen");
        db::Table &bahnTeil = open("BahnTeil");
        bahnen.Append();
        set(bahnen, QStringLiteral("BahnNr"), bahnNr);
        set(bahnen, QStringLiteral("Bez"), name);
        set(bahnen, QStringLiteral("AnzTb"), 1);
        set(bahnen, QStringLiteral("AnzVar"), int(parts.size()));
        bahnen.Post();
        for (const auto &[var, codes] : parts) {
            bahnTeil.Append();
            set(bahnTeil, QStringLiteral("IdNr"), ++partId);
            set(bahnTeil, QStringLiteral("BahnNr"), bahnNr);
            set(bahnTeil, QStringLiteral("TbNr"), 1);
            set(bahnTeil, QStringLiteral("Var"), QLatin1String(var));
            set(bahnTeil, QStringLiteral("BahnKm"), 3.5 + bahnNr);
            set(bahnTeil, QStringLiteral("BahnHm"), 40 * bahnNr);
            // All 64 code fields are written and the unused ones get -1. For {41, 42, 43} CodeNr1
            // to CodeNr3 hold the controls and CodeNr4 to CodeNr64 hold -1.
            for (int k = 1; k <= 64; ++k)
                set(bahnTeil, QStringLiteral("CodeNr%1").arg(k), k <= int(codes.size()) ? codes[std::size_t(k - 1)] : -1);
            bahnTeil.Post();
        }
    }

    // H21: three legs on courses 1, 2, 1 (course 1 forked A/B); D21: two
    // legs, course 3 on leg 1 and no course on leg 2. Control 132 is the
    // spare of 32.
    void fillEvent(const TRlyWKCfg &event)
    {
        course(1, QStringLiteral("Waldbahn"), {{"A", {31, 32, 33, 34}}, {"B", {31, 35, 33, 34}}});
        course(2, QStringLiteral("Hangbahn"), {{"A", {41, 42, 43}}});
        course(3, QStringLiteral("Damenbahn"), {{"A", {51, 52}}});
        db::Table &reserve = open("PosReserv");
        reserve.Append();
        set(reserve, QStringLiteral("CodeNr"), 32);
        set(reserve, QStringLiteral("ReserveCodeNr"), 132);
        reserve.Post();

        db::Table &kat = open("Kat");
        // The courses are listed by leg and must have at least as many entries as legs; 0 stands
        // for a leg without course.
        const struct
        {
            const char *kurz, *lang;
            int legs;
            std::vector<int> courses;
        } kats[] = {{"H21", "Herren", 3, {1, 2, 1}}, {"D21", "Damen", 2, {3, 0}}};
        for (int k = 1; k <= 2; ++k) {
            kat.Append();
            // The defaults go in first so that the values set below are the ones that remain.
            wkDaten->SetKatDefaults(kat);
            set(kat, QStringLiteral("KatNr"), k);
            set(kat, QStringLiteral("KatKurz"), QLatin1String(kats[k - 1].kurz));
            set(kat, QStringLiteral("KatLang"), QLatin1String(kats[k - 1].lang));
            set(kat, QStringLiteral("AnzL"), kats[k - 1].legs);
            set(kat, QStringLiteral("StartZ1"), 0);
            for (int leg = 1; leg <= kats[k - 1].legs; ++leg)
                set(kat, QStringLiteral("BahnNr%1").arg(leg), kats[k - 1].courses[std::size_t(leg - 1)]);
            kat.Post();
        }
        db::Table &club = open("Club");
        const char *clubs[][2] = {{"OLG", "Bern"}, {"KTV", "Basel"}, {"TuS", "Hamburg"}};
        for (int c = 1; c <= 3; ++c) {
            club.Append();
            set(club, QStringLiteral("ClubNr"), c);
            set(club, QStringLiteral("Abk"), QLatin1String(clubs[c - 1][0]));
            set(club, QStringLiteral("Ort"), QLatin1String(clubs[c - 1][1]));
            club.Post();
        }

        // id, category, club, out of competition, leg minutes (0: not in yet),
        // the mispunched leg (0: none), the runners' variant letters
        const struct
        {
            // The id must run from 1 to 8: it picks the name from names[id - 1], and it gives the
            // start number (100 + id) and the runner ids.
            int id, kat, club;
            bool ak;
            std::vector<int> minutes;
            int mispunch;
            // One character per leg, read by position, so the string must be as long as minutes. A
            // blank and '-' are both stored as an empty Var.
            const char *vars;
        } teams[] = {
            {1, 1, 1, false, {52, 49, 55}, 0, "AAB"}, {2, 1, 2, false, {50, 51, 50}, 0, "BAA"},
            {3, 1, 3, false, {52, 47, 60}, 2, "AAB"}, {4, 1, 1, false, {58, 56, 0}, 0, "BA-"},
            {5, 1, 2, true, {49, 50, 51}, 0, "A B"},  {6, 2, 3, false, {61, 60}, 0, "AA"},
            {7, 2, 1, false, {58, 64}, 0, "AA"},      {8, 2, 2, false, {70, 0}, 0, "A-"},
        };
        const char *names[] = {"Meier", "Keller", "Huber", "Schmid", "Brunner", "Fischer", "Weber", "Graf"};
        db::Table &teiln = open("Teiln");
        db::Table &teilnSt = open("TeilnSt");
        db::Table &siTeiln = open("SITeiln");
        for (const auto &t : teams) {
            teiln.Append();
            wkDaten->SetTeilnDefaults(teiln);
            set(teiln, QStringLiteral("IdNr"), t.id);
            set(teiln, QStringLiteral("KatNr"), t.kat);
            set(teiln, QStringLiteral("ClubNr"), t.club);
            set(teiln, QStringLiteral("StartNr"), 100 + t.id);
            set(teiln, QStringLiteral("StBez"), QString::number(t.id));
            set(teiln, QStringLiteral("AKKen"), t.ak);
            if (t.mispunch > 0)
                set(teiln, QStringLiteral("NcKen%1").arg(t.mispunch), 3);
            // Sums the leg minutes to times since the zero time. Team 1 with 52, 49 and 55 minutes
            // gets Ziel1 = 31200, Ziel2 = 60600 and Ziel3 = 93600.
            WKZeit at = 0;
            for (int leg = 1; leg <= int(t.minutes.size()); ++leg) {
                const int minutes = t.minutes[std::size_t(leg - 1)];
                // A zero ends the team's times. Team 4 (58, 56, 0) still gets Start3 = 68400 from
                // its second finish, but no Ziel3.
                if (minutes == 0)
                    break;
                at += minutes * Min;
                set(teiln, QStringLiteral("Ziel%1").arg(leg), at);
                // Each finish is also the next runner's start; the last leg has no successor, so
                // nothing is written after it.
                if (leg < int(t.minutes.size()))
                    set(teiln, QStringLiteral("Start%1").arg(leg + 1), at);
            }
            teiln.Post();
            WKZeit legStart = 0;
            for (int leg = 1; leg <= int(t.minutes.size()); ++leg) {
                // Team and leg form the runner's id: leg 2 of team 3 is runner 32. It stays unique
                // as long as a team has fewer than ten legs.
                const int runnerId = t.id * 10 + leg;
                const QChar var = QLatin1Char(t.vars[leg - 1]);
                teilnSt.Append();
                set(teilnSt, QStringLiteral("IdNr"), runnerId);
                set(teilnSt, QStringLiteral("StIdNr"), t.id);
                set(teilnSt, QStringLiteral("LNr"), leg);
                set(teilnSt, QStringLiteral("Name"), QString::fromLatin1(names[t.id - 1]));
                set(teilnSt, QStringLiteral("Vorname"), QStringLiteral("Läufer %1").arg(leg));
                set(teilnSt, QStringLiteral("SIKartenNr"), 200000 + runnerId);
                set(teilnSt, QStringLiteral("Var"), var == u' ' || var == u'-' ? QString() : QString(var));
                // Posted before the check for a missing finish, so a runner who is still out, such
                // as 43, is in the table but has no card.
                teilnSt.Post();
                const int minutes = t.minutes[std::size_t(leg - 1)];
                // runner 22 ran without a card (his finish typed by hand)
                if (minutes == 0 || runnerId == 22)
                    break;
                // Finish and start are worked out just as for the Ziel and Start fields above, so
                // the card's punches lie inside the leg that the team record shows.
                const WKZeit finish = legStart + minutes * Min;
                storeCard(siTeiln, event, runnerId, cardPunches(t.kat, leg, var, t.mispunch == leg, runnerId, legStart, finish));
                legStart = finish;
            }
        }
        // From here on no reference obtained from open() may be used, including the ones held in
        // this function.
        for (auto &t : tables)
            t->Close();
        tables.clear();
    }

    // The controls of the runner's course between his start and finish at
    // uneven shares of the leg; a mispunched leg misses its second control,
    // runner 11 punched the spare 132, runner 31 two extra controls.
    static std::vector<Punch> cardPunches(int kat, int leg, QChar var, bool mispunch, int runnerId, WKZeit start,
                                          WKZeit finish)
    {
        std::vector<int> codes;
        // These codes repeat the courses set up in fillEvent and must be changed together with
        // them. Leg 2 of D21 has no course, yet its cards carry 61 and 62, which appear in none of
        // the courses. On the forked course any letter other than B means the controls of variant
        // A.
        if (kat == 2)
            codes = leg == 1 ? std::vector<int>{51, 52} : std::vector<int>{61, 62};
        else if (leg == 2)
            codes = {41, 42, 43};
        else
            codes = var == u'B' ? std::vector<int>{31, 35, 33, 34} : std::vector<int>{31, 32, 33, 34};
        // Only team 3 on leg 2 gets here: {41, 42, 43} becomes {41, 43}.
        if (mispunch)
            codes.erase(codes.begin() + 1);
        // The runner's {31, 32, 33, 34} becomes {31, 132, 33, 34}, which only counts as complete
        // if 132 is accepted for 32.
        if (runnerId == 11)
            std::replace(codes.begin(), codes.end(), 32, 132);
        // The extra controls go in after the second one: {31, 32, 77, 78, 33, 34}.
        if (runnerId == 31)
            codes.insert(codes.begin() + 2, {77, 78});
        std::vector<Punch> punches;
        // Counted after the changes above, so that the punches on the card are spread over the
        // whole leg.
        const int n = int(codes.size());
        for (int i = 0; i < n; ++i) {
            // The even share in percent is shifted by -4 to +4, depending on runner and position,
            // so the times are uneven but the same on every run. Runner 11 with four controls gets
            // 21, 44, 58 and 81. With at most six controls the even shares lie at least 14 apart,
            // so the shift can neither swap two punches nor push one outside the leg.
            const int share = (i + 1) * 100 / (n + 1) + (runnerId * 7 + i * 3) % 9 - 4;
            // Multiplying before dividing keeps the precision in whole numbers: 31200 * 21 / 100 =
            // 6552, which is 10:55.2 after the start.
            punches.push_back({codes[std::size_t(i)], start + (finish - start) * share / 100});
        }
        return punches;
    }

    // The card number must be built as in TeilnSt (200000 + runnerId), as it is the number both
    // records share. A failed ASSERT leaves only this function; the failure is still recorded.
    static void storeCard(db::Table &siTeiln, const TRlyWKCfg &event, int runnerId, const std::vector<Punch> &punches)
    {
        TDBSITeilnSatz card(runnerId, MMMSS, event.ZTDate, event.ZT, false);
        card.Options = TCardOptions{};
        card.SCVersion = SC24Hour;
        card.SIKartenNr = 200000 + runnerId;
        card.SICnt = 1;
        for (const Punch &p : punches)
            card.Punches.AddStempel(0, p.code, p.at);
        ASSERT_TRUE(card.SaveToDataset(siTeiln));
    }

    // Searches the visible top-level widgets, since the menu action returns no form. Without a
    // match the result is null and a failure is noted, so callers check it with ASSERT_TRUE.
    TRlyZielErgForm *openFromMenu()
    {
        QAction *item = Item("miZielErg");
        EXPECT_TRUE(item && item->isEnabled());
        item->trigger();
        QApplication::processEvents();
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *r = qobject_cast<TRlyZielErgForm *>(w); r && r->isVisible())
                window = r;
        EXPECT_TRUE(window);
        return window;
    }

    // "Zwischenzeiten" with the list type `type`, every selection as the
    // dialog offers it (all marked).
    void buildSplitList(QRadioButton *Ui::TBereichRlyErgebnisForm::*type)
    {
        bool handled = false;
        // The dialog is modal and holds up trigger() until it is closed, so its operation has to
        // be queued beforehand and runs inside the dialog's own event loop. The lambda may capture
        // locals by reference because it runs before trigger() returns.
        QTimer::singleShot(0, [&] {
            TBereichRlyErgebnisForm *dialog = nullptr;
            // The timer may fire before the dialog is active, so this keeps processing events
            // until it is, or until the wait times out.
            EXPECT_TRUE(QTest::qWaitFor([&] {
                dialog = qobject_cast<TBereichRlyErgebnisForm *>(QApplication::activeModalWidget());
                return dialog != nullptr;
            }));
            if (!dialog)
                return;
            // Set only once the dialog was found, so the check after trigger() also fails if no
            // dialog ever came up.
            handled = true;
            ((*dialog->ui).*type)->setChecked(true);
            dialog->ui->btn_OK->click();
        });
        window->miERgSIListen->trigger();
        EXPECT_TRUE(handled);
    }

    // Writes each row as its kind, a blank and its text. The control characters 1 and 2 and the
    // tabs would be invisible in a dump, so a row of kind 3 with character 1, "A", a tab and "B"
    // reads "3 <b>A|B".
    QString rowsText() const
    {
        QString text;
        const TReportGrid &grid = *window->ChildDBReport;
        for (int i = 0; i < grid.Rows.Count(); ++i) {
            QString row = grid.Rows.Text(i);
            row.replace(QChar(1), QStringLiteral("<b>"));
            row.replace(QChar(2), QStringLiteral("<i>"));
            row.replace(u'\t', u'|');
            text += QString::number(grid.Rows.Kind(i)) + QLatin1Char(' ') + row + QLatin1Char('\n');
        }
        return text;
    }

    // The printed text; the page head's date (its words follow the
    // program's language) is left out.
    static QString pdfText(const QString &pdf)
    {
        QProcess p;
        // -layout keeps the columns side by side as on the page, and the final "-" sends the text
        // to standard output instead of a file.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        EXPECT_TRUE(p.waitForFinished(30000)) << "pdftotext (poppler-utils) is needed";
        QString text = QString::fromUtf8(p.readAllStandardOutput());
        // The multiline option lets ^ and $ match at every line, so the head is replaced on each
        // page and not just at the start of the text.
        text.replace(QRegularExpression(QStringLiteral("^Stadtstaffel .*$"), QRegularExpression::MultilineOption),
                     QStringLiteral("Stadtstaffel <date>"));
        return text;
    }

    static void compareWithGolden(const QString &name, const QString &text)
    {
        QFile file(QStringLiteral(RDESK_GOLDEN_DIR "/") + name);
        // It is enough that the variable exists; its value is not looked at. In this mode the dump
        // is written and nothing is compared.
        if (qEnvironmentVariableIsSet("RDESK_UPDATE_GOLDEN")) {
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(text.toUtf8());
            return;
        }
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "golden dump missing: " << file.fileName().toStdString();
        // Compared as std::string because gtest shows a line-by-line difference for these.
        EXPECT_EQ(text.toStdString(), QString::fromUtf8(file.readAll()).toStdString()) << name.toStdString();
    }

    // Owns the tables opened while the event is filled; empty again once fillEvent is done.
    std::vector<std::unique_ptr<db::Table>> tables;
    // A QPointer turns null when the form is deleted, so TearDown does not touch a form that is
    // already gone.
    QPointer<TRlyZielErgForm> window;
    // The last IdNr given out in BahnTeil, shared by all calls of course().
    int partId = 0;
};

TEST_F(SplitListOutputTest, EverySplitTimeListKeepsItsRowsAndItsPrintedPages)
{
    // Fixes the time so that it cannot make the output differ from one run to the next. The clock
    // is declared before the ScopedClock that points to it and is therefore destroyed after it.
    FixedClock clock(QDateTime(QDate(2025, 6, 14), QTime(13, 45)));
    const ScopedClock useClock(&clock);
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    struct Case
    {
        QRadioButton *Ui::TBereichRlyErgebnisForm::*type;
        // The ReportMode expected after the choice; it also labels the list's section in the dumps
        // and names its PDF.
        int mode;
    };
    const Case cases[] = {
        {&Ui::TBereichRlyErgebnisForm::rb_TypTeiln, ermZwZeitenStaffeln},
        {&Ui::TBereichRlyErgebnisForm::rb_TypClub, ermZwZeitenVerein},
        {&Ui::TBereichRlyErgebnisForm::rb_TypKat, ermZwZeitenKat},
        {&Ui::TBereichRlyErgebnisForm::rb_TypBahn, ermZwZeitenBahn},
        {&Ui::TBereichRlyErgebnisForm::rb_TypEinzelKat, ermEinzelKatZwZeiten},
        {&Ui::TBereichRlyErgebnisForm::rb_TypEinzelBahn, ermEinzelKombiZwZeiten},
    };
    // Both texts collect all six lists and are compared only after the loop, so each dump holds
    // every list, in the order of cases.
    QString rows;
    QString printed;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.mode);
        buildSplitList(c.type);
        ASSERT_TRUE(w->IsReportMode());
        ASSERT_EQ(w->ReportMode, c.mode);
        rows += QStringLiteral("=== mode %1\n").arg(c.mode) + rowsText();
        const QString pdf = folder.file(QStringLiteral("split%1.pdf").arg(c.mode));
        // The printer name is the path of a PDF file, and the print dialog is switched off, as
        // nobody would answer it. The file is read right after the click, so printing must be
        // complete when the call returns.
        w->ChildDBReport->PrinterName = pdf;
        w->AskPrintDialog = false;
        w->PrintedOnce = true;
        w->miDruckerReportClick();
        printed += QStringLiteral("=== mode %1\n").arg(c.mode) + pdfText(pdf);
        w->miReportEndeClick();
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
    compareWithGolden(QStringLiteral("split_lists_rows.txt"), rows);
    compareWithGolden(QStringLiteral("split_lists_pdf.txt"), printed);
}

// A clock that moves on by a tenth of a second whenever it is read.
class TickingClock final : public Clock
{
public:
    QDateTime now() const override
    {
        // Moves on before returning: the first reading is 13:45:00.1 and the tenth is a full
        // second after the start value.
        m_now = m_now.addMSecs(100);
        return m_now;
    }

private:
    // Mutable because now() is const but has to advance the time.
    mutable QDateTime m_now{QDate(2025, 6, 14), QTime(13, 45)};
};

TEST_F(SplitListOutputTest, AListBuildingLongerThanASecondCanBeCancelledInItsProgressBox)
{
    // The window is opened before the ticking clock is installed, so only the list building runs
    // on it.
    TRlyZielErgForm *w = openFromMenu();
    ASSERT_TRUE(w);
    TickingClock clock;
    const ScopedClock useClock(&clock);
    // The organiser presses "Abbrechen" as soon as the box is there.
    int seen = 0;
    // With interval 0 it fires whenever the event loop has nothing else to do, so it looks for the
    // box each time events are processed during the building.
    QTimer user;
    QObject::connect(&user, &QTimer::timeout, [&] {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<TWarteBox *>(top);
            auto *cancel = box ? box->findChild<QPushButton *>(QStringLiteral("btn_Cancel")) : nullptr;
            // The box can exist while hidden, so box and button must both be visible before the
            // click counts.
            if (box && box->isVisible() && cancel && cancel->isVisible()) {
                ++seen;
                EXPECT_EQ(box->SubText(), QStringLiteral("Liste wird erstellt ..."));
                cancel->click();
                // Stopping after the first click keeps seen at 1.
                user.stop();
            }
        }
    });
    // Must start before buildSplitList, which returns only when the list has ended.
    user.start(0);
    buildSplitList(&Ui::TBereichRlyErgebnisForm::rb_TypKat);
    user.stop();
    ASSERT_TRUE(w->IsReportMode());
    EXPECT_EQ(seen, 1);
    const TReportGrid &grid = *w->ChildDBReport;
    ASSERT_GT(grid.Rows.Count(), 0);
    // A cancelled list stays in the report with the rows built so far, and the notice is its last
    // row. The check for rows above keeps the index from becoming -1.
    EXPECT_EQ(grid.Rows.Text(grid.Rows.Count() - 1), QStringLiteral("+++ Aktion abgebrochen"));
    // The box came after a second (about ten runners at a tenth each) and
    // the list ended at once, before the 16 runners of the two categories.
    int runners = 0;
    // Each runner is counted by a row of kind rkKeepTogether; rows of that kind with the text "12"
    // are left out. The comparison adds 1 or 0.
    for (int i = 0; i < grid.Rows.Count(); ++i)
        runners += grid.Rows.Kind(i) == rkKeepTogether && grid.Rows.Text(i) != QStringLiteral("12");
    // The lower limit shows that the box did not come at once, the upper one that the building
    // stopped early. It is a range because further clock readings use up part of the second.
    EXPECT_GE(runners, 5);
    EXPECT_LE(runners, 10);
    // The box may remain as a hidden widget, so the test asks for its visibility and not for its
    // absence.
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (auto *box = qobject_cast<TWarteBox *>(top)) {
            EXPECT_FALSE(box->isVisible());
        }
    }
    EXPECT_EQ(messages.pendingAnswers(), 0);
}

} // namespace
} // namespace rdesk::test
