// The lost-card import window.

#include "devices/lostcards/NavSILostImport.h"

#include "ui_NavSILostImport.h"

#include "data/WKInterface.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/NavWKDaten.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenuBar>
#include <QRadioButton>
#include <QToolButton>

namespace rdesk {

TNavSILostImportForm::TNavSILostImportForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TNavSILostImportForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = HelpTopic;
    miImportStart = new QAction(QStringLiteral("I&mport"), this);
    miImportStart->setObjectName(QStringLiteral("miImportStart"));
    miImportStart->setToolTip(QStringLiteral("Import starten"));
    // The action is placed in front of miReport, which is hidden below but still marks the
    // position.
    mn_Bearbeiten->insertAction(miReport, miImportStart);
    AddWorkToolButton(miImportStart, QStringLiteral("tbImportStart"), 0);
    // The window has no records of its own to show or edit.
    for (QAction *a : {miReport, miSuchen, miFirst, miPrior, miNext, miLAst, miInsert, miDelete, miPost, miCancel,
                       miResetColumns})
        a->setVisible(false);
    miBearbeiten->menuAction()->setVisible(false);
    miView->menuAction()->setVisible(false);
    for (QToolButton *b : {tbReport, tbSuchen, tbInsert, tbDelete, tbPost, tbCancel})
        b->hide();
    fld_indexname->hide();
    miPost->setShortcuts({});
    // The handlers run inside runGuarded instead of being connected directly, since miImportClick
    // can end in a silent abort.
    connect(miImportStart, &QAction::triggered, this, [this] { runGuarded([this] { miImportClick(); }); });
    connect(ui->rb_CSV, &QRadioButton::clicked, this, [this] { runGuarded([this] { rb_CSVClick(); }); });
    connect(ui->rb_SSD, &QRadioButton::clicked, this, [this] { runGuarded([this] { rb_SSDClick(); }); });
    connect(ui->fld_CSVDelimiter, &QComboBox::activated, this,
            [this] { runGuarded([this] { fld_CSVDelimiterClick(); }); });
    connect(ui->btn_ImportFilename, &QToolButton::clicked, this,
            [this] { runGuarded([this] { btn_ImportFilenameClick(); }); });
    AskFileName = [this](const QString &caption, const QString &start, const QString &filter) {
        return QFileDialog::getOpenFileName(this, caption, start, filter);
    };
}

// Defined here because the header only declares the Ui class, and unique_ptr needs the complete
// type to delete it.
TNavSILostImportForm::~TNavSILostImportForm() = default;

// Both table objects stand for the same archive table: ChildDB is open along with the window,
// RptDB is the one the import locks and writes to.
void TNavSILostImportForm::AttachTables()
{
    for (db::Table *t : {&ChildDB, &RptDB}) {
        UrWKDaten->AttachArchiveTable(*t);
        t->SetTableName(QStringLiteral("SILost"));
    }
}

// RptDB stays closed here; StartImport opens it once the input has passed its checks.
void TNavSILostImportForm::OpenTables()
{
    OpenTable(ChildDB);
}

void TNavSILostImportForm::CloseTables()
{
    CloseTable(ChildDB);
    CloseTable(RptDB);
    TChildForm::CloseTables();
}

// The order counts: the layout supplies CSVType and the file names, the lists must be filled
// before an index is set, and UpdateFormatControls reads the results of both.
void TNavSILostImportForm::InitView()
{
    TChildForm::InitView();
    HelpContext = HelpTopic;
    if (UrWKCfg)
        EventName = UrWKCfg->Name;
    // The layout keeps the file kind and the last file names.
    if (!ChildDBReport->LoadLayout(ReportFileName(HelpTopic, 1)))
        (void)ChildDBReport->LoadDefaultLayout(ReportFileName(HelpTopic, 1));
    // BuildReport stores 1 for fixed columns and 0 for CSV; a value other than 1 is taken as CSV.
    Csv = ChildDBReport->CSVType != 1;
    ui->fld_CSVDelimiter->clear();
    // The position in this list is what gets saved and what Options looks up in its separators, so
    // the order must match there. Index 4 means the user's own character.
    for (const char *item : {"Tab", "Semikolon", "Komma", "Leerzeichen", "Anderes"})
        ui->fld_CSVDelimiter->addItem(Translate(QString::fromLatin1(item)));
    ui->fld_CSVStringDelimiter->clear();
    ui->fld_CSVStringDelimiter->addItems(
        {QStringLiteral("\""), QStringLiteral("'"), Translate(QStringLiteral("Keins"))});
    if (UrAppCfg) {
        // A stored index outside the list is pulled to its nearest end, so 9 would select entry 4.
        ui->fld_CSVDelimiter->setCurrentIndex(qBound(0, int(UrAppCfg->CSVDelim), 4));
        ui->fld_CSVStringDelimiter->setCurrentIndex(qBound(0, int(UrAppCfg->CSVStringDelim), 2));
        ui->fld_CSVDelimChar->setText(QString(UrAppCfg->CSVDelimChar));
    }
    // Adding is preset whatever was chosen last time, so deleting the old list takes a deliberate
    // choice.
    ui->rb_Add->setChecked(true);
    UpdateFormatControls();
}

void TNavSILostImportForm::PlaceWindow()
{
    SizeableWork = false;
    TChildForm::PlaceWindow();
}

// The base class sets its states first; the two actions are then enabled whatever it decided.
void TNavSILostImportForm::UpdateActions()
{
    TChildForm::UpdateActions();
    miImportStart->setEnabled(true);
    miPublishReport->setEnabled(true);
}

void TNavSILostImportForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
}

// Brings the controls in line with Csv. The file name is replaced by the one remembered for that
// kind, so a name typed but not yet imported is lost on a change of format. Setting the radio
// buttons here does not emit clicked, so the handlers are not called again.
void TNavSILostImportForm::UpdateFormatControls()
{
    ui->rb_CSV->setChecked(Csv);
    ui->rb_SSD->setChecked(!Csv);
    for (QWidget *w : {static_cast<QWidget *>(ui->lbl_CSVDelimiter), static_cast<QWidget *>(ui->fld_CSVDelimiter),
                       static_cast<QWidget *>(ui->lbl_CSVStringDelimiter),
                       static_cast<QWidget *>(ui->fld_CSVStringDelimiter)})
        w->setEnabled(Csv);
    ui->fld_CSVDelimChar->setEnabled(Csv && ui->fld_CSVDelimiter->currentIndex() == 4);
    ui->fld_ImportFilename->setText(Csv ? ChildDBReport->CSV : ChildDBReport->SSD);
}

void TNavSILostImportForm::rb_CSVClick()
{
    Csv = true;
    UpdateFormatControls();
}

void TNavSILostImportForm::rb_SSDClick()
{
    Csv = false;
    UpdateFormatControls();
}

// Does not go through UpdateFormatControls, because that would also reset the file name.
void TNavSILostImportForm::fld_CSVDelimiterClick()
{
    ui->fld_CSVDelimChar->setEnabled(Csv && ui->fld_CSVDelimiter->currentIndex() == 4);
}

void TNavSILostImportForm::btn_ImportFilenameClick()
{
    const QString filter =
        Csv ? Translate(QStringLiteral("ASCII-Schnittstellen-Dateien, Trennzeichen (*.csv)|*.csv"))
            : Translate(QStringLiteral("ASCII-Schnittstellen-Dateien, festes Format (*.ssd)|*.ssd"));
    // The text has the form "description (*.csv)|*.csv", while Qt expects only the part before the
    // bar. It is cut after translating, since the whole text is the key of the translation.
    QString qtFilter = filter;
    const qsizetype bar = qtFilter.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        qtFilter = qtFilter.left(bar);
    const QString name = AskFileName(windowTitle(), ui->fld_ImportFilename->text(), qtFilter);
    // An empty name means the dialog was cancelled; the old name then stays.
    if (!name.isEmpty())
        ui->fld_ImportFilename->setText(name);
}

TLostCardImportOptions TNavSILostImportForm::Options() const
{
    TLostCardImportOptions o;
    o.FileName = ui->fld_ImportFilename->text().trimmed();
    o.Csv = Csv;
    static const QChar separators[] = {QLatin1Char('\t'), QLatin1Char(';'), QLatin1Char(','), QLatin1Char(' ')};
    const int index = ui->fld_CSVDelimiter->currentIndex();
    const QString own = ui->fld_CSVDelimChar->text().trimmed();
    // Indexes 0 to 3 pick from the table, so 2 gives the comma. Otherwise the first character of
    // the user's own field counts, or the semicolon if that is empty. A blank typed there is
    // trimmed away; index 3 is the way to choose it.
    o.Separator = index >= 0 && index < 4 ? separators[index] : (own.isEmpty() ? QLatin1Char(';') : own.at(0));
    const int quote = ui->fld_CSVStringDelimiter->currentIndex();
    o.StringDelimiter = quote == 0 ? QStringLiteral("\"") : quote == 1 ? QStringLiteral("'") : QString();
    o.Replace = ui->rb_Replace->isChecked();
    return o;
}

// Ends with m_import holding the lines read and RptDB open, which is the state BuildReport needs.
// The settings are saved before the content of the file is checked, so they are kept even if its
// format line is refused.
void TNavSILostImportForm::StartImport()
{
    ui->fld_ImportFilename->CheckNotEmpty();
    if (ui->fld_CSVDelimChar->isEnabled())
        ui->fld_CSVDelimChar->CheckNotEmpty();
    const TLostCardImportOptions options = Options();
    // CheckInput tests this too, but here the focus can go to the field, and nothing has been
    // saved yet.
    if (!QFileInfo(options.FileName).isFile()) {
        ui->fld_ImportFilename->setFocus();
        ShowError(QStringLiteral("Datei nicht gefunden"));
        silentAbort();
    }
    // The file settings are kept for the next import.
    if (UrAppCfg) {
        if (Csv) {
            UrAppCfg->CSVDelim = std::uint8_t(ui->fld_CSVDelimiter->currentIndex());
            // The user's own character is overwritten only when it is in use, so choosing "Tab"
            // does not lose it.
            if (ui->fld_CSVDelimiter->currentIndex() == 4)
                UrAppCfg->CSVDelimChar = options.Separator;
            UrAppCfg->CSVStringDelim = std::uint8_t(ui->fld_CSVStringDelimiter->currentIndex());
        }
        UrAppCfg->Save();
    }
    m_import = std::make_unique<TSILostImport>(options);
    // The format line the program writes with the settings just kept.
    const QString header = NavWKDaten && UrAppCfg
        ? NavWKDaten->WriteSILostHeader(InterfaceOptions(*UrAppCfg, Csv ? ifCSV : ifSSD))
        : QString();
    m_import->CheckInput(header);
    OpenTable(RptDB);
}

// Only checks and prepares; the import itself runs in BuildReport as part of the report. An abort
// in StartImport therefore ends the action before the table is touched.
void TNavSILostImportForm::miImportClick()
{
    Result = TLostCardImportResult();
    StartImport();
    ReportNumber = 1;
    TChildFormAllg::miReportClick();
}

// Run has already turned the tabs of its rejected lines into semicolons, so the replacement
// matters only for a line passed in raw.
void TNavSILostImportForm::ErrorRow(const QString &line, const QString &message, QString &row)
{
    ChildDBReport->NewLineRow(1, row);
    QString shown = line;
    if (Options().Separator == QLatin1Char('\t'))
        TabsToSemicolons(shown);
    ChildDBReport->SetLineCell(1, row, shown, 0, 1);
    ChildDBReport->SetLineCell(1, row, message, 0, 2);
}

// Building the report carries out the pending import and so changes the table. Without one, the
// rows are just cleared.
void TNavSILostImportForm::BuildReport()
{
    TChildForm::BuildReport();
    ChildDBReport->ClearRows();
    if (!m_import)
        return;
    // Runs on every way out, also when Run throws. Dropping m_import makes sure that building the
    // report again does not import the file a second time.
    struct Close
    {
        TNavSILostImportForm *w;
        ~Close()
        {
            CloseTable(w->RptDB);
            w->m_import.reset();
        }
    } close{this};
    const TLostCardImportOptions options = Options();
    ChildDBReport->AddBlankRow();
    ChildDBReport->AddRow(Translate(QStringLiteral("Fehlerhafte Zeilen (nicht importiert)")));
    ChildDBReport->AddBlankRow();
    // Kind and name are noted before Run, so they are remembered even if the import aborts.
    ChildDBReport->CSVType = Csv ? 0 : 1;
    (Csv ? ChildDBReport->CSV : ChildDBReport->SSD) = options.FileName;
    Result = m_import->Run(RptDB);
    for (const auto &e : Result.Errors) {
        QString row;
        ErrorRow(e.first, e.second, row);
        ChildDBReport->AddLineRow(1, row);
    }
    ChildDBReport->AddBlankRow();
    ChildDBReport->AddBlankRow();
    ChildDBReport->AddRow(Translate(QStringLiteral("Ergebnis")));
    ChildDBReport->AddBlankRow();
    ChildDBReport->AddRow(Translate(QStringLiteral("Datei")) + QLatin1Char(' ') + options.FileName);
    ChildDBReport->AddRow(Translate(QStringLiteral("Anzahl Import-Zeilen")) + QStringLiteral(": ")
                          + QString::number(Result.Lines));
    ChildDBReport->AddBlankRow();
    QString captions;
    ChildDBReport->NewLineRow(2, captions);
    const QStringList heads{Translate(QStringLiteral("Eingefuegt")), Translate(QStringLiteral("Geaendert")),
                            Translate(QStringLiteral("Fehlers"))};
    for (int k = 0; k < 3; ++k)
        ChildDBReport->SetLineCell(2, captions, heads[k], 60, k + 1);
    ChildDBReport->AddLineRow(2, captions);
    QString counts;
    ChildDBReport->NewLineRow(2, counts);
    ChildDBReport->SetLineCell(2, counts, Translate(QStringLiteral("Eintraege")), 0, 1);
    // Must keep the order of heads: 3 new cards, 1 known and 2 rejected lines show as 3, 1, 2.
    const int values[] = {Result.Inserted, Result.Changed, Result.Faulty};
    for (int k = 0; k < 3; ++k)
        ChildDBReport->SetLineCell(2, counts, QString::number(values[k]), 60, k + 1);
    ChildDBReport->AddLineRow(2, counts);
    ChildDBReport->AddBlankRow();
    // RolledBack is set only when nothing was inserted, so the totals above do not claim cards
    // that were undone.
    if (Result.RolledBack)
        ChildDBReport->AddRow(Translate(QStringLiteral("Keine Zeile konnte importiert werden; die Liste bleibt unveraendert.")));
}

} // namespace rdesk
