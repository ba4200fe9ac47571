#pragma once
// The small relay event of the card arrival (three legs, courses 31-32-33,
// 41-42-43, 51-52-53) with the tables and settings of the card evaluation,
// and helpers that change and read single fields.

#include "../readout/ArrivalFixture.h"

#include "finish/evaluation/CardSave.h"

#include "platform/db/Table.h"

namespace rdesk::test {

class EvalFixture : public ArrivalFixture
{
protected:
    // Opens the tables and the arrival (which stores the cards the tests read).
    void begin(bool useFinish = true, int finishType = 0)
    {
        start(useFinish, finishType);
        RlyWKDaten->AttachTable(bahnen);
        bahnen.SetTableName(QStringLiteral("Bahnen"));
        bahnen.Open();
        settings.TimeFormat = 1;
        settings.ZeroTime = ZeroTime;
        settings.Options.UseFinish = useFinish;
        settings.Options.FinishType = finishType;
    }
    TEvalTables tables() { return TEvalTables{teiln, teilnSt, kat, siTeiln, bahnTeil, posReserv}; }

    void setField(db::Table &t, const QString &key, const QVariant &id, const QString &field, const QVariant &v)
    {
        t.Refresh();
        ASSERT_TRUE(t.Locate(key, id));
        t.Edit();
        t.FieldByName(field).SetValue(v);
        t.Post();
    }
    void setTeam(int id, const QString &field, const QVariant &v) { setField(teiln, "IdNr", id, field, v); }
    void setKat(int katNr, const QString &field, const QVariant &v) { setField(kat, "KatNr", katNr, field, v); }
    int teamInt(int id, const QString &field) { return team(id, field).toInt(); }
    int runnerChip(int id) { return runner(id, QStringLiteral("SIKartenNr")).toInt(); }
    // The chip number stored on runner `id`'s card row, 0 when none.
    int cardChip(int id) { return card(id, QStringLiteral("SIKartenNr")).toInt(); }
    bool hasCardRow(int id) { return card(id, QStringLiteral("IdNr")).isValid(); }

    db::Table bahnen;
    TEvalSettings settings;
    std::unique_ptr<TDBSITeilnSatz> record =
        std::make_unique<TDBSITeilnSatz>(-1, 1, 0, ZeroTime, false);
};

} // namespace rdesk::test
