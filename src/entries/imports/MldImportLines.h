#pragma once
// The line rules of the entry imports, without a window: how one club line
// and one team line of the team interface file (or of the lines made from an
// IOF XML entry list) become clubs, addresses, teams and runners, and how
// one runner line fills in the runner of an existing team
// (MldImportRunners.h). The import windows (RlyMldImport,
// RlyMldImportLaeufer) show the options, the progress and the protocol; the
// runs here open and lock the tables, count, and report every refused line
// through OnMessage.
//
// Team import: the whole file is read (an IOF XML list scanned) before
// anything changes; emptying the old data and importing every line then run
// in one transaction, so a run that cannot finish leaves the event as it was.

#include "entries/imports/MldImportFiles.h"
#include "entries/imports/MldImportLegs.h"

#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace rdesk {

namespace mldimport {
struct TRunnerPerson;
class TEventPersons;
}

namespace db {
class Database;
class DataSet;
class Field;
class Table;
}

class IProgressBox;
class TClubRenewal;
class TRlyWKDaten;

struct TMldImportOptions
{
    int teilnAction = 3; // 0 delete and recreate, 1 update only, 2 add only, 3 add and update
    bool clubNew = false;
    bool archive = false;           // take missing clubs from the archive
    bool archiveCopyClubNo = false; // keep the archive's club numbers
    bool xml = false;               // the lines come from an IOF XML entry list
    TMldLineFormat format;
};

struct TMldImportCounts
{
    int Lines = 0;
    int ClubErrors = 0, ClubsInserted = 0, ClubReferences = 0, ClubsFound = 0, ClubNumbersChanged = 0,
        ClubsFromArchive = 0;
    // Club rows a line changed (each once), club rows "Loeschen und neu
    // erzeugen" deleted.
    int ClubsChanged = 0, ClubsDeleted = 0;
    int CategoryErrors = 0, CategoriesFound = 0;
    int TeamErrors = 0, TeamsInserted = 0, TeamsChangedOrFound = 0, DuplicateStartNumbers = 0;
    int RunnerErrors = 0, RunnersOfNewTeams = 0, RunnersOfExistingTeams = 0;
    // Of the teams changed or found and the runners of existing teams: those
    // the file left as they were (nothing written).
    int TeamsUnchanged = 0, RunnersUnchanged = 0;
    int AddressLines = 0, AddressesInserted = 0, AddressesChanged = 0, AddressErrors = 0;
    int StartNumbersGiven = 0;
};

// Team, club and runner lines into the open event.
class TMldImport
{
public:
    TMldImport(TRlyWKDaten &daten, const TMldImportOptions &options);
    ~TMldImport();
    TMldImport(const TMldImport &) = delete;
    TMldImport &operator=(const TMldImport &) = delete;

    // A message row: the text (a line or a club description) and the
    // untranslated message.
    std::function<void(const QString &text, const QString &message)> OnMessage;

    // Opens the event's team, runner, card read-out, address, club and
    // category tables and the archive's clubs and addresses and takes their
    // table locks; false when one cannot be opened or locked (all closed).
    bool OpenTables();
    void CloseTables();

    // One run over the lines of a file (CSV/SSD: the format line first;
    // XML: club line, team lines, "//***", ...): empties the old data as the
    // options say, then imports every line, all in one transaction. Engine
    // errors that end the run pass on, and nothing of the run stays.
    // When nothing of the file could be stored (no team, runner, club or
    // address), the run is rolled back, the old data stay and RolledBack()
    // is true.
    void Run(const QStringList &lines, IProgressBox *box);
    bool RolledBack() const { return m_rolledBack; }
    // Teams of the file that did not come to the lines (an entry list's
    // reader refused them, each with its row): team errors.
    void CountRefusedTeams(int teams) { m_counts.TeamErrors += teams; }
    // Entry ids the reader found on more than one entry (also on one it
    // refused): no line of them is taken.
    void RefuseEntryIds(const QSet<QString> &ids) { m_refusedEntryIds = ids; }

    // The single steps (tables open).
    void DeleteOldData();
    bool ImportClubLine(const QString &line);
    QString BuildClubLine(int clubNr, const QString &abk, const QString &ort, const QString &nat) const;
    double CategoryFee(int katNr);
    bool IsStartNrUnique(int startNr);

    const TMldImportCounts &Counts() const { return m_counts; }
    int CurrentClubNr() const { return m_currentClub; }
    // The event database of the open tables (null while closed).
    std::shared_ptr<db::Database> Database() const;

private:
    using Tables = mldimport::TImportTables;
    using TeamIndex = mldimport::TTeamIndex;
    // The categories of the event, read once per run.
    using Category = mldimport::TImportCategory;
    // By number, else by short name, else by long name (letter case aside).
    const Category *findCategory(int katNr, const QString &kurz);
    // One leg group of a team line.
    using Leg = mldimport::TLegGroup;
    // The runner table's fields the legs write.
    struct RunnerFields
    {
        db::Field *id, *team, *leg, *name, *vorname, *year, *male, *chip, *rented, *dbId;
    };
    QList<Leg> readLegs(const QString &line, int &pos, int count) const;
    void writeLeg(db::DataSet &runner, const Leg &leg);
    // What a leg group gives, for the protocol (empty: nothing).
    static QString legContent(const Leg &leg);

    // A team line as read, and the team it is read into (MldImportTeamLines.cpp).
    using TeamLine = mldimport::TTeamLine;
    // Every team line of the run read, their teams found and who their
    // runners are decided, before anything of them is written.
    using Plan = mldimport::TImportPlan;
    void planRun(const QStringList &records, int first);
    TeamLine readTeamLine(const QString &line) const;
    void planEntryTeams();
    void planFileTeams();
    void planPersons();
    bool importTeamLine(TeamLine &line);
    // Who the runners of a team line are, decided before the team is written.
    struct LegPlan;
    LegPlan legPlan(TeamLine &line, int teamId, bool inserted);
    void importLegs(TeamLine &line, LegPlan &plan, const QString &teamText, bool inserted, QString &failure);
    // Whether the team's runner rows are its legs 1 to `legs`, one each.
    static bool legsComplete(const mldimport::TEventPersons &persons, int teamId, int legs);
    // Whether writing the leg group changes the runner row of the person.
    bool legChanges(const mldimport::TRunnerPerson &p, const Leg &leg) const;
    // Names each runner of the team beyond `legs` whom the file places on
    // none of them (the leg sync removes him), with what was typed for him;
    // a runner the file places elsewhere keeps his address and read-out: the
    // row the leg sync deletes lets go of them first.
    void settleBeyondLegs(const LegPlan &plan, int teamId, int legs, const std::function<QString(int leg)> &legText);
    // Takes a runner's read-out off the row the leg sync deletes (0: none to
    // take); it goes with him at the end of the run, else to no runner.
    int keepReadOut(const mldimport::TRunnerPerson &person);
    TeamIndex &teamIndex();
    QString field(const QString &line, int &pos, int width) const;
    void importClubAddress(const QString &line, const QString (&fields)[16]);
    // The event's club a club line of an entry list names (-1: a club the
    // event does not have yet), as ImportClubLine finds it.
    int clubOfLine(const QString &line);
    // Whether a runner row other than `rowId` holds `chip` that the run did
    // not give it (the cards held before the run are read once per run).
    bool cardHeldElsewhere(int chip, int rowId);
    // The next number of a new row of `table` (`next`: 0 until the first).
    static int nextId(db::Table &table, int &next, int firstId);
    void message(const QString &text, const QString &msg);
    void checkLength(db::DataSet &table, const char *name, const QString &value);
    // Finds the team of an entry list's line (true) or gives a new team its
    // start number (false). A team found keeps its start number; a
    // different one of the file is returned in `fileStartNr` (else 0).
    bool placeXmlTeam(const TeamLine &line, int &startNr, int &fileStartNr, QString &failure);

    // "Loeschen und neu erzeugen" of the clubs (ClubRenewal.h), from the
    // deletion of the old data to the end of the run.
    std::unique_ptr<TClubRenewal> m_renewal;
    QSet<int> m_changedClubs; // the clubs a line of the run changed

    TRlyWKDaten &m_daten;
    TMldImportOptions m_options;
    QSet<QString> m_doubledEntryIds; // those standing on more than one entry
    QSet<QString> m_entryIdsOfFile;  // the entry ids of the run's lines
    QSet<QString> m_refusedEntryIds; // the reader's
    QList<TMldGivenCard> m_given;    // cards the run wrote for runners who did not hold them
    QList<TMldGivenCard> m_heldBack; // cards it gave while another runner held them
    QSet<QPair<int, int>> m_byRun;   // card and runner row of each card the run wrote
    std::unique_ptr<TeamIndex> m_index;
    std::unique_ptr<Plan> m_plan;
    std::optional<QList<Category>> m_categories;
    std::optional<RunnerFields> m_runnerFields; // while the tables are open
    QString m_female;                           // the female word in capitals
    int m_pendingTeam = 0;                      // the new team whose runner rows are being made
    QList<Leg> m_pendingLegs;
    TMldImportCounts m_counts;
    TMldFileCards m_cards; // the cards of the run's runners
    int m_currentClub = 0;
    int m_firstTeamId = 1;
    bool m_rolledBack = false;
    std::unique_ptr<Tables> m_t;
};

} // namespace rdesk
