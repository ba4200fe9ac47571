#pragma once
// The batch checks of the card evaluation: five operations that run over
// many stored cards at once and write their outcome as rows of a report
// grid.
//
//   1 "Chips"                    every card of the chosen runners (or only
//                                the cards edited by hand)
//   2 "Fehlstempel"              the mispunched cards of the chosen runners
//   3 "Posten werten"            a control counted as punched for every
//                                runner who missed it (writes cards and
//                                run status)
//   4 "Code-Kontrolle"           the code check repeated on every card, the
//                                run status corrected (writes)
//   5 "Pruefstempel ueberpruefen" check punches outside a time window
//
// Modes 1 and 2 walk the runners chosen in the protocol range dialog in its
// order; modes 3 to 5 walk every team in start-number order, legs 1 to 10.
// Runner rows go into layout line 1, punch rows into layout line 2 (one
// column per punch: field id 23). A layout without such a column is refused
// before anything is listed.
//
// The run status is changed only where it is 0 ("OK") or 3 ("Fehlst"): a
// status set by hand ("Aufg", "Disqu", ...) stays, and modes 3 and 4 list
// the runners they left alone for that reason. Each changed runner (card and
// team row) is one transaction.
//
// The unit shows no window; the evaluation window gives it its tables, its
// report grid and, where it has its own, the course loading, the runner
// line and the two questions.

#include "devices/cards/SIKartenDB.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace rdesk {

namespace db {
class Table;
}
class TReportGrid;

// The report modes of the batch checks.
enum TCardBatchMode : int {
    BatchChips = 1,
    BatchFehlstempel = 2,
    BatchPostenWerten = 3,
    BatchCodeKontrolle = 4,
    BatchCheckStempel = 5,
};

// The field id of a punch column in layout line 2.
constexpr int PunchFieldId = 23;
// Blocks of punch rows (a codes row and a times row) printed per card.
constexpr int MaxPunchBlocks = 5;

// The tables of the evaluation window's reports.
struct TBatchTables
{
    db::Table &Teiln;
    db::Table &TeilnSt;
    db::Table &SITeiln;
    db::Table &Kat;
    db::Table &Club;
    db::Table &PosReserv;
    db::Table &BahnTeil;
};

struct TBatchSettings
{
    std::uint8_t TimeFormat = 0;  // report time format (TWKZeitTyp)
    bool ShowClockTime = false;   // absolute clock times instead of running times
    WKZeit ZeroTime = 0;          // the event's zero time and date
    double ZeroDate = 0;
    int NameLayout = 0;
    bool EditedOnly = false;      // mode 1: only cards edited by hand
    TCardOptions Options = TCardOptions::Current();
};

// What one run did.
struct TBatchOutcome
{
    int Listed = 0;     // runner lines added
    int Changed = 0;    // cards changed (modes 3 and 4)
    int LeftAlone = 0;  // runners whose hand-set status stayed (modes 3 and 4)
    bool Cancelled = false;
};

class TCardBatchChecks
{
public:
    TCardBatchChecks(TBatchTables tables, TBatchSettings settings, TReportGrid &grid);
    ~TCardBatchChecks();
    TCardBatchChecks(const TCardBatchChecks &) = delete;
    TCardBatchChecks &operator=(const TCardBatchChecks &) = delete;

    TBatchSettings &Settings() { return m_s; }

    // ---- The window's hooks (defaults are used when empty) ----------------
    // Puts the course of the runner's leg and variant and the spare controls
    // into the card; the team and runner cursors stand on the card's runner.
    std::function<void(TDBSITeilnSatz &card)> LoadBahn;
    // Fills a new row of layout line 1 for the runner of `leg` of the team on
    // which the team cursor stands; `card` is the loaded card.
    std::function<void(int leg, const TSITeilnSatz &card, int mode, QString &row)> AddTeilnFields;
    // Mode 3: the code of the control to count; negative when cancelled.
    std::function<int()> AskInsertCode;
    // Mode 5: the smallest and largest time between check punch and start;
    // false when cancelled.
    std::function<bool(WKZeit &minimum, WKZeit &maximum)> AskCheckstempel;
    // Progress over the teams or chosen runners (modes 3 to 5 over teams,
    // 1 and 2 over runners); false when the user cancelled.
    std::function<bool(int done, int total)> Progress;

    // Punch columns of layout line 2.
    int PunchColumns() const;
    // Runs mode `mode`; `selection` are the runner ids chosen in the
    // protocol range dialog, in its order (modes 1 and 2). Modes 1 and 2
    // refuse a layout without punch columns with a message (ESilentAbort).
    TBatchOutcome Run(int mode, const QList<int> &selection = {});

    // The default hooks.
    void DefaultLoadBahn(TDBSITeilnSatz &card);
    void DefaultTeilnFields(int leg, const TSITeilnSatz &card, int mode, QString &row);

private:
    void reportChips(const QList<int> &selection, bool mispunchedOnly, TBatchOutcome &out);
    void wertePosten(TBatchOutcome &out);
    void codeKontrolle(TBatchOutcome &out);
    void checkStempel(TBatchOutcome &out);
    template <typename F> bool forEachLeg(F body, TBatchOutcome &out);

    bool loadCard(int runnerId);
    void newCard(bool relative);
    void setStartFinish(int leg);
    void addRunnerLine(int leg, int mode);
    void addPunchRows(bool extra);
    void writeCardAndStatus(int leg, int status);
    void listLeftAlone(const QList<std::pair<int, int>> &left);
    QString zeitText(WKZeit t) const;
    bool progress(int done, int total);

    TBatchTables m_t;
    TBatchSettings m_s;
    TReportGrid &m_grid;
    std::unique_ptr<TDBSITeilnSatz> m_card;
    int m_columns = 0;
    int m_mode = 0;
};

} // namespace rdesk
