#pragma once
// The punch dialog "Stempel bearbeiten" / "Stempel einfuegen": the code and
// the time of one punch. An empty time is allowed (the null time); an empty
// code is refused.

#include "data/WKZeit.h"

#include <QDialog>

class QPushButton;

namespace rdesk {

class TPmIntegerEdit;
class TPmWKZeitEdit;

class TSIStempelForm : public QDialog
{
    Q_OBJECT

public:
    explicit TSIStempelForm(QWidget *owner);

    // Presets code and time (0 and the null time show empty fields).
    void SetStempel(int code, WKZeit time);
    // The time edit's format, absolute flag and zero time.
    void SetTimeFormat(int format, bool absolute, WKZeit zeroTime);

    int ResultCode() const { return m_code; }
    WKZeit ResultTime() const { return m_time; }

    // OK: a code is needed; the time may be empty.
    void OkClicked();

    TPmIntegerEdit *fld_CodeNr = nullptr;
    TPmWKZeitEdit *fld_CodeZeit = nullptr;
    QPushButton *btn_OK = nullptr;
    QPushButton *btn_Cancel = nullptr;

protected:
    void showEvent(QShowEvent *event) override;

private:
    int m_code = -1;
    WKZeit m_time;
};

} // namespace rdesk
