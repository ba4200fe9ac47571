/*
 * Builds a running program around an event and gives tests short ways to change its data and look
 * at its windows. The constructor prepares folder and settings first, then the event, the main
 * window and finally the rows. append, setTeam and teamInt go through table(), which keeps one
 * table object per name, so they share its cursor: a call for another team moves the row a test
 * may still be holding. Windows are reached through the main window's actions, and the destructor
 * closes the program again.
 */
#pragma once
// The program as the finish desk runs it, for the window tests of the manual
// finish windows and the finish reports: a program folder with the shipped
// German language table and factory layouts, event 1 (zero time 10:00) with
// categories H21 (three legs) and D21 (two legs), clubs and teams, and the
// real main window with the finish area's registration. Windows are opened from
// their menu items.

#include "finish/manual/ManualRegister.h"
#include "finish/reports/ReportsRegister.h"
#include "data/AppCfgAllg.h"
#include "data/LongLivedObjects.h"
#include "data/RlyWKDaten.h"
#include "data/ShippedLayouts.h"
#include "data/WKCfg.h"
#include "frame/Pictures.h"
#include "frame/RlyMain.h"
#include "frame/mainAllg.h"
#include "platform/Paths.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"
#include "frame/OpenFromMenu.h"
#include "support/GermanProgram.h"
#include "support/QtTestHelpers.h"
#include "support/ScriptedMessageService.h"
#include "support/TestFolder.h"

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <map>
#include <memory>

namespace rdesk::test {

class RealFinishProgram : public ::testing::Test
{
protected:
    // Times count tenths of a second: a minute is 600, and 10:00 is 10 * 36000 = 360000 since
    // midnight.
    static constexpr WKZeit Minute = 600;
    static constexpr WKZeit ZeroTime = 10 * 36000;

    // The order matters: the settings are in place before the window is built, and FillEvent needs
    // the event's wkDaten to attach its tables.
    RealFinishProgram()
    {
        PrepareGermanProgram(folder, objects);
        objects.appCfg->RptZFormat = SSMMSS;
        objects.appCfg->StZAbs = false;
        objects.appCfg->SheetMode = 1;

        CreateStadtstaffel(objects); // zero time 10:00 (ZeroTime)
        main = std::make_unique<TRlyMainForm>([](IAreaCommands &areas) {
            // The finish area's windows, registered as the program block does.
            RegisterManualFinishWindows(areas);
            RegisterFinishReportWindows(areas);
        });
        // Hands over a plain pointer; `main` stays the owner.
        SetMainWindow(main.get());
        main->resize(1100, 700);
        FillEvent();
    }
    // Runs in the destructor body, while the folder, the message service and the tables still
    // exist.
    ~RealFinishProgram() override { CloseGermanProgram(main, objects); }

    // Creates the table on first use and opens it again if a test closed it. The reference stays
    // good as long as the fixture lives, but a later call with the same name refreshes that same
    // object.
    db::Table &table(const char *name)
    {
        auto &t = m_tables[name];
        if (!t) {
            t = std::make_unique<db::Table>();
            objects.wkDaten->AttachTable(*t);
            t->SetTableName(QLatin1String(name));
        }
        if (!t->Active())
            t->Open();
        // Brings in rows written meanwhile through other table objects, such as those of an open
        // window.
        t->Refresh();
        return *t;
    }
    void append(const char *name, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        db::Table &t = table(name);
        t.Append();
        const QString n = QLatin1String(name);
        // Defaults go in before the given values, so that a value passed by the caller wins.
        // Tables other than these four get no defaults.
        if (n == QLatin1String("Kat"))
            objects.wkDaten->SetKatDefaults(t);
        else if (n == QLatin1String("Club"))
            objects.wkDaten->SetClubDefaults(t);
        else if (n == QLatin1String("Teiln"))
            objects.wkDaten->SetTeilnDefaults(t);
        else if (n == QLatin1String("TeilnSt"))
            objects.wkDaten->SetTeilnStDefaults(t);
        for (const auto &[field, v] : values)
            t.FieldByName(QLatin1String(field)).SetValue(v);
        t.Post();
    }
    // Writes the values in one Post. If the team is missing, the ASSERT leaves this method with
    // nothing written, while the calling test runs on.
    void setTeam(int id, const std::map<QString, int> &values)
    {
        db::Table &t = table("Teiln");
        ASSERT_TRUE(t.Locate(QStringLiteral("IdNr"), id));
        t.Edit();
        for (const auto &[field, v] : values)
            t.FieldByName(field).SetAsInteger(v);
        t.Post();
    }
    int teamInt(int id, const QString &field)
    {
        db::Table &t = table("Teiln");
        EXPECT_TRUE(t.Locate(QStringLiteral("IdNr"), id));
        const db::Field &f = t.FieldByName(field);
        // An empty field gives -1, which keeps it apart from a stored 0.
        return f.IsNull() ? -1 : f.AsInteger();
    }

    // Teams 1..3 (start numbers 101..103, clubs OLZ and OLB, team 3 of the
    // vacant club 0), runners id*10 + leg with chips 200000 + id*10 + leg.
    void FillEvent()
    {
        // The start is 10 * 600 = 6000 tenths after the zero time, so 10:10. AnzL must agree with
        // the `legs` entries of the teams in this category.
        append("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren Elite"}, {"AnzL", 3},
                       {"StartZ1", 10 * Minute}});
        append("Kat", {{"KatNr", 2}, {"KatKurz", "D21"}, {"KatLang", "Damen Elite"}, {"AnzL", 2},
                       {"StartZ1", 10 * Minute}});
        append("Club", {{"ClubNr", 1}, {"Ort", QStringLiteral("Zürich")}, {"Abk", "OLZ"}, {"Nat", "SUI"}});
        append("Club", {{"ClubNr", 2}, {"Ort", "Bern"}, {"Abk", "OLB"}, {"Nat", "SUI"}});
        const char *names[] = {"Brenck", "Halvar", "Imhof", "Jost", "Keller", "Lanz", "Moser", "Nef", "Oswald"};
        // Runs on across the teams: team 1 takes names 0 to 2, team 2 names 3 and 4, team 3 names
        // 5 to 7.
        int n = 0;
        const int kats[] = {1, 2, 1}, clubs[] = {1, 2, 0}, legs[] = {3, 2, 3};
        for (int team = 1; team <= 3; ++team) {
            append("Teiln", {{"IdNr", team}, {"StartNr", 100 + team}, {"KatNr", kats[team - 1]},
                             {"ClubNr", clubs[team - 1]}, {"StBez", QStringLiteral("Staffel %1").arg(team)}});
            // StIdNr ties the runner to the team row. Team 2, leg 1 becomes runner 21, Jost, born
            // 1991, with chip 200021.
            for (int leg = 1; leg <= legs[team - 1]; ++leg)
                append("TeilnSt", {{"IdNr", team * 10 + leg}, {"StIdNr", team}, {"LNr", leg},
                                   {"Name", QString::fromLatin1(names[n++])}, {"Vorname", "Anna"}, {"Jgg", 1990 + leg},
                                   {"SIKartenNr", 200000 + team * 10 + leg}});
        }
    }

    // Searches by object name through all levels below the main window; null when there is no such
    // action.
    QAction *menuItem(const char *name) { return main->findChild<QAction *>(QLatin1String(name)); }

    template <typename Form>
    Form *openFromMenu(const char *item)
    {
        // The qualifier is needed because this member hides the namespace's function of the same
        // name.
        return test::openFromMenu<Form>(*main, item);
    }

    static void screenshot(QWidget &w, const QString &name)
    {
        QDir().mkpath(QStringLiteral(RDESK_SCREENSHOT_DIR));
        // Lets pending layout and paint events run before the window is grabbed. `name` needs its
        // file ending, from which Qt picks the image format.
        QApplication::processEvents();
        EXPECT_TRUE(w.grab().save(QStringLiteral(RDESK_SCREENSHOT_DIR "/") + name));
    }

    // Members are destroyed from the last up, so the folder outlives the objects and windows that
    // work in it.
    TestFolder folder;
    ScriptedMessageService messages;
    TLongLivedObjects objects;
    std::unique_ptr<TRlyMainForm> main;

private:
    // Keyed by std::string so that equal names meet in one entry; const char* keys would compare
    // addresses.
    std::map<std::string, std::unique_ptr<db::Table>> m_tables;
};

} // namespace rdesk::test
