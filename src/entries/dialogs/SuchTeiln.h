#pragma once
// The team and runner search: moves the caller's team or runner table to
// the record the user asks for. What is asked follows the table's current
// sort order: category, club, start number, chip number, database id or the
// beginning of a name.

#include "platform/db/Table.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TSuchTeilnForm;
}

namespace rdesk {

class TSuchTeilnForm : public QDialog
{
    Q_OBJECT

public:
    enum class Mode { None, Category, Club, StartNumber, Chip, DatabaseId, Name };

    // `table`: the caller's team or runner table; `clubTable`, `catTable`:
    // the caller's club and category tables; `chipFieldNo` > 0 names the chip
    // field "SIKartenNr<n>", else it is "SIKartenNr".
    TSuchTeilnForm(QWidget *owner, db::Table &table, db::Table &clubTable, db::Table &catTable, int chipFieldNo);
    ~TSuchTeilnForm() override;

    // The mode of a sort order (index name) for the chip field `chipField`.
    static Mode ModeOf(const QString &indexName, const QString &chipField);
    Mode SearchMode() const { return m_mode; }
    QString Prompt() const;

    // OK: modal result 0; the input checks ("unvollstaendige Eingabe", the
    // edit's content check) keep the dialog open; then the search moves the
    // table and the result is 1. A chip number nobody holds is reported and
    // the table moves to the nearest chip number.
    void OkClicked();

    db::Table KatDB;
    db::Table ClubDB;
    std::unique_ptr<Ui::TSuchTeilnForm> ui;

private:
    void fillCategories();
    void fillClubs();
    void searchText(const QString &text);

    db::Table &m_table;
    QString m_chipField;
    Mode m_mode = Mode::None;
    QString m_presetName;
};

} // namespace rdesk
