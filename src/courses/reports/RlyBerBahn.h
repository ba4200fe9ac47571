#pragma once
// The range dialog of the course reports: which courses a report covers.

#include "entries/dialogs/BerDialog.h"

#include <memory>

namespace Ui {
class TBereichRlyBahnForm;
}

namespace rdesk {

class TBerAuswFrame;

class TBereichRlyBahnForm : public TBereichDialog
{
    Q_OBJECT

public:
    explicit TBereichRlyBahnForm(QWidget *owner);
    ~TBereichRlyBahnForm() override;

    TBerAuswFrame *Frame() const;
    // The numbers of the marked courses, in the frame's order.
    QList<int> MarkedBahnNrs();
    // Number of courses in the table.
    int CourseCount();

    db::Table BahnenDB;
    std::unique_ptr<Ui::TBereichRlyBahnForm> ui;
};

} // namespace rdesk
