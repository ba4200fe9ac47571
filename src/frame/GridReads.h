#pragma once
// Reads of the grids while they paint.
//
// A grid reads its rows while Qt paints it (the model's data(), a delegate's
// paint), where no exception may leave our code. When another desk holds an
// event's write lock beyond the busy wait, such a read cannot run: the grid
// keeps what it shows, its window says so in the status line, and once the
// lock is gone (TLockWatch) the grid refreshes. A read is not even tried
// while a file is known to be locked, so a paint waits the busy wait at most
// once, not once per row.

#include <QObject>
#include <QString>

#include <functional>

class QTimer;
class QWidget;

namespace rdesk {

enum class TGridRead {
    Done,       // the read ran
    Postponed,  // another program holds a file locked: try again once TLockWatch says it is free
    Failed      // any other error: it is shown (after the paint); the grid keeps what it shows
};

// Runs `read`; never throws.
TGridRead ReadForPaint(const std::function<void()> &read);

// Probes the files another program held locked every second while there are
// any and announces when all of them can be read again.
class TLockWatch : public QObject
{
    Q_OBJECT

public:
    static TLockWatch &Instance();
    // Starts probing (nothing happens while no file is known to be locked).
    void Watch();
    // Probes now (tests; the timer calls it too).
    void Probe();
    bool Watching() const;

    // The status-line text of a window whose grid waits (translated).
    static QString WaitingText();
    // Shows `text` in the status line of the window of `widget`, or clears
    // it there when it still shows WaitingText and `text` is empty.
    static void ShowInStatusLine(QWidget *widget, const QString &text);

signals:
    void released();

private:
    TLockWatch();
    QTimer *m_timer;
};

} // namespace rdesk
