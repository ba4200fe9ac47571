/*
 * Lets the user choose two categories and accepts them only when their `AnzL` values agree. Each
 * chooser is filled from its own table, so the two cursors move independently. OK reads the keys
 * from the choosers, finds both records again for the comparison and only then publishes the
 * result.
 */
#include "entries/master/MoveKat.h"

#include "entries/master/MasterHelpers.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"

#include "ui_MoveKat.h"

namespace rdesk {

TMoveKatForm::TMoveKatForm(QWidget *owner, db::Table &catTable)
    : QDialog(owner)
    , ui(std::make_unique<Ui::TMoveKatForm>())
{
    ui->setupUi(this);
    TranslateComponent(this);
    const auto katKurz = [](db::DataSet &kat) { return kat.FieldByName(QStringLiteral("KatKurz")).AsString(); };
    for (auto [table, combo] : {std::pair{&KatVonDB, ui->fld_KatVon}, std::pair{&KatNachDB, ui->fld_KatNach}}) {
        CloneTableSettings(catTable, *table);
        table->SetIndexName(QStringLiteral("KatKurz"));
        OpenTable(*table);
        FillKeyCombo(*combo, *table, QStringLiteral("KatNr"), katKurz);
        combo->setMaxVisibleItems(8);
    }
    connectGuarded(ui->btn_OK, &QPushButton::clicked, this, &TMoveKatForm::OkClicked);
    connect(ui->btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // `finished` comes after OK as well as Cancel, so one handler closes both tables either way.
    connect(this, &QDialog::finished, this, [this] {
        CloseTable(KatVonDB);
        CloseTable(KatNachDB);
    });
}

TMoveKatForm::~TMoveKatForm() = default;

void TMoveKatForm::OkClicked()
{
    const int from = ComboKey(*ui->fld_KatVon);
    const int to = ComboKey(*ui->fld_KatNach);
    // "Von" is checked first. The steps below do not test the keys again, so a missing choice must
    // not get past `RefuseField`.
    for (auto [key, combo] : {std::pair{from, ui->fld_KatVon}, std::pair{to, ui->fld_KatNach}}) {
        if (key < 0) {
            RefuseField(combo, QStringLiteral("unvollstaendige Eingabe"));
        }
    }
    // Filling the choosers left both cursors at the end; `AnzL` is read from the current records.
    KatVonDB.Locate(QStringLiteral("KatNr"), from);
    KatNachDB.Locate(QStringLiteral("KatNr"), to);
    if (KatVonDB.FieldByName(QStringLiteral("AnzL")).AsInteger()
        != KatNachDB.FieldByName(QStringLiteral("AnzL")).AsInteger()) {
        ui->fld_KatVon->setFocus();
        ShowError(QStringLiteral("Die Anzahl Laeufer muss bei beiden Kategorien gleich sein."));
        silentAbort();
    }
    KatVon = from;
    KatNach = to;
    accept();
}

} // namespace rdesk
