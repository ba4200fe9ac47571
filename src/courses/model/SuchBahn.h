#pragma once
// The course search: a course number; OK moves the course table to that
// course or, when there is none, to the next higher one.

#include <QDialog>

#include <memory>

namespace Ui {
class TSuchBahnForm;
}

namespace rdesk {

namespace db {
class Table;
}

class TSuchBahnForm : public QDialog
{
    Q_OBJECT

public:
    TSuchBahnForm(QWidget *owner, db::Table &bahnen);
    ~TSuchBahnForm() override;

    void btn_OKClick();

    std::unique_ptr<Ui::TSuchBahnForm> ui;

private:
    db::Table &m_bahnen;
};

} // namespace rdesk
