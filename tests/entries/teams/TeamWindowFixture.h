#pragma once
// The team entry window on a fixture event: categories H21 (4 legs, fee 40),
// D21 (3 legs, fee 30) and Mix (2 legs, fees 20 or 25), clubs 0, 7 and 12.

#include "../EntriesFixture.h"

#include "data/AppCfgAllg.h"
#include "entries/teams/RlyMldTeilnehmer.h"
#include "platform/Errors.h"

#include <QCoreApplication>
#include <QPointer>

namespace rdesk::test {

class TeamWindowFixture : public EntriesFixture
{
protected:
    TeamWindowFixture()
    {
        addKat(1, QStringLiteral("H21"), 4, 40);
        addKat(2, QStringLiteral("D21"), 3, 30);
        addKat(3, QStringLiteral("Mix"), 2, 20, 25);
        addClub(0, QStringLiteral("Vakant"), QString());
        addClub(7, QStringLiteral("Zürich"), QStringLiteral("OLZ"));
        addClub(12, QStringLiteral("Müllheim"), QStringLiteral("OLM"));
        NavAppCfg->ShowSICardno = true;
    }
    ~TeamWindowFixture() override
    {
        if (window)
            delete window.data();
    }

    TRlyMldTeilnehmerForm &openWindow()
    {
        window = new TRlyMldTeilnehmerForm(nullptr, nullptr);
        // the fee choice dialog answers with the first fee
        window->AskStartgeld = [](db::DataSet &kat) { return kat.FieldByName(QStringLiteral("Startgeld")).AsCurrency(); };
        EXPECT_TRUE(window->EnsureCreated());
        return *window;
    }
    TRlyMldTeilnehmerForm &w() { return *window; }

    // Enters a new team as the user does (continuous entry ended after it);
    // true when it was posted.
    bool newTeam(int kat, int club)
    {
        w().miInsertClick();
        w().ChildDB.FieldByName(QStringLiteral("KatNr")).SetAsInteger(kat);
        w().ChildDB.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(club);
        const bool posted = runGuarded([&] { w().miPostClick(); }) && w().ChildDB.State() == db::dsInsert;
        runGuarded([&] { w().miCancelClick(); });
        return posted;
    }
    // Edits field `field` of the runner on `leg` of the current team and posts.
    bool setRunner(int leg, const QString &field, const QVariant &value)
    {
        if (!w().TeilnStDB.Locate(QStringLiteral("LNr"), leg))
            return false;
        w().TeilnStDB.Edit();
        w().TeilnStDB.FieldByName(field).SetValue(value);
        return runGuarded([&] { w().miPostClick(); }) && w().TeilnStDB.State() == db::dsBrowse;
    }
    QVariant runner(int leg, const QString &field)
    {
        return w().TeilnStDB.Locate(QStringLiteral("LNr"), leg) ? w().TeilnStDB.FieldByName(field).Value()
                                                                 : QVariant();
    }
    QStringList runnerNames()
    {
        QStringList names;
        for (w().TeilnStDB.First(); !w().TeilnStDB.Eof(); w().TeilnStDB.Next())
            names << w().TeilnStDB.FieldByName(QStringLiteral("Name")).AsString();
        w().TeilnStDB.First();
        return names;
    }
    int teamId() { return w().ChildDB.FieldByName(QStringLiteral("IdNr")).AsInteger(); }
    // A stored card read-out of runner `runnerId`.
    void addReadOut(int runnerId, int chip, int punches)
    {
        add(QStringLiteral("SITeiln"), {{QStringLiteral("IdNr"), runnerId}, {QStringLiteral("SIKartenNr"), chip},
                                        {QStringLiteral("SICnt"), punches}});
    }

    QPointer<TRlyMldTeilnehmerForm> window;
};

} // namespace rdesk::test
