#pragma once
// The control network: the controls of the event (table PosBes) with code,
// kind, text description and the symbols of their IOF description. A code
// must lie in the range of its kind and be unique; a code that a course, a
// course part or a spare-control pair still uses can be neither changed nor
// deleted.
//
// Reports of the controls marked in the range dialog: the control list (1)
// and the courses and categories of each control (3).

#include "frame/childfrm.h"

#include <memory>

namespace Ui {
class TRlyBahnPostennetzForm;
}

namespace rdesk {

class TPmFieldEXInteger;
class TBereichPostenForm;

class TRlyBahnPostennetzForm : public TChildForm
{
    Q_OBJECT

public:
    TRlyBahnPostennetzForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyBahnPostennetzForm() override;

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void BeforePostCheck() override;
    void BeforeDeleteCheck() override;
    void ChildDBBeforeInsert() override;
    void ChildDBNewRecord() override;
    void miSuchenClick() override;
    void UpdateActions() override;
    void CreateRangeDialog() override;
    bool AskReportRange() override;
    void ConfigureReportGrid() override;
    void BuildReport() override;

    // Report kind 3: courses and categories per control.
    void miRptBahnenClick();
    // The control's row of layout line 1 (report kinds 1 and 3).
    void AddPostenZeile(int code);
    // The closing rows: a blank row, the number of controls listed and of
    // all controls, a blank row.
    void AddTotalRows(int listed);

    // Refuses (message, focus on the code, silent abort) when `code` is used
    // by a course start, a course part or a spare-control pair.
    virtual void CheckCodeInUse(int code);

    db::Table BahnenDB;
    db::Table BahnTeilDB;
    db::Table KatDB;
    db::Table PosReservDB;
    QAction *miRptBahnen = nullptr;
    TBereichPostenForm *RangeDialog = nullptr;
    std::unique_ptr<Ui::TRlyBahnPostennetzForm> ui;

private:
    int m_oldCode = -1;
    int m_newCode = 1;
    TPmFieldEXInteger *m_code = nullptr;
};

} // namespace rdesk
