/*
 * Collects the e-mail addresses of runners and clubs in the in-memory table AdressMemDB and turns
 * the picked rows into a mailto link for the desktop. The constructor opens four event tables,
 * fills the memory table once and binds it to the selection frame. Both kinds of address share
 * that table and differ in AdrTyp, so switching the kind only changes a filter and reads nothing
 * again. OK reads the picked rows back by bookmark and builds the link from them.
 */
#include "frame/MailGenDlg.h"

#include "data/Allgemein.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/WKDatenAllg.h"
#include "frame/BerAusw.h"
#include "data/Help.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"
#include "platform/NetTransfer.h"

#include "ui_BerAusw.h"
#include "ui_MailGenDlg.h"

#include <QUrl>

namespace rdesk {

// The order matters: FillAddresses needs the open event tables and the fields of AdressMemDB, and
// TypClicked needs the frame bound to the filled table. The first TypClicked call is made by hand,
// so the list is filtered and picked before the user clicks anything.
TMailGenForm::TMailGenForm(QWidget *owner)
    : QDialog(owner), ui(std::make_unique<Ui::TMailGenForm>())
{
    ui->setupUi(this);
    setProperty("HelpContext", HelpContext);
    const struct
    {
        db::Table *table;
        const char *name;
    } tables[] = {{&AdressDB, "Adress"}, {&ClubDB, "Club"}, {&TeilnDB, "Teiln"}, {&TeilnStDB, "TeilnSt"}};
    for (const auto &t : tables) {
        UrWKDaten->AttachTable(*t.table);
        t.table->SetTableName(QString::fromLatin1(t.name));
        OpenTable(*t.table);
    }
    AdressMemDB.setObjectName(QStringLiteral("AdressMemDB"));
    AdressMemDB.AddField(QStringLiteral("IdNr"), db::FieldType::Integer);
    AdressMemDB.AddField(QStringLiteral("Name"), db::FieldType::String, 24);
    AdressMemDB.AddField(QStringLiteral("EMail"), db::FieldType::String, 40);
    // Despite its name this field holds the club's display text, not its number, hence the label
    // "Verein" and the string type. Sorting by ClubNr in the index list therefore sorts by that
    // text.
    AdressMemDB.AddField(QStringLiteral("ClubNr"), db::FieldType::String, 50);
    AdressMemDB.AddField(QStringLiteral("AdrTyp"), db::FieldType::Integer);
    AdressMemDB.Open();
    AdressMemDB.FieldByName(QStringLiteral("ClubNr")).SetDisplayLabel(QStringLiteral("Verein"));
    SetHourglass();
    // The cursor is put back on both ways out; an error while filling is passed on and ends the
    // construction.
    try {
        FillAddresses();
    } catch (...) {
        RestoreCursor();
        throw;
    }
    RestoreCursor();
    TBerAuswFrame *frame = ui->fr_Adressen;
    frame->Grid()->SetFieldNames({QStringLiteral("Name"), QStringLiteral("EMail"), QStringLiteral("ClubNr")});
    frame->SetDataSet(&AdressMemDB);
    // The two lists belong together by position: the third caption "Verein" sorts by the third
    // field ClubNr. A new entry must go into both at the same place.
    frame->IndexCombo()->FillIndexList({QStringLiteral("Eingabereihenfolge"), QStringLiteral("Name"),
                                        QStringLiteral("Verein"), QStringLiteral("EMail")},
                                       {QStringLiteral("IdNr"), QStringLiteral("Name"), QStringLiteral("ClubNr"),
                                        QStringLiteral("EMail")});
    frame->IndexCombo()->setCurrentIndex(0);
    // the selection frame translated itself when it was built
    setWindowTitle(Translate(windowTitle()));
    for (QObject *part : std::initializer_list<QObject *>{ui->gb_Auswahl, ui->gb_Empfaenger, ui->btn_OK,
                                                          ui->btn_Cancel, ui->btn_Hilfe})
        TranslateComponent(part);
    frame->ui->btn_Alles->setText(TranslateCaption(QStringLiteral("Alles ma&rkieren/loeschen")));
    TypClicked();
    connectGuarded(ui->rb_TypClub, &QRadioButton::clicked, this, &TMailGenForm::TypClicked);
    connectGuarded(ui->rb_TypTeiln, &QRadioButton::clicked, this, &TMailGenForm::TypClicked);
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TMailGenForm::OkClicked);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connectGuarded(ui->btn_Hilfe, &QPushButton::clicked, this, [] { ShowHelpContext(HelpContext); });
    CenterOnActiveForm(this);
}

TMailGenForm::~TMailGenForm()
{
    // AdressMemDB is a member and dies before the QDialog base deletes the child widgets. Without
    // this the frame would still point to a destroyed table.
    ui->fr_Adressen->SetDataSet(nullptr);
}

TBerAuswFrame *TMailGenForm::fr_Adressen() const { return ui->fr_Adressen; }
QRadioButton *TMailGenForm::rb_TypTeiln() const { return ui->rb_TypTeiln; }
QRadioButton *TMailGenForm::fld_An() const { return ui->fld_An; }
QRadioButton *TMailGenForm::fld_CC() const { return ui->fld_CC; }

// Adds one row to AdressMemDB, or none when the id is 0 or less, is not in AdressDB, or has a
// blank e-mail field. It moves the cursors of AdressDB and ClubDB, so a caller looping over one of
// them must restore its position.
void TMailGenForm::addAddress(int clubNr, int adressId, int type)
{
    if (adressId <= 0 || !AdressDB.Locate(QStringLiteral("IdNr"), adressId))
        return;
    const QString mail = AdressDB.FieldByName(QStringLiteral("EMail")).AsString().trimmed();
    if (mail.isEmpty())
        return;
    // An unknown club does not drop the address; the row just gets an empty club text.
    QString club;
    if (ClubDB.Locate(QStringLiteral("ClubNr"), clubNr))
        club = ClubTextOrtFirst(ClubDB);
    AdressMemDB.Append();
    AdressMemDB.FieldByName(QStringLiteral("IdNr")).SetAsInteger(adressId);
    AdressMemDB.FieldByName(QStringLiteral("Name")).SetAsString(AdressDB.FieldByName(QStringLiteral("Name")).AsString());
    AdressMemDB.FieldByName(QStringLiteral("EMail")).SetAsString(mail);
    AdressMemDB.FieldByName(QStringLiteral("ClubNr")).SetAsString(club);
    AdressMemDB.FieldByName(QStringLiteral("AdrTyp")).SetAsInteger(type);
    AdressMemDB.Post();
}

// Rebuilds the whole list from the event tables. The filter is off afterwards, so rows of both
// types are visible until TypClicked runs again.
void TMailGenForm::FillAddresses()
{
    AdressMemDB.SetFiltered(false);
    AdressMemDB.EmptyTable();
    TeilnStDB.First();
    while (!TeilnStDB.Eof()) {
        const int team = FieldAsIntDef(TeilnStDB.FieldByName(QStringLiteral("StIdNr")));
        // The runner row knows only its team; the club number comes from the team row. A runner
        // whose team is not found is skipped.
        if (TeilnDB.Locate(QStringLiteral("IdNr"), team))
            addAddress(FieldAsIntDef(TeilnDB.FieldByName(QStringLiteral("ClubNr"))),
                       FieldAsIntDef(TeilnStDB.FieldByName(QStringLiteral("AdressIdNr"))), 1);
        TeilnStDB.Next();
    }
    ClubDB.First();
    while (!ClubDB.Eof()) {
        const int clubNr = FieldAsIntDef(ClubDB.FieldByName(QStringLiteral("ClubNr")));
        QList<int> ids;
        for (const char *f : {"AdressIdNr", "AdressIdNr2", "AdressIdNr3"})
            ids << FieldAsIntDef(ClubDB.FieldByName(QString::fromLatin1(f)));
        // The ids go in unchecked because addAddress drops the unusable ones. With ids 12, 0 and
        // 15, a club gives at most two rows, those of 12 and 15.
        for (int id : ids)
            addAddress(clubNr, id, 2);
        // addAddress moved the club cursor to the same club again
        ClubDB.Locate(QStringLiteral("ClubNr"), clubNr);
        ClubDB.Next();
    }
    // Matches the first entry of the index list, which the constructor makes current.
    AdressMemDB.SortOnFields(QStringLiteral("IdNr"));
}

// Shows type 1 for runners and type 2 for clubs. The old selection is cleared before all visible
// rows are picked, so no row of the other type stays picked; rows the user had unpicked by hand
// are picked again.
void TMailGenForm::TypClicked()
{
    AdressMemDB.SetFilter(ui->rb_TypTeiln->isChecked() ? QStringLiteral("AdrTyp=1") : QStringLiteral("AdrTyp=2"));
    AdressMemDB.SetFiltered(true);
    ui->fr_Adressen->Grid()->SetDataSet(&AdressMemDB);
    ui->fr_Adressen->Grid()->ClearSelection();
    ui->fr_Adressen->Grid()->SelectAllRows();
    ui->fr_Adressen->UpdateCounter(false);
}

// Reads the addresses through the bookmarks of the grid, which moves the cursor of AdressMemDB.
// The empty result tells OkClicked that the user has already seen the message.
QString TMailGenForm::MailtoText()
{
    const QList<db::Bookmark> picked = ui->fr_Adressen->Grid()->SelectedBookmarks();
    if (picked.isEmpty()) {
        ShowError(QStringLiteral("Keine Adresse ausgewaehlt"));
        return {};
    }
    QStringList addresses;
    for (const db::Bookmark &bm : picked) {
        AdressMemDB.GotoBookmark(bm);
        addresses << AdressMemDB.FieldByName(QStringLiteral("EMail")).AsString();
    }
    // 0 is To, 1 is CC, and 2 is what remains when neither button is checked, BCC.
    const int kind = ui->fld_An->isChecked() ? 0 : ui->fld_CC->isChecked() ? 1 : 2;
    return net::MailtoLink(kind, addresses);
}

void TMailGenForm::OkClicked()
{
    const QString link = MailtoText();
    // StrictMode takes the link as already encoded: QUrl does not repair a malformed one but
    // treats it as invalid.
    if (!link.isEmpty())
        OpenUrl(QUrl(link, QUrl::StrictMode));
}

} // namespace rdesk
