#pragma once
// The progress of a long list: the results window's split-time lists take
// seconds at the size of the largest relays. Once a list has been building
// for a second, a progress box comes up with "Abbrechen"; Step tells the
// builder whether to go on. Widget-free: the box comes from `makeBox` and
// the time from the program's clock (Clock::instance).

#include "data/EventUi.h"

#include <QDateTime>

#include <exception>

#include <functional>
#include <memory>

namespace rdesk {

// Thrown by a list's output when the user cancelled it in the progress box;
// the window that built the list catches it and ends the list there.
class EErgListCancelled : public std::exception
{
public:
    const char *what() const noexcept override { return "list cancelled"; }
};

class TErgListProgress
{
public:
    using TBoxMaker = std::function<std::unique_ptr<IProgressBox>()>;

    // `total`: the steps the bar counts to (it stays full when a list takes
    // more). The box is made (once) when the work has lasted `delayMs`; it
    // is brought up to date and asked for its button every 50 ms.
    TErgListProgress(TBoxMaker makeBox, int total, int delayMs = 1000);
    ~TErgListProgress();
    TErgListProgress(const TErgListProgress &) = delete;
    TErgListProgress &operator=(const TErgListProgress &) = delete;

    // One step of the work done; false once the user cancelled.
    bool Step();
    bool Cancelled() const { return m_cancelled; }
    // The box, while it is shown (null before).
    IProgressBox *Box() const { return m_box.get(); }

private:
    TBoxMaker m_makeBox;
    std::unique_ptr<IProgressBox> m_box;
    QDateTime m_start;
    QDateTime m_lastShown;
    int m_total = 0;
    int m_delayMs = 1000;
    int m_done = 0;
    int m_percent = 0;   // what the bar shows
    bool m_cancelled = false;
};

} // namespace rdesk
