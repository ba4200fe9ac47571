#pragma once
// "EMails erzeugen": the e-mail addresses of the runners or of the clubs of
// the open event, picked in a list and handed to the desktop mail program as
// a "mailto:" link with the addresses as To, CC or BCC recipients. The
// dialog stays open until "Schliessen".

#include "platform/db/MemTable.h"
#include "platform/db/Table.h"

#include <QDialog>

#include <memory>

namespace Ui {
class TMailGenForm;
}
class QRadioButton;

namespace rdesk {

class TBerAuswFrame;

class TMailGenForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int HelpContext = 1170;

    explicit TMailGenForm(QWidget *owner);
    ~TMailGenForm() override;

    // Runner addresses (type 1) of every runner whose team exists, then up
    // to three addresses of every club (type 2); only addresses with e-mail.
    void FillAddresses();
    // Shows the rows of the chosen type, all of them picked.
    void TypClicked();
    // The link of the picked rows; empty after "Keine Adresse ausgewaehlt".
    QString MailtoText();
    // Opens the link with the desktop; the dialog stays open.
    void OkClicked();

    db::Table AdressDB, ClubDB, TeilnDB, TeilnStDB;
    db::MemTable AdressMemDB;
    TBerAuswFrame *fr_Adressen() const;
    QRadioButton *rb_TypTeiln() const;
    QRadioButton *fld_An() const;
    QRadioButton *fld_CC() const;

private:
    void addAddress(int clubNr, int adressId, int type);

    std::unique_ptr<Ui::TMailGenForm> ui;
};

} // namespace rdesk
