#pragma once
// The range dialog of address reports: addresses of clubs (their first
// address) or of runners. Only addresses in use by the chosen kind are
// offered.

#include "entries/dialogs/BerDialog.h"

#include <QSet>

#include <memory>

namespace Ui {
class TBereichAdressForm;
}

namespace rdesk {

class TBerAuswFrame;

class TBereichAdressForm : public TBereichDialog
{
    Q_OBJECT

public:
    // `archive`: ArAdress with the runners of ArTeiln and the clubs of
    // ArClub, else Adress with TeilnSt and Club.
    TBereichAdressForm(QWidget *owner, bool archive);
    ~TBereichAdressForm() override;

    void rb_TypClubClick();
    void rb_TypTeilnClick();
    bool ByRunner() const;
    TBerAuswFrame *Frame() const;
    void FormShow() override;

    db::Table AdressDB;
    db::Table TeilnDB;
    db::Table ClubDB;
    std::unique_ptr<Ui::TBereichAdressForm> ui;

private:
    // Reads the addresses in use by the chosen kind, reopens the address
    // table under that filter and marks every address.
    void applyKind();
    QSet<int> m_inUse;
};

} // namespace rdesk
