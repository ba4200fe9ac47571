#pragma once
// A finish typed by hand: start number, leg, finish time and run status of
// one leg, checked against the team and its category and written into the
// team record with the changeover to the next leg; then the rows of the
// manual finish window's protocol. Nothing here touches a widget: the window
// hands in what was typed and shows what comes back.
//
// Several desks may write the same team at once (a card read at another desk
// for the same leg): the write runs in one transaction, and when the team
// was changed since it was read, it is read again and the entry is applied
// to what the other desk wrote. The later write wins, and the old finish the
// protocol shows is the one it replaced.

#include "finish/readout/CardProtocol.h"

#include "devices/cards/LegRejudge.h"

#include "data/WKZeit.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace rdesk {

namespace db {
class DataSet;
class Table;
}
class TReportGrid;
class ILabelJob;

// Run status items of the "Wertung" chooser; the index is the status code.
inline constexpr const char *ZielStatusItems[] = {"OK", "N Ang", "Aufg", "Fehlst", "Disqu", "ZeitUeb"};

struct TZielEingabeTables
{
    db::Table &Teiln;      // the team that is written
    db::Table &TeilnSt;
    db::DataSet &Kat;
    db::DataSet &Club;
};

// "Wertung" left as the leg has it: the entry writes the leg's stored
// status (one a card gave, "Fehlst", stays unless the user picks another).
inline constexpr int ZielStatusKept = -1;

// What the operator typed.
struct TZielEingabeInput
{
    QString StartNr;
    QString Leg;
    WKZeit Time = NoTime;  // NoTime for an empty time field
    // The status the user picked: 0 OK, 1 N Ang, 2 Aufg, 3 Fehlst, 4 Disqu,
    // 5 ZeitUeb; ZielStatusKept when he picked none.
    int Status = ZielStatusKept;
    // False when the user left the time field as it showed the leg's own
    // finish (a status picked alone): the entry keeps the finish the leg
    // has when it is written, and `Time` is not read.
    bool TimeTyped = true;
};

enum class TZielFeld { None, StartNr, Leg, Ziel };

struct TZielEingabeResult
{
    bool Ok = false;
    // A failed check: the field to focus and the translated message (empty:
    // the entry ends silently, as after "No" to the delete question).
    TZielFeld Field = TZielFeld::None;
    QString Message;
    bool DatabaseError = false;  // shown in the database error box with DatabaseFile
    QString DatabaseFile;

    int TeamId = 0;
    int RunnerId = 0;
    int Leg = 0;
    int LegCount = 0;
    WKZeit OldZiel = NoTime;   // the leg's finish before the entry
    int OldStatus = 0;
    // The status the entry writes: the one picked, else the leg's stored one.
    int Status = 0;
    // Written values.
    WKZeit Ziel = NoTime;
    bool NextStartWritten = false;
    // The next leg keeps a finish before this one: its start stayed.
    bool NextStartKept = false;
    // The later legs whose SI-card 5 finish was placed again against the
    // start the entry gave them.
    std::vector<TRejudgedLeg> Rejudged;
    // The team had been changed by another desk and was read again.
    bool Reread = false;
};

// Puts team `teamId` into edit mode inside the caller's transaction. When
// another desk changed it since it was read, the team is read again first:
// true then, and the fields hold what the other desk wrote.
bool EditTeam(db::Table &teiln, int teamId);

// What the entry fields show of a leg before the user types: its status
// ("Wertung") and its own finish ("Zielzeit").
struct TStoredLeg
{
    int Status = -1;          // -1 when the texts name no leg of a team
    WKZeit Finish = NoTime;   // NoTime: the leg has none
};

// The leg `legText` of the team with start number `startNrText` as stored.
// Moves `teiln` onto the team.
TStoredLeg StoredLeg(db::DataSet &teiln, const QString &startNrText, const QString &legText);

// Checks the entry; on success the team and runner tables stand on the team
// and runner of the leg. `askDelete` answers the question whether a valid
// result may be deleted (true: yes).
TZielEingabeResult CheckZielEingabe(TZielEingabeTables t, const TZielEingabeInput &in,
                                    const std::function<bool()> &askDelete);

// Writes a checked entry into the team record in one transaction (status,
// finish, changeover, "N Ang" for the later legs; the SI-card 5 finishes of
// the later legs placed again when the changeover moved, `timing` of their
// cards). Database errors pass to
// the caller with nothing written.
void WriteZielEingabe(TZielEingabeTables t, const TZielEingabeInput &in, TZielEingabeResult &r,
                      const TEventTiming &timing = TEventTiming::Current());

// The protocol of a written entry: the line-1 row, the row of the old finish
// and the notices. `beep` says whether the entry sounds.
struct TZielEingabeLog
{
    QString Line;
    QString OldLine;       // empty when the leg had no result before
    QStringList Notices;
    bool Beep = false;
};
TZielEingabeLog BuildZielEingabeLog(const TReportGrid &grid, TZielEingabeTables t, const TZielEingabeResult &r,
                                    const TProtocolSettings &settings);

// The quick-result section of a typed finish: the team's, the runner's and
// the category's fields, the event name, the team result up to the leg, the
// leg result, finish and start; no course, chip or punches (there is no
// card). False (nothing filled) when the team or its runner is missing.
bool FillZielEingabeSection(ILabelJob &job, db::DataSet &teiln, db::DataSet &teilnSt, db::DataSet &kat,
                            db::DataSet &club, int teamId, int leg, const TProtocolSettings &settings,
                            const QString &eventName);

} // namespace rdesk
