#pragma once
// Where the windows show a field of a table: the column of a data grid or a
// bound control. A check of the data layer that refuses a field names it by
// the caption found here and puts the cursor there (see data/TableChecks.h).

#include <QString>

class QWidget;

namespace rdesk {

namespace db {
class Field;
} // namespace db

// The widget that shows `field` in the active window, else in any other
// window (a visible one first), with the caption the user reads there: the
// grid column's title or the control's label. `gridColumn` is the grid's
// column for a grid, else -1.
struct TFieldView
{
    QWidget *widget = nullptr;
    QString caption;
    int gridColumn = -1;
};
TFieldView FindFieldView(const db::Field &field);

// Moves the keyboard focus to the field: the grid's cell of the current row,
// or the control.
void FocusFieldView(const TFieldView &view);

// Makes the data layer's checks name and focus fields through the two
// functions above. Every child window installs it when it is made.
void InstallFieldPresenter();

} // namespace rdesk
