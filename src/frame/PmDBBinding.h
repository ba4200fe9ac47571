#pragma once
// Binds the data-aware controls of a window to the fields of its tables.
//
// A control names its field in the .ui file: `TPmDBEdit` has the property
// `Field`; any other line edit, check box, text box or label gets the dynamic
// property "Field" (in Designer: a string property added to the widget). A
// control of another table than the window's main table names it in
// "DataTable". Grids name their columns in `FieldNames`.
//
// The binding loads every control from its field whenever the record
// changes, puts the dataset into edit mode when the user types, and stores a
// control's text through the field (and its field editor, which checks it)
// when the control is left or the record is posted. A control that names a
// field its table does not have is an error of the window: Bind raises it.
//
// CheckUiBindings reads a .ui file and lists every binding whose field the
// table does not have; the tests run it over every .ui file of the program.
// The table of a form is its property "MainTable" (on the form's top widget);
// the calculated fields the window adds to that table are named in the
// form's property "CalcFields".

#include "platform/db/DataSet.h"
#include "platform/db/TableDef.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QWidget;

namespace rdesk {

class TPmDBBinding : public QObject
{
    Q_OBJECT

public:
    explicit TPmDBBinding(QObject *parent = nullptr);

    // Binds the controls below `root`: those without "DataTable" to `main`,
    // the others to `others[DataTable]`. Datasets must be open. Raises
    // db::EDatabaseError naming control and field for a missing field or table.
    void Bind(QWidget *root, db::DataSet &main, const QHash<QString, db::DataSet *> &others = {});
    void Unbind();

    // Every control shows its field's edit text (empty without a record).
    void LoadControls();
    // Writes the text of every control that differs from its field into the
    // record (the dataset goes into edit mode first). A refused text (field
    // editor message, silent abort) puts the focus on its control and passes on.
    void UpdateRecord();
    // A control of a record being edited shows another text than its field:
    // typed and not stored yet.
    bool ControlsChanged() const;
    // Names of the bound fields ("Table.Field" for other tables).
    QStringList BoundFields() const;
    // The control bound to `field`; null when none is.
    QWidget *ControlOf(const db::Field &field) const;
    int Count() const { return int(m_links.size()); }

private:
    struct Link
    {
        QPointer<QWidget> control;
        QPointer<db::DataSet> dataSet;
        QString fieldName;
        QString table;
    };

    void connectDataSet(db::DataSet *ds);
    void load(const Link &link);
    bool store(const Link &link);
    void beginEdit(const Link &link);
    void showTyped(const Link &link, const QString &typed, int cursor);
    static QString controlText(const QWidget *w);

    QList<Link> m_links;
    QList<QPointer<db::DataSet>> m_dataSets;
    // The text each edit was given when its field was loaded last.
    QHash<const QWidget *, QString> m_loaded;
    bool m_loading = false;
    QList<QPointer<QWidget>> m_refused; // controls whose edit was refused, showing what was typed
};

struct TUiBindingProblem
{
    QString uiFile;
    QString control;
    QString table;
    QString field;
};

// The bindings of the .ui file that name a field (or table) that does not
// exist. `tableDef` gives the definition of a table by name (null: unknown).
QList<TUiBindingProblem> CheckUiBindings(const QString &uiFile,
                                        const std::function<const db::TableDef *(const QString &)> &tableDef);

} // namespace rdesk
