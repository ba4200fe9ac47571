#pragma once
// What the split-time, single-runner, course and extended category lists
// need of the results window beyond the rows of the category lists
// (`IErgListOutput`): club and course headings, the runner row, the
// split-time rows of one runner; the runner entry list the runner lists rank
// by; the memory row of a team in the extended category list; and the parts
// of the split-time rows that need no window: loading and evaluating a
// runner's stored card, and laying its columns out in blocks of rows with
// the marks of the best times of a course combination.

#include "finish/results/ErgLists.h"

#include "data/RlyResults.h"
#include "data/Sortlist.h"
#include "data/WKZeit.h"

#include <QString>
#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace rdesk {

class TDBSITeilnSatz;
class TRlyWKDaten;
class TSITeilnFields;
class TSITeilnSatz;
class TTeamRowReader;

namespace db {
class DataSet;
class Field;
class Table;
} // namespace db

// The event values a card record is set up with.
struct TErgCardSetup
{
    std::uint8_t timeFormat = 0;   // the window's "Zeitformat"
    WKZeit zeroTime = 0;           // ZT of the event
    double zeroDate = 0;           // ZTDate of the event (day number)
};

// ---- What the list builders work on --------------------------------------------------
// The results window's tables, as it leaves them to its list builders: the
// team table with its record filter (no team of the vacant club, none of the
// reserve category), the runner table, the category table (without the
// reserve category), clubs, courses, course parts, stored cards and spare
// controls. The builders set filters, ranges and indexes on the team, runner,
// category and club tables and leave them so.
struct TErgRowListTables
{
    TRlyWKDaten &daten;
    db::Table &teiln;
    db::Table &teilnSt;
    db::Table &kat;
    db::Table &club;
    db::Table &bahnen;
    db::Table &bahnTeil;
    db::Table &siTeiln;
    db::Table &posReserv;
};

// The choices of the range dialog and the window that the lists read.
struct TErgRowListOptions
{
    int mode = 0;                  // the report mode
    QString printTime;             // "hh:mm" of the list (ErgPrintTime)
    int selectedLeg = 0;           // Printer/SelLeg: 0 all legs / the overall result
    TErgWalkOptions walk;          // ResultType / ResultNum
    bool notStartLast = false;     // "Notstart hinten klassieren"
    bool noNotStarted = false;     // "keine N Ang" of the dialog's page, enabled and checked
    bool withRunners = false;      // "Laeufer mit ausgeben"
    bool largeFont = false;        // "Grossformat"
    bool veryLargeFont = false;    // "sehr gross (2 Zeilen)"
    QString teamIndex;             // "Laeufer sortiert nach": index of the teams of a club
    TErgCardSetup card;            // how the card records are set up
};

// ---- Runner entry list ------------------------------------------------------------
// One listed runner: his team and own id, the leg, the combination (variant
// letters; empty where a list does not group by it), the leg's start and
// finish, and the key the list ranks by.
struct TLNrKombi
{
    std::int32_t TeamIdNr = 0;
    std::int32_t RunnerIdNr = 0;
    int LNr = 0;
    QString Kombi;
    WKZeit Start = NoTime;
    WKZeit Finish = NoTime;
    std::int32_t Key = NoTime;
};

// Entries by combination (character codes, so upper and lower case differ),
// then by key, both ascending; equal entries keep the order they were added
// in.
class TLNrKombiList : public TPmSortedList<TLNrKombi>
{
public:
    using TPmSortedList<TLNrKombi>::Add;
    int Compare(const TLNrKombi &a, const TLNrKombi &b) const override;
    // Creates the entry and inserts it in order; its index.
    int Add(std::int32_t teamIdNr, std::int32_t runnerIdNr, int leg, const QString &kombi, WKZeit start,
            WKZeit finish, std::int32_t key);
};

// ---- Extended category list: the memory row of one team ----------------------------
// Places are numbers from 1, NoPlace for none; keys are SortKey values. Index
// 0 of the arrays is leg 1; the fields of legs above AnzL stay as set here.
struct TErgExtRow
{
    std::int32_t IdNr = 0;
    int Pl = NoPlace;            // the team's place in this list
    std::int32_t Zeit = NoTime;  // team key over all legs
    int ncKen = 0;               // 0 ranked, 1 mass start ranked last, 9999 no place
    int AnzL = 0;
    std::array<std::int32_t, 10> ZeitN;   // leg keys
    std::array<int, 10> PlN;              // leg places
    std::array<QString, 10> VarN;         // the runners' variant letters
    std::array<int, 10> VarPlN;           // places among the runners of one course and variant
    std::array<std::int32_t, 10> WZeitN;  // changeover keys (the team key for the last leg)
    std::array<int, 10> WGroupN;          // placing groups of the standings after the legs
    std::array<int, 10> WPlN;             // changeover places (none for the last leg)
    TErgExtRow()
    {
        ZeitN.fill(NoTime);
        PlN.fill(NoPlace);
        VarPlN.fill(NoPlace);
        WZeitN.fill(NoTime);
        WGroupN.fill(GroupRegular);
        WPlN.fill(NoPlace);
    }
};

// ---- Row builders of the window ---------------------------------------------------------
class IErgRowOutput : public IErgListOutput
{
public:
    // The club heading of the club on which the window's club table stands.
    virtual QString AddClubHeader() = 0;
    // The course heading of the course on which the window's course table
    // stands; `kombi` the combination of the single-runner lists by course.
    virtual QString AddBahnHeader(const QString &printTime, int listed, int total, const QString &kombi,
                                  int leg) = 0;
    // The runner row (line 3) of `runner` of team `teamIdNr`: the values of
    // his runner row (the list reads them; the window's runner table is not
    // moved); `ext` is the team's memory row in the extended category list
    // and null in every other list.
    virtual QString AddLaeuferZeile(std::int32_t teamIdNr, const TErgRunner &runner, const TErgExtRow *ext) = 0;
    // The split-time rows of one runner (keep-together mark and blocks; see
    // ZwZeitBlocks): `best` holds the best times of the runner's course
    // combination (single runners by combination with split times) or is null.
    virtual void AddZwZeitStempel(const TLNrKombi &item, int place, const TSITeilnSatz *best) = 0;
};

// ---- Split-time rows of one runner --------------------------------------------------------

// The tables a runner's card is evaluated with.
struct TErgCardTables
{
    db::DataSet &teiln;
    db::DataSet &teilnSt;
    db::DataSet &kat;
    db::DataSet &bahnen;
    db::DataSet &bahnTeil;
    db::DataSet &siTeiln;
    db::DataSet &posReserv;
};

// What the split-time rows of one list read again for every runner, read
// once per list: the categories (names, the course of each leg), each course
// and variant as a card is checked against it (its parts and the spare
// controls) and its length, climb and control count, the club names; and
// the fields of the team, runner and card tables, found by name once. Lives
// while one list is built; the tables do not change meanwhile.
class TZwZeitCache
{
public:
    TZwZeitCache();
    ~TZwZeitCache();
    TZwZeitCache(const TZwZeitCache &) = delete;
    TZwZeitCache &operator=(const TZwZeitCache &) = delete;

    struct TKat
    {
        bool found = false;            // the category table has it
        QString lang, kurz;
        std::array<int, 10> bahnNr{};  // the course of legs 1 to 10, 0 for none
    };
    // Category `katNr` of the category table.
    const TKat &Kat(int katNr, db::DataSet &kat);

    // The course the card of a runner of category `katNr` on leg `leg` with
    // the variant letters `var` is checked against, spare controls attached,
    // as the card's course (none when the category has no course for the leg
    // or the course is missing).
    void LoadLegCourse(TDBSITeilnSatz &card, int katNr, int leg, const QString &var, const TErgCardTables &tables);

    // Length, climb and control count of course `bahnNr` run with `var`
    // (TRlyWKDaten::BahnTeilData), and the course cell of the split-time
    // rows: length, climb (empty when 0) and the variant letters; empty
    // without controls and length.
    struct TCourseData
    {
        double km = 0;
        int hm = 0;
        int controls = 0;
        QString text;
    };
    const TCourseData &CourseData(TRlyWKDaten &daten, int bahnNr, const QString &var, db::DataSet &bahnTeil);

    // ClubNameById of club `clubNr`.
    const QString &ClubName(int clubNr, db::DataSet &club);
    // The start settings of category `katNr`, read from the category table
    // the first time (it stands on that category then).
    const CategoryStart &KatStart(int katNr, db::DataSet &kat);

    // The fields of a team row, a runner row and a card row that the split-
    // time rows read.
    struct TRowFields
    {
        TRowFields(db::DataSet &teiln, db::DataSet &teilnSt, db::DataSet &siTeiln);
        ~TRowFields();
        db::DataSet &teiln, &teilnSt, &siTeiln;
        db::Field &teamIdNr, &katNr, &stBez, &clubNr, &akKen, &startNr;
        db::Field &runnerIdNr, &var, &name, &vorname;
        std::unique_ptr<TTeamRowReader> legs;   // Start<n>, Ziel<n>, NCKen<n>
        std::unique_ptr<TSITeilnFields> card;
        // Pl, read by the lists with the team's stored place.
        db::Field &pl();

    private:
        db::Field *m_pl = nullptr;
    };
    // Those of the given tables (found again when the tables are others).
    TRowFields &Fields(db::DataSet &teiln, db::DataSet &teilnSt, db::DataSet &siTeiln);

private:
    struct TCourse;
    std::unordered_map<int, TKat> m_kats;
    std::map<std::pair<int, QString>, std::unique_ptr<TCourse>> m_courses;
    std::map<std::pair<int, QString>, TCourseData> m_courseData;
    std::unordered_map<int, QString> m_clubNames;
    std::unordered_map<int, CategoryStart> m_katStarts;
    std::unique_ptr<TRowFields> m_fields;
};

// Loads the stored card of the item's runner into `card` and evaluates it:
// against the course of the item's leg for the runner's variant when the
// team's category has one for that leg and the course exists, with the spare
// controls, started and finished at the item's times. False (nothing to
// print) when the team or the runner cannot be found or no card is stored.
// It leaves the team and the runner table on the item's team and runner.
// With `cache`, categories and courses are read from it.
bool LoadZwZeitCard(TDBSITeilnSatz &card, const TLNrKombi &item, const TErgCardSetup &setup,
                    const TErgCardTables &tables, TZwZeitCache *cache = nullptr);

// One block of three rows of a runner's split times: the texts of the split-
// time columns (field 23 of line 1) of its controls row, running-times row and
// split-times row. Texts may start with style codes (1 bold, 2 italic).
struct TZwZeitBlock
{
    int firstColumn = 0;
    QStringList controls;
    QStringList running;
    QStringList splits;
};

struct TZwZeitLayout
{
    int columns = 0;        // T: controls, finish, and (when any) a separator and the extra punches
    int keepTogether = 0;   // rows kept on one page
    std::vector<TZwZeitBlock> blocks;   // at most MaxZwZeitBlocks
};

constexpr int MaxZwZeitBlocks = 5;

// The split-time columns of an evaluated card as ZwZeitBlocks lays them out,
// each cell's text written where the caller wants it (a list writes them
// straight into its rows).
class TZwZeitCells
{
public:
    TZwZeitCells(const TSITeilnSatz &card, const TSITeilnSatz *best, int splitColumns, int place);

    enum TRowKind { Controls, Running, Splits };

    int Columns() const { return m_columns; }
    int KeepTogether() const { return m_keepTogether; }
    int BlockCount() const { return m_blocks; }
    // Columns [BlockFirst(b), BlockEnd(b)) make block b.
    int BlockFirst(int b) const { return b * m_splitColumns; }
    int BlockEnd(int b) const { return m_splitColumns <= 0 ? 0 : std::min(BlockFirst(b) + m_splitColumns, m_columns); }
    // Appends the text of column `column` of row `row`.
    void Append(QString &text, TRowKind row, int column) const;

private:
    void appendControl(QString &text, int i) const;
    void appendRunning(QString &text, int i) const;
    void appendSplit(QString &text, int i) const;

    const TSITeilnSatz &m_card;
    const TSITeilnSatz *m_best;
    int m_splitColumns;
    int m_place;
    int m_punches = 0;   // c: the course's controls
    int m_columns = 0;
    int m_keepTogether = 0;
    int m_blocks = 0;
};

// Lays the evaluated card out in blocks of `splitColumns` columns. A running
// time equal to the best one at its position (the finish included) is bold
// when `place` is above 0; a split equal to the best split at its position is
// bold and italic whatever the place. Without split-time columns in the
// layout (`splitColumns` 0 or less) the runner gets one block without
// columns, so that his left part is still printed.
TZwZeitLayout ZwZeitBlocks(const TSITeilnSatz &card, const TSITeilnSatz *best, int splitColumns, int place);

// The split-time column count of layout line 1: the visible columns that
// carry field id 23 (the window counts them before every split-time list).
constexpr int ZwZeitFieldId = 23;


// ---- Shared steps of the list builders -------------------------------------------------
// The teams of the team table in its current order and filter, leaving out
// those of the vacant club 0 and of the reserve category whatever the
// table's record filter says.
std::vector<std::int32_t> ListTeams(db::DataSet &teiln);

// Moves the runner table to the runner of team `teamIdNr` and leg `leg`;
// false when there is none.
bool LocateRunner(db::DataSet &teilnSt, std::int32_t teamIdNr, int leg);

// The runners of a team in leg order (legs 1 to 10): their ids and legs.
struct TErgRunnerRef
{
    std::int32_t IdNr = 0;
    int LNr = 0;
    QString Var;
};
std::vector<TErgRunnerRef> RunnersOf(db::Table &teilnSt, std::int32_t teamIdNr);

// A runner of a listed team as TErgTeamRunners reads him: the values his
// runner row prints, and his variant.
struct TErgListedRunner
{
    TErgRunner Row;
    QString Var;
};

// The runners RunnersOf gives (legs 1 to 10, a leg twice in the order of
// its rows), for the teams a list names, with the values their runner rows
// print: read from the event file in one statement for the next 128 teams
// the list expects (the runners of a category come in a few statements),
// not through a range of the runner table per team nor a search per runner.
// The runner table itself is not moved.
class TErgTeamRunners
{
public:
    explicit TErgTeamRunners(db::Table &teilnSt) : m_t(teilnSt) {}
    TErgTeamRunners(const TErgTeamRunners &) = delete;
    TErgTeamRunners &operator=(const TErgTeamRunners &) = delete;

    // The teams asked for next, in this order; the runners read before are
    // forgotten.
    void Expect(std::vector<std::int32_t> teams);
    // The runners of the team. The teams read stay until the next Expect
    // (a list goes over the teams of a category twice: for the places and
    // for the rows).
    const std::vector<TErgListedRunner> &Of(std::int32_t teamIdNr);

private:
    void read(const std::vector<std::int32_t> &teams);

    static constexpr int ReadAhead = 128;   // teams a statement asks for

    db::Table &m_t;
    std::vector<std::int32_t> m_expected;
    std::size_t m_next = 0;
    std::unordered_map<std::int32_t, std::vector<TErgListedRunner>> m_read;
    std::vector<TErgListedRunner> m_none;
};

// The runners that have a stored card (a row of SITeiln with a read counter
// and a chip number above 0, as LocateCard asks), read at once: the lists ask
// for every runner of a category or course.
class TErgStoredCards
{
public:
    explicit TErgStoredCards(db::Table &siTeiln);
    bool Has(std::int32_t runnerIdNr) const { return m_ids.count(runnerIdNr) > 0; }
    int Count() const { return int(m_ids.size()); }

private:
    std::unordered_set<std::int32_t> m_ids;
};

// The card tables of the list tables.
TErgCardTables CardTables(const TErgRowListTables &tables);

} // namespace rdesk
