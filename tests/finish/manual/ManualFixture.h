#pragma once
// The event of the card arrival tests with two more categories for typed
// finishes: category 4 with four legs (start 10 minutes after the zero
// time), category 10 with ten legs; helpers to set and read team times.

#include "../readout/ArrivalFixture.h"

#include "finish/manual/ZielEingabe.h"

#include <map>

namespace rdesk::test {

class ManualFixture : public ArrivalFixture
{
protected:
    ManualFixture()
    {
        addRow(QStringLiteral("Kat"), {{"KatNr", 4}, {"KatKurz", "D4"}, {"KatLang", "Damen vier"}, {"AnzL", 4},
                                       {"StartZ1", 10 * Minute}},
               true);
        addRow(QStringLiteral("Kat"), {{"KatNr", 10}, {"KatKurz", "M10"}, {"KatLang", "Mixed zehn"}, {"AnzL", 10},
                                       {"StartZ1", 10 * Minute}},
               true);
        club.SetTableName(QStringLiteral("Club"));
        RlyWKDaten->AttachTable(club);
    }
    ~ManualFixture() override { club.Close(); }

    // Team `id` (start number id) of category `kat` with runners id*10+leg.
    void addLegTeam(int id, int kat, int legs)
    {
        addRow(QStringLiteral("Teiln"), {{"IdNr", id}, {"StartNr", id}, {"KatNr", kat}, {"ClubNr", 0}}, true);
        for (int leg = 1; leg <= legs; ++leg)
            addRow(QStringLiteral("TeilnSt"), {{"IdNr", id * 10 + leg}, {"StIdNr", id}, {"LNr", leg},
                                               {"Name", QStringLiteral("Laeufer%1").arg(id * 10 + leg)},
                                               {"SIKartenNr", 1000 + id * 10 + leg}},
                   true);
    }
    void setTeam(int id, const std::map<QString, int> &values)
    {
        setRow(QStringLiteral("Teiln"), QStringLiteral("IdNr"), id, values);
    }
    void setCategory(int katNr, const std::map<QString, int> &values)
    {
        setRow(QStringLiteral("Kat"), QStringLiteral("KatNr"), katNr, values);
    }
    // Writes `values` into the row of `table` whose `key` is `id`, as
    // another window would.
    void setRow(const QString &table, const QString &key, int id, const std::map<QString, int> &values)
    {
        db::Table t;
        RlyWKDaten->AttachTable(t);
        t.SetTableName(table);
        t.Open();
        ASSERT_TRUE(t.Locate(key, id));
        t.Edit();
        for (const auto &[field, v] : values)
            t.FieldByName(field).SetAsInteger(v);
        t.Post();
    }
    int teamInt(int id, const QString &field) { return team(id, field).toInt(); }

    void openTables()
    {
        for (db::Table *t : {&teiln, &teilnSt, &kat, &club})
            if (!t->Active())
                t->Open();
    }
    TZielEingabeTables tables() { return TZielEingabeTables{teiln, teilnSt, kat, club}; }

    db::Table club;
};

} // namespace rdesk::test
