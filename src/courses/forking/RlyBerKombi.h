#pragma once
// The combination selection of the control-description reports: every
// combination of every course with its use by the runners, several rows
// marked by the user. Built at the first showing and on "Aktualisieren";
// marks, filter and position stay between showings.
//
// A course with more than 9999 combinations lists only the combinations some
// runner runs (the user is told which courses), so no course can make the
// list grow beyond what a runner table holds.

#include "platform/db/MemTable.h"
#include "platform/db/Table.h"

#include "frame/BerAusw.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TBereichRlyKombiForm;
}

namespace rdesk {

class TBerAuswFrame;

class TBereichRlyKombiForm : public TRangeDialog
{
    Q_OBJECT

public:
    explicit TBereichRlyKombiForm(QWidget *owner);
    ~TBereichRlyKombiForm() override;

    // Empties and fills the list (FillKombis), clears the marks.
    void ShowKombis();
    void FillKombis();
    void btn_RefreshClick();
    void btn_JumpBahnClick();
    void fld_UsedKombisOnlyClick();
    void btn_OKClick();
    TBerAuswFrame *Frame() const;
    void SetUsedOnly(bool on);

    db::MemTable KombiMemDB;   // BahnNr, Var, Bez, Anz
    db::Table BAhnenDB, KatDB, TeilnDB, TeilnStDB;
    std::unique_ptr<Ui::TBereichRlyKombiForm> ui;

protected:
    void ReadForShow() override;

private:
    bool m_built = false;
};

} // namespace rdesk
