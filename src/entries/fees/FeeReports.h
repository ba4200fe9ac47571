#pragma once
// The outputs of the entry fee window: the rows of the fee overview and of
// the invoices per team and per club, the lines of the fee interface files
// and the receipts on labels. The window collects the selection of its range
// dialogs and hands the tables; everything here reads the tables as they are
// at the moment and computes its figures in double precision, rounded only
// when they become text.

#include "data/WKInterface.h"
#include "data/WKZeit.h"

#include <QList>
#include <QString>

#include <array>
#include <functional>

namespace rdesk {

namespace db {
class DataSet;
class Table;
} // namespace db

class ILabelJob;
struct TClubFeeAmounts;
class TNavWKCfg;
class TReportGrid;
class TRlyWKDaten;

// Field ids of the fee reports and receipts (the layout columns and label
// fields they fill).
enum TFeeFieldId : int {
    ffClub = 2,          // club text; "Gesamt" in the overview totals
    ffKatLang = 3,
    ffStartZeit = 4,
    ffStartNr = 5,
    ffClubNr = 6,
    ffKatNr = 9,
    ffEventName = 12,    // receipts
    ffExtras = 13,       // special fees and rental together; receipt amounts
    ffSummaryText = 14,  // text of a summary row; receipt fee names
    ffKatKurz = 15,
    ffTeamFees = 17,
    ffTotal = 18,
    ffResult = 28,       // receipts
    ffNum1 = 40,
    ffNum2 = 41,
    ffNum3 = 42,
    ffText1 = 43,
    ffText2 = 44,
    ffText3 = 45,
    ffNat = 46,
    ffSpecial = 60,      // the k-th such column: special fee k
    ffRunningNr = 61,
    ffRented = 62,
    ffPaid = 63,
    ffOpen = 73,
    ffTeamName = 82,
};

// The report numbers of the fee window.
enum TFeeReport : int {
    frOverview = 1,
    frRequest = 2,      // invoices or receipts before the range dialog decides
    frBlankReceipts = 3,
    frTeamInvoices = 21,
    frClubInvoices = 22,
};

// How start times of categories are written (settings StZFormat, StZAbs and
// the zero time of the event).
struct TFeeTimeFormat
{
    int Format = 0;
    bool Absolute = false;
    WKZeit ZeroTime = NoTime;
};

// The tables the outputs read: clubs (`Club`), teams (`Teiln`, filtered to
// the teams of a club while a club is handled), runners (`TeilnSt` in index
// "StLNr", restricted to a team's legs 1..10 while a team is handled),
// categories and addresses.
struct TFeeTables
{
    db::DataSet &Club;
    db::DataSet &Teiln;
    db::Table &TeilnSt;
    db::DataSet &Kat;
    db::DataSet &Adress;
};

// Rented chips of the team on which `tables.Teiln` stands: its runner rows of
// legs 1 to 10 with MietSIKarte set. The runner table keeps the team's range.
int FeeTeamRentedCards(TFeeTables &tables);
// A team's fee (IstStartgeld; empty counts as 0).
double FeeTeamFee(db::DataSet &teiln);
bool FeeTeamPaid(db::DataSet &teiln);
// SGAnz1..5 of the club's current row (empty or negative: 0).
std::array<int, 5> FeeClubCounts(db::DataSet &club);
// SG1 of the club's current row (empty: 0).
double FeeClubPaidAsWhole(db::DataSet &club);
// The amounts of club `clubNr`, on which `tables.Club` stands, from its
// teams as they are now (the team table keeps the club's filter).
TClubFeeAmounts ClubAmountsOf(TFeeTables &tables, const TNavWKCfg &cfg, int clubNr);

// The report rows of the fee window.
class TFeeReportRows
{
public:
    TFeeReportRows(TReportGrid &grid, TFeeTables tables, const TNavWKCfg &cfg);

    TFeeTimeFormat Times;
    // Called once per club (overview, club invoices) or team (team
    // invoices) listed: its id, rented chips (-1 for a team) and fees.
    std::function<void(int id, int rentedCards, double sum)> OnSummary;

    // The fee overview of the clubs `clubNrs`, in this order.
    void BuildOverview(const QList<int> &clubNrs);
    // The invoice of the teams `teamIds`, in this order.
    void BuildTeamInvoices(const QList<int> &teamIds);
    // One invoice section per club of `clubNrs`, its teams in the order of
    // the team table's index, then the summary on layout line 2.
    void BuildClubInvoices(const QList<int> &clubNrs);

    // The two head lines of the overview: line 2 a copy of line 1 without
    // titles; the special fee columns titled with the fee names, under them
    // "a" and the unit price; likewise the price of a rented chip.
    static void PrepareOverviewHeads(TReportGrid &grid, const TNavWKCfg &cfg);

private:
    void fillClubOverviewRow(QString &row, int rented, double extras, double teamFees, double paid);
    void fillTeamRow(QString &row, int rented);
    void fillClubHeaderRow(QString &row);
    void fillSummaryRow(int n, const QString &text, double amount);
    void amountRow(const QString &text, double amount);
    void clubTeams(int clubNr);
    TClubFeeAmounts clubAmounts(int clubNr);
    QString startTimeText(int katNr);

    TReportGrid &m_grid;
    TFeeTables m_t;
    const TNavWKCfg &m_cfg;
};

// ---- Fee interface files ------------------------------------------------------

// The format lines of the club files (reports 1 and 22) and the team file
// (report 21); "???" for another report.
QString FeeInterfaceHeader(const TInterfaceOptions &options, const TNavWKCfg &cfg, int report);
// The line of a club file: `club` stands on the club (false: "???");
// `teamFees` and `rentedCards` as listed; `paidByTeams` the individually paid
// fees of the club.
QString FeeClubInterfaceLine(const TInterfaceOptions &options, const TNavWKCfg &cfg, db::DataSet &club,
                             bool found, double teamFees, int rentedCards, double paidByTeams);
// The line of the team file: `tables.Teiln` stands on the team (false: "???").
QString FeeTeamInterfaceLine(const TInterfaceOptions &options, const TNavWKCfg &cfg, TFeeTables &tables,
                             bool found);

// ---- Receipts ------------------------------------------------------------------

class TFeeReceipts
{
public:
    TFeeReceipts(ILabelJob &job, TFeeTables tables, const TNavWKCfg &cfg, TRlyWKDaten &daten);

    QString EventName;
    TFeeTimeFormat Times;
    int ResultFormat = 0;
    int NameLayout = 0;
    // One receipt per club of `clubNrs` with the club's whole bill, the
    // payments as they are now.
    void ClubReceipts(const QList<int> &clubNrs);
    // One receipt per team of `teamIds`.
    void TeamReceipts(const QList<int> &teamIds);
    // `count` receipts with dotted placeholders.
    void BlankReceipts(int count);

private:
    void clubReceipt(const TClubFeeAmounts &a);
    void teamReceipt();

    ILabelJob &m_job;
    TFeeTables m_t;
    const TNavWKCfg &m_cfg;
    TRlyWKDaten &m_daten;
};

} // namespace rdesk
