/*
 * Lets the user select a range of addresses, offering only those that a club or a runner refers
 * to. The radio buttons decide which table is searched for address numbers; the numbers found go
 * into m_inUse, and the record filter of AdressDB lets through just these. The order is therefore
 * fixed: refresh the referring tables, rebuild m_inUse, then reload AdressDB.
 */
#include "entries/dialogs/BerAdress.h"

#include "ui_BerAdress.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "frame/BerAusw.h"
#include "platform/Errors.h"

#include <QRadioButton>

namespace rdesk {

namespace {

// The addresses that the rows of `table` name in `field`.
QSet<int> addressesNamed(db::Table &table, const QString &field)
{
    QSet<int> ids;
    // Must be paired with EnableControls on both ways out, hence the catch that raises the error
    // again.
    table.DisableControls();
    try {
        const int index = table.FieldByName(field).Index();
        for (int row = 0; row < table.RecordCount(); ++row) {
            bool ok = false;
            const int id = table.ValueAt(row, index).toInt(&ok);
            // Values that are not numbers and negative ids are skipped, and repeated ids merge: 5,
            // 5, -1, 8 gives 5 and 8.
            if (ok && id >= 0)
                ids.insert(id);
        }
    } catch (...) {
        table.EnableControls();
        throw;
    }
    table.EnableControls();
    return ids;
}

} // namespace

TBereichAdressForm::TBereichAdressForm(QWidget *owner, bool archive)
    : TBereichDialog(owner)
    , ui(std::make_unique<Ui::TBereichAdressForm>())
{
    ui->setupUi(this);
    TranslateDialog();
    CenterOnActiveForm(this);
    WireButtons(ui->btn_OK, ui->btn_Cancel, ui->btn_Hilfe);
    if (archive)
        ui->rb_TypTeiln->setText(TranslateCaption(QStringLiteral("&Laeufers")));
    AttachDialogTable(AdressDB, archive ? QStringLiteral("ArAdress") : QStringLiteral("Adress"), archive);
    AttachDialogTable(TeilnDB, archive ? QStringLiteral("ArTeiln") : QStringLiteral("TeilnSt"), archive);
    AttachDialogTable(ClubDB, archive ? QStringLiteral("ArClub") : QStringLiteral("Club"), archive);
    OpenTable(TeilnDB);
    OpenTable(ClubDB);
    // The filter reads m_inUse at the moment a row is tested, so a changed set shows only after
    // AdressDB is refreshed or reopened.
    AdressDB.SetOnFilterRecord([this](db::DataSet &row) {
        return m_inUse.contains(row.FieldByName(QStringLiteral("IdNr")).AsInteger());
    });
    AdressDB.SetFiltered(true);
    // Filled before SetupFrame receives the table. This first set is that of the clubs; FormShow
    // builds it again for the button that is checked then.
    m_inUse = addressesNamed(ClubDB, QStringLiteral("AdressIdNr"));
    SetupFrame(ui->fr_Adressen, AdressDB,
               {QStringLiteral("Eingabereihenfolge"), QStringLiteral("Name"), QStringLiteral("PLZ")},
               {QString(), QStringLiteral("Name"), QStringLiteral("PLZOrt")},
               {{QStringLiteral("Name"), Translate(QStringLiteral("Name"))},
                {QStringLiteral("PLZ"), Translate(QStringLiteral("PLZ"))},
                {QStringLiteral("Ort"), Translate(QStringLiteral("Ort"))}},
               QString(), QStringLiteral("Keine Adresse ausgewaehlt"));
    connectGuarded(ui->rb_TypClub, &QRadioButton::clicked, this, &TBereichAdressForm::rb_TypClubClick);
    connectGuarded(ui->rb_TypTeiln, &QRadioButton::clicked, this, &TBereichAdressForm::rb_TypTeilnClick);
}

TBereichAdressForm::~TBereichAdressForm()
{
    // The two referring tables were opened by this dialog itself, so it closes them in addition to
    // the tables of the frame.
    CloseFrameTables();
    CloseTable(TeilnDB);
    CloseTable(ClubDB);
}

void TBereichAdressForm::rb_TypClubClick()
{
    // Makes a direct call behave like a click. setChecked does not emit clicked, so the handler is
    // not entered again.
    ui->rb_TypClub->setChecked(true);
    applyKind();
}

void TBereichAdressForm::rb_TypTeilnClick()
{
    ui->rb_TypTeiln->setChecked(true);
    applyKind();
}

bool TBereichAdressForm::ByRunner() const
{
    return ui->rb_TypTeiln->isChecked();
}

TBerAuswFrame *TBereichAdressForm::Frame() const
{
    return ui->fr_Adressen;
}

void TBereichAdressForm::FormShow()
{
    SetHourglass();
    try {
        // Clubs or runners may have changed since the constructor ran, so the set is rebuilt
        // before the addresses and the counter are updated.
        TeilnDB.Refresh();
        ClubDB.Refresh();
        m_inUse = ByRunner() ? addressesNamed(TeilnDB, QStringLiteral("AdressIdNr"))
                             : addressesNamed(ClubDB, QStringLiteral("AdressIdNr"));
        AdressDB.Refresh();
        ui->fr_Adressen->UpdateCounter(true);
    } catch (...) {
        RestoreCursor();
        throw;
    }
    RestoreCursor();
}

void TBereichAdressForm::applyKind()
{
    SetHourglass();
    try {
        TeilnDB.Refresh();
        ClubDB.Refresh();
        m_inUse = ByRunner() ? addressesNamed(TeilnDB, QStringLiteral("AdressIdNr"))
                             : addressesNamed(ClubDB, QStringLiteral("AdressIdNr"));
        // Changing the kind replaces the whole set, so the table is closed and opened again, and
        // MarkAll follows on the new rows.
        AdressDB.Close();
        OpenTable(AdressDB);
        MarkAll(ui->fr_Adressen);
    } catch (...) {
        RestoreCursor();
        throw;
    }
    RestoreCursor();
}

} // namespace rdesk
