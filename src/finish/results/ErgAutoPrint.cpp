/*
 * Supports automatic printing around the building of the list: it resets printed marks, stops the
 * timer during an output and tells whether another print must wait. A scope object raises a
 * program-wide counter while an output runs. The counter matters because serving pending events in
 * the middle of a list can let another window's timer fire.
 */
#include "finish/results/ErgAutoPrint.h"

#include "finish/results/ErgPlaces.h"

#include "data/RlyResults.h"
#include "platform/db/Database.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

namespace rdesk {

namespace {

int g_autoOutputs = 0;

} // namespace

void ResetErgDrOfStanding(db::Table &kat, int selectedLeg)
{
    db::Field &anzL = kat.FieldByName(QStringLiteral("AnzL"));
    db::Transaction tx(*kat.GetDatabase());
    try {
        for (kat.First(); !kat.Eof(); kat.Next()) {
            // With AnzL 4, selected leg 0 resets ErgDr4 and selected leg 2 resets ErgDr2. No count
            // equals -1, so the marks differ at the next run.
            const int leg = ProvisionalLegs(anzL.IsNull() ? 0 : anzL.AsInteger(), selectedLeg);
            if (leg < 1 || leg > MaxLegs)
                continue;
            kat.Edit();
            kat.FieldByName(QStringLiteral("ErgDr") + QString::number(leg)).SetAsInteger(-1);
            kat.FieldByName(QStringLiteral("ErgDrOW") + QString::number(leg)).SetAsInteger(-1);
            kat.Post();
        }
        tx.commit();
    } catch (...) {
        // The rollback leaves the rows as they were; the cursor must forget
        // what it posted.
        if (kat.State() == db::dsEdit || kat.State() == db::dsInsert)
            kat.Cancel();
        throw;
    }
    kat.Refresh();
}

TErgAutoPause::TErgAutoPause(QTimer &timer) : m_timer(timer), m_wasRunning(timer.isActive())
{
    m_timer.stop();
}

TErgAutoPause::~TErgAutoPause()
{
    // Starts a full interval anew, not the rest of the old one.
    if (m_wasRunning)
        m_timer.start();
}

TErgAutoOutputScope::TErgAutoOutputScope()
{
    ++g_autoOutputs;
}

TErgAutoOutputScope::~TErgAutoOutputScope()
{
    --g_autoOutputs;
}

bool TErgAutoOutputScope::Running()
{
    return g_autoOutputs > 0;
}

bool ErgAutoMustWait()
{
    return TErgAutoOutputScope::Running() || QApplication::activeModalWidget() != nullptr ||
           QApplication::activePopupWidget() != nullptr;
}

void ErgAutoServePending()
{
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TErgServingOutput::serve()
{
    if (!m_serve)
        return;
    ++m_served;
    m_serve();
}

QString TErgServingOutput::KatHeader(const QString &printTime, int listed, int total, int leg)
{
    serve();
    return m_out.KatHeader(printTime, listed, total, leg);
}

QString TErgServingOutput::ErgZeile(std::int32_t teamId, int place, int leg, int line)
{
    // Counts calls across all categories. In a two-line print a team takes two calls, so 20 rows
    // are 10 teams.
    if (++m_rows % ServeEveryRows == 0)
        serve();
    return m_out.ErgZeile(teamId, place, leg, line);
}

} // namespace rdesk
