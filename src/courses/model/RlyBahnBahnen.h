#pragma once
// The courses window: the courses of the event in the upper grid, the part
// rows (one per part and variant letter) of the current course in the lower
// grid. Saving a course adjusts its part rows in the same transaction; the
// controls of a part variant are edited in TBahnPostenForm (double click or
// Enter on the "Postens" cell).

#include "frame/childfrm.h"

#include <QPointer>

#include <memory>
#include <vector>

class QAction;

namespace Ui {
class TRlyBahnBahnenForm;
}

namespace rdesk {

class TBahnPostenForm;
class TBereichRlyBahnForm;
class TBereichRlyKombiForm;
class TCoursePartsKeeper;
class TDetailRows;
class TIOFSheetBox;
class TPmDBGrid;
class TPmFieldEXInteger;

class TRlyBahnBahnenForm : public TChildForm
{
    Q_OBJECT

public:
    TRlyBahnBahnenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyBahnBahnenForm() override;

    // ---- Hooks of the child window ---------------------------------------------
    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void UpdateActions() override;
    void RefreshData() override;
    void FocusFirstField() override;
    void BeforePostCheck() override;
    void BeforeDeleteCheck() override;
    void PostRecord() override;
    void CancelRecord() override;
    void DeleteRecord() override;
    void SaveGridLayout() override;
    void LoadGridLayout() override;
    void ResetGridLayout() override;
    void ChildDBBeforeInsert() override;
    void ChildDBNewRecord() override;
    void ChildSrcDataChange() override;
    void ChildSrcStateChange() override;
    void ChildDBAfterCancel() override;
    void ChildDBAfterPost() override;
    // The course or its part row being edited has changes.
    bool RecordModified() const override;

    // ---- Reports: 1 course list, 2 symbol sheets, 3 text descriptions ----------
    void CreateRangeDialog() override;
    bool AskReportRange() override;
    void ConfigureReportGrid() override;
    void BuildReport() override;
    void SwitchToWorkMode() override;
    void UpdateActions2();
    // "Bericht": the course list.
    void miReportCourseListClick();
    // "Postenbeschreibungen": symbol sheets or text, as CDescType says.
    void miReportIOFSymClick();
    // Print: the sheets in mode 2, else the report grid.
    void miPrintClick();
    // The courses of the last course list (the courses the interface files write).
    std::vector<int> ListedCourses() { return ReportIds(); }

    // ---- Interface files of the course list --------------------------------------
    // "Standard-Format": the course file of the listed courses.
    void miInterfaceStandardClick();
    // "Export SIManager": one course per forking combination, for SportIdent's
    // course software; the mark holds for this one command.
    void miExportSIManagerClick();
    void WriteInterfaceFile() override;
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;
    QAction *miInterfaceStandard = nullptr;
    QAction *miExportSIManager = nullptr;
    bool ExportSI = false;

    // ---- Commands ------------------------------------------------------------------
    void miSuchenClick() override;
    void miBahnDuplizierenClick();
    void miBahnteilCopyClick();
    void miBAhnTeilPasteClick();
    // Opens the control sequence of the current part row.
    void BahnTeilDBGridEditButtonClick();
    // The part filter follows the current course (emptied while inserting).
    void SetBahnTeilFilter();

    // ---- Tables and components ------------------------------------------------------
    db::Table BahnTeilDB;   // the part list: rows of the current course
    db::Table BahnTeil2DB;  // second part cursor: copy and paste, duplicates, adjusting
    db::Table PosBesDB;
    db::Table KatDB;
    db::Table SITeilnDB;
    TPmDBGrid *BahnteilDBGrid = nullptr;
    QAction *miBahnDuplizieren = nullptr;
    QAction *miBahnteilCopy = nullptr;
    QAction *miBAhnTeilPaste = nullptr;
    QAction *miReportIOFSym = nullptr;
    TBereichRlyBahnForm *BahnRangeDialog = nullptr;
    TBereichRlyKombiForm *KombiRangeDialog = nullptr;
    TIOFSheetBox *IOFBox = nullptr;
    TBahnPostenForm *BahnPostenForm = nullptr;
    TCoursePartsKeeper *PartsKeeper = nullptr;
    bool CardsRead = false;
    std::unique_ptr<Ui::TRlyBahnBahnenForm> ui;

private:
    void attachCalcFields();
    void hookPartTable();
    void bahnenCalcFields();
    void bahnTeilCalcFields();
    void setupColumns();
    void switchGrids();
    // Variant A for the runners of every leg on course `bahnNr` (one variant).
    void fillSingleVariants(int bahnNr);
    // Points the part table at the current course and reads its rows.
    void readParts();

    int m_oldNr = -1;          // course number before the current edit
    int m_newNr = 1;
    int m_zielStr = -1, m_zielTyp = 0, m_startCode = -1, m_anzTb = -1, m_anzVar = -1;
    bool m_postingParts = false;
    bool m_canPaste = false;
    int m_filteredNr = -2;     // course number of the part filter; -1 while inserting
    TDetailRows *m_parts = nullptr; // the part rows of the current course
    TPmFieldEXInteger *m_editors[6] = {};
};

} // namespace rdesk
