#pragma once
// The range dialog of the course and control frequency reports: summed up by
// courses (optionally with a line per category) or by controls, and which
// courses or controls. Kept by its window for the window's life, so the
// marks stay as the user left them.

#include "entries/dialogs/BerDialog.h"

#include <memory>

namespace Ui {
class TBereichRlyBahnTzForm;
}

namespace rdesk {

class TBerAuswFrame;

class TBereichRlyBahnTzForm : public TBereichDialog
{
    Q_OBJECT

public:
    explicit TBereichRlyBahnTzForm(QWidget *owner);
    ~TBereichRlyBahnTzForm() override;

    // Which report: controls ("Postens") or courses ("Bahnen").
    bool ByControls() const;
    // With a line per category under each course.
    bool KatEinzeln() const;
    void SetByControls(bool on);
    void SetKatEinzeln(bool on);
    TBerAuswFrame *CourseFrame() const;
    TBerAuswFrame *ControlFrame() const;
    // The marked courses (BahnNr) or controls (CodeNr) of the visible
    // frame, in the order the dialog hands them out.
    QList<int> MarkedNumbers();
    // The course frame shows for "Bahnen", the control frame for "Postens".
    void rb_TypClick();

    db::Table BahnenDB;
    db::Table PosBesDB;
    std::unique_ptr<Ui::TBereichRlyBahnTzForm> ui;
};

} // namespace rdesk
