#pragma once
// The record selection of the report range dialogs: the sort order of the
// report, the grid in which the user picks records and the counter
// "selected/records"; and what every range dialog does before it shows.

#include "platform/db/DataSet.h"

#include <QDialog>
#include <QWidget>

#include <memory>

namespace Ui {
class TBerAuswFrame;
}

namespace rdesk {

class TPmDBAuswahlGrid;
class TPmDBIndexCombobox;

class TBerAuswFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TBerAuswFrame(QWidget *parent = nullptr);
    ~TBerAuswFrame() override;

    // The dialog's table (grid and sort order).
    void SetDataSet(db::DataSet *dataSet);
    TPmDBAuswahlGrid *Grid() const;
    TPmDBIndexCombobox *IndexCombo() const;
    // True while at least one row is picked (what the dialogs check).
    bool HasSelection = false;

    // Counter := picked rows "/" records; empty while the dataset is closed.
    // With `refresh` the grid's selection is brought in line first.
    void UpdateCounter(bool refresh);
    QString CounterText() const;
    // "Alles markieren/loeschen": all rows picked, or none when all were.
    void btn_AllesClick();
    // A new sort order: sort marks, everything picked again.
    void IndexChanged();

    std::unique_ptr<Ui::TBerAuswFrame> ui;
};

// A report range dialog reads what it shows (its tables refreshed, its
// lists filled) before it shows: exec() runs ReadForShow first, waiting for
// another desk's lock only a moment (BriefLockWaitMs of frame/GridReads.h).
// A lock raises db::ErrLocked to the caller before the dialog is on the
// screen, also when a handler of the tables caught the give-up, so that the
// report command says that another desk writes instead of opening the
// dialog over rows it could not read or naming a table in a box. Shown
// without exec() (show()), it reads when it shows and shows an error.
class TRangeDialog : public QDialog
{
    Q_OBJECT

public:
    using QDialog::QDialog;
    int exec() override;

protected:
    virtual void ReadForShow() {}
    void showEvent(QShowEvent *event) override;

private:
    bool m_readBeforeShow = false;
};

} // namespace rdesk
