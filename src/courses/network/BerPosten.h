#pragma once
// The range dialog of the control network's reports: which controls. Made
// once with its window, every control marked, and kept, so a selection stays
// as the user left it.

#include "entries/dialogs/BerDialog.h"

#include <memory>

namespace Ui {
class TBereichPostenForm;
}

namespace rdesk {

class TBerAuswFrame;

class TBereichPostenForm : public TBereichDialog
{
    Q_OBJECT

public:
    explicit TBereichPostenForm(QWidget *owner);
    ~TBereichPostenForm() override;

    TBerAuswFrame *Frame() const;
    // The codes of the marked controls, in key order.
    QList<int> MarkedCodes();

    db::Table PosBesDB;
    std::unique_ptr<Ui::TBereichPostenForm> ui;
};

} // namespace rdesk
