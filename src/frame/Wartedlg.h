#pragma once
// The progress box shown during long work: a caption, a text, a status line
// and a progress bar, each repainted at once when it changes, so that the box
// stays current while the work holds the user-interface thread.

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class TWarteBox;
}

namespace rdesk {

class TWarteBox : public QDialog
{
    Q_OBJECT

public:
    // Centred over the active window; caption and text are translated. The
    // caller shows the box, sets its range, steps it and deletes it.
    TWarteBox(QWidget *owner, const QString &caption, const QString &text);
    ~TWarteBox() override;

    // Step := `step`, range 0 .. `max`, position 0.
    void SetRange(int step, int max);
    // Advances the progress bar by its step; it stops at the maximum.
    void StepIt();
    // The status line (translated).
    void SetText(const QString &text);
    // The text above it (translated).
    void SetSubText(const QString &text);

    int Position() const;
    int Maximum() const;
    int Step() const { return m_step; }
    QString Text() const;
    QString SubText() const;

    // A box of work that may be cancelled shows "Abbrechen" and then takes
    // the user's input alone (application-modal) while the work runs.
    void SetCancellable(bool cancellable);
    // True once "Abbrechen" was clicked; lets the box handle the clicks that
    // are waiting.
    bool Cancelled();

    // The box cannot be closed by the user: it goes when the work is done
    // (or, when it can be cancelled, by "Abbrechen").
    void reject() override {}

private:
    // Repaints `part` now; the first time, lets the window system show the box.
    void PaintNow(QWidget *part);

    std::unique_ptr<Ui::TWarteBox> ui;
    int m_step = 1;
    bool m_cancelled = false;
};

} // namespace rdesk
