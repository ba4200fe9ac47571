#pragma once
// The team interface file of a whole event: written by the event export,
// read back by the team import (the team lines of TRlyWKDaten::
// WriteTeilnHeader / WriteTeilnRecord: 23 team columns, then one group of 11
// columns per leg). Both run without a window; the event dialogs show their
// options, progress and protocol.

#include "data/WKInterface.h"
#include "data/WKZeit.h"

#include <QHash>
#include <QPair>
#include <QVariant>
#include <QVector>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace rdesk {

namespace db {
class Table;
}

class IProgressBox;
class TRlyWKDaten;
class TTeilnZuordnung;

// ---- Export ------------------------------------------------------------------
// Writes the format line and one line per team of the event in `folder` (the
// team table's default order) in the kind and with the separators of the
// options (CSV or SSD), times in `format`.
class TEventExport
{
public:
    TEventExport(TRlyWKDaten &daten, const QString &folder);
    ~TEventExport();
    TEventExport(const TEventExport &) = delete;
    TEventExport &operator=(const TEventExport &) = delete;

    // Opens the five tables (teams, runners, categories, clubs, addresses)
    // and takes their table locks, so that no other program changes them
    // during the run. False after "Fuer diese Aufgabe wird exclusiver Zugriff
    // auf die Daten benoetigt..." (everything closed again).
    bool Open();
    // The file is written under a temporary name and renamed over `fileName`
    // only when complete. A file that cannot be written: "Datei konnte nicht
    // geoeffnet werden:" and the name, false; an older file of that name
    // stays as it was. Characters Windows-1252 cannot hold are written as "?"
    // with one warning that names them and their lines.
    bool Write(const QString &fileName, const TInterfaceOptions &options, TWKZeitTyp format, IProgressBox *box);
    void Close();

private:
    struct Tables;
    TRlyWKDaten &m_daten;
    QString m_folder;
    std::unique_ptr<Tables> m_t;
};

// Open, Write, Close.
bool ExportEventTeams(TRlyWKDaten &daten, const QString &folder, const QString &fileName,
                      const TInterfaceOptions &options, TWKZeitTyp format, IProgressBox *box);

// ---- Import ------------------------------------------------------------------
struct TTeilnImportOptions
{
    int teilnAction = 0;    // 0 delete and recreate, 1 update existing, 2 add all, 3 add and update
    bool clubNew = true;    // the clubs anew: those nothing needs go (ClubRenewal.h)
    bool katNew = true;     // the categories anew: those nothing needs go (KatRenewal.h)
    bool ssd = false;       // fixed widths; else CSV
    QChar separator = u';'; // CSV field separator
    QChar delimiter = u'"'; // CSV text delimiter (the double quote when none is set)
    TWKZeitTyp timeFormat = SSMMSS;
    // How the start-list windows show the times typed for a category (the
    // settings StZFormat and StZAbs, and the event's zero time): a time of a
    // category the option deletes is named as the user typed it.
    TWKZeitTyp startTimeFormat = SSMMSS;
    bool startTimesAbsolute = false;
    WKZeit zeroTime = NoTime;
};

struct TTeilnImportCounts
{
    int LinesRead = 0;
    int TeamsInserted = 0, TeamsChanged = 0, TeamErrors = 0;
    int RunnersInserted = 0, RunnersChanged = 0, RunnerErrors = 0;
    int TimeFormatErrors = 0;
    int ClubsInserted = 0, ClubsFound = 0, ClubErrors = 0;
    int CategoriesInserted = 0, CategoriesFound = 0, CategoryErrors = 0;
    int DuplicateStartNumbers = 0, ClubNamesChanged = 0, CategoryShortNamesChanged = 0;
    // runner rows of the event the import deleted (an existing team put into
    // a category of fewer legs), and leg groups of the file it placed on no
    // runner row (after an empty group, beyond the category's legs)
    int RunnersRemoved = 0, RunnersNotImported = 0;
    int ClubsDeleted = 0; // by "Vereine: Loeschen und neu erzeugen"
    // by "Kategorien: Loeschen und neu erzeugen": categories whose row a line
    // changed (each once) and categories deleted
    int CategoriesChanged = 0, CategoriesDeleted = 0;
    // by "Staffeln: Loeschen und neu erzeugen" (its runners are counted in
    // RunnersRemoved too)
    int TeamsRemoved = 0;
    // card read-outs linked to a runner before the run and to none after it
    // (each a row): of the teams "Loeschen und neu erzeugen" removes, of
    // runner rows the leg sync deletes, of persons who left their rows or
    // whom the file gives another card, where no runner holds their card
    int ReadOutsUnlinked = 0;
};

// What "Staffeln: Loeschen und neu erzeugen" removes from the event as it is
// now: its teams and runners, and the card read-outs linked to a runner
// (they stay, linked to no runner, until a line gives their card again).
struct TTeilnRemoval
{
    int teams = 0, runners = 0, readOuts = 0;
};

// True when the first line of the file fits the team format line: cut after
// its second separator (CSV; SSD: the whole line), trimmed and upper-cased,
// it stands at the beginning of the upper-case format line. False also when
// the file cannot be read.
bool CheckTeilnFormatLine(TRlyWKDaten &daten, const QString &fileName, const TTeilnImportOptions &options);

// One import run into the event in `folder`. The run is one transaction:
// the deletion of the old data and the imported lines are stored together,
// a run that imports no team (or is interrupted) leaves the old data as they
// were; a refused line changes nothing. The deletion runs only after the
// whole file has been read. "Delete and recreate" of the teams takes the
// runners' addresses with them; the clubs' option keeps every club a team or
// an address still needs and every club a line names, as the entry imports
// do (ClubRenewal.h); the categories' option keeps every category a team
// still needs and every category a line names, with what the file does not
// give (KatRenewal.h).
class TTeilnImport
{
public:
    TTeilnImport(TRlyWKDaten &daten, const QString &folder, const TTeilnImportOptions &options);
    ~TTeilnImport();
    TTeilnImport(const TTeilnImport &) = delete;
    TTeilnImport &operator=(const TTeilnImport &) = delete;

    // A refused line: the line and the (untranslated) message.
    std::function<void(const QString &line, const QString &message)> OnErrorLine;
    // What "Vereine: Loeschen und neu erzeugen" did with a club of the event
    // (ClubRenewal.h): the club or its value and the (untranslated) message.
    std::function<void(const QString &text, const QString &message)> OnClubRow;
    // The same for the categories ("Kategorien: Loeschen und neu erzeugen",
    // KatRenewal.h), also a value of the file a category did not take.
    std::function<void(const QString &text, const QString &message)> OnCategoryRow;
    // What an imported line did beyond its counts: a team of the event put
    // into another category or club, a runner row deleted with the values
    // typed for him, a leg group of the file placed on no runner row, a
    // runner of the event whose row the file gives another person (with the
    // values he loses), a value the file leaves empty for a runner it gives
    // again. The text and the (untranslated) message, given once the line is
    // stored. After the last line: the cards held back and given to several
    // runners, and each card read-out that ends on another runner than
    // before or on none (WKTeilnZuordnung.h).
    std::function<void(const QString &text, const QString &message)> OnTeamRow;

    // Opens the six tables and takes their table locks; false when another
    // program has one of them open (no message; everything closed again).
    bool OpenTables();
    void CloseTables();
    // Reads the file; false after "Datei konnte nicht geoeffnet werden:" and
    // the name (nothing changed). Then deletes the old data as the options
    // say and imports every line after the format line, all in one
    // transaction; when no team was imported it is rolled back and
    // RolledBack() is true.
    bool Run(const QString &fileName, IProgressBox *box);
    bool RolledBack() const { return m_rolledBack; }
    // What the run's deletion of the old data removes (tables open); all 0
    // unless the teams' option is "Loeschen und neu erzeugen".
    TTeilnRemoval Removal() const;
    // Imports one team line (tables open); false when it was refused.
    bool ImportTeamLine(const QString &line);

    const TTeilnImportCounts &Counts() const { return m_counts; }

private:
    struct Tables;
    void deleteOldData();
    // Cancels edits and refreshes every cursor after a rollback.
    void forgetUncommitted();
    // Cancels the edits of a line that wrote nothing; false when one could
    // not be cancelled.
    bool cancelEdits();
    QString field(const QString &line, int &pos, int width) const;
    // The start and finish of leg `leg` of the file into the current team:
    // one that the file's format shows as the one stored for the team
    // before (for a new team: for the team of its start number that the
    // option deleted) keeps the stored value.
    void setFileTime(bool finish, int leg, bool isNew, WKZeit time);
    // Before "Staffeln: Loeschen und neu erzeugen" empties the teams: their
    // starts and finishes by start number.
    void rememberTimes();
    int addClub(int nr, const QString &abk, QString ort, const QString &nat);
    // The category of a line that is not in the event (a new one, or one that
    // made room for another of its short name and comes back); its legs.
    int addCategory(int nr, QString kurz, const QString &lang, const QString &start, int legs);
    // The values the file gives for a category of the event the first line
    // that names it (cursor on it) under "Kategorien: Loeschen und neu
    // erzeugen"; `restored` for one that came back with its own values.
    void renewCategory(int nr, QString kurz, const QString &lang, const QString &start, int legs, bool restored);
    // After the last line: each card held back goes to its runner where no
    // runner of the event keeps it, else a row names both; cards the file
    // gave to several runners are a row.
    void settleHeldBackCards();
    // Then the card read-outs go where TTeilnZuordnung::PlanReadOuts says,
    // with their rows.
    void placeReadOuts();
    // The rows of the current line (OnTeamRow).
    void teamRow(const QString &text, const char *message);
    // The team as the protocol names it, and one of its legs.
    QString teamTextOf(int startNr, int clubNr, const QString &stBez) const;
    QString legText(const QString &teamText, int leg) const;
    // A row for each of category and club that a line changed for a team
    // of the event.
    void noteTeamMoved(const QString &teamText, int katBefore, int katNr, int clubBefore, int clubNr);
    // Before the leg sync of a team of the event: the runner rows beyond
    // `legs` that it deletes; how many.
    int noteRunnersBeyond(int teamId, int legs, const QString &teamText);
    // The leg groups of the line (`next` reads a column of that width,
    // `more` tells whether the line has more) onto the runner rows of the
    // team's `legs`, in leg order; the groups not placed are rows.
    void importLegs(int teamId, int legs, bool isNew, const QString &teamText, const std::function<QString(int)> &next,
                    const std::function<bool()> &more, QString &message);
    // A runner row of a team of the event as a line wrote it: what it held
    // before and after, and what the file gave for the leg.
    struct LegWritten;
    // After the legs of a team of the event are written (who of its persons
    // the file's runners are: MatchLegPersons): each person another runner
    // took the row of named with the values she lost, and each person the
    // file gives again named with the values it left empty.
    void noteRunnersReplaced(const QString &teamText, const QList<LegWritten> &written, const QList<int> &runnerOf);

    TRlyWKDaten &m_daten;
    QString m_folder;
    TTeilnImportOptions m_options;
    TTeilnImportCounts m_counts;
    // category rows of the current line, given once it is stored
    QList<QPair<QString, QString>> m_lineCategoryRows;
    // team and runner rows of the current line, given once it is stored
    QList<QPair<QString, QString>> m_lineTeamRows;
    // who is who: the persons, cards and read-outs of the run (tables open)
    std::unique_ptr<TTeilnZuordnung> m_zuordnung;
    // Whether a runner of the event is registered with a chip other than
    // his card (RunnerChips.h), read once a run: without one the numbers
    // need no settling.
    std::optional<bool> m_registered;
    bool chipsRegistered();
    int m_firstTeamId = 1;
    // the starts and finishes (legs 1 to 10, start then finish) of the teams
    // the option deleted, by start number
    QHash<int, QVector<QVariant>> m_timesBefore;
    bool m_rolledBack = false;
    std::unique_ptr<Tables> m_t;
};

} // namespace rdesk
