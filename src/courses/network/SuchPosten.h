#pragma once
// The control search: a code; OK moves the control table to that control
// or, when there is none, to the next higher code.

#include <QDialog>

#include <memory>

namespace Ui {
class TSuchPostenForm;
}

namespace rdesk {

namespace db {
class Table;
}

class TSuchPostenForm : public QDialog
{
    Q_OBJECT

public:
    TSuchPostenForm(QWidget *owner, db::Table &posBes);
    ~TSuchPostenForm() override;

    void btn_OKClick();

    std::unique_ptr<Ui::TSuchPostenForm> ui;

private:
    db::Table &m_posBes;
};

} // namespace rdesk
