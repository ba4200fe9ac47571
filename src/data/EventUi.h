#pragma once
// What the event database object needs of the user interface while it opens,
// converts and checks events: a progress box, the question how old runner
// names are to be split, and the event settings dialog.
//
// The data layer cannot reach the windows (they are built on top of it), so
// the program hands the frame's implementation to the event database object
// when it creates it (see data/EventServices.h). Without one (command-line
// tools, tests that do not care) a quiet default is used: no progress box,
// names split as "Nachname Vorname", no settings dialog.

#include "data/NameSplit.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace rdesk {

// A modeless progress box: a caption, a label above the bar, the bar and a
// status line below it. Texts are translated by the box.
class IProgressBox
{
public:
    virtual ~IProgressBox() = default;
    virtual void Show() = 0;
    virtual void Hide() = 0;
    // Step := `step`, range 0 .. `max`, position 0.
    virtual void SetRange(int step, int max) = 0;
    // Advances the bar by its step (never past the maximum).
    virtual void StepIt() = 0;
    // The status line below the bar.
    virtual void SetText(const QString &text) = 0;
    virtual QString Text() const = 0;
    // The label above the bar.
    virtual void SetSubText(const QString &text) = 0;
    // Work that may be given up shows "Abbrechen" on the box; Cancelled()
    // tells whether it was clicked (boxes without the button: never).
    virtual void SetCancellable(bool) {}
    virtual bool Cancelled() { return false; }
};

class IEventUi
{
public:
    virtual ~IEventUi() = default;
    // A progress box owned by the main window with the (untranslated)
    // caption and label; not yet shown.
    virtual std::unique_ptr<IProgressBox> CreateProgressBox(const QString &caption, const QString &text) = 0;
    // Asks how the names are to be split; `sampleNames` are stored names the
    // user can page through.
    virtual TNameSplitChoice AskNameSplit(const QStringList &sampleNames) = 0;
    // The event settings dialog on the open event, centred over the main
    // window, with the (translated) caption.
    virtual void EditEventSettings(const QString &caption) = 0;
};

// The quiet default.
IEventUi &QuietEventUi();

} // namespace rdesk
