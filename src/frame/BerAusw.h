#pragma once
// The record selection of the report range dialogs: the sort order of the
// report, the grid in which the user picks records and the counter
// "selected/records".

#include "platform/db/DataSet.h"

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

} // namespace rdesk
