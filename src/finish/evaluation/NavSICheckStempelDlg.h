#pragma once
// The check punch dialog "Pruefstempel ueberpruefen": how long the check
// punch may lie before the start time, at least and at most.

#include "data/WKZeit.h"

#include <QDialog>

class QPushButton;

namespace rdesk {

class TPmWKZeitEdit;

class TSICheckstempelForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSICheckstempelForm(QWidget *owner);

    // OK: both times are needed (they are not compared with each other).
    void OkClicked();

    TPmWKZeitEdit *fld_DiffMIn = nullptr;
    TPmWKZeitEdit *fld_DiffMax = nullptr;
    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Cancel = nullptr;
};

// Asks for the two times (tenths of a second); false when cancelled (the
// arguments keep their values).
bool AskCheckstempel(WKZeit &minimum, WKZeit &maximum);

} // namespace rdesk
