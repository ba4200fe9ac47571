/*
 * Keeps one shared pointer to the installed clock, null meaning the system clock; nested guards
 * must end in reverse order.
 */
#include "platform/Clock.h"

namespace rdesk {
namespace {
SystemClock g_system;
Clock *g_clock = nullptr;
} // namespace

Clock &Clock::instance()
{
    return g_clock ? *g_clock : g_system;
}

void Clock::setInstance(Clock *clock)
{
    g_clock = clock;
}

ScopedClock::ScopedClock(Clock *clock) : m_previous(g_clock)
{
    g_clock = clock;
}

ScopedClock::~ScopedClock()
{
    g_clock = m_previous;
}

} // namespace rdesk
