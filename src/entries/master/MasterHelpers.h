#pragma once
// Small helpers of the windows of categories, clubs and the archive: grid
// columns from a description (field, title key, width in characters) and
// choosers of one record of a table by its key.

#include "frame/PmDBGrid.h"

#include <QComboBox>
#include <QList>
#include <QString>

#include <functional>

namespace rdesk {

struct TColumnSpec
{
    QString field;
    QString title;        // translated when shown
    int chars = 10;       // width in average characters
    bool readOnly = false;
    TColumnButtonStyle button = cbsAuto;
};

// The fields' display labels become the titles (what lookups and messages
// name); call it once the dataset is open.
void SetColumnLabels(db::DataSet &dataSet, const QList<TColumnSpec> &specs);
// Gives the grid exactly these columns, in this order (the design layout
// that a reset of the columns returns to), titles translated. Windows call
// it right after setting up their form, so that the grid never shows a
// bare field name, and again once the field editors are in place.
void SetGridColumns(TPmDBGrid &grid, const QList<TColumnSpec> &specs);

// Fills `combo` with an empty entry (key -1) and one entry per record of
// `table` (opened here when closed), in the table's order: the text
// `text(table)`, the key the integer value of `keyField`.
void FillKeyCombo(QComboBox &combo, db::DataSet &table, const QString &keyField,
                  const std::function<QString(db::DataSet &)> &text);
// The key of the chosen entry; -1 for the empty entry or none.
int ComboKey(const QComboBox &combo);
// Chooses the entry of `key` (the empty entry when there is none).
void SelectComboKey(QComboBox &combo, int key);

} // namespace rdesk
