#pragma once
// The automatic provisional result list (only the categories whose counts
// changed since their last automatic print) and the statistics list, built
// through the row builders and report grid of the results window
// (`IErgListOutput`), so that the rules run and are tested without a window.

#include "finish/results/ErgPlaces.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace rdesk {

class TRlyWKDaten;

namespace db {
class Table;
} // namespace db

// What the lists need of the results window: its row builders (they read the
// window's tables where they stand) and its report grid.
class IErgListOutput
{
public:
    virtual ~IErgListOutput() = default;
    // Row builders.
    virtual QString KatHeader(const QString &printTime, int listed, int total, int leg) = 0;
    virtual QString KatTx() = 0;   // the line-4 row of the current category; empty when it has no text
    virtual QString ErgZeile(std::int32_t teamId, int place, int leg, int line) = 0;
    virtual QString StatistikZeile(const QString &label, int count) = 0;
    virtual void ReportMemRow(std::int32_t teamId, int place, int leg, WKZeit behind) = 0;
    // Report grid.
    virtual bool LineHasColumns(int line) const = 0;
    virtual void AddKeepTogether(int rows) = 0;
    virtual void AddTitleRow(const QString &row) = 0;
    virtual void AddLineRow(int line, const QString &row) = 0;
    virtual void AddBlankRow() = 0;
    virtual void AddRow(const QString &text) = 0;   // a row of plain text (may start with a style code)
};

// The print time of a list: hours and minutes of the current time ("hh:mm").
QString ErgPrintTime();

struct TErgAutoOptions
{
    QString printTime;                 // "hh:mm" of the print
    int selectedLeg = 0;               // Printer/SelLeg
    TErgSelectOptions select;          // "keine N Ang", "Notstart hinten klassieren"
    TErgWalkOptions walk;              // ResultType / ResultNum
    bool largeFont = false;            // "Grossformat"
    bool veryLargeFont = false;        // "sehr gross (2 Zeilen)"
};

// What an automatic list did.
struct TErgAutoResult
{
    std::vector<int> printed;          // KatNr of the categories printed, in order
};

// Builds the automatic list over the categories `categories` (KatNr, in the
// order of the range dialog's selection): `kat` and `teiln` are the results
// window's category and team tables (with their record filters). A category
// is printed when it lists a team and its counts differ from its printed
// marks; the marks of each printed category are posted at once. When no
// category is printed the list says so ("+++ keine neuen Ergebnisse").
// Leaves `teiln` filtered on the last category.
TErgAutoResult BuildAutomaticList(TRlyWKDaten &daten, db::Table &kat, db::Table &teiln,
                                  const std::vector<int> &categories, const TErgAutoOptions &options,
                                  IErgListOutput &out);

// Builds the statistics list over every team of `teiln` (its record filter
// stays; its filter text is cleared) except those of club 0.
TErgStatistik BuildStatistikList(TRlyWKDaten &daten, db::Table &teiln, db::Table &kat, IErgListOutput &out);

} // namespace rdesk
