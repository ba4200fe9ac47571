#pragma once
// Field editors and the data-aware controls.
//
// A field editor (`TPmFieldEX` and its descendants) is a non-visual object
// that serves one dataset field: it takes over the field's display and input
// texts (OnGetText / OnSetText), defines which characters may be typed and
// how many, and hangs itself in the field's Tag, so that the grid
// (frame/PmDBGrid.h) and the data-aware edit `TPmDBEdit` ask it. A refused
// input shows its message and ends with a silent abort: the field keeps its
// value and the input stays open.
//
// `TPmDBIndexCombobox` chooses the sort order of a dataset and remembers the
// choice as "LastIndex" in the window's settings section.

#include "data/WKZeit.h"
#include "frame/PmComp.h"
#include "platform/db/DataSet.h"

#include <QComboBox>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <utility>

namespace rdesk {

class IniFile;
class TPmDBGrid;

// Writes the text the user typed into `field` (through the field's editor,
// when it has one): the grid's cells and the bound controls write this way.
// A text the field cannot hold (letters in a number, a number beyond the
// field's range) is refused with a message that names the field by the
// caption the user reads there (a grid column's title, a control's label)
// and shows the text; the field keeps its value and the call ends with a
// silent abort.
void SetTypedText(db::Field &field, const QString &text);

// ---- Field editors -------------------------------------------------------------
class TPmFieldEX : public QObject
{
    Q_OBJECT

public:
    explicit TPmFieldEX(QObject *parent = nullptr);
    ~TPmFieldEX() override;

    // The editor of a field (from its Tag); null when it has none.
    static TPmFieldEX *EditorOf(const db::Field &field);

    int ValidLength = 24;     // characters the user may type (0 = no limit)
    int ValidDec = 0;         // decimals shown (money)

    db::Field *Field() const { return m_field; }
    // Serves `field` (null: none): writes the editor into the field's Tag and
    // takes over its texts.
    virtual void SetField(db::Field *field);
    // Looks the field up by name in `dataSet` (open) and serves it.
    void SetField(db::DataSet &dataSet, const QString &fieldName);

    bool NegativErlaubt() const { return m_negativErlaubt; }
    void SetNegativErlaubt(bool allowed);

    // Control characters always; every key with an empty set; else the key
    // must be in the set. The time editor turns the key into upper case.
    virtual bool IsValidKey(QChar &key) const;

protected:
    virtual void SetValidChars();
    // The field's texts (display: the grid's and the edit's display text).
    virtual void GetText(db::Field &field, QString &text, bool display);
    virtual void SetText(db::Field &field, const QString &text);
    void hook();
    void unhook();

    QSet<QChar> m_validChars;
    bool m_negativErlaubt = false;

private:
    db::Field *m_field = nullptr;
    QPointer<db::DataSet> m_dataSet;
};

class TPmFieldEXInteger : public TPmFieldEX
{
    Q_OBJECT

public:
    explicit TPmFieldEXInteger(QObject *parent = nullptr);
    bool ShowNull = true;

protected:
    void SetValidChars() override;
    void GetText(db::Field &field, QString &text, bool display) override;
    void SetText(db::Field &field, const QString &text) override;
};

class TPmFieldEXCurrency : public TPmFieldEX
{
    Q_OBJECT

public:
    explicit TPmFieldEXCurrency(QObject *parent = nullptr);

protected:
    void SetValidChars() override;
    void GetText(db::Field &field, QString &text, bool display) override;
    void SetText(db::Field &field, const QString &text) override;
};

class TPmFieldEXBoolean : public TPmFieldEX
{
    Q_OBJECT

public:
    explicit TPmFieldEXBoolean(QObject *parent = nullptr);
    // Only the first character, in upper case, is kept; the text must not be empty.
    void SetTxTrue(const QString &text);
    void SetTxFalse(const QString &text);
    QString TxTrue() const { return m_txTrue; }
    QString TxFalse() const { return m_txFalse; }

protected:
    void SetValidChars() override;
    void GetText(db::Field &field, QString &text, bool display) override;
    void SetText(db::Field &field, const QString &text) override;

private:
    QString m_txTrue = QStringLiteral("X");
    QString m_txFalse;
};

class TPmFieldEXWKZeit : public TPmFieldEX
{
    Q_OBJECT

public:
    explicit TPmFieldEXWKZeit(QObject *parent = nullptr);
    int WKZeitTyp() const { return m_format; }
    // Also sets ValidLength to the format's edit width.
    void SetWKZeitTyp(int format);
    bool ZeitAbsolut = false;
    WKZeit Nullzeit = NoTime;

    bool IsValidKey(QChar &key) const override;

protected:
    void SetValidChars() override;
    void GetText(db::Field &field, QString &text, bool display) override;
    void SetText(db::Field &field, const QString &text) override;

private:
    int m_format = MMMSS;
};

// A field that holds the number of a record of `RefTable` and shows a text of
// that record; typing picks the entry of the sorted lookup list.
class TPmFieldEXLB : public TPmFieldEX
{
    Q_OBJECT

public:
    explicit TPmFieldEXLB(QObject *parent = nullptr);

    db::DataSet *RefTable() const { return m_refTable; }
    void SetRefTable(db::DataSet *table) { m_refTable = table; }
    void SetField(db::Field *field) override;
    using TPmFieldEX::SetField;

    // Fills the lookup list, remembers the grid and replaces the pick list of
    // the grid's column of `fieldName` by the lookup texts.
    void BindColumn(TPmDBGrid *grid, const QString &fieldName);
    int ListCount() const { return int(m_list.size()); }
    QString ListText(int i) const { return m_list.at(i).first; }
    int ListKey(int i) const { return m_list.at(i).second; }
    // Reads the lookup list from RefTable (the base only clears it).
    virtual void FillLookupList();
    // Reads RefTable and the list again when another window of this desk
    // wrote the table since (see db::Table::Stale).
    void RefreshIfStale();

    // What a typed text picks: an entry with that text or the only entry
    // that begins with it (Picked), or the list must be opened because
    // several entries begin with it (Several) or none does (None). `index`
    // is the picked entry, else the entry at the text's place in the list
    // (-1 for an empty list).
    enum class TLookupMatch { Picked, Several, None };
    TLookupMatch MatchText(const QString &text, int &index) const;

protected:
    void GetText(db::Field &field, QString &text, bool display) override;
    // A picked entry is stored; otherwise the field keeps its value, the
    // drop-down list opens and the input ends with a silent abort.
    void SetText(db::Field &field, const QString &text) override;
    virtual void GetLookupText(db::Field &field, QString &text, bool display);
    // Adds an entry; SortList orders the entries by text (letter case ignored).
    void AddEntry(const QString &text, int key) { m_list.append({text, key}); }
    void SortList();
    // Walks RefTable and adds one entry per row; a failure shows
    // "Datenbank inkonsistent" with the table's name and clears the list.
    void FillFromTable(const std::function<std::pair<QString, int>(db::DataSet &)> &entry);

    QList<std::pair<QString, int>> m_list;
    QPointer<db::DataSet> m_refTable;
    QPointer<TPmDBGrid> m_grid;
    QString m_columnField;
    int m_columnIndex = -1;
};

// Category short names (`KatKurz` for `KatNr`).
class TPmFieldEXKatKurz : public TPmFieldEXLB
{
    Q_OBJECT

public:
    explicit TPmFieldEXKatKurz(QObject *parent = nullptr);
    void FillLookupList() override;

protected:
    void GetLookupText(db::Field &field, QString &text, bool display) override;
};

// Course names (`Bez` for `BahnNr`); 0 and below show nothing.
class TPmFieldEXBahn : public TPmFieldEXLB
{
    Q_OBJECT

public:
    explicit TPmFieldEXBahn(QObject *parent = nullptr);
    void FillLookupList() override;

protected:
    void GetLookupText(db::Field &field, QString &text, bool display) override;
};

// Clubs: "Abk Ort" shown, "Ort Abk" while edited (as in the lookup list).
class TPmFieldEXClub : public TPmFieldEXLB
{
    Q_OBJECT

public:
    explicit TPmFieldEXClub(QObject *parent = nullptr);
    void FillLookupList() override;

protected:
    void GetLookupText(db::Field &field, QString &text, bool display) override;
};

// ---- Data-aware edit ------------------------------------------------------------
// A line edit that names its field in the .ui file (property `Field`; another
// dataset than the window's main table by `DataTable`). The window's binding
// (frame/PmDBBinding.h) loads, checks and stores it.
class TPmDBEdit : public TPmEdit
{
    Q_OBJECT
    Q_PROPERTY(QString Field READ FieldName WRITE SetFieldName)
    Q_PROPERTY(QString DataTable READ DataTable WRITE SetDataTable)

public:
    explicit TPmDBEdit(QWidget *parent = nullptr);
    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name) { m_fieldName = name; }
    QString DataTable() const { return m_dataTable; }
    void SetDataTable(const QString &name) { m_dataTable = name; }
    // The field served (set by the binding).
    void SetDataField(db::Field *field) { m_field = field; }
    db::Field *DataField() const { return m_field; }

    // The key test of the field's editor, or the size of a string field.
    bool AcceptKey(QChar &key) const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QString m_fieldName;
    QString m_dataTable;
    db::Field *m_field = nullptr;
};

// ---- Sort-order chooser ------------------------------------------------------------
class TPmDBIndexCombobox : public QComboBox
{
    Q_OBJECT

public:
    explicit TPmDBIndexCombobox(QWidget *parent = nullptr);

    void SetDataSet(db::DataSet *dataSet) { m_dataSet = dataSet; }
    db::DataSet *DataSet() const { return m_dataSet; }
    QString LastIndex = QStringLiteral("-1");
    QStringList Keys() const { return m_keys; }

    // Items := translated captions, keys parallel; selects LastIndex when it
    // is a key, else the first item; applies the selection.
    void FillIndexList(const QStringList &captions, const QStringList &keys);
    // Selects the item of `key`, remembers and applies it; unknown keys do nothing.
    void SelectIndex(const QString &key);
    void WriteLastIndex(IniFile &ini, const QString &section) const;
    void ReadLastIndex(const IniFile &ini, const QString &section);
    // The user's choice (what a click on an item does).
    void Click(int item);

signals:
    // The sort order changed by the user or SelectIndex.
    void indexChanged();

private:
    void apply(const QString &key);

    QPointer<db::DataSet> m_dataSet;
    QStringList m_keys;
};

} // namespace rdesk
