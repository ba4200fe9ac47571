#include "finish/results/ErgListProgress.h"

#include "platform/Clock.h"

#include <algorithm>
#include <utility>

namespace rdesk {

namespace {

// The box is brought up to date (and asked about its button) this often.
constexpr qint64 RefreshMs = 50;

} // namespace

TErgListProgress::TErgListProgress(TBoxMaker makeBox, int total, int delayMs)
    : m_makeBox(std::move(makeBox)), m_start(Clock::instance().now()), m_total(total), m_delayMs(delayMs)
{
}

TErgListProgress::~TErgListProgress()
{
    if (m_box)
        m_box->Hide();
}

bool TErgListProgress::Step()
{
    if (m_cancelled)
        return false;
    ++m_done;
    const QDateTime now = Clock::instance().now();
    if (!m_box) {
        if (!m_makeBox || m_start.msecsTo(now) < m_delayMs)
            return true;
        m_box = std::exchange(m_makeBox, TBoxMaker())();
        if (!m_box)
            return true;
        m_box->SetRange(1, 100);
        m_box->SetCancellable(true);
        m_box->Show();
    } else if (m_lastShown.msecsTo(now) < RefreshMs) {
        return true;
    }
    m_lastShown = now;
    // The bar in per cent: a hundred repaints at most, whatever the count.
    const int percent = m_total > 0 ? int(qint64(std::min(m_done, m_total)) * 100 / m_total) : 0;
    for (; m_percent < percent; ++m_percent)
        m_box->StepIt();
    m_cancelled = m_box->Cancelled();
    return !m_cancelled;
}

} // namespace rdesk
