#pragma once
// The category search: moves the caller's category table (event or
// archive) to the category the user asks for, by number or, when the table
// is sorted by short name, by short name.

#include "platform/db/Table.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TSuchKatForm;
}

namespace rdesk {

class TSuchKatForm : public QDialog
{
    Q_OBJECT

public:
    // `catTable`: the caller's open category table (Kat or ArKat).
    TSuchKatForm(QWidget *owner, db::Table &catTable);
    ~TSuchKatForm() override;

    // OK: the nearest-key search on the table's current index with the typed
    // number or short name; modal result 1. A refused number keeps the dialog
    // open.
    void OkClicked();

    db::Table TempDB;
    std::unique_ptr<Ui::TSuchKatForm> ui;

private:
    db::Table &m_catTable;
};

} // namespace rdesk
