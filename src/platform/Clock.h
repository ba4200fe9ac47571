#pragma once
// The one source of the current date and time. Everything that reads the time
// asks the clock, so tests can set it.

#include <QDateTime>

namespace rdesk {

class Clock
{
public:
    virtual ~Clock() = default;
    virtual QDateTime now() const = 0;
    QDate today() const { return now().date(); }
    QTime timeOfDay() const { return now().time(); }

    // The clock in use (the system clock unless a test installed another).
    static Clock &instance();
    // Installs a clock; nullptr restores the system clock. Not owned.
    static void setInstance(Clock *clock);
};

class SystemClock final : public Clock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};

// A clock that stands still until it is set or advanced.
class FixedClock final : public Clock
{
public:
    explicit FixedClock(QDateTime t = QDateTime(QDate(2000, 1, 1), QTime(0, 0))) : m_now(std::move(t)) {}
    QDateTime now() const override { return m_now; }
    void set(const QDateTime &t) { m_now = t; }
    void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
    QDateTime m_now;
};

// Installs a clock for the lifetime of the guard and restores the previous one.
class ScopedClock
{
public:
    explicit ScopedClock(Clock *clock);
    ~ScopedClock();
    ScopedClock(const ScopedClock &) = delete;
    ScopedClock &operator=(const ScopedClock &) = delete;

private:
    Clock *m_previous;
};

} // namespace rdesk
