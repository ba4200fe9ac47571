/*
 * Ties the controls of a window to the fields of its data sets in both directions. Controls carry
 * a field name as a property; binding turns these into links, and from then on the data sets'
 * signals show the current record in the controls, while the controls' signals start an edit and
 * store the content. A loading flag, held while the program changes a control, keeps that change
 * from being taken for typing. Independent of this, a checker reads a .ui file as XML and reports
 * field names that the table definitions lack, using the same property names but no live widgets.
 */
#include "frame/PmDBBinding.h"

#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>
#include <QXmlStreamReader>

namespace rdesk {

namespace {

// Bind reads these properties from live widgets and CheckUiBindings reads them from the XML, so
// the spelling must match the one in the .ui files.
const char *const FieldProperty = "Field";
const char *const TableProperty = "DataTable";

} // namespace

TPmDBBinding::TPmDBBinding(QObject *parent)
    : QObject(parent)
{
}

// A control without a DataTable belongs to `main`; otherwise its table name is the key into
// `others`. An unknown table or field throws, and the links made before it stay until the next
// Unbind.
void TPmDBBinding::Bind(QWidget *root, db::DataSet &main, const QHash<QString, db::DataSet *> &others)
{
    // Without this a second Bind would connect the same controls twice and store twice per change.
    Unbind();
    const QList<QWidget *> widgets = root->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        const QString field = w->property(FieldProperty).toString();
        if (field.isEmpty())
            continue;
        const QString table = w->property(TableProperty).toString();
        db::DataSet *ds = &main;
        if (!table.isEmpty()) {
            ds = others.value(table);
            if (!ds)
                throw db::EDatabaseError(QStringLiteral("%1: Tabelle %2 nicht vorhanden").arg(w->objectName(), table));
        }
        db::Field *f = ds->FindField(field);
        if (!f)
            throw db::EDatabaseError(QStringLiteral("%1: Feld '%2' nicht gefunden").arg(w->objectName(), field));
        // The lambdas below capture the link by value, so they do not depend on the entry in
        // m_links.
        Link link{w, ds, field, table};
        if (auto *dbEdit = qobject_cast<TPmDBEdit *>(w))
            dbEdit->SetDataField(f);
        if (auto *edit = qobject_cast<QLineEdit *>(w)) {
            // textEdited is not emitted for setText, so showing a record does not start an edit.
            connect(edit, &QLineEdit::textEdited, this, [this, link] { beginEdit(link); });
            connect(edit, &QLineEdit::editingFinished, this, [this, link] {
                // Queued, so that the focus returns after the focus change that raised
                // editingFinished has run its course.
                if (!m_loading && !store(link))
                    QMetaObject::invokeMethod(link.control, "setFocus", Qt::QueuedConnection);
            });
        } else if (auto *box = qobject_cast<QCheckBox *>(w)) {
            // clicked is not emitted by setChecked. The box has already changed when it arrives,
            // so a refused store loads the field's state back.
            connect(box, &QCheckBox::clicked, this, [this, link] {
                if (!m_loading && !store(link))
                    load(link);
            });
        } else if (auto *text = qobject_cast<QPlainTextEdit *>(w)) {
            // textChanged also comes from program changes, hence the m_loading test. Nothing is
            // stored on leaving this control; its text reaches the field through UpdateRecord.
            connect(text, &QPlainTextEdit::textChanged, this, [this, link] {
                if (!m_loading)
                    beginEdit(link);
            });
        } else if (auto *combo = qobject_cast<QComboBox *>(w)) {
            connect(combo, &QComboBox::textActivated, this, [this, link] {
                if (!m_loading && !store(link))
                    load(link);
            });
        }
        m_links << link;
        connectDataSet(ds);
    }
    LoadControls();
}

// Naming `this` as receiver removes the binding's own connections and leaves those of other
// listeners. The edits are given a null field so that they do not keep one from the former
// binding.
void TPmDBBinding::Unbind()
{
    for (const Link &l : m_links) {
        if (l.control)
            disconnect(l.control, nullptr, this, nullptr);
        if (auto *dbEdit = qobject_cast<TPmDBEdit *>(l.control.data()))
            dbEdit->SetDataField(nullptr);
    }
    for (const auto &ds : m_dataSets) {
        if (ds)
            disconnect(ds, nullptr, this, nullptr);
    }
    m_links.clear();
    m_dataSets.clear();
    m_loaded.clear();
}

// Connects a data set once, however many controls show it. The reload walks m_links when the
// signal arrives, so controls linked later are covered too.
void TPmDBBinding::connectDataSet(db::DataSet *ds)
{
    for (const auto &known : m_dataSets) {
        if (known == ds)
            return;
    }
    m_dataSets << ds;
    auto reload = [this, ds] {
        for (const Link &l : m_links) {
            if (l.dataSet == ds)
                load(l);
        }
    };
    connect(ds, &db::DataSet::currentRowChanged, this, reload);
    connect(ds, &db::DataSet::dataReset, this, reload);
    connect(ds, &db::DataSet::rowChanged, this, reload);
}

// A check box yields an empty text here; store reads its state directly.
QString TPmDBBinding::controlText(const QWidget *w)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(w))
        return edit->text();
    if (auto *text = qobject_cast<const QPlainTextEdit *>(w))
        return text->toPlainText();
    if (auto *combo = qobject_cast<const QComboBox *>(w))
        return combo->currentText();
    if (auto *label = qobject_cast<const QLabel *>(w))
        return label->text();
    return {};
}

// Shows the field in the control, or an empty content when the data set is closed, has no current
// record or lacks the field.
void TPmDBBinding::load(const Link &link)
{
    if (!link.control || !link.dataSet)
        return;
    // The control shows a record anew, so the next key may try to start an edit again.
    m_refused.removeAll(link.control);
    db::DataSet &ds = *link.dataSet;
    // A record being inserted counts whatever its RecNo; in other states RecNo must be above 0.
    const bool hasRecord = ds.Active() && (ds.State() == db::dsInsert || ds.RecNo() > 0);
    db::Field *f = ds.Active() ? ds.FindField(link.fieldName) : nullptr;
    m_loading = true;
    const QString text = hasRecord && f ? f->Text() : QString();
    if (auto *edit = qobject_cast<QLineEdit *>(link.control.data())) {
        // An equal text is not set again, because setText would move the cursor to the end.
        if (edit->text() != text)
            edit->setText(text);
        edit->setReadOnly(!f || f->ReadOnly());
        // Remembers what the control really holds, not what it was given: with a maximum length of
        // 3, "ABCD" is held as "ABC", and ControlsChanged must not take that for typing.
        m_loaded.insert(link.control, edit->text());
    } else if (auto *box = qobject_cast<QCheckBox *>(link.control.data())) {
        box->setChecked(hasRecord && f && f->AsBoolean());
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(link.control.data())) {
        if (plain->toPlainText() != text)
            plain->setPlainText(text);
        m_loaded.insert(link.control, plain->toPlainText());
    } else if (auto *combo = qobject_cast<QComboBox *>(link.control.data())) {
        // In a fixed list, findText gives -1 for a text that is not an item, which clears the
        // selection.
        if (combo->isEditable())
            combo->setEditText(text);
        else
            combo->setCurrentIndex(combo->findText(text));
    } else if (auto *label = qobject_cast<QLabel *>(link.control.data())) {
        // Labels take DisplayText; the typed controls take Text, the form that store compares
        // with.
        label->setText(hasRecord && f ? f->DisplayText() : QString());
    }
    m_loading = false;
}

// Acts on the first key only: once the data set has left dsBrowse, further keys pass through. An
// empty data set in browse state has no record to edit.
void TPmDBBinding::beginEdit(const Link &link)
{
    if (m_loading || !link.dataSet || !link.dataSet->Active() || m_refused.contains(link.control))
        return;
    db::DataSet &ds = *link.dataSet;
    if (ds.State() == db::dsBrowse && !ds.IsEmpty()) {
        // What the user typed stays on screen whatever the edit's start
        // reads again (a record read again for another desk's change loads
        // the controls). When the edit is refused (the user was told), no
        // further key tries it again until the control shows a record anew;
        // storing the text tries it again and says so again.
        const QString typed = controlText(link.control);
        auto *edit = qobject_cast<QLineEdit *>(link.control.data());
        // Taken before Edit, since a reload during it moves the cursor; -1 for controls other than
        // line edits, where showTyped does not use it.
        const int cursor = edit ? edit->cursorPosition() : -1;
        const bool started = runGuarded([&] { ds.Edit(); });
        // Entered after the attempt, because a reload during it runs load, which takes the control
        // out of m_refused.
        if (!started)
            m_refused << link.control;
        if (link.control && controlText(link.control) != typed)
            showTyped(link, typed, cursor);
    }
}

// Leaves m_loaded as it is, so that ControlsChanged still sees the restored text as typed.
void TPmDBBinding::showTyped(const Link &link, const QString &typed, int cursor)
{
    m_loading = true;
    if (auto *edit = qobject_cast<QLineEdit *>(link.control.data())) {
        edit->setText(typed);
        edit->setCursorPosition(qMin(cursor, int(typed.size())));
    } else if (auto *plain = qobject_cast<QPlainTextEdit *>(link.control.data())) {
        plain->setPlainText(typed);
        // setPlainText leaves the cursor at the start, where the next key would land in front of
        // the text.
        plain->moveCursor(QTextCursor::End);
    }
    m_loading = false;
}

// True also when there is nothing to store, such as a closed data set, a read-only field or a
// label; false means that the guarded write failed.
bool TPmDBBinding::store(const Link &link)
{
    if (!link.control || !link.dataSet || !link.dataSet->Active())
        return true;
    db::DataSet &ds = *link.dataSet;
    db::Field *f = ds.FindField(link.fieldName);
    if (!f || f->ReadOnly() || qobject_cast<QLabel *>(link.control.data()))
        return true;
    if (ds.State() == db::dsBrowse && ds.IsEmpty())
        return true;
    return runGuarded([&] {
        if (auto *box = qobject_cast<QCheckBox *>(link.control.data())) {
            // A null field is written even when the box is unchecked, so null becomes an explicit
            // false.
            if (box->isChecked() == f->AsBoolean() && !f->IsNull())
                return;
            if (ds.State() == db::dsBrowse)
                ds.Edit();
            f->SetAsBoolean(box->isChecked());
            return;
        }
        // Read before Edit, which may reload the control and replace the typed text.
        const QString text = controlText(link.control);
        // An unchanged text returns before Edit, so merely passing through a control does not put
        // the record into edit state.
        if (text == f->Text())
            return;
        if (ds.State() == db::dsBrowse)
            ds.Edit();
        SetTypedText(*f, text);
    });
}

void TPmDBBinding::LoadControls()
{
    for (const Link &l : m_links)
        load(l);
}

// Stores in binding order and stops at the first refusal with the focus on that control; values
// stored before it stay in their fields.
void TPmDBBinding::UpdateRecord()
{
    for (const Link &l : m_links) {
        if (!store(l)) {
            if (l.control)
                l.control->setFocus();
            silentAbort();
        }
    }
}

bool TPmDBBinding::ControlsChanged() const
{
    for (const Link &l : m_links) {
        if (!l.control || !l.dataSet || !l.dataSet->Active())
            continue;
        const db::DataSet &ds = *l.dataSet;
        if (ds.State() != db::dsEdit && ds.State() != db::dsInsert)
            continue;
        // Check boxes and lists store at once; labels are not typed into.
        if (!qobject_cast<const QLineEdit *>(l.control.data()) && !qobject_cast<const QPlainTextEdit *>(l.control.data()))
            continue;
        // Typed: neither what the binding put there (a control not loaded
        // with a new record yet shows the record before) nor stored.
        const db::Field *f = ds.FindField(l.fieldName);
        const QString text = controlText(l.control);
        // With "Meier" loaded and "Maier" typed this is true until store has put "Maier" into the
        // field; then the last comparison fails.
        if (f && !f->ReadOnly() && text != m_loaded.value(l.control) && text != f->Text())
            return true;
    }
    return false;
}

// When several controls show the field, the first one bound is returned; null when there is none.
QWidget *TPmDBBinding::ControlOf(const db::Field &field) const
{
    for (const Link &link : m_links)
        if (link.control && link.dataSet == &field.Dataset()
            && link.fieldName.compare(field.FieldName(), Qt::CaseInsensitive) == 0)
            return link.control;
    return nullptr;
}

QStringList TPmDBBinding::BoundFields() const
{
    QStringList out;
    // Fields of the main data set appear bare, others with their table: table "Club" and field
    // "Name" give "Club.Name".
    for (const Link &l : m_links)
        out << (l.table.isEmpty() ? l.fieldName : l.table + QLatin1Char('.') + l.fieldName);
    return out;
}

// ---- Check of .ui files ------------------------------------------------------------------
QList<TUiBindingProblem> CheckUiBindings(const QString &uiFile,
                                        const std::function<const db::TableDef *(const QString &)> &tableDef)
{
    // Names are collected first and checked after the whole file is read, because a widget's
    // DataTable may follow its Field.
    QList<TUiBindingProblem> problems;
    QFile file(uiFile);
    if (!file.open(QIODevice::ReadOnly)) {
        problems << TUiBindingProblem{uiFile, {}, {}, QStringLiteral("(Datei nicht lesbar)")};
        return problems;
    }
    struct Entry
    {
        QString control;
        QString table;
        QStringList fields;
    };
    QList<Entry> entries;
    QString mainTable;
    QStringList calcFields; // fields the window adds to its main table
    // Names of the widgets still open; the last one owns the properties being read.
    QStringList widgetStack;
    QXmlStreamReader xml(&file);
    int depth = 0;
    // With <ui> at depth 1 and the first <widget> at 2, that widget's own properties lie at 3,
    // which is how `top` recognises them.
    int topWidgetDepth = -1;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == u"widget") {
                widgetStack << xml.attributes().value(QStringLiteral("name")).toString();
                entries << Entry{widgetStack.last(), {}, {}};
                if (topWidgetDepth < 0)
                    topWidgetDepth = depth;
            } else if (xml.name() == u"property" && !widgetStack.isEmpty()) {
                const QString name = xml.attributes().value(QStringLiteral("name")).toString();
                if (name != QLatin1String(FieldProperty) && name != QLatin1String(TableProperty)
                    && name != QLatin1String("FieldNames") && name != QLatin1String("MainTable")
                    && name != QLatin1String("CalcFields"))
                    continue;
                const bool top = depth == topWidgetDepth + 1;
                QStringList values;
                // <string>..</string> or <stringlist><string>..</string>...</stringlist>
                while (!xml.atEnd()) {
                    // Consumes the input up to </property>, so depth has to be kept here as in the
                    // outer loop.
                    xml.readNext();
                    if (xml.isStartElement()) {
                        ++depth;
                        // readElementText also consumes </string>, whose end the loop therefore
                        // never sees; the comma keeps the matching --depth under the same
                        // condition.
                        if (xml.name() == u"string")
                            values << xml.readElementText().trimmed(), --depth;
                    } else if (xml.isEndElement()) {
                        --depth;
                        if (xml.name() == u"property")
                            break;
                    }
                }
                // find the entry of the widget being read (the last one with this name)
                Entry *entry = nullptr;
                // Searched from the end, since entries of child widgets may have been added after
                // the one still open.
                for (int i = int(entries.size()) - 1; i >= 0; --i) {
                    if (entries[i].control == widgetStack.last()) {
                        entry = &entries[i];
                        break;
                    }
                }
                if (name == QLatin1String("MainTable") && top)
                    mainTable = values.value(0);
                else if (name == QLatin1String("CalcFields") && top)
                    calcFields = values;
                else if (name == QLatin1String(TableProperty))
                    entry->table = values.value(0);
                else
                    entry->fields << values;
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"widget" && !widgetStack.isEmpty())
                widgetStack.removeLast();
            --depth;
        }
    }
    // Entries read before the XML error are still checked below.
    if (xml.hasError())
        problems << TUiBindingProblem{uiFile, {}, {}, QStringLiteral("(XML: %1)").arg(xml.errorString())};
    for (const Entry &e : entries) {
        const QString table = e.table.isEmpty() ? mainTable : e.table;
        for (const QString &field : e.fields) {
            if (field.isEmpty())
                continue;
            // Calculated fields belong to the main table, so a control with its own DataTable is
            // checked even when the name matches.
            if (e.table.isEmpty() && calcFields.contains(field, Qt::CaseInsensitive))
                continue;
            // Without any table name tableDef is not asked, and the field is reported with an
            // empty table.
            const db::TableDef *def = table.isEmpty() ? nullptr : tableDef(table);
            if (!def || !def->field(field))
                problems << TUiBindingProblem{uiFile, e.control, table, field};
        }
    }
    return problems;
}

} // namespace rdesk
