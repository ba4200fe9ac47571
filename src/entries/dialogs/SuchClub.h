#pragma once
// The club search: moves the caller's club table to the club the user asks
// for, by number or, when the table is sorted by place, by place.

#include "platform/db/Table.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TSuchClubForm;
}

namespace rdesk {

class TSuchClubForm : public QDialog
{
    Q_OBJECT

public:
    // `clubTable`: the caller's open club table (Club or ArClub).
    TSuchClubForm(QWidget *owner, db::Table &clubTable);
    ~TSuchClubForm() override;

    // OK: the nearest-key search on the table's current index with the typed
    // place or number (a negative number searches 0); modal result 1.
    void OkClicked();

    std::unique_ptr<Ui::TSuchClubForm> ui;

private:
    db::Table &m_clubTable;
};

} // namespace rdesk
