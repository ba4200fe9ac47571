#pragma once
// What the automatic printing of provisional results needs beside the
// results window: the printed marks of the chosen standing set back, the
// pause of the automatic timer around an output, the count of automatic
// outputs under way in the program, and the output adapter that lets the
// finish desk store and show its cards while the automatic list is built.

#include "finish/results/ErgAutoList.h"

#include <functional>

class QTimer;

namespace rdesk {

namespace db {
class Table;
} // namespace db

// Sets the printed marks ErgDr<n> / ErgDrOW<n> of every category of `kat`
// (its record filter applies) back to -1 for the leg of the standing: the
// selected leg, or the category's number of legs when none is selected, and
// never more than that. The marks of the other legs stay. One transaction.
void ResetErgDrOfStanding(db::Table &kat, int selectedLeg);

// Switches the timer off while an output runs and on again afterwards when
// it was running (also when the output throws).
class TErgAutoPause
{
public:
    explicit TErgAutoPause(QTimer &timer);
    ~TErgAutoPause();
    TErgAutoPause(const TErgAutoPause &) = delete;
    TErgAutoPause &operator=(const TErgAutoPause &) = delete;
    bool WasRunning() const { return m_wasRunning; }

private:
    QTimer &m_timer;
    bool m_wasRunning;
};

// An automatic output under way somewhere in the program (any results
// window): another window's automatic print waits for it.
class TErgAutoOutputScope
{
public:
    TErgAutoOutputScope();
    ~TErgAutoOutputScope();
    TErgAutoOutputScope(const TErgAutoOutputScope &) = delete;
    TErgAutoOutputScope &operator=(const TErgAutoOutputScope &) = delete;
    static bool Running();
};

// Whether an automatic print that falls due now must wait: an automatic
// output is under way, or a question or another modal dialog is open (the
// print comes at the first tick after it was answered).
bool ErgAutoMustWait();

// Lets the program serve what is waiting (cards from the readers, their
// protocol rows) without user input. Called where the automatic list has no
// transaction open (before a category heading, between team rows); a card
// stored there is counted by the next automatic print.
void ErgAutoServePending();

// Forwards the rows of a list to `out`; before each category heading and
// every `ServeEveryRows` team rows it serves what is waiting (`serve`), so a
// card read while the list is built is stored and shown without waiting for
// the list.
class TErgServingOutput final : public IErgListOutput
{
public:
    TErgServingOutput(IErgListOutput &out, std::function<void()> serve) : m_out(out), m_serve(std::move(serve)) {}

    QString KatHeader(const QString &printTime, int listed, int total, int leg) override;
    QString KatTx() override { return m_out.KatTx(); }
    QString ErgZeile(std::int32_t teamId, int place, int leg, int line) override;
    QString StatistikZeile(const QString &label, int count) override { return m_out.StatistikZeile(label, count); }
    void ReportMemRow(std::int32_t teamId, int place, int leg, WKZeit behind) override
    {
        m_out.ReportMemRow(teamId, place, leg, behind);
    }
    bool LineHasColumns(int line) const override { return m_out.LineHasColumns(line); }
    void AddKeepTogether(int rows) override { m_out.AddKeepTogether(rows); }
    void AddTitleRow(const QString &row) override { m_out.AddTitleRow(row); }
    void AddLineRow(int line, const QString &row) override { m_out.AddLineRow(line, row); }
    void AddBlankRow() override { m_out.AddBlankRow(); }
    void AddRow(const QString &text) override { m_out.AddRow(text); }
    int Served() const { return m_served; }
    static constexpr int ServeEveryRows = 20;

private:
    void serve();

    IErgListOutput &m_out;
    std::function<void()> m_serve;
    int m_served = 0;
    int m_rows = 0;
};

} // namespace rdesk
