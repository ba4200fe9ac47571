/*
 * Fills the tables of a test event and reads single fields back. Each adder follows one sequence:
 * Append, the program's defaults, the given values, Post. Later values overwrite earlier ones, so
 * a test names just the fields it cares about. Rows are tied together by number: a team to its
 * category by KatNr and to its club by ClubNr, a runner to its team by StIdNr.
 */
#pragma once
// A small relay event for the start-list tests: categories, clubs, teams and
// runners in stored tables, with helpers that add rows as the program does.

#include "data/EventFixture.h"
#include "data/WKCfg.h"

#include <QVariant>

namespace rdesk::test {

class StlFixture : public EventFixture
{
protected:
    StlFixture()
        : kat(table(QStringLiteral("Kat"))), teiln(table(QStringLiteral("Teiln"))),
          teilnSt(table(QStringLiteral("TeilnSt"))), club(table(QStringLiteral("Club"))),
          bahnen(table(QStringLiteral("Bahnen"))), bahnTeil(table(QStringLiteral("BahnTeil")))
    {
    }

    void cat(int katNr, int legs, WKZeit startZ1, int vakant = 0, WKZeit notStartZ1 = NoTime)
    {
        kat.Append();
        daten().SetKatDefaults(kat);
        set(kat, {{"KatNr", katNr}, {"KatKurz", QStringLiteral("K%1").arg(katNr)},
                  {"KatLang", QStringLiteral("Kategorie %1").arg(katNr)}, {"AnzL", legs}, {"StartZ1", startZ1},
                  {"NotStartZ1", notStartZ1}, {"Vakant", vakant}});
        kat.Post();
    }

    void clubRow(int clubNr, const QString &ort, const QString &nat = {})
    {
        club.Append();
        daten().SetClubDefaults(club);
        set(club, {{"ClubNr", clubNr}, {"Ort", ort}, {"Nat", nat}});
        club.Post();
    }

    // A team with runner rows for `legs` legs.
    void team(int id, int katNr, int clubNr, std::initializer_list<std::pair<const char *, QVariant>> values = {},
              int legs = 0)
    {
        // The team is posted before its runners, which refer to it by number. With the default of
        // 0 legs no runner rows are added.
        teiln.Append();
        daten().SetTeilnDefaults(teiln);
        set(teiln, {{"IdNr", id}, {"KatNr", katNr}, {"ClubNr", clubNr}});
        set(teiln, values);
        teiln.Post();
        for (int leg = 1; leg <= legs; ++leg)
            runner(id, leg);
    }

    // The runner's id is team * 100 + leg, so leg 2 of team 7 is 702. Ids stay unique up to 99
    // legs; leg 101 of team 7 would be 801, the id of leg 1 of team 8.
    void runner(int team, int leg, std::initializer_list<std::pair<const char *, QVariant>> values = {})
    {
        teilnSt.Append();
        daten().SetTeilnStDefaults(teilnSt);
        set(teilnSt, {{"IdNr", team * 100 + leg}, {"StIdNr", team}, {"LNr", leg},
                      {"Name", QStringLiteral("Name%1").arg(team)}, {"Vorname", QStringLiteral("V%1").arg(leg)}});
        set(teilnSt, values);
        teilnSt.Post();
    }

    // Needs a row that is open for input. Values are written in list order, so the last one wins
    // for a repeated name.
    static void set(db::Table &t, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        for (const auto &v : values)
            t.FieldByName(QLatin1String(v.first)).SetValue(v.second);
    }

    // Field of the team with `id` (fresh read).
    int teamInt(int id, const char *field)
    {
        // A null field gives -99, because toInt alone would turn it into 0, which a test could not
        // tell from a stored 0.
        const QVariant v = valueOf(QStringLiteral("Teiln"), QStringLiteral("IdNr"), id, QLatin1String(field));
        return v.isNull() ? -99 : v.toInt();
    }
    int katInt(int katNr, const char *field)
    {
        const QVariant v = valueOf(QStringLiteral("Kat"), QStringLiteral("KatNr"), katNr, QLatin1String(field));
        return v.isNull() ? -99 : v.toInt();
    }

    // References to tables handed out by table(); the fixture does not own them.
    db::Table &kat;
    db::Table &teiln;
    db::Table &teilnSt;
    db::Table &club;
    db::Table &bahnen;
    db::Table &bahnTeil;
    TRlyWKCfg wkCfg;
};

} // namespace rdesk::test
