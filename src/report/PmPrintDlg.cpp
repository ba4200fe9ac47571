/*
 * Moves a report grid's print settings into the dialog's controls and, on OK, back into the grid.
 * The constructor selects the grid's printer through ShowPrinter and fills the fields through
 * LoadValues; OkClicked validates before it stores. The grid and the printer behind ReportPrinter
 * are shared state: the platform's printer dialog changes the latter, and its result must reach
 * the grid before ShowPrinter selects from the grid again.
 */
#include "report/PmPrintDlg.h"

#include "data/Help.h"
#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "report/RptPrinter.h"

#include "ui_PmPrintDlg.h"

#include <QIntValidator>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

namespace rdesk {

namespace {

// Empty or unreadable text counts as 0, so a blank margin means none and a blank copy count fails
// in ValidateValues.
int fieldValue(const QLineEdit *edit)
{
    return edit->text().trimmed().toInt();
}

} // namespace

TPmPrintDialog::TPmPrintDialog(QWidget *owner, TReportGrid *grid)
    : QDialog(owner), ui(std::make_unique<Ui::TPmPrintDialog>()), m_grid(grid)
{
    ui->setupUi(this);
    TranslateComponent(this);
    setProperty("HelpContext", HelpContext);
    for (QLineEdit *edit : {ui->fld_DrKopien, ui->fld_DrORand, ui->fld_DrLRand, ui->fld_DrRRand, ui->fld_DrURand})
        edit->setValidator(new QIntValidator(0, 999, edit));
    connect(ui->btn_OK, &QPushButton::clicked, this, [this] { runGuarded([this] { OkClicked(); }); });
    connect(ui->btn_OK2, &QPushButton::clicked, this, [this] { runGuarded([this] { OkClicked(); }); });
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btn_Hilfe, &QPushButton::clicked, this, [] { runGuarded([] { ShowHelpContext(HelpContext); }); });
    connect(ui->btn_Druckereinstellen, &QToolButton::clicked, this,
            [this] { runGuarded([this] { DruckereinstellenClicked(); }); });
    ShowPrinter();
    LoadValues();
    CenterOnActiveForm(this);
}

// Defined here, where the Ui class is complete, as the unique_ptr needs for deleting it.
TPmPrintDialog::~TPmPrintDialog() = default;

void TPmPrintDialog::ShowPrinter()
{
    SelectPrinter(m_grid->PrinterName, m_grid->Orientation);
    ui->fld_Druckername->setText(Translate(SelectedPrinterName()));
    const QSize size = PrintableSizeMm();
    ui->fld_Size->setText(QStringLiteral("%1 x %2 ").arg(size.width()).arg(size.height())
                          + Translate(QStringLiteral("mm_Millimeter")));
    // Read back from the printer, not from the grid, so the text shows the orientation actually
    // selected.
    const bool landscape = ReportPrinter().pageLayout().orientation() == QPageLayout::Landscape;
    ui->fld_Orientation->setText(Translate(landscape ? QStringLiteral("Quer") : QStringLiteral("Hoch")));
}

void TPmPrintDialog::LoadValues()
{
    ui->fld_DrSeitenTrennen->setChecked(m_grid->SP);
    ui->fld_DrKopien->setText(QString::number(m_grid->Copies));
    // The grid holds margins in tenths of a millimetre and the fields show whole ones: 150 appears
    // as 15, and OkClicked multiplies it back.
    ui->fld_DrORand->setText(QString::number(m_grid->OR / 10));
    ui->fld_DrURand->setText(QString::number(m_grid->UR / 10));
    ui->fld_DrLRand->setText(QString::number(m_grid->LR / 10));
    ui->fld_DrRRand->setText(QString::number(m_grid->RR / 10));
}

QLineEdit *TPmPrintDialog::firstMarginAbove255() const
{
    // The validator admits values up to 999, so 256 to 999 can be typed and is caught here.
    for (QLineEdit *edit : {ui->fld_DrORand, ui->fld_DrLRand, ui->fld_DrRRand, ui->fld_DrURand})
        if (fieldValue(edit) >= 256)
            return edit;
    return nullptr;
}

bool TPmPrintDialog::ValidateValues()
{
    if (fieldValue(ui->fld_DrKopien) <= 0) {
        ShowError(QStringLiteral("Wert nicht im erlaubten Bereich"));
        ui->fld_DrKopien->setFocus();
        return false;
    }
    if (QLineEdit *edit = firstMarginAbove255()) {
        ShowError(QStringLiteral("Es ist maximal ein Rand von 255 mm erlaubt."));
        edit->setFocus();
        return false;
    }
    return true;
}

void TPmPrintDialog::OkClicked()
{
    QPushButton *ok = ui->btn_OK2->isVisible() ? ui->btn_OK2 : ui->btn_OK;
    ok->setFocus();
    // Nothing has been written to the grid yet, so an invalid value leaves it as it was.
    if (!ValidateValues())
        silentAbort();
    m_grid->SP = ui->fld_DrSeitenTrennen->isChecked();
    m_grid->Copies = fieldValue(ui->fld_DrKopien);
    m_grid->OR = fieldValue(ui->fld_DrORand) * 10;
    m_grid->LR = fieldValue(ui->fld_DrLRand) * 10;
    m_grid->RR = fieldValue(ui->fld_DrRRand) * 10;
    m_grid->UR = fieldValue(ui->fld_DrURand) * 10;
    m_grid->Orientation = ReportPrinter().pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    m_grid->PrinterName = SelectedPrinterName();
    accept();
}

void TPmPrintDialog::DruckereinstellenClicked()
{
    // The dialog is a child of this window and could be destroyed while exec runs; the QPointer
    // then turns null and the delete does nothing.
    QPointer<QPrintDialog> dialog = new QPrintDialog(&ReportPrinter(), this);
    if (dialog->exec() == QDialog::Accepted && dialog) {
        m_grid->PrinterName = SelectedPrinterName();
        m_grid->Orientation = ReportPrinter().pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    }
    delete dialog;
    ShowPrinter();
}

} // namespace rdesk
