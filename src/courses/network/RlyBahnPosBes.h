#pragma once
// The control network: the controls of the event (table PosBes) with code,
// kind, text description and the symbols of their IOF description. A code
// must lie in the range of its kind and be unique; a code that a course, a
// course part or a spare-control pair still uses can be neither changed nor
// deleted.
//
// The symbol columns show the symbols as pictures; they are entered through
// the symbol palette, which follows the cell focus into a symbol column, and
// for a marked-route row through the marked-route dialog (a click on one of
// its symbol cells).
//
// Reports of the controls marked in the range dialog: the control list (1),
// the IOF description sheet of the controls (2) and the courses and
// categories of each control (3).

#include "frame/childfrm.h"

#include <QHash>

#include <functional>
#include <memory>
#include <utility>

namespace Ui {
class TRlyBahnPostennetzForm;
}

namespace rdesk {

class TPmFieldEXInteger;
class TBereichPostenForm;
class TIOFSheetBox;
class TIOFSymPalette;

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
    void SwitchToReportMode() override;
    void SwitchToWorkMode() override;
    void ChildSrcDataChange() override;

    // Report kind 2: the IOF description sheet of the marked controls.
    void miReportIOFSymClick();
    // Print: the sheet in kind 2, else the report grid.
    void miPrintClick();

    // The cell focus entered a column (or the row changed): the palette for
    // a symbol column of a control or start row, else none.
    void ChildDBGridColEnter();
    // A click on a cell: a symbol cell of a marked-route row opens the
    // marked-route dialog.
    void ChildDBGridCellClick(int column);
    // The symbol cells are not typed into, so the grid gives a click on them
    // no cell focus: the window takes the click itself. A click moves the
    // cell focus there (which shows the palette of a control row) and on a
    // marked-route row opens its dialog, as Space and F2 do from the keyboard.
    bool eventFilter(QObject *watched, QEvent *event) override;
    // True for the fields IOFSymC..IOFSymH.
    static bool IsSymbolField(const QString &fieldName);
    // Runs the marked-route dialog on the current row (tests replace it).
    std::function<bool(db::DataSet &posBes)> EditRoute;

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
    QAction *miReportIOFSym = nullptr;
    TIOFSymPalette *Palette = nullptr;
    TIOFSheetBox *IOFBox = nullptr;
    TBereichPostenForm *RangeDialog = nullptr;
    std::unique_ptr<Ui::TRlyBahnPostennetzForm> ui;

protected:
    void hideEvent(QHideEvent *event) override;

private:
    QString cellText(int row, const QString &field);
    // The symbol cell under the mouse (invalid elsewhere).
    QModelIndex symbolCellAt(const QPoint &pos) const;
    // Opens the marked-route dialog of the current row once the event that
    // asked for it is done.
    void openRouteLater(int column);
    // A new control's description follows the code typed while it still is
    // the description proposed for the code before.
    void ChildDBCodeNrChange();

    // The symbol texts last painted, per row id and field.
    QHash<std::pair<qint64, int>, QString> m_painted;
    int m_oldCode = -1;
    int m_newCode = 1;
    // The description a new record was given for its code (empty: none).
    QString m_proposedBes;
    TPmFieldEXInteger *m_code = nullptr;
};

} // namespace rdesk
