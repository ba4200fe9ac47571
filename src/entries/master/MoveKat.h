#pragma once
// "Kategorien zusammenlegen": the user picks the category whose teams move
// ("Von") and the category they move into ("Nach").

#include "platform/db/Table.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TMoveKatForm;
}

namespace rdesk {

class TMoveKatForm : public QDialog
{
    Q_OBJECT

public:
    // The two choosers read their own copies of `catTable`'s settings.
    TMoveKatForm(QWidget *owner, db::Table &catTable);
    ~TMoveKatForm() override;

    // Both chosen and of the same number of legs: keeps the numbers and
    // closes with OK; otherwise the message and the dialog stays open.
    void OkClicked();

    int KatVon = -1;
    int KatNach = -1;
    db::Table KatVonDB;
    db::Table KatNachDB;
    std::unique_ptr<Ui::TMoveKatForm> ui;
};

} // namespace rdesk
