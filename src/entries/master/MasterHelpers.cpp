/*
 * Turns column descriptions into field labels and grid columns, and lets a combo box stand for one
 * record of a table by storing each record's key as the entry's data.
 */
#include "entries/master/MasterHelpers.h"

#include "data/PmMLComp.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>

namespace rdesk {

void SetColumnLabels(db::DataSet &dataSet, const QList<TColumnSpec> &specs)
{
    for (const TColumnSpec &s : specs)
        dataSet.FieldByName(s.field).SetDisplayLabel(s.title);
}

void SetGridColumns(TPmDBGrid &grid, const QList<TColumnSpec> &specs)
{
    const QFontMetrics metrics(grid.font());
    const int charWidth = metrics.averageCharWidth();
    const QFontMetrics titleMetrics(grid.horizontalHeader()->font());
    QList<TPmDBColumn> columns;
    for (const TColumnSpec &s : specs) {
        // The widest of three needs wins. For 4 characters, an average width of 7, a W of 11 and a
        // title of 30 pixels, that is max(38, 42, 54) = 54.
        TPmDBColumn c;
        c.FieldName = s.field;
        c.Title = Translate(s.title);
        // Room for the characters of the field (a short field such as a
        // nation code in capitals, wider than the average) and the title.
        c.Width = std::max({s.chars * charWidth + 10, titleMetrics.horizontalAdvance(c.Title) + 12,
                            s.chars <= 6 ? metrics.horizontalAdvance(QString(s.chars, QLatin1Char('W'))) + 10 : 0});
        c.ReadOnly = s.readOnly;
        c.ButtonStyle = s.button;
        columns << c;
    }
    grid.SetColumns(columns);
}

void FillKeyCombo(QComboBox &combo, db::DataSet &table, const QString &keyField,
                  const std::function<QString(db::DataSet &)> &text)
{
    combo.clear();
    // The empty entry must stay at index 0: the preselection below and the fallback of
    // `SelectComboKey` both address it by that position.
    combo.addItem(QString(), -1);
    if (!table.Active())
        table.Open();
    table.First();
    // Leaves the table's cursor at the end, so callers must position it again before they read
    // fields.
    while (!table.Eof()) {
        combo.addItem(text(table), table.FieldByName(keyField).AsInteger());
        table.Next();
    }
    combo.setCurrentIndex(0);
}

int ComboKey(const QComboBox &combo)
{
    const QVariant key = combo.currentData();
    return key.isValid() ? key.toInt() : -1;
}

void SelectComboKey(QComboBox &combo, int key)
{
    const int i = combo.findData(key);
    combo.setCurrentIndex(i < 0 ? 0 : i);
}

} // namespace rdesk
