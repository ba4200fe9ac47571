#pragma once
// The range dialog of category reports: which categories a report covers.

#include "entries/dialogs/BerDialog.h"

#include <memory>

namespace Ui {
class TBereichKatForm;
}

namespace rdesk {

class TBerAuswFrame;

class TBereichKatForm : public TBereichDialog
{
    Q_OBJECT

public:
    // `archive`: the archive's categories (ArKat), else the event's (Kat).
    TBereichKatForm(QWidget *owner, bool archive);
    ~TBereichKatForm() override;

    TBerAuswFrame *Frame() const;
    // The numbers of the marked categories, in the dialog's order; the
    // dialog's table stands on the last of them.
    QList<int> MarkedKatNrs();

    db::Table KatDB;
    std::unique_ptr<Ui::TBereichKatForm> ui;
};

} // namespace rdesk
