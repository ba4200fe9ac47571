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
// Everything runs inside the caller's transaction on the caller's club cursor.

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>

namespace rdesk {

namespace db {
class Database;
class DataSet;
class Table;
} // namespace db

class TNavWKDaten;

// Whether a club other than club `exceptNr` (-1: any) has the place `ort`
// and the abbreviation `abk` (letter case aside; an empty abbreviation is the
// same whether it is stored as NULL or as an empty text).
bool ClubNameTaken(db::Database &database, const QString &ort, const QString &abk, int exceptNr = -1);

class TClubRenewal
{
public:
    // A protocol row: the text (a club, a value) and the untranslated message.
    using Row = std::function<void(const QString &text, const QString &message)>;

    TClubRenewal(TNavWKDaten &daten, db::Table &club);

    // Before the lines (the old teams of "Loeschen und neu erzeugen" already
    // gone): forgets an earlier run and makes sure the vacant club is there.
    void Begin();
    // A line takes club `nr` (found, changed or made): it stays.
    void Taken(int nr);
    // Before a club of the file is checked against the names of the others as
    // club `nr`: each other club of this place and abbreviation that the
    // option takes away anyway (no line took it, no team names it, it holds
    // no address) is deleted now. True when one was (the cursor then stands
    // elsewhere).
    bool GiveWay(const QString &ort, const QString &abk, int nr);
    // The club cursor stands on a new row of number `nr` with its defaults: a
    // club of that number that gave way comes back with its own values
    // (true; the caller then writes only what its line gives).
    bool Restore(int nr);
    // After the lines: deletes each club no line took that no team names and
    // that holds no address, keeps the others, and says so in rows.
    void Settle(const Row &row);
    // The clubs deleted by the run.
    int Deleted() const { return m_deleted; }

    // What GiveWay and Restore did, for a caller that takes back a line of
    // its own (a savepoint rolled back): Back forgets what they did since.
    struct Saved;
    Saved Save() const;
    void Back(const Saved &saved);

private:
    struct GoneClub
    {
        int nr = 0;
        QString abk, ort;
        QMap<QString, QVariant> values; // by field name
    };
    enum class Need { None, Team, Address };
    Need needOf(int nr);
    GoneClub take(int nr);
    void name(const GoneClub &club, const Row &row) const;

    TNavWKDaten &m_daten;
    db::Table &m_club;
    QSet<int> m_taken;
    QList<GoneClub> m_gaveWay;
    QMap<QString, QString> m_defaults; // the values of a new club, as texts
    int m_deleted = 0;
};

struct TClubRenewal::Saved
{
    QList<GoneClub> gaveWay;
    int deleted = 0;
};

} // namespace rdesk
