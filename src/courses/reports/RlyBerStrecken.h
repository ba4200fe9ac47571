#pragma once
// The leg-runner dialog of the descriptions per runner: every runner of
// every team in a memory table, several of them marked; all runners of one
// leg can be marked at once. The rows are made when the dialog is built;
// showing it again takes only the card numbers anew.

#include "courses/reports/BahnReports.h"
#include "entries/dialogs/BerDialog.h"
#include "platform/db/MemTable.h"

#include <memory>

namespace Ui {
class TBereichRlyStreckenForm;
}

namespace rdesk {

class TBerAuswFrame;

class TBereichRlyStreckenForm : public TBereichDialog
{
    Q_OBJECT

public:
    explicit TBereichRlyStreckenForm(QWidget *owner);
    ~TBereichRlyStreckenForm() override;

    TBerAuswFrame *Frame() const;
    void FillMemTable();
    void FormShow() override;
    // Marks exactly the runners of the leg in fld_LNrAusw.
    void btn_SelectLNrClick();
    // A new order: the frame's own change (order, all marked, counter).
    void fr_Teilnfld_AuswIndexChange(int index);
    void btn_OKClick();
    // The marked runners in the table's current order.
    QList<TLegRunner> MarkedRunners();

    db::MemTable TeilnStMemDB;
    db::Table TeilnDB, TeilnStDB, ClubDB, KatDB;
    std::unique_ptr<Ui::TBereichRlyStreckenForm> ui;

private:
    bool m_creating = true;
};

} // namespace rdesk
