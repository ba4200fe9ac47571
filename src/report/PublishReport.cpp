#include "report/PublishReport.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"

#include "ui_PublishReport.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

namespace rdesk {

namespace {

bool refuse(QLineEdit *edit, const char *message)
{
    return ShowFieldError(edit, QString::fromLatin1(message));
}

} // namespace

bool CheckNotEmpty(QLineEdit *edit)
{
    return !edit->text().trimmed().isEmpty() || refuse(edit, "unvollstaendige Eingabe");
}

bool CheckFolderAndFile(QLineEdit *edit, bool mustExist)
{
    const QString name = edit->text().trimmed();
    const qsizetype slash = std::max(name.lastIndexOf(u'/'), name.lastIndexOf(u'\\'));
    const QString folder = slash < 0 ? QString() : name.left(std::max<qsizetype>(slash, 1));
    if (folder.isEmpty() || !QDir(QDir::fromNativeSeparators(folder)).exists())
        return refuse(edit, "Ordner nicht gefunden");
    if (mustExist && !QFileInfo::exists(QDir::fromNativeSeparators(name)))
        return refuse(edit, "Datei nicht gefunden");
    return true;
}

TPublishReportForm::TPublishReportForm(QWidget *owner, TReportGrid *grid)
    : QDialog(owner), ui(std::make_unique<Ui::TPublishReportForm>()), m_grid(grid)
{
    ui->setupUi(this);
    TranslateComponent(this);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    AsHTML = grid->AsHTM;
    ui->fld_PublishToWeb->setChecked(grid->PublishtoWeb);
    ShowFormat();
    connect(ui->rb_HTM, &QRadioButton::clicked, this, [this] { runGuarded([this] { HtmClicked(); }); });
    connect(ui->rb_TXT, &QRadioButton::clicked, this, [this] { runGuarded([this] { TxtClicked(); }); });
    connect(ui->btn_Dateiname, &QToolButton::clicked, this, [this] { runGuarded([this] { DateinameClicked(); }); });
    connect(ui->btn_OK, &QPushButton::clicked, this, [this] { runGuarded([this] { OkClicked(); }); });
    connect(ui->btn_Abbruch, &QPushButton::clicked, this, [this] { runGuarded([this] { AbbruchClicked(); }); });
}

TPublishReportForm::~TPublishReportForm() = default;

QRadioButton *TPublishReportForm::rb_HTM() const { return ui->rb_HTM; }
QRadioButton *TPublishReportForm::rb_TXT() const { return ui->rb_TXT; }
QCheckBox *TPublishReportForm::fld_SeitenTrennen() const { return ui->fld_SeitenTrennen; }
QCheckBox *TPublishReportForm::fld_PublishToWeb() const { return ui->fld_PublishToWeb; }
QLineEdit *TPublishReportForm::fld_Dateiname() const { return ui->fld_Dateiname; }

void TPublishReportForm::ShowFormat()
{
    ui->rb_HTM->setChecked(AsHTML);
    ui->rb_TXT->setChecked(!AsHTML);
    ui->fld_SeitenTrennen->setEnabled(AsHTML);
    const QString file = AsHTML ? m_grid->HTM : m_grid->TXT;
    ui->fld_Dateiname->setText(file);
    if (AsHTML) {
        ui->fld_SeitenTrennen->setChecked(m_grid->HTMSepP);
        m_suffix = QStringLiteral("html");
        m_filter = Translate(QStringLiteral("Internet WWW Seiten (*.html,*.htm)|*.html;*.htm"));
    } else {
        m_suffix = QStringLiteral("txt");
        m_filter = Translate(QStringLiteral("Textdateien fuer Reports (*.txt)|*.txt"));
    }
    m_folder = QFileInfo(file).path();
}

void TPublishReportForm::HtmClicked()
{
    AsHTML = true;
    ShowFormat();
}

void TPublishReportForm::TxtClicked()
{
    AsHTML = false;
    ShowFormat();
}

namespace {

// "Name (*.a,*.b)|*.a;*.b" as the platform writes a filter, in Qt's form.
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

void TPublishReportForm::DateinameClicked()
{
    QFileDialog dialog(this, Translate(QStringLiteral("Ausgabedatei auswaehlen")), m_folder, qtFilter(m_filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(m_suffix);
    dialog.selectFile(ui->fld_Dateiname->text());
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        ui->fld_Dateiname->setText(QDir::toNativeSeparators(dialog.selectedFiles().first()));
}

void TPublishReportForm::OkClicked()
{
    if (!CheckNotEmpty(ui->fld_Dateiname) || !CheckFolderAndFile(ui->fld_Dateiname, false))
        silentAbort();
    const QString name = ui->fld_Dateiname->text().trimmed();
    m_grid->AsHTM = AsHTML;
    if (AsHTML) {
        m_grid->HTM = name;
        m_grid->HTMSepP = ui->fld_SeitenTrennen->isChecked();
    } else {
        m_grid->TXT = name;
    }
    m_grid->PublishtoWeb = ui->fld_PublishToWeb->isChecked();
    accept();
}

void TPublishReportForm::AbbruchClicked()
{
    m_grid->PublishtoWeb = false;
    reject();
}

} // namespace rdesk
