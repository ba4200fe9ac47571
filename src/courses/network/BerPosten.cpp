/*
 * Lets the user mark the controls a report covers, in a single selection frame over the control
 * table. The frame keeps the marks; MarkedCodes walks through them and reads the code of each
 * marked row.
 */
#include "courses/network/BerPosten.h"

#include "ui_BerPosten.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "frame/BerAusw.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"

namespace rdesk {

TBereichPostenForm::TBereichPostenForm(QWidget *owner)
    : TBereichDialog(owner)
    , ui(std::make_unique<Ui::TBereichPostenForm>())
{
    ui->setupUi(this);
    TranslateDialog();
    CenterOnActiveForm(this);
    WireButtons(ui->btn_OK, ui->btn_Cancel, ui->btn_Hilfe);
    AttachDialogTable(PosBesDB, QStringLiteral("PosBes"), false);
    SetupFrame(ui->fr_Posten, PosBesDB, {QStringLiteral("Nr")}, {QString()},
               {{QStringLiteral("CodeNr"), Translate(QStringLiteral("Nr"))},
                {QStringLiteral("PBes"), Translate(QStringLiteral("Beschreibung"))}},
               QString(), QStringLiteral("Kein Posten ausgewaehlt"));
    // The columns exist only after SetupFrame. The list is a copy, so the new widths take effect
    // only through SetColumns.
    QList<TPmDBColumn> columns = ui->fr_Posten->Grid()->Model()->Columns();
    for (TPmDBColumn &c : columns)
        c.Width = c.FieldName == QLatin1String("CodeNr") ? 30 : 187;
    ui->fr_Posten->Grid()->Model()->SetColumns(columns);
    ui->fr_Posten->IndexCombo()->setEnabled(false); // the controls stay in the order of their codes
}

TBereichPostenForm::~TBereichPostenForm()
{
    // Must happen in the body, while the table and the frame still exist.
    CloseFrameTables();
}

TBerAuswFrame *TBereichPostenForm::Frame() const
{
    return ui->fr_Posten;
}

QList<int> TBereichPostenForm::MarkedCodes()
{
    QList<int> codes;
    // GotoMarked moves PosBesDB to the i-th marked row, so the code is read from the row it stands
    // on; no marks give an empty list.
    for (int i = 0, n = MarkedCount(ui->fr_Posten); i < n; ++i) {
        GotoMarked(ui->fr_Posten, i);
        codes << PosBesDB.FieldByName(QStringLiteral("CodeNr")).AsInteger();
    }
    return codes;
}

} // namespace rdesk
