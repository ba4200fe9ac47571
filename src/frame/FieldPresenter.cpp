/*
 * Finds the widget that shows a database field, so that the data layer can focus it or name it
 * without knowing the windows. InstallFieldPresenter registers two handlers, and both search anew
 * through FindFieldView on each call, so no widget pointer is kept between calls. Within a window
 * a grid column is preferred to a single control.
 */
#include "frame/FieldPresenter.h"

#include "data/FieldCaption.h"
#include "data/TableChecks.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "frame/childfrm.h"
#include "platform/db/Field.h"

#include <QAbstractButton>
#include <QApplication>
#include <QWidget>

namespace rdesk {

namespace {

TFieldView gridView(QWidget *window, const db::Field &field, bool visibleOnly)
{
    for (TPmDBGrid *grid : window->findChildren<TPmDBGrid *>()) {
        if (grid->DataSet() != &field.Dataset() || (visibleOnly && !grid->isVisible()))
            continue;
        const int column = grid->ColumnOfField(field.FieldName());
        // A grid on the right dataset is still passed over when it lacks the column or hides it,
        // since the user could not see the field there.
        if (column < 0 || grid->isColumnHidden(column))
            continue;
        return {grid, grid->model()->headerData(column, Qt::Horizontal).toString().trimmed(), column};
    }
    return {};
}

QString controlCaption(const QWidget *control)
{
    QString caption = FieldCaption(control);
    if (caption.isEmpty())
        if (const auto *button = qobject_cast<const QAbstractButton *>(control))
            caption = button->text().remove(QLatin1Char('&')).trimmed();
    return caption;
}

TFieldView controlView(QWidget *window, const db::Field &field, bool visibleOnly)
{
    QWidget *control = nullptr;
    // A child form's own binding is asked first; the scan of the edits serves other windows and
    // fields the binding does not know.
    if (auto *child = qobject_cast<TChildForm *>(window))
        control = child->Binding.ControlOf(field);
    if (!control)
        for (TPmDBEdit *edit : window->findChildren<TPmDBEdit *>())
            if (edit->DataField() == &field) {
                control = edit;
                break;
            }
    if (!control || (visibleOnly && !control->isVisible()))
        return {};
    // Column -1 marks a view that is not a grid cell.
    return {control, controlCaption(control), -1};
}

TFieldView viewIn(QWidget *window, const db::Field &field, bool visibleOnly)
{
    TFieldView view = gridView(window, field, visibleOnly);
    if (!view.widget)
        view = controlView(window, field, visibleOnly);
    return view;
}

} // namespace

TFieldView FindFieldView(const db::Field &field)
{
    QList<QWidget *> windows;
    if (QWidget *active = QApplication::activeWindow())
        windows << active;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!windows.contains(w))
            windows << w;
    // Visibility outranks window order: a visible edit in a background window wins over a hidden
    // grid in the active one. Hidden widgets are accepted only in the second pass, after no window
    // had a visible match.
    for (bool visibleOnly : {true, false})
        for (QWidget *window : windows)
            if (TFieldView view = viewIn(window, field, visibleOnly); view.widget)
                return view;
    return {};
}

void FocusFieldView(const TFieldView &view)
{
    if (!view.widget)
        return;
    if (auto *grid = qobject_cast<TPmDBGrid *>(view.widget)) {
        // The column is mapped back to its field before selecting; if that gives none, the grid
        // still gets the focus.
        if (db::Field *field = grid->Model()->FieldOf(view.gridColumn))
            grid->SelectField(field->FieldName());
        grid->setFocus();
        return;
    }
    view.widget->setFocus();
}

void InstallFieldPresenter()
{
    SetFieldFocusHandler([](db::Field &field) { FocusFieldView(FindFieldView(field)); });
    SetFieldCaptionHandler([](db::Field &field) { return FindFieldView(field).caption; });
}

} // namespace rdesk
