#pragma once
// "Vereine: Loeschen und neu erzeugen" of the team imports: one rule for the
// entry import windows and the event import.
//
// The option takes away the clubs that nothing needs any more, never a
// link. Once the lines are read, a club that no line took, that no team names
// and that holds no address is deleted, and the club and each value typed for
// it are protocol rows; a club that a team names or that holds an address
// stays as it was, with a row that says why. A club a line takes (found by its
// number or its name) stays with what the line does not give: its addresses,
// fee items, the amount paid, free fields, an empty abbreviation, so that its
// invoice stays as it was. Nothing is written for a club that stays as it is.
//
// A club of the file whose name a club of the event has that the option takes
// away anyway gets that name: the old club gives way at once (GiveWay) and is
// named with the others; where a later line gives its number, it comes back
// with its own values (Restore).
//
// Everything runs inside the caller's transaction on the caller's club cursor
// (the rule itself, for clubs and categories alike: RowRenewal.h).

#include "data/RowRenewal.h"

#include <QString>

namespace rdesk {

namespace db {
class Database;
class Table;
} // namespace db

class TNavWKDaten;

// Whether a club other than club `exceptNr` (-1: any) has the place `ort`
// and the abbreviation `abk` (letter case aside; an empty abbreviation is the
// same whether it is stored as NULL or as an empty text).
bool ClubNameTaken(db::Database &database, const QString &ort, const QString &abk, int exceptNr = -1);

class TClubRenewal : public TRowRenewal
{
public:
    TClubRenewal(TNavWKDaten &daten, db::Table &club);

    // Before the lines (the old teams of "Loeschen und neu erzeugen" already
    // gone): forgets an earlier run and makes sure the vacant club is there.
    void Begin();
    // Before a club of the file is checked against the names of the others as
    // club `nr`: each other club of this place and abbreviation that the
    // option takes away anyway (no line took it, no team names it, it holds
    // no address) is deleted now. True when one was (the cursor then stands
    // elsewhere).
    bool GiveWay(const QString &ort, const QString &abk, int nr);

protected:
    QString Needed(int nr) override;
    bool Kept(int nr) const override;
    QString Text(int nr, const Values &values) const override;
    QString Caption(const QString &field) const override;
    QString GoneMessage() const override;
    QString ValueMessage() const override;
    QString TimeText(const Value &value, int stored) const override;

private:
    TNavWKDaten &m_daten;
};

} // namespace rdesk
