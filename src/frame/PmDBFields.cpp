/*
 * Translates between stored field values and the texts users see and type, and lets a combo box
 * choose a dataset's sort order. An editor attaches itself to a field through its Tag and two
 * callbacks; from then on reading the field's text runs the editor's GetText and writing it runs
 * SetText, which either stores a value or shows a message and aborts. While the user types, the
 * edit control finds the editor through the same Tag and asks it about length and characters.
 * Lookup editors also keep a sorted list read from a reference table, and BindColumn has to give
 * them a grid before they can take input. The combo box needs its dataset and its remembered key
 * before its list is filled, because filling applies the order at once.
 */
#include "frame/PmDBFields.h"

#include "data/Allgemein.h"
#include "data/FieldCaption.h"
#include "data/Lookups.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "frame/PmDBGrid.h"
#include "platform/Decimal.h"
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/db/DbError.h"
#include "platform/db/MemTable.h"
#include "platform/db/Table.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLocale>

#include <algorithm>

namespace rdesk {

namespace {

void addDigits(QSet<QChar> &set)
{
    for (char c = '0'; c <= '9'; ++c)
        set.insert(QLatin1Char(c));
}


// Compares texts alone, so entries with the same text but different keys count as equal. SortList
// and the binary search in MatchText must both use this order; a different comparison in one of
// them would make the search miss entries.
bool lessText(const std::pair<QString, int> &a, const std::pair<QString, int> &b)
{
    return a.first.compare(b.first, Qt::CaseInsensitive) < 0;
}

} // namespace

// ---- TPmFieldEX ------------------------------------------------------------------
TPmFieldEX::TPmFieldEX(QObject *parent)
    : QObject(parent)
{
}

TPmFieldEX::~TPmFieldEX()
{
    // The callbacks set by hook capture this object, so they must be gone from the field before
    // the editor is destroyed.
    unhook();
}

TPmFieldEX *TPmFieldEX::EditorOf(const db::Field &field)
{
    // A nonzero Tag is taken to be an editor pointer without further test. A field that is asked
    // for its editor must therefore not use its Tag for anything else.
    return reinterpret_cast<TPmFieldEX *>(field.Tag());
}

void TPmFieldEX::SetField(db::Field *field)
{
    // The old field is released first, while m_field and m_dataSet still describe it; afterwards
    // there would be no way to reach its callbacks.
    unhook();
    m_field = field;
    m_dataSet = field ? &field->Dataset() : nullptr;
    hook();
}

void TPmFieldEX::SetField(db::DataSet &dataSet, const QString &fieldName)
{
    SetField(&dataSet.FieldByName(fieldName));
}

void TPmFieldEX::hook()
{
    if (!m_field)
        return;
    // This overwrites the mark of an editor that served the field before. That editor's unhook
    // then sees a foreign Tag and leaves the new callbacks alone.
    m_field->SetTag(reinterpret_cast<qintptr>(this));
    m_field->OnGetText = [this](db::Field &f, QString &text, bool display) { GetText(f, text, display); };
    m_field->OnSetText = [this](db::Field &f, const QString &text) { SetText(f, text); };
}

void TPmFieldEX::unhook()
{
    // The dataset owns its fields: they are only touched while it lives.
    if (m_field && m_dataSet && EditorOf(*m_field) == this) {
        m_field->SetTag(0);
        m_field->OnGetText = nullptr;
        m_field->OnSetText = nullptr;
        m_field->OnValidate.clear();
    }
    // Forgotten even when the field was not touched, because the dataset is gone or another editor
    // has taken the field over.
    m_field = nullptr;
}

void TPmFieldEX::SetNegativErlaubt(bool allowed)
{
    m_negativErlaubt = allowed;
    // The sign characters belong to the allowed set, so the set is rebuilt whenever the flag
    // changes.
    SetValidChars();
}

bool TPmFieldEX::IsValidKey(QChar &key) const
{
    // Control characters such as backspace pass even if the set does not list them; a space (32)
    // is already subject to the set.
    if (key.unicode() < 32)
        return true;
    return m_validChars.isEmpty() || m_validChars.contains(key);
}

void TPmFieldEX::SetValidChars()
{
    m_validChars.clear();
}

void TPmFieldEX::GetText(db::Field &field, QString &text, bool)
{
    text = field.IsNull() ? QString() : field.AsString();
}

void TPmFieldEX::SetText(db::Field &field, const QString &text)
{
    field.SetAsString(text);
}

// ---- TPmFieldEXInteger -------------------------------------------------------------
TPmFieldEXInteger::TPmFieldEXInteger(QObject *parent)
    : TPmFieldEX(parent)
{
    ValidLength = 5;
    // A virtual call in a constructor does not reach further descendants, so each editor class
    // builds its own set here instead of relying on the base constructor.
    SetValidChars();
}

void TPmFieldEXInteger::SetValidChars()
{
    m_validChars.clear();
    addDigits(m_validChars);
    if (m_negativErlaubt) {
        m_validChars.insert(QLatin1Char('+'));
        m_validChars.insert(QLatin1Char('-'));
    }
}

void TPmFieldEXInteger::GetText(db::Field &field, QString &text, bool)
{
    text.clear();
    if (field.IsNull())
        return;
    const int v = field.AsInteger();
    // SetText stores -1 for an empty input, so that value has to show as blank again. With
    // ShowNull off, 0 is blank too.
    if (v < 0 || (v == 0 && !ShowNull))
        return;
    text = QString::number(v);
}

void TPmFieldEXInteger::SetText(db::Field &field, const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        field.SetAsInteger(-1);
        return;
    }
    bool ok = false;
    // toInt also fails on a number beyond the int range, so such an input takes the same path as
    // letters do.
    const int v = t.toInt(&ok);
    if (!ok) {
        QApplication::beep();
        ShowError(m_negativErlaubt ? QStringLiteral("Format fuer ganze Zahlen: [+-] XXXX")
                                   : QStringLiteral("Format fuer ganze Zahlen: XXXX"));
        // Ends the call by an abort. The assignment below relies on that: after a failed
        // conversion v holds no typed number.
        silentAbort();
    }
    field.SetAsInteger(v);
}

// ---- TPmFieldEXCurrency ------------------------------------------------------------
TPmFieldEXCurrency::TPmFieldEXCurrency(QObject *parent)
    : TPmFieldEX(parent)
{
    ValidLength = 9;
    ValidDec = 2;
    SetValidChars();
}

void TPmFieldEXCurrency::SetValidChars()
{
    m_validChars.clear();
    addDigits(m_validChars);
    m_validChars.insert(QLatin1Char(','));
    m_validChars.insert(QLatin1Char('.'));
    if (m_negativErlaubt) {
        m_validChars.insert(QLatin1Char('+'));
        m_validChars.insert(QLatin1Char('-'));
    }
}

void TPmFieldEXCurrency::GetText(db::Field &field, QString &text, bool display)
{
    text.clear();
    if (field.IsNull())
        return;
    const QLocale locale;
    // The currency symbol appears in the display text alone. The edit text leaves it out, since
    // the allowed characters are digits, comma, point and, if permitted, signs.
    if (display && field.DataType() == db::FieldType::Currency)
        text = locale.toCurrencyString(field.AsFloat(), locale.currencySymbol(), ValidDec);
    else
        text = locale.toString(field.AsFloat(), 'f', ValidDec);
}

void TPmFieldEXCurrency::SetText(db::Field &field, const QString &text)
{
    const QString t = text.trimmed();
    // An emptied amount becomes 0, not null, so it reads back as a formatted zero; a blank is
    // shown for null fields alone.
    if (t.isEmpty()) {
        field.SetAsFloat(0);
        return;
    }
    // "45,50" and "45.50" are the same amount in every locale.
    const std::optional<double> v = ParseDecimal(t);
    if (!v || (*v < 0 && !m_negativErlaubt)) {
        QApplication::beep();
        ShowError(QStringLiteral("Falsches Zahlen-Format"));
        silentAbort();
    }
    field.SetAsFloat(*v);
}

// ---- TPmFieldEXBoolean -------------------------------------------------------------
TPmFieldEXBoolean::TPmFieldEXBoolean(QObject *parent)
    : TPmFieldEX(parent)
{
    ValidLength = 1;
    SetValidChars();
}

void TPmFieldEXBoolean::SetTxTrue(const QString &text)
{
    // "Ja" is kept as "J". The allowed keys are then J and j, and SetText compares in upper case,
    // so either one stores true.
    m_txTrue = text.left(1).toUpper();
    SetValidChars();
}

void TPmFieldEXBoolean::SetTxFalse(const QString &text)
{
    m_txFalse = text.left(1).toUpper();
    SetValidChars();
}

void TPmFieldEXBoolean::SetValidChars()
{
    m_validChars.clear();
    for (const QString &t : {m_txTrue, m_txFalse}) {
        if (!t.isEmpty()) {
            m_validChars.insert(t.at(0).toUpper());
            m_validChars.insert(t.at(0).toLower());
        }
    }
}

void TPmFieldEXBoolean::GetText(db::Field &field, QString &text, bool)
{
    text.clear();
    if (!field.IsNull())
        text = field.AsBoolean() ? m_txTrue : m_txFalse;
}

void TPmFieldEXBoolean::SetText(db::Field &field, const QString &text)
{
    // Everything other than the true text counts as false, including an empty input and the false
    // text itself; no input is refused here.
    field.SetAsBoolean(!m_txTrue.isEmpty() && text.toUpper() == m_txTrue);
}

// ---- TPmFieldEXWKZeit --------------------------------------------------------------
TPmFieldEXWKZeit::TPmFieldEXWKZeit(QObject *parent)
    : TPmFieldEX(parent)
{
    SetWKZeitTyp(MMMSS);
}

void TPmFieldEXWKZeit::SetWKZeitTyp(int format)
{
    m_format = format;
    // Width and allowed characters both depend on the format, so they are updated together with
    // it.
    ValidLength = WKZeitEditWidth(format);
    SetValidChars();
}

void TPmFieldEXWKZeit::SetValidChars()
{
    m_validChars.clear();
    addDigits(m_validChars);
    if (m_format != MMM) {
        m_validChars.insert(QLatin1Char(','));
        m_validChars.insert(QLatin1Char('.'));
        m_validChars.insert(TimeSeparator());
    }
}

bool TPmFieldEXWKZeit::IsValidKey(QChar &key) const
{
    // The key is changed in the caller's variable. TPmDBEdit notices the difference and passes the
    // changed character on to the edit.
    key = key.toUpper();
    return TPmFieldEX::IsValidKey(key);
}

void TPmFieldEXWKZeit::GetText(db::Field &field, QString &text, bool)
{
    text.clear();
    if (field.IsNull())
        return;
    const WKZeit v = field.AsInteger();
    // In absolute mode the field holds the time since Nullzeit and is shown as a clock time.
    // Values above MaxTime, in the field or in Nullzeit, stay out of that calculation and use the
    // plain format.
    if (ZeitAbsolut && v <= MaxTime && Nullzeit <= MaxTime)
        text = FormatClockTime(Nullzeit, v, m_format);
    else
        text = FormatWKZeit(v, m_format);
}

void TPmFieldEXWKZeit::SetText(db::Field &field, const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        field.SetAsInteger(NoTime);
        return;
    }
    int format = m_format;
    WKZeit v = ParseWKZeit(t, format);
    // A text that does not fit the set format is tried in ever shorter ones, until one parses (v
    // is no longer negative) or shorterFormat has none left. The field keeps its own format for
    // display.
    while (v < 0 && shorterFormat(format) >= 0) {
        format = shorterFormat(format);
        v = ParseWKZeit(t, format);
    }
    if (v < 0) {
        ShowError(QStringLiteral("Unzulaessiges Zeitformat. Siehe Kontext-Hilfe."));
        silentAbort();
    }
    if (ZeitAbsolut && Nullzeit <= MaxTime) {
        // A clock time before Nullzeit is taken as the next day: with Nullzeit at 23:00, a typed
        // 01:00 gets a day added before the difference is formed. Without this step the difference
        // would be negative.
        if (v < Nullzeit)
            v += TenthsPerDay;
        v = DiffWKZeit(v, Nullzeit);
    }
    field.SetAsInteger(v);
}

// ---- TPmFieldEXLB ------------------------------------------------------------------
TPmFieldEXLB::TPmFieldEXLB(QObject *parent)
    : TPmFieldEX(parent)
{
}

void TPmFieldEXLB::SetField(db::Field *field)
{
    // The base call releases the previous field, which clears its OnValidate, and hooks the new
    // one. The handler has to be set after it, on the field now served.
    TPmFieldEX::SetField(field);
    if (Field())
        Field()->OnValidate.set([](db::Field &) {});
}

void TPmFieldEXLB::FillLookupList()
{
    m_list.clear();
    // The column is forgotten along with the list. Descendants call this before they read their
    // table.
    m_columnIndex = -1;
    m_columnField.clear();
}

void TPmFieldEXLB::SortList()
{
    // Entries with equal texts keep the order of the table, and MatchText picks the first of them.
    std::stable_sort(m_list.begin(), m_list.end(), lessText);
}

void TPmFieldEXLB::FillFromTable(const std::function<std::pair<QString, int>(db::DataSet &)> &entry)
{
    m_list.clear();
    if (!m_refTable)
        return;
    db::DataSet &t = *m_refTable;
    try {
        // The walk moves the current record of a table that others may be showing. The bookmark
        // brings it back, and disabled controls keep the walk from being displayed.
        const db::Bookmark bm = t.GetBookmark();
        t.DisableControls();
        t.First();
        while (!t.Eof()) {
            m_list.append(entry(t));
            t.Next();
        }
        if (bm.isValid() && t.BookmarkValid(bm))
            t.GotoBookmark(bm);
        t.EnableControls();
    } catch (const std::exception &) {
        if (t.ControlsDisabled())
            t.EnableControls();
        // A partly read list is worse than none: a prefix could look unique merely because the
        // other matching entries were not read.
        m_list.clear();
        const auto *table = qobject_cast<db::Table *>(&t);
        ShowDbError(QStringLiteral("Datenbank inkonsistent"), table ? table->TableName() : t.objectName());
        return;
    }
    // MatchText searches by halves and gives wrong results on an unsorted list.
    SortList();
}

void TPmFieldEXLB::BindColumn(TPmDBGrid *grid, const QString &fieldName)
{
    FillLookupList();
    m_grid = grid;
    m_columnField = fieldName;
    m_columnIndex = -1;
    if (!grid)
        return;
    m_columnIndex = grid->ColumnOfField(fieldName);
    if (m_columnIndex >= 0) {
        QStringList texts;
        // The pick list gets the texts in the order of m_list, so a position means the same entry
        // in both.
        for (const auto &e : m_list)
            texts << e.first;
        grid->Column(m_columnIndex).PickList = texts;
    }
}

void TPmFieldEXLB::GetText(db::Field &field, QString &text, bool display)
{
    text.clear();
    if (!m_refTable || field.IsNull())
        return;
    try {
        GetLookupText(field, text, display);
    } catch (const std::exception &) {
        // A failed lookup leaves the text blank instead of raising an error out of a request for
        // display text.
        text.clear();
    }
}

void TPmFieldEXLB::GetLookupText(db::Field &, QString &text, bool)
{
    text.clear();
}

TPmFieldEXLB::TLookupMatch TPmFieldEXLB::MatchText(const QString &text, int &index) const
{
    index = -1;
    if (m_list.isEmpty())
        return TLookupMatch::None;
    // The list is sorted without regard to letter case: find the insertion point.
    auto it = std::lower_bound(m_list.begin(), m_list.end(), std::pair<QString, int>{text, 0}, lessText);
    // An exact match wins even if longer entries begin with the same text. With Aachen, Berlin,
    // Bern and Berne, "bern" picks index 2 although Berne follows.
    if (it != m_list.end() && it->first.compare(text, Qt::CaseInsensitive) == 0) {
        index = int(it - m_list.begin());
        return TLookupMatch::Picked;
    }
    // The text sorts after all entries. Stepping back gives the last one, so the index stays valid
    // for opening the list there.
    if (it == m_list.end())
        --it;
    index = int(it - m_list.begin());
    const QString upper = text.toUpper();
    if (!it->first.toUpper().startsWith(upper))
        return TLookupMatch::None;
    // Entries with a common beginning stand next to each other, so looking at one neighbour is
    // enough. With Aachen, Berlin and Bern, "Be" lands on Berlin and Bern also fits: Several.
    // "Berl" lands on Berlin and Bern does not fit: Picked.
    const bool last = it + 1 == m_list.end();
    return last || !(it + 1)->first.toUpper().startsWith(upper) ? TLookupMatch::Picked : TLookupMatch::Several;
}

void TPmFieldEXLB::RefreshIfStale()
{
    auto *table = qobject_cast<db::Table *>(m_refTable.data());
    // A reference table that is being edited is not read again here; neither is one without
    // foreign changes, nor a dataset that is not a db::Table.
    if (!table || table->State() != db::dsBrowse || !table->Stale())
        return;
    table->Refresh();
    BindColumn(m_grid, m_columnField);
}

void TPmFieldEXLB::SetText(db::Field &field, const QString &text)
{
    // Without a grid there is no list to open for an ambiguous text, so an editor not bound to a
    // column refuses every input.
    if (!m_refTable || !m_grid)
        silentAbort();
    // Entries another window of this desk added since the list was read.
    RefreshIfStale();
    // Must come before MatchText: every entry begins with an empty text, so a list with a single
    // entry would be picked.
    if (text.isEmpty()) {
        field.SetAsInteger(-1);
        return;
    }
    int index = -1;
    const TLookupMatch match = MatchText(text, index);
    if (match == TLookupMatch::Picked) {
        field.SetAsInteger(ListKey(index));
        return;
    }
    // Several entries begin with the text, or none: the field keeps its
    // value and the user picks the entry from the list.
    if (index >= 0)
        m_grid->OpenPickList(ListText(index));
    silentAbort();
}

// ---- The three lookups ---------------------------------------------------------------
TPmFieldEXKatKurz::TPmFieldEXKatKurz(QObject *parent)
    : TPmFieldEXLB(parent)
{
    ValidLength = 6;
}

void TPmFieldEXKatKurz::FillLookupList()
{
    TPmFieldEXLB::FillLookupList();
    FillFromTable([](db::DataSet &t) {
        return std::pair<QString, int>{t.FieldByName(QStringLiteral("KatKurz")).AsString(),
                                       t.FieldByName(QStringLiteral("KatNr")).AsInteger()};
    });
}

void TPmFieldEXKatKurz::GetLookupText(db::Field &field, QString &text, bool)
{
    text = KatKurzById(field.AsInteger(), *m_refTable);
}

TPmFieldEXBahn::TPmFieldEXBahn(QObject *parent)
    : TPmFieldEXLB(parent)
{
    ValidLength = 30;
}

void TPmFieldEXBahn::FillLookupList()
{
    TPmFieldEXLB::FillLookupList();
    FillFromTable([](db::DataSet &t) {
        return std::pair<QString, int>{t.FieldByName(QStringLiteral("Bez")).AsString(),
                                       t.FieldByName(QStringLiteral("BahnNr")).AsInteger()};
    });
}

void TPmFieldEXBahn::GetLookupText(db::Field &field, QString &text, bool)
{
    text.clear();
    const int nr = field.AsInteger();
    if (nr <= 0)
        return;
    // Locate moves the current record of the reference table, and it is not moved back. A number
    // without a record shows MissingText instead of a blank.
    text = m_refTable->Locate(QStringLiteral("BahnNr"), nr)
        ? m_refTable->FieldByName(QStringLiteral("Bez")).AsString()
        : MissingText;
}

TPmFieldEXClub::TPmFieldEXClub(QObject *parent)
    : TPmFieldEXLB(parent)
{
    ValidLength = 41;
}

void TPmFieldEXClub::FillLookupList()
{
    TPmFieldEXLB::FillLookupList();
    SetHourglass();
    FillFromTable([](db::DataSet &t) {
        return std::pair<QString, int>{ClubTextOrtFirst(t), t.FieldByName(QStringLiteral("ClubNr")).AsInteger()};
    });
    // Reached after a failed read too, because FillFromTable catches standard exceptions raised
    // during the walk.
    RestoreCursor();
}

void TPmFieldEXClub::GetLookupText(db::Field &field, QString &text, bool display)
{
    text = ClubNameById(field.AsInteger(), *m_refTable);
    // ClubTextOrtFirst reads the table's current record, so it depends on the lookup above having
    // found the club; hence the tests for an empty or missing name. The edit text has the form of
    // the list entries, so an unchanged text matches its own entry again.
    if (!display && !text.isEmpty() && text != MissingText)
        text = ClubTextOrtFirst(*m_refTable);
}

// ---- Typed texts ---------------------------------------------------------------------
void SetTypedText(db::Field &field, const QString &text)
{
    // Conversion errors alone are reworded here. Other exceptions, such as the abort of an editor
    // that has already shown its message, pass through to the caller.
    try {
        field.SetText(text);
    } catch (const db::EConvertError &) {
        // The data layer's own text names the field as the tables do; the
        // user reads the caption of the column or label instead.
        QApplication::beep();
        ShowError(MessageForField(QStringLiteral("Kein gueltiger Wert fuer dieses Feld"), FieldCaptionOf(field),
                                  text.trimmed()));
        silentAbort();
    }
}

// ---- TPmDBEdit ---------------------------------------------------------------------
TPmDBEdit::TPmDBEdit(QWidget *parent)
    : TPmEdit(parent)
{
}

bool TPmDBEdit::AcceptKey(QChar &key) const
{
    if (key.unicode() < 32)
        return true;
    // A typed character replaces the selection, so the length limit does not apply then. With
    // ValidLength 5 and "12345" in the edit, a further digit is refused unless part of the text is
    // selected.
    const bool selection = hasSelectedText();
    if (m_field) {
        // An editor decides alone; the size of a string field counts only when there is none. The
        // field pointer is not owned, so it must be reset before the field goes away.
        if (TPmFieldEX *ed = TPmFieldEX::EditorOf(*m_field)) {
            if (!selection && ed->ValidLength > 0 && text().size() >= ed->ValidLength)
                return false;
            return ed->IsValidKey(key);
        }
        if (m_field->DataType() == db::FieldType::String && !selection && m_field->Size() > 0
            && text().size() >= m_field->Size())
            return false;
    }
    return true;
}

void TPmDBEdit::keyPressEvent(QKeyEvent *event)
{
    const QString t = event->text();
    // Tests single printable characters. Arrow keys carry no text and shortcuts such as paste
    // carry a control character, so they go straight to the base class; the text as a whole is
    // judged when it is stored.
    if (t.size() == 1 && t.at(0).unicode() >= 32) {
        QChar key = t.at(0);
        if (!AcceptKey(key)) {
            QApplication::beep();
            // Marks the refused key as handled, so it does not travel on to the parent widget.
            event->accept();
            return;
        }
        if (key != t.at(0)) {
            // The text of an existing key event cannot be changed, so a new event carries the
            // replaced character.
            QKeyEvent changed(event->type(), event->key(), event->modifiers(), QString(key));
            TPmEdit::keyPressEvent(&changed);
            return;
        }
    }
    TPmEdit::keyPressEvent(event);
}

// ---- TPmDBIndexCombobox --------------------------------------------------------------
TPmDBIndexCombobox::TPmDBIndexCombobox(QWidget *parent)
    : QComboBox(parent)
{
    setEditable(false);
    setToolTip(Translate(QStringLiteral("Aktuelle Sortierreihenfolge")));
    setFocusPolicy(Qt::ClickFocus);
    // Qt emits activated for a choice by the user and not for setCurrentIndex, so selecting an
    // item in code does not run Click.
    connect(this, &QComboBox::activated, this, [this](int item) { runGuarded([this, item] { Click(item); }); });
}

void TPmDBIndexCombobox::FillIndexList(const QStringList &captions, const QStringList &keys)
{
    const QSignalBlocker block(this);
    clear();
    m_keys.clear();
    // Stops at the shorter list, so each item has a key at the same position; Click and
    // SelectIndex rely on that.
    for (int i = 0; i < captions.size() && i < keys.size(); ++i) {
        addItem(Translate(captions.at(i)));
        m_keys << keys.at(i);
    }
    // A remembered key that is not in the list leads to the first item, but LastIndex keeps its
    // value. The order is applied without indexChanged being emitted.
    int item = m_keys.indexOf(LastIndex);
    if (item < 0)
        item = m_keys.isEmpty() ? -1 : 0;
    setCurrentIndex(item);
    if (item >= 0)
        apply(m_keys.at(item));
}

void TPmDBIndexCombobox::SelectIndex(const QString &key)
{
    const int item = m_keys.indexOf(key);
    if (item < 0)
        return;
    {
        // The blocker silences all signals of this object. It has to end before indexChanged is
        // emitted below, or listeners would never hear of the new order.
        const QSignalBlocker block(this);
        setCurrentIndex(item);
    }
    LastIndex = key;
    update();
    apply(key);
    emit indexChanged();
}

void TPmDBIndexCombobox::Click(int item)
{
    if (item < 0 || item >= m_keys.size())
        return;
    {
        const QSignalBlocker block(this);
        setCurrentIndex(item);
    }
    // Remembered and applied before the signal, so a listener already finds the new key and the
    // sorted dataset.
    LastIndex = m_keys.at(item);
    apply(LastIndex);
    emit indexChanged();
}

void TPmDBIndexCombobox::WriteLastIndex(IniFile &ini, const QString &section) const
{
    // Without a dataset "-1" is written, which is also the default when reading.
    ini.writeString(section, QStringLiteral("LastIndex"), m_dataSet ? LastIndex : QStringLiteral("-1"));
}

void TPmDBIndexCombobox::ReadLastIndex(const IniFile &ini, const QString &section)
{
    // Just remembers the key. It takes effect when FillIndexList runs afterwards and finds it
    // among the keys.
    LastIndex = ini.readString(section, QStringLiteral("LastIndex"), QStringLiteral("-1"));
}

void TPmDBIndexCombobox::apply(const QString &key)
{
    if (!m_dataSet)
        return;
    // For a table the key is an index name, for a memory table the fields to sort by, and the
    // latter is sorted only while open. Other datasets keep their order.
    if (auto *table = qobject_cast<db::Table *>(m_dataSet.data()))
        table->SetIndexName(key);
    else if (auto *mem = qobject_cast<db::MemTable *>(m_dataSet.data()); mem && mem->Active())
        mem->SortOnFields(key, true, false);
}

} // namespace rdesk
