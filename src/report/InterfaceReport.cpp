/*
 * Lets the user choose format, delimiters and file name for an interface file and keeps the choice
 * in the grid and the settings. The constructor fills the widgets from both, and the radio button
 * handlers set IsCSV and then call ShowFormat, which loads the file name, suffix and filter of the
 * checked format. Until OkClicked has passed its checks, edits live in the widgets alone.
 * OkClicked then writes them back and closes the dialog.
 */
#include "report/InterfaceReport.h"

#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "report/PublishReport.h"
#include "report/RptGrids.h"

#include "ui_InterfaceReport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace rdesk {

namespace {

constexpr int kOwnDelimiter = 4; // "Anderes"

// Rewrites a "description|patterns" filter in Qt's form by cutting the description at its first
// parenthesis and adding the patterns again. "Text (*.a;*.b)|*.a;*.b" becomes "Text (*.a *.b)". A
// filter without a bar is returned as it is, and parts after the second are ignored.
QString qtFilter(const QString &filter)
{
    const QStringList parts = filter.split(u'|');
    if (parts.size() < 2)
        return filter;
    QString patterns = parts[1];
    patterns.replace(u';', u' ');
    return parts[0].section(u'(', 0, 0).trimmed() + QStringLiteral(" (") + patterns + u')';
}

} // namespace

// A null settings argument falls back to UrAppCfg, which may itself be null, so later uses of
// m_settings are guarded. The grid is used without a check and must outlive the dialog.
TInterfaceReportForm::TInterfaceReportForm(QWidget *owner, bool importMode, TReportGrid *grid, bool xmlAllowed,
                                           TUrAppCfg *settings)
    : QDialog(owner), ImportMode(importMode), ui(std::make_unique<Ui::TInterfaceReportForm>()), m_grid(grid),
      m_settings(settings ? settings : UrAppCfg)
{
    ui->setupUi(this);
    TranslateComponent(this);
    ui->rb_XML->setEnabled(xmlAllowed);
    // The item order is the stored number: CSVDelim 0 is "Tab" and 4 is "Anderes", which must stay
    // equal to kOwnDelimiter.
    for (const char *name : {"Tab", "Semikolon", "Komma", "Leerzeichen", "Anderes"})
        ui->fld_CSVDelimiter->addItem(Translate(QString::fromLatin1(name)));
    ui->fld_CSVStringDelimiter->addItems(
        {QStringLiteral("\""), QStringLiteral("'"), Translate(QStringLiteral("Keins"))});
    if (m_settings) {
        // Stored numbers beyond the lists are cut to the last entry, so a CSVDelim of 7 shows
        // "Anderes".
        ui->fld_CSVDelimiter->setCurrentIndex(std::min<int>(m_settings->CSVDelim, kOwnDelimiter));
        ui->fld_CSVStringDelimiter->setCurrentIndex(std::min<int>(m_settings->CSVStringDelim, 2));
        ui->fld_CSVDelimiterChar->setText(QString(m_settings->CSVDelimChar));
        ui->fld_ExcelFormat->setChecked(m_settings->ExcelFormat);
    }
    if (ImportMode) {
        setWindowTitle(Translate(QStringLiteral("ASCII-Schnittstellen-Datei importieren")));
        ui->fld_InterfaceToWeb->hide();
    }
    ui->fld_InterfaceToWeb->setChecked(grid->InterfacetoWeb);
    QRadioButton *const buttons[] = {ui->rb_CSV, ui->rb_SSD, ui->rb_XML};
    // The array order matches CSVType 0, 1 and 2; a larger value selects CSV.
    buttons[grid->CSVType <= 2 ? grid->CSVType : 0]->setChecked(true);
    if (ui->rb_XML->isChecked() && !xmlAllowed)
        ui->rb_CSV->setChecked(true);
    // The delimiters belong to the format shown (also when XML fell back to CSV).
    IsCSV = ui->rb_CSV->isChecked();
    ShowFormat();

    // clicked and activated report user actions only, so setting the widgets from code does not
    // run these handlers.
    connect(ui->rb_CSV, &QRadioButton::clicked, this, [this] { runGuarded([this] { CsvClicked(); }); });
    connect(ui->rb_SSD, &QRadioButton::clicked, this, [this] { runGuarded([this] { SsdClicked(); }); });
    connect(ui->rb_XML, &QRadioButton::clicked, this, [this] { runGuarded([this] { SsdClicked(); }); });
    connect(ui->fld_CSVDelimiter, &QComboBox::activated, this,
            [this] { runGuarded([this] { CSVDelimiterClicked(); }); });
    connect(ui->btn_Dateiname, &QToolButton::clicked, this, [this] { runGuarded([this] { DateinameClicked(); }); });
    connect(ui->btn_OK, &QPushButton::clicked, this, [this] { runGuarded([this] { OkClicked(); }); });
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, [this] { runGuarded([this] { AbbruchClicked(); }); });
}

// Defined here because unique_ptr needs the complete Ui type to delete it, and the header only
// declares that type.
TInterfaceReportForm::~TInterfaceReportForm() = default;

// These accessors hand out widgets the dialog owns, so the pointers are valid only as long as the
// dialog.
QRadioButton *TInterfaceReportForm::rb_CSV() const { return ui->rb_CSV; }
QRadioButton *TInterfaceReportForm::rb_SSD() const { return ui->rb_SSD; }
QRadioButton *TInterfaceReportForm::rb_XML() const { return ui->rb_XML; }
QComboBox *TInterfaceReportForm::fld_CSVDelimiter() const { return ui->fld_CSVDelimiter; }
QLineEdit *TInterfaceReportForm::fld_CSVDelimiterChar() const { return ui->fld_CSVDelimiterChar; }
QComboBox *TInterfaceReportForm::fld_CSVStringDelimiter() const { return ui->fld_CSVStringDelimiter; }
QCheckBox *TInterfaceReportForm::fld_ExcelFormat() const { return ui->fld_ExcelFormat; }
QCheckBox *TInterfaceReportForm::fld_InterfaceToWeb() const { return ui->fld_InterfaceToWeb; }
QLineEdit *TInterfaceReportForm::fld_Dateiname() const { return ui->fld_Dateiname; }

// Gives the number stored as CSVType; CSV is the result when neither of the other buttons is
// checked.
int TInterfaceReportForm::checkedFormat() const
{
    if (ui->rb_XML->isChecked())
        return 2;
    if (ui->rb_SSD->isChecked())
        return 1;
    return 0;
}

// Reads both IsCSV and the checked button, so callers must update IsCSV first. The file name field
// is reloaded from the grid, so switching formats replaces a name typed but not yet confirmed.
void TInterfaceReportForm::ShowFormat()
{
    for (QWidget *w : {static_cast<QWidget *>(ui->lbl_CSVDelimiter), static_cast<QWidget *>(ui->fld_CSVDelimiter),
                       static_cast<QWidget *>(ui->lbl_CSVStringDelimiter),
                       static_cast<QWidget *>(ui->fld_CSVStringDelimiter)})
        w->setEnabled(IsCSV);
    ui->fld_CSVDelimiterChar->setEnabled(IsCSV && ui->fld_CSVDelimiter->currentIndex() == kOwnDelimiter);
    QString file;
    switch (checkedFormat()) {
    case 2:
        file = m_grid->XML;
        m_suffix = QStringLiteral("xml");
        m_filter = Translate(QStringLiteral("ASCII-Schnittstellen-Dateien, XML (*.xml)|*.xml"));
        break;
    case 1:
        file = m_grid->SSD;
        m_suffix = QStringLiteral("ssd");
        m_filter = Translate(QStringLiteral("ASCII-Schnittstellen-Dateien, festes Format (*.ssd)|*.ssd"));
        break;
    default:
        file = m_grid->CSV;
        m_suffix = QStringLiteral("csv");
        m_filter = Translate(QStringLiteral("ASCII-Schnittstellen-Dateien, Trennzeichen (*.csv)|*.csv"));
        break;
    }
    ui->fld_Dateiname->setText(file);
    // Start folder for the file dialog; a bare name such as "list.csv" gives ".".
    m_folder = QFileInfo(file).path();
}

void TInterfaceReportForm::CsvClicked()
{
    IsCSV = true;
    ShowFormat();
}

// SSD and XML can share this handler because neither uses delimiters; checkedFormat tells them
// apart in ShowFormat.
void TInterfaceReportForm::SsdClicked()
{
    IsCSV = false;
    ShowFormat();
}

void TInterfaceReportForm::CSVDelimiterClicked()
{
    ui->fld_CSVDelimiterChar->setEnabled(IsCSV && ui->fld_CSVDelimiter->currentIndex() == kOwnDelimiter);
}

void TInterfaceReportForm::DateinameClicked()
{
    QFileDialog dialog(this, Translate(QStringLiteral("Ausgabedatei auswaehlen")), m_folder, qtFilter(m_filter));
    // Completes a name typed without an extension, so "start" becomes "start.csv" while CSV is
    // checked.
    dialog.setDefaultSuffix(m_suffix);
    if (ImportMode) {
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
    } else {
        dialog.setAcceptMode(QFileDialog::AcceptSave);
    }
    dialog.selectFile(ui->fld_Dateiname->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ui->fld_Dateiname->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

// All checks come before the first assignment, so a rejected input leaves grid and settings
// unchanged. This relies on silentAbort not returning.
void TInterfaceReportForm::OkClicked()
{
    if (!CheckNotEmpty(ui->fld_Dateiname))
        silentAbort();
    // The field is enabled only for CSV with "Anderes", so an empty character does not block the
    // other choices.
    if (ui->fld_CSVDelimiterChar->isEnabled() && !CheckNotEmpty(ui->fld_CSVDelimiterChar))
        silentAbort();
    if (!CheckFolderAndFile(ui->fld_Dateiname, ImportMode))
        silentAbort();
    if (IsCSV && m_settings) {
        m_settings->CSVDelim = std::uint8_t(ui->fld_CSVDelimiter->currentIndex());
        // at(0) needs a non-empty text, which the check above demands whenever this entry is
        // chosen for CSV.
        if (ui->fld_CSVDelimiter->currentIndex() == kOwnDelimiter)
            m_settings->CSVDelimChar = ui->fld_CSVDelimiterChar->text().at(0);
        m_settings->CSVStringDelim = std::uint8_t(ui->fld_CSVStringDelimiter->currentIndex());
    }
    const int format = checkedFormat();
    m_grid->CSVType = std::uint8_t(format);
    // Only the checked format's name is replaced; the grid keeps the names of the other two.
    const QString name = ui->fld_Dateiname->text().trimmed();
    if (format == 2)
        m_grid->XML = name;
    else if (format == 1)
        m_grid->SSD = name;
    else
        m_grid->CSV = name;
    m_grid->InterfacetoWeb = ui->fld_InterfaceToWeb->isChecked();
    // Unlike the delimiters, the Excel flag is stored for every format.
    if (m_settings) {
        m_settings->ExcelFormat = ui->fld_ExcelFormat->isChecked();
        m_settings->Save();
    }
    accept();
}

// No other handler writes to the grid before OK, so there is nothing else to undo here.
void TInterfaceReportForm::AbbruchClicked()
{
    m_grid->InterfacetoWeb = false;
    reject();
}

} // namespace rdesk
