#pragma once
// "Ersatzposten": the spare controls of the event, pairs of the replaced
// control's code and the code of the unit that replaces it. Every punch
// check after a change accepts the spare code at the replaced control's
// places; cards evaluated before are checked again by the code check of the
// card evaluation. The rules of a pair are those of PosReservRules.

#include "frame/childfrm.h"

#include <memory>

namespace Ui {
class TRlyZielPosReservForm;
}

namespace rdesk {

// Field ids of the report columns.
enum TPosReservReportField : int { RfPosReservCodeNr = 61, RfPosReservReserveCodeNr = 72 };

class TRlyZielPosReservForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 5110;

    TRlyZielPosReservForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyZielPosReservForm() override;

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void ChildDBNewRecord() override;
    void BeforePostCheck() override;
    void BuildReport() override;
    void ReportRowHook(QString &text) override;

    // The controls of the event (read only) and the second cursor of the
    // uniqueness checks.
    db::Table PosBesDB, PairsDB;
    std::unique_ptr<Ui::TRlyZielPosReservForm> ui;
};

} // namespace rdesk
