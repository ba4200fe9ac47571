#pragma once
// "Kategorien: Loeschen und neu erzeugen" of the event import: the rule of
// the clubs (ClubRenewal.h, RowRenewal.h) for the categories.
//
// A category a team still needs stays: no team ever points at a category
// that is gone, whatever happens to the teams. A category a line takes keeps
// what the file does not give (entry fees, the course of each leg, start,
// emergency-start and restart settings, its text, types and free fields);
// the importer writes what the file gives. Once the lines are read, a
// category no line took and no team names is deleted, and the category and
// each value typed for it are protocol rows; one a team names stays as it
// was, with a row that says why.
//
// A category of the file whose short name a category of the event has that
// the option takes away anyway gets that name: the old one gives way at once
// (GiveWay) and is named with the others; where a later line gives its
// number, it comes back with its own values (Restore).

#include "data/RowRenewal.h"
#include "data/WKZeit.h"

namespace rdesk {

namespace db {
class Database;
class Table;
} // namespace db

class TNavWKDaten;

// Whether a category other than category `exceptNr` (-1: any) has the short
// name `kurz` (letter case aside).
bool KatKurzTaken(db::Database &database, const QString &kurz, int exceptNr = -1);

class TKatRenewal : public TRowRenewal
{
public:
    // How the windows that take a category's times show them (the start
    // lists' format and choice of clock times, the event's zero time): the
    // protocol names a time as the user typed it.
    struct TypedTimes
    {
        int format = SSMMSS;
        bool absolute = false; // start times as times of day
        WKZeit zeroTime = NoTime;
    };
    TKatRenewal(TNavWKDaten &daten, db::Table &kat, const TypedTimes &times);

    // Before the lines: forgets an earlier run.
    void Begin();
    // Before a category of the file takes the short name `kurz` as category
    // `nr`: each other category of that short name that the option takes
    // away anyway (no line took it, no team names it) is deleted now. True
    // when one was (the cursor then stands elsewhere).
    bool GiveWay(const QString &kurz, int nr);

protected:
    QString Needed(int nr) override;
    QString Text(int nr, const Values &values) const override;
    QString Caption(const QString &field) const override;
    QString GoneMessage() const override;
    QString ValueMessage() const override;
    QString TimeText(const Value &value, int stored) const override;

private:
    TNavWKDaten &m_daten;
    TypedTimes m_times;
};

} // namespace rdesk
