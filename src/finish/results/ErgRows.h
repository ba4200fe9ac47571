#pragma once
// The row builders of the results window: what each cell of a team, runner,
// heading, statistics row and label holds, addressed by report field id, and
// the report memory (`ReportMemDB`: IdNr, Platz, LNr, Diff) the lists record
// every printed team in. `TErgRows` writes into a report grid over the
// window's tables and is the output the list builders of ErgLists.h and
// ErgAutoList.h write through; it needs no window.

#include "finish/results/ErgLists.h"

#include "data/RlyTeamRows.h"

#include <QHash>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace rdesk {

class ILabelJob;
class TReportGrid;
class TRlyWKDaten;

namespace db {
class DataSet;
class MemTable;
} // namespace db

// Report field ids of the results rows and labels.
enum TErgField : int {
    erfText = 0,          // fixed text of a statistics row
    erfName = 1,          // runner name; team text or course data in split-time rows
    erfClubText = 2,
    erfKatLang = 3,
    erfKatStart = 4,      // labels
    erfStartNr = 5,
    erfClubNr = 6,
    erfEventName = 12,    // labels
    erfKatKurz = 15,
    erfLegResult = 16,    // in headings the time stamp line
    erfChangeover = 21,
    erfSplitControl = 22, // labels
    erfSplitColumn = 23,
    erfSplit = 24,        // labels
    erfSIKartenNr = 25,
    erfPlace = 26,
    erfBahnBez = 27,
    erfTeamResult = 28,
    erfLNr = 30,          // in headings the leg of the standing
    erfVar = 31,
    erfKatTx = 35,
    erfNum1 = 40,
    erfText1 = 43,
    erfNat = 46,
    erfJgg = 48,
    erfWinners = 60,      // place of the winners list; the number of a statistics row
    erfCourse = 68,
    erfTeamText = 82,
    erfVarPlace = 88,
    erfLegPlace = 89,
    erfBehind = 122,
};

// True in the modes whose team rows and labels show the place stored in the
// team (Teiln.Pl) instead of the list's own numbering.
bool ErgStoredPlaceMode(int mode);
// True in the modes whose team rows show leg n and its runner (the
// provisional and single-runner lists).
bool ErgLegMode(int mode);
// True in the provisional and automatic lists by category (heading with
// listed / total teams, time stamp and standing).
bool ErgProvisionalKatMode(int mode);

// The place text of a team row. Where the stored place is used, a team out
// of competition always shows `notClassified`, else its stored place (empty
// for none, 0 or below). Elsewhere the list's place: below 0 `notClassified`
// for a team out of competition and empty otherwise, else the number.
QString ErgPlaceText(bool storedPlace, bool akKen, int stored, int place, const QString &notClassified);

// The course text: length with one decimal, " km", and with a climb above 0
// two blanks, the climb and " Hm" (the unit words translated).
QString ErgCourseText(double km, int hm);

// The rows of the split-time block of one runner: `columns` split-time
// texts (controls, finish, extra punches) in rows of `perRow` columns, three
// rows per block and at most five blocks. A layout without split-time
// columns (`perRow` 0) gives no block at all.
int ErgSplitBlockRows(int columns, int perRow);

struct TErgRowTables
{
    TRlyWKDaten &daten;
    db::DataSet &teiln;
    db::DataSet &teilnSt;
    db::DataSet &kat;
    db::DataSet &club;
    db::DataSet &bahnen;
    db::DataSet &bahnTeil;
};

struct TErgRowOptions
{
    int mode = ermKategorien;
    int timeFormat = 0;       // "Zeitformat"
    int nameLayout = 0;       // "Namen"
    bool largeFont = false;   // "Grossformat"
    QString eventName;        // labels
    bool startAbsolute = false;   // labels: category start as a clock time
    int startFormat = 0;          // labels: its format
    WKZeit zeroTime = 0;
};

class TErgRows : public IErgTeamListOutput
{
public:
    TErgRows(TReportGrid &grid, const TErgRowTables &tables);
    ~TErgRows() override;
    TErgRows(const TErgRows &) = delete;
    TErgRows &operator=(const TErgRows &) = delete;

    TErgRowOptions Options;
    // The report memory table; without one the rows are only remembered for
    // the time behind.
    db::MemTable *MemDB = nullptr;

    // ---- Row builders ----------------------------------------------------------
    QString KatHeader(const QString &printTime, int listed, int total, int leg) override;
    QString KatTx() override;
    QString ErgZeile(std::int32_t teamId, int place, int leg, int line) override;
    QString StatistikZeile(const QString &label, int count) override;
    void ReportMemRow(std::int32_t teamId, int place, int leg, WKZeit behind) override;
    QString KatHeaderKurz(int count) override;
    QString ClubHeader() override;
    QStringList LaeuferZeilen(const std::vector<TErgRunner> &runners) override;
    // The line-3 row of the runner on which the runner table stands.
    QString LaeuferZeile();

    // The left part of a split-time row (line 1) of the team on which the team
    // table stands: leg result, place, start number, the runner of `leg`.
    void StaffelZeile(QString &row, int place, int leg);
    // The course heading of the course on which the course table stands.
    QString BahnHeader(const QString &printTime, int listed, int total, const QString &kombi, int leg);

    // The split-time block of one runner: controls, running times and split
    // times in rows of `splitColumns` columns (layout line 1, field 23); the
    // number of rows added (0: team or runner missing, or no split columns).
    struct TSplitItem
    {
        std::int32_t teamId = 0;
        std::int32_t runnerId = 0;
        int leg = 0;
        WKZeit start = NoTime;
        WKZeit finish = NoTime;
    };
    int ZwZeitStempel(const TSplitItem &item, int place, int splitColumns);
    // The rows of the extended category list (ReportDB: IdNr, Pl<n>, Var<n>,
    // VarPl<n>, WZeit<n>, WPl<n>), read by the runner rows in its mode.
    db::DataSet *ExtendedDB = nullptr;
    // The stored cards and the spare controls the split-time block reads.
    db::DataSet *SITeiln = nullptr;
    db::DataSet *PosReserv = nullptr;
    double EventDate = 0;   // the zero time's date of the card records

    // ---- Report grid -----------------------------------------------------------
    bool LineHasColumns(int line) const override;
    void AddKeepTogether(int rows) override;
    void AddTitleRow(const QString &row) override;
    void AddLineRow(int line, const QString &row) override;
    void AddBlankRow() override;
    void AddRow(const QString &text) override;
    void AddPageBreak() override;

    // ---- Labels ------------------------------------------------------------------
    // The label of one team (0: the current team) with the place and standing
    // it had in the list; false when the team is missing.
    bool ErgLabel(ILabelJob &job, std::int32_t teamId, int place, int leg, WKZeit behind);

    // ---- Memory -------------------------------------------------------------------
    // Forgets the time behind of the teams and the refused records (a new list).
    void ClearMemory();
    // The teams whose memory record could not be stored, in list order: they
    // would be missing from labels, interface files and e-mails.
    const std::vector<std::int32_t> &RefusedMemRows() const { return m_refused; }

private:
    QString timeText(WKZeit t) const;
    QString laeuferZeile(const TErgRunner &runner, const TTeamLegs &legs);
    // The legs of the team the team table stands on, with its category.
    TTeamLegs teamLegs();
    bool locateTeam(std::int32_t teamId);

    TReportGrid &m_grid;
    TErgRowTables m_t;
    QHash<std::int32_t, WKZeit> m_behind;   // the first record of each team
    std::vector<std::int32_t> m_refused;
    // The team table's leg fields, found once while it stays open: they are
    // read for every team and runner row.
    std::optional<TTeamRowReader> m_teamReader;
    int m_closeHook = 0;
    // The legs read last, with the rows (id, version) they were read from.
    struct TLegsRead
    {
        qint64 team = 0, teamVersion = -1, kat = 0, katVersion = -1;
        TTeamLegs legs;
    };
    std::optional<TLegsRead> m_legs;
};

} // namespace rdesk
