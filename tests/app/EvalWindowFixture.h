#pragma once
// The card evaluation window "Chips auswerten" inside the real main window as
// the program composes it: every area's registration, the shipped German
// language table and factory layouts, event 1 as the open event, the window
// opened from "Wettkampftag" > "Chips auswerten" and made the active window;
// helpers that read its punch list and save screenshots.

#include "finish/evaluation/EvalFixture.h"

#include "finish/evaluation/RlyZielSIKartenAuswerten.h"
#include "finish/manual/ZielEingabe.h"

#include "ui_RlyZielSIKartenAuswerten.h"

#include "app/AreaRegistration.h"
#include "data/ShippedLayouts.h"
#include "data/WKCfg.h"
#include "frame/PmDBGrid.h"
#include "frame/RlyMain.h"
#include "platform/Paths.h"
#include "support/KeyboardUser.h"
#include "support/QtTestHelpers.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTest>

namespace rdesk::test {

constexpr WKZeit M = Minute;

class EvalWindowFixture : public EvalFixture
{
protected:
    ~EvalWindowFixture() override
    {
        if (window) {
            window->SetModified(false);
            window->close();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        main.reset();
        SetMainWindow(nullptr);
        paths::setProgramName({});
    }
    void setCfg(int finishType = 0)
    {
        RlyWKCfg->SIOptionsOK = true;
        RlyWKCfg->ChipSystem = 1;
        RlyWKCfg->ZT = ZeroTime;
        RlyWKCfg->UseFinish = true;
        RlyWKCfg->FinishType = finishType;
        RlyWKCfg->Save();
    }
    // The main window with the finish area's evaluation command; the window
    // opened from "Wettkampftag" > "Chips auswerten".
    TRlyZielSIKartenAuswertenForm &openFromMenu()
    {
        startMain();
        return openWindow();
    }
    // The window opened from its menu item of the main window running.
    TRlyZielSIKartenAuswertenForm &openWindow()
    {
        auto *item = main->findChild<QAction *>(QStringLiteral("miZielSIKartenAuswerten"));
        EXPECT_NE(item, nullptr);
        EXPECT_TRUE(item->isEnabled());
        item->trigger();
        QApplication::processEvents();
        window = FindOpenForm<TRlyZielSIKartenAuswertenForm>();
        EXPECT_NE(window, nullptr);
        window->Now = [] { return 46100.5; };
        window->resize(1040, 700);
        EXPECT_TRUE(showActive(*window));
        return *window;
    }
    void startMain()
    {
        // The shipped language table in German, event 1 as the open event.
        QFile shipped(QStringLiteral(RDESK_RESOURCES_DIR "/rdesk3.MLF"));
        EXPECT_TRUE(shipped.open(QIODevice::ReadOnly));
        folder.write(QStringLiteral("rdesk3.MLF"), shipped.readAll());
        paths::setProgramName(QStringLiteral("rdesk3"));
        app->SetWKI(1);
        app->RptZFormat = TWKZeitTyp(MMMSS);
        app->StZAbs = false;
        // The factory layouts, as the program installs them at its start.
        InstallShippedLayouts(*app, QStringLiteral(RDESK_RESOURCES_DIR));
        main = std::make_unique<TRlyMainForm>([](IAreaCommands &areas) { RegisterAreas(areas); });
        SetMainWindow(main.get());
        main->resize(1100, 760);
        EXPECT_TRUE(showActive(*main));
        main->UpdateMenus();
    }
    QStringList lines() const
    {
        QStringList out;
        for (int i = 0; i < window->ui->fld_Stempel->count(); ++i)
            out << window->ui->fld_Stempel->item(i)->text().section(QLatin1Char('\t'), 0, 1);
        return out;
    }
    static void screenshot(QWidget &w, const QString &name)
    {
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + name));
    }
    // Moves the team grid down by `rows` with the arrow key, as the user does.
    void gridDown(int rows)
    {
        window->ui->ChildDBGrid->setFocus();
        for (int i = 0; i < rows; ++i)
            QTest::keyClick(window->ui->ChildDBGrid, Qt::Key_Down);
        QApplication::processEvents();
    }
    // Goes to the runner of leg `leg` of team `team` as the user does: the
    // team grid by the arrow keys (teams in start number order), then the
    // runner arrows.
    void goToRunner(int team, int leg)
    {
        QTableView *grid = window->ui->ChildDBGrid;
        grid->setFocus();
        for (int guard = 0; window->TeamId() != team && guard < 200; ++guard)
            QTest::keyClick(grid, window->TeamId() < team ? Qt::Key_Down : Qt::Key_Up);
        for (int guard = 0; window->Leg() != leg && guard < 10; ++guard)
            (window->Leg() < leg ? window->ui->btn_TeilnStDown : window->ui->btn_TeilnStUp)->click();
        QApplication::processEvents();
        ASSERT_EQ(window->TeamId(), team);
        ASSERT_EQ(window->Leg(), leg);
        ASSERT_EQ(window->Shown().RunnerId, window->RunnerId());
    }
    // "Chip verschieben" on the runner shown, then the move panel's `button`
    // ("Verschieben", "Tauschen") on the runner of leg `leg` of `target`.
    void moveChipTo(int target, int leg, QPushButton *button)
    {
        ASSERT_TRUE(window->miSIKarteVerschieben->isEnabled());
        window->miSIKarteVerschieben->trigger();
        ASSERT_TRUE(window->MoveMode());
        goToRunner(target, leg);
        button->click();
        EXPECT_FALSE(window->MoveMode());
    }
    // "Zielzeiten eingeben": the finish of leg `leg` of the team with start
    // number `startNr` typed at the finish desk, its status left as it is.
    void typeAtDesk(int startNr, int leg, WKZeit time)
    {
        db::Table club;
        RlyWKDaten->AttachTable(club);
        club.SetTableName(QStringLiteral("Club"));
        club.Open();
        for (db::Table *t : {&teiln, &teilnSt, &kat})
            t->Refresh();
        const TZielEingabeTables tables{teiln, teilnSt, kat, club};
        TZielEingabeInput in;
        in.StartNr = QString::number(startNr);
        in.Leg = QString::number(leg);
        in.Time = time;
        ASSERT_TRUE(teiln.Locate(QStringLiteral("StartNr"), startNr));
        in.Status = std::max(0, teiln.FieldByName(QStringLiteral("NcKen%1").arg(leg)).AsInteger());
        TZielEingabeResult r = CheckZielEingabe(tables, in, [] { return true; });
        ASSERT_TRUE(r.Ok) << r.Message.toStdString();
        WriteZielEingabe(tables, in, r);
    }
    // Ziel n, Start n+1 (leg n before the category's last, else -1) and
    // NcKen n of a team as stored.
    struct LegState
    {
        WKZeit ziel, next;
        int status;
        bool operator==(const LegState &) const = default;
        friend void PrintTo(const LegState &s, std::ostream *os)
        {
            *os << "{Ziel " << s.ziel << ", next start " << s.next << ", status " << s.status << "}";
        }
    };
    LegState legState(int teamId, int leg, int legs = 3)
    {
        return {team(teamId, QStringLiteral("Ziel%1").arg(leg)).toInt(),
                leg < legs ? team(teamId, QStringLiteral("Start%1").arg(leg + 1)).toInt() : -1,
                std::max(0, team(teamId, QStringLiteral("NcKen%1").arg(leg)).toInt())};
    }

    std::unique_ptr<TRlyMainForm> main;
    QPointer<TRlyZielSIKartenAuswertenForm> window;
};

} // namespace rdesk::test
