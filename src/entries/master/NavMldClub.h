#pragma once
// The clubs of the open event: number, place (`Ort`), short name (`Abk`),
// nation, up to three addresses, two free numbers and two free texts.
//
// Club 0 is the club of the vacant places: it can be edited but neither
// renumbered nor deleted. A club that teams use cannot be deleted or
// renumbered; a deleted club takes its addresses with it (one transaction).
// With the setting `ArchiveCopyClubno` (club numbers come from the archive)
// clubs entered by hand are numbered from 90001.

#include "frame/childfrm.h"

#include <memory>

namespace Ui {
class TNavMldClubForm;
}

namespace rdesk {

class ILabelJob;
class TBereichClubForm;
class TPmFieldEXInteger;

// The first number of clubs entered by hand while club numbers are taken
// over from the archive.
constexpr int FirstOwnClubNr = 90001;

class TNavMldClubForm : public TChildForm
{
    Q_OBJECT

public:
    TNavMldClubForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TNavMldClubForm() override;

    // ---- Hooks ---------------------------------------------------------------
    void BeforePostCheck() override;
    void BeforeDeleteCheck() override;
    void DeleteRecord() override;
    void CloseTables() override;
    void BuildReport() override;
    void ReportRowHook(QString &text) override;
    // Line 1 always; line 2 (addresses) when the list shows an address.
    void ConfigureReportGrid() override;
    void FillLabels() override;
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;
    void InitView() override;
    void AttachTables() override;
    void OpenTables() override;
    void ChildDBBeforeInsert() override;
    void ChildDBNewRecord() override;
    void CreateRangeDialog() override;
    bool AskReportRange() override;
    void miSuchenClick() override;

    // The address button of column `column` of the grid: the address dialog
    // for that address of the current club; the number it returns goes into
    // the club's field (-1 after the address was deleted).
    void ChildDBGridEditButtonClick(int column);
    // The seven optional columns, by their settings flag.
    enum TOptionalColumn { ocAddress1, ocAddress2, ocAddress3, ocNum1, ocNum2, ocText1, ocText2, ocCount };
    void ShowGridColumnClick(TOptionalColumn column);

    // Labels of the report's clubs into `job`: per club one label for each
    // address the list shows (none when it shows no address).
    void FillLabelsInto(ILabelJob &job);
    // The club's label fields of RptDB's club, then the fields of its
    // address `kind` (1..3) when it has that address.
    virtual void FillClubAddressLabel(ILabelJob &job, int kind);

    // The addresses the club list shows (the range dialog's address boxes,
    // which start with the settings ClubShowAddress .. ClubShowAddress3).
    bool ReportAddresses[3] = {true, false, false};

    // The range of the club reports, created once and kept.
    TBereichClubForm *RangeDialog = nullptr;
    db::Table TeilnDB;
    db::Table AdressDB;
    QAction *miShowColumn[ocCount] = {};
    std::unique_ptr<Ui::TNavMldClubForm> ui;

private:
    void ChildDBBeforeEdit();
    void applyColumnChoices();
    bool &columnFlag(TOptionalColumn column);

    int m_oldClubNr = -1;
    int m_proposal = 1;
    TPmFieldEXInteger *m_editors[3] = {};
};

} // namespace rdesk
