#pragma once
// "Chips zuordnen": runners get their card numbers before the race. The
// operator types a team's start number and a leg (or scans a barcode with
// both), then puts the runner's card on the reader (or types its number);
// the card number goes into the runner record and every assignment is
// logged in the rolling log grid. The window owns the reader driver of the
// event's chip system (Emit for ChipSystem 0, SportIdent otherwise).

#include "finish/chips/ChipAssign.h"

#include "devices/emit/EmitDriv.h"
#include "frame/childfrm.h"
#include "platform/db/Table.h"

#include <QPointer>

#include <memory>

namespace Ui {
class TRlyZielSIKartenzuordnenForm;
}

class QAction;
class QMenu;

namespace rdesk {

class TReportPreview;
class TSIV3LeseTreiber;
class TXstTreiber;

class TRlyZielSIKartenzuordnenForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 5015;

    TRlyZielSIKartenzuordnenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyZielSIKartenzuordnenForm() override;

    db::Table TeilnStDB, OtherTeilnStDB, ClubDB, KatDB;

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void UpdateActions() override;
    void FocusFirstField() override;
    void CancelRecord() override;
    void TranslateForm() override;

    // The log layout (report 0); a missing one stops the opening.
    void LoadLogLayout();
    // The driver's "cards ready".
    void WMDrvData();
    // A card number taken from the reader: into the card field, assigned,
    // acknowledged to the SportIdent station.
    void TakeChip();
    // The one step that writes: check, write, log, empty the input line.
    void AssignChip();
    // The log row of the assignment just written.
    void AddZuordnungZeile();
    void cb_BarcodeClick();
    void miSIRestartClick();
    void miCommCfgClick();

    bool IsEmit() const { return m_emit; }
    TSIV3LeseTreiber *SIDriver() const;
    TEmitTreiber *EmitDriver() const { return m_emitDriver; }
    int LastChip() const { return m_lastChip; }
    TReportGrid *ReportGrid = nullptr;
    TReportPreview *ReportGridView = nullptr;
    QAction *miSIRestart = nullptr, *miCommCfg = nullptr;
    QAction *miLogDrucken = nullptr, *miLogPublizieren = nullptr, *miLogLayout = nullptr;
    QMenu *miChipSystem = nullptr, *miLogFenster = nullptr;

    Ui::TRlyZielSIKartenzuordnenForm *Form() const { return ui.get(); }

private:
    void createDriver();
    void startSession();
    void refused(TChipField field);

    std::unique_ptr<Ui::TRlyZielSIKartenzuordnenForm> ui;
    std::unique_ptr<TChipAssign> m_assign;
    std::unique_ptr<TXstTreiber, void (*)(TXstTreiber *)> m_siDriver;
    QPointer<TEmitTreiber> m_emitDriver;
    bool m_emit = false;
    int m_lastChip = 0;
};

} // namespace rdesk
