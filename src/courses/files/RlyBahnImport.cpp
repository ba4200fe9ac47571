/*
 * Lets the user choose a course file and its format, checks them, and runs the import while
 * building a report that shows its log and totals. miImportClick drops a left-over run and calls
 * PrepareCourseImport, which stores the settings, checks the document and asks for consent before
 * it puts the run into m_import. BuildReport takes the run out of m_import, executes it and writes
 * the rows, with addSummary for the totals; without a prepared run it only clears the grid.
 * ChildDBReport also holds the file names by kind, which UpdateFormatControls exchanges with the
 * name field.
 */
#include "courses/files/RlyBahnImport.h"

#include "ui_RlyBahnImport.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "data/WKDatenAllg.h"
#include "data/RlyWKDaten.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTime>
#include <QToolButton>

namespace rdesk {

namespace {

// Field ids of the log layout: line 1 text and message; line 2 label and
// three numbers.
constexpr int kFieldText = 1;
constexpr int kFieldMessage = 2;
constexpr int kFieldLabel = 0;
constexpr int kFieldCount = 60;

} // namespace

TRlyBahnImportForm::TRlyBahnImportForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyBahnImportForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = HelpTopic;
    miImportStart = new QAction(QStringLiteral("&Import"), this);
    miImportStart->setObjectName(QStringLiteral("miImportStart"));
    miImportStart->setToolTip(QStringLiteral("Import starten"));
    mn_Bearbeiten->insertAction(miReport, miImportStart);
    AddWorkToolButton(miImportStart, QStringLiteral("tbImportStart"), 0);
    // The window has no records of its own to show or edit.
    for (QAction *a : {miReport, miSuchen, miFirst, miPrior, miNext, miLAst, miInsert, miDelete, miPost, miCancel,
                       miResetColumns, miInterfaceReport, miLabelReport})
        a->setVisible(false);
    miBearbeiten->menuAction()->setVisible(false);
    miView->menuAction()->setVisible(false);
    for (QToolButton *b : {tbReport, tbSuchen, tbInsert, tbDelete, tbPost, tbCancel})
        b->hide();
    fld_indexname->hide();
    miPost->setShortcuts({});
    connectGuarded(miImportStart, &QAction::triggered, this, &TRlyBahnImportForm::miImportClick);
    // Neither clicked nor, below, activated is emitted by setChecked or setCurrentIndex, so
    // InitView has to call UpdateFormatControls itself after it has preset the controls.
    for (QRadioButton *rb : {ui->rb_CSV, ui->rb_SSD, ui->rb_CondesXML, ui->rb_OCAD})
        connectGuarded(rb, &QRadioButton::clicked, this, &TRlyBahnImportForm::UpdateFormatControls);
    connectGuarded(ui->fld_CSVDelimiter, &QComboBox::activated, this, &TRlyBahnImportForm::fld_CSVDelimiterClick);
    connectGuarded(ui->btn_ImportFilename, &QToolButton::clicked, this, &TRlyBahnImportForm::btn_ImportFilenameClick);
    // The dialog is called through a member, so another function with the same arguments can take
    // its place. An empty result, as after a cancel, leaves the name field as it is.
    AskFileName = [this](const QString &caption, const QString &start, const QString &filter) {
        return QFileDialog::getOpenFileName(this, caption, start, filter);
    };
}

// Defined here, where Ui::TRlyBahnImportForm is a complete type: the unique_ptr `ui` needs that to
// delete its object.
TRlyBahnImportForm::~TRlyBahnImportForm() = default;

void TRlyBahnImportForm::PlaceWindow()
{
    SizeableWork = false;
    TChildForm::PlaceWindow();
}

void TRlyBahnImportForm::AttachTables()
{
    // The window's own cursor shows nothing; the import opens, locks and
    // closes its cursors on the event's tables for its run.
    UrWKDaten->AttachTable(ChildDB);
    ChildDB.SetTableName(QStringLiteral("Bahnen"));
}

void TRlyBahnImportForm::OpenTables()
{
    OpenTable(ChildDB);
}

void TRlyBahnImportForm::CloseTables()
{
    // A prepared import that no report has taken over is dropped before the tables close.
    m_import.reset();
    CloseTable(ChildDB);
    TChildForm::CloseTables();
}

void TRlyBahnImportForm::InitView()
{
    TChildForm::InitView();
    HelpContext = HelpTopic;
    if (UrWKCfg)
        EventName = UrWKCfg->Name;
    if (!ChildDBReport->LoadLayout(ReportFileName(HelpTopic, 1)))
        (void)ChildDBReport->LoadDefaultLayout(ReportFileName(HelpTopic, 1));
    // The item order is fixed: UrAppCfg stores the index, 0 to 3 pick from the separators in
    // Options(), and 4 means the user's own character. Clearing first keeps the lists from growing
    // when the view is set up again.
    ui->fld_CSVDelimiter->clear();
    for (const char *item : {"Tab", "Semikolon", "Komma", "Leerzeichen", "Anderes"})
        ui->fld_CSVDelimiter->addItem(Translate(QString::fromLatin1(item)));
    ui->fld_CSVStringDelimiter->clear();
    ui->fld_CSVStringDelimiter->addItems({QStringLiteral("\""), QStringLiteral("'"), Translate(QStringLiteral("Keins"))});
    if (UrAppCfg) {
        // A stored value beyond the list is pulled to its nearest entry: 9 selects entry 4.
        ui->fld_CSVDelimiter->setCurrentIndex(qBound(0, int(UrAppCfg->CSVDelim), 4));
        ui->fld_CSVStringDelimiter->setCurrentIndex(qBound(0, int(UrAppCfg->CSVStringDelim), 2));
        ui->fld_CSVDelimiterChar->setText(QString(UrAppCfg->CSVDelimChar));
    }
    const int mode = NavAppCfg ? NavAppCfg->EvImportCourseAction : 0;
    // The order of the buttons matches the Mode numbers in Options(); a stored value outside 0 to
    // 3 selects rb_BahnNeu.
    QRadioButton *modes[] = {ui->rb_BahnNeu, ui->rb_BahnUpdate, ui->rb_BahnAdd, ui->rb_BahnAddUpdate};
    modes[mode >= 0 && mode <= 3 ? mode : 0]->setChecked(true);
    const bool controlsNew = NavAppCfg ? NavAppCfg->CoursesImportControlsNew : true;
    (controlsNew ? ui->rb_ImportPOstenNeu : ui->rb_ImportPostenUse)->setChecked(true);
    // OCAD has to be tested first: BuildReport stores CSVType 1 for SSD and OCAD alike, so only
    // EvImportCourseFormat tells the two apart.
    if (NavAppCfg && NavAppCfg->EvImportCourseFormat == 2)
        ui->rb_OCAD->setChecked(true);
    else if (ChildDBReport->CSVType == 2)
        ui->rb_CondesXML->setChecked(true);
    else if (ChildDBReport->CSVType == 1)
        ui->rb_SSD->setChecked(true);
    else
        ui->rb_CSV->setChecked(true);
    // Set before the call, because UpdateFormatControls files a name already in the field under
    // m_shownKind.
    m_shownKind = Kind();
    UpdateFormatControls();
}

void TRlyBahnImportForm::UpdateActions()
{
    TChildForm::UpdateActions();
    miImportStart->setEnabled(true);
    miPublishReport->setEnabled(true);
    // Refreshing would run the import again without its checks.
    miReportRefresh->setEnabled(false);
    tbReportRefresh->setEnabled(false);
}

void TRlyBahnImportForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
    ChildDBReport->ColumnsEditable = false;
}

TCourseFileKind TRlyBahnImportForm::Kind() const
{
    if (ui->rb_OCAD->isChecked())
        return TCourseFileKind::Ocad;
    if (ui->rb_CondesXML->isChecked())
        return TCourseFileKind::Xml;
    if (ui->rb_SSD->isChecked())
        return TCourseFileKind::Ssd;
    // CSV is the answer whenever none of the other buttons is checked.
    return TCourseFileKind::Csv;
}

namespace {

// Returns a reference into the grid, so callers both read and write the name through it. SSD and
// OCAD share one entry: a name typed for one shows up for the other as well.
QString &nameOfKind(TReportGrid &grid, TCourseFileKind kind)
{
    switch (kind) {
    case TCourseFileKind::Xml: return grid.XML;
    case TCourseFileKind::Ssd:
    case TCourseFileKind::Ocad: return grid.SSD;
    default: return grid.CSV;
    }
}

} // namespace

void TRlyBahnImportForm::UpdateFormatControls()
{
    // The name field keeps the name of the kind shown before.
    const QString typed = ui->fld_ImportFilename->text().trimmed();
    // An emptied field does not erase the stored name, which comes back when this kind is shown
    // again.
    if (!typed.isEmpty())
        nameOfKind(*ChildDBReport, m_shownKind) = typed;
    // The kind may change only now: the lines above store under the old one, those below load for
    // the new one.
    m_shownKind = Kind();
    const bool csv = m_shownKind == TCourseFileKind::Csv;
    for (QWidget *w : {static_cast<QWidget *>(ui->lbl_CSVDelimiter), static_cast<QWidget *>(ui->fld_CSVDelimiter),
                       static_cast<QWidget *>(ui->lbl_CSVStringDelimiter),
                       static_cast<QWidget *>(ui->fld_CSVStringDelimiter)})
        w->setEnabled(csv);
    ui->fld_CSVDelimiterChar->setEnabled(csv && ui->fld_CSVDelimiter->currentIndex() == 4);
    ui->fld_ImportFilename->setText(nameOfKind(*ChildDBReport, m_shownKind));
}

void TRlyBahnImportForm::fld_CSVDelimiterClick()
{
    ui->fld_CSVDelimiterChar->setEnabled(Kind() == TCourseFileKind::Csv && ui->fld_CSVDelimiter->currentIndex() == 4);
}

void TRlyBahnImportForm::btn_ImportFilenameClick()
{
    QString filter;
    switch (Kind()) {
    case TCourseFileKind::Xml:
        filter = Translate(QStringLiteral("ASCII-Schnittstellen-Dateien, XML (*.xml)|*.xml"));
        break;
    case TCourseFileKind::Ocad:
        filter = Translate(QStringLiteral("Alle Dateien (*.*)|*.*"));
        break;
    case TCourseFileKind::Ssd:
        filter = Translate(QStringLiteral("ASCII-Schnittstellen-Dateien, festes Format (*.ssd)|*.ssd"));
        break;
    default:
        filter = Translate(QStringLiteral("ASCII-Schnittstellen-Dateien, Trennzeichen (*.csv)|*.csv"));
        break;
    }
    // The texts have the form description|pattern. QFileDialog takes the pattern from the
    // parentheses, so everything from the bar on is cut off: "(*.ssd)|*.ssd" ends as "(*.ssd)".
    const qsizetype bar = filter.indexOf(QLatin1Char('|'));
    if (bar >= 0)
        filter = filter.left(bar);
    const QString name = AskFileName(windowTitle(), ui->fld_ImportFilename->text(), filter);
    if (!name.isEmpty())
        ui->fld_ImportFilename->setText(name);
}

TCourseImportOptions TRlyBahnImportForm::Options() const
{
    TCourseImportOptions o;
    o.FileName = ui->fld_ImportFilename->text().trimmed();
    o.Kind = Kind();
    // rb_BahnNeu is not asked for: 0 is what remains when none of the other three is checked.
    o.Mode = ui->rb_BahnUpdate->isChecked() ? 1 : ui->rb_BahnAdd->isChecked() ? 2 : ui->rb_BahnAddUpdate->isChecked() ? 3 : 0;
    o.ControlsNew = ui->rb_ImportPOstenNeu->isChecked();
    static const QChar separators[] = {QLatin1Char('\t'), QLatin1Char(';'), QLatin1Char(','), QLatin1Char(' ')};
    const int index = ui->fld_CSVDelimiter->currentIndex();
    const QString own = ui->fld_CSVDelimiterChar->text();
    // Index 2 gives a comma, index 4 with "#" in the own field gives "#". An empty own field falls
    // back to a semicolon; PrepareCourseImport refuses that field while it is enabled, but other
    // callers such as LogImportRow can meet it empty.
    o.Separator = index >= 0 && index < 4 ? separators[index] : (own.isEmpty() ? QLatin1Char(';') : own.at(0));
    o.StringDelimiter = ui->fld_CSVStringDelimiter->currentIndex() == 1 ? QLatin1Char('\'') : QLatin1Char('"');
    return o;
}

// The checks rely on silentAbort() not returning: m_import is set in the last step, so a run waits
// there only after the file was found, the document was checked and the user agreed. The settings
// are stored before the document is checked and so are kept even when the user then declines.
void TRlyBahnImportForm::PrepareCourseImport()
{
    ui->fld_ImportFilename->CheckNotEmpty();
    if (ui->fld_CSVDelimiterChar->isEnabled() && ui->fld_CSVDelimiterChar->text().trimmed().isEmpty()) {
        RefuseField(ui->fld_CSVDelimiterChar, QStringLiteral("unvollstaendige Eingabe"));
    }
    const TCourseImportOptions options = Options();
    if (!QFileInfo(options.FileName).isFile()) {
        ui->fld_ImportFilename->setFocus();
        ShowError(QStringLiteral("Datei nicht gefunden"));
        silentAbort();
    }
    if (NavAppCfg) {
        NavAppCfg->EvImportCourseAction = options.Mode;
        NavAppCfg->CoursesImportControlsNew = options.ControlsNew;
        // 2 marks OCAD and 0 the other kinds, which InitView tells apart by the grid's CSVType.
        NavAppCfg->EvImportCourseFormat = options.Kind == TCourseFileKind::Ocad ? 2 : 0;
    }
    if (UrAppCfg) {
        // Other kinds leave the stored separators alone. The own character is stored only with
        // index 4, so choosing a comma for one import does not overwrite it.
        if (options.Kind == TCourseFileKind::Csv) {
            UrAppCfg->CSVDelim = std::uint8_t(ui->fld_CSVDelimiter->currentIndex());
            if (ui->fld_CSVDelimiter->currentIndex() == 4)
                UrAppCfg->CSVDelimChar = options.Separator;
            UrAppCfg->CSVStringDelim = std::uint8_t(ui->fld_CSVStringDelimiter->currentIndex());
        }
        UrAppCfg->Save();
    }
    auto run = std::make_unique<TCourseImport>(*RlyWKDaten, UrWKDaten->EventFolder, options);
    run->CheckDocument();
    if (!run->FormatLinesOk()
        && !AskYesNo(QStringLiteral("Die Import-Datei hat nicht das korrekte Format."),
                     QStringLiteral("Es kann sein, dass nur die Formatzeile in einer anderen Sprache ist.\\\\n"
                                    "Weiter mit dem Import?"))) {
        ui->fld_ImportFilename->setFocus();
        silentAbort();
    }
    if (!AskYesNo(windowTitle(), QStringLiteral("Die Bahnen werden ueberschrieben.")))
        silentAbort();
    // Ownership passes to the member only after consent; leaving earlier by an exception destroys
    // the run.
    m_import = std::move(run);
}

void TRlyBahnImportForm::miImportClick()
{
    Counts = {};
    // Cleared before the checks, so that a preparation broken off leaves no earlier run for a
    // later BuildReport to execute.
    m_import.reset();
    PrepareCourseImport();
    ReportNumber = 1;
    TChildFormAllg::miReportClick();
}

void TRlyBahnImportForm::LogImportRow(const QString &text, const QString &message, QString &row)
{
    ChildDBReport->NewLineRow(1, row);
    QString shown = text;
    // Options() reads the controls as they stand, so the selected separator counts here whatever
    // the file kind: with Tab selected, the text of an XML or OCAD import goes through
    // TabsToSemicolons too.
    if (Options().Separator == QLatin1Char('\t'))
        TabsToSemicolons(shown);
    ChildDBReport->SetLineCell(1, row, shown, kFieldText, 1);
    ChildDBReport->SetLineCell(1, row, message, kFieldMessage, 1);
}

// A negative value leaves its cell blank: {-1, 5, -1} shows a single 5 in the second column, and
// an empty list gives a row with the label alone.
void TRlyBahnImportForm::addCountRow(const QString &label, const QList<int> &values)
{
    QString row;
    ChildDBReport->NewLineRow(2, row);
    ChildDBReport->SetLineCell(2, row, label, kFieldLabel, 1);
    for (int k = 0; k < values.size(); ++k)
        ChildDBReport->SetLineCell(2, row, values[k] < 0 ? QString() : QString::number(values[k]), kFieldCount, k + 1);
    ChildDBReport->AddLineRow(2, row);
}

void TRlyBahnImportForm::BuildReport()
{
    TChildForm::BuildReport();
    ChildDBReport->ClearRows();
    if (!m_import)
        return;
    // Taking the run out of the member lets it be executed once: a further build finds m_import
    // empty. `options` below refers into the run, so `run` has to live until the end of the
    // method.
    std::unique_ptr<TCourseImport> run = std::move(m_import);
    const TCourseImportOptions &options = run->Options();
    // The file kind and name stay with the layout.
    ChildDBReport->CSVType = options.Kind == TCourseFileKind::Xml ? 2 : (options.Kind == TCourseFileKind::Csv ? 0 : 1);
    nameOfKind(*ChildDBReport, options.Kind) = options.FileName;

    QElapsedTimer timer;
    timer.start();
    SetHourglass();
    // The destructor puts the pointer back on each way out, including the rethrown ESilentAbort.
    struct Cursor
    {
        ~Cursor() { RestoreCursor(); }
    } cursor;
    bool failed = false;
    // A silent abort leaves the method before any log row is written. Other exceptions go to
    // presentError, and the report is still written with the run's log and counts, plus a line
    // that the import was broken off.
    try {
        run->Run();
    } catch (const ESilentAbort &) {
        throw;
    } catch (...) {
        failed = true;
        presentError(std::current_exception());
    }
    Counts = run->Counts();

    if (options.Kind == TCourseFileKind::Xml) {
        ChildDBReport->AddRow(Translate(QStringLiteral("Scannen der XML-Datei")));
        ChildDBReport->AddBlankRow();
        // A document that is not well-formed never gets here (refused
        // before the run, the event untouched).
        ChildDBReport->AddRow(QStringLiteral("+++ ") + Translate(QStringLiteral("Keine Fehler")));
        ChildDBReport->AddBlankRow();
        if (!run->IgnoredTags().isEmpty()) {
            ChildDBReport->AddRow(QStringLiteral("--- ") + Translate(QStringLiteral("Diese XML-Tags wurden ignoriert:")));
            ChildDBReport->AddRow(QStringLiteral(" "));
            const QStringList &tags = run->IgnoredTags();
            // Eight tags per row: 20 ignored tags make rows of 8, 8 and 4, as mid() stops at the
            // end of the list.
            for (qsizetype i = 0; i < tags.size(); i += 8)
                ChildDBReport->AddRow(tags.mid(i, 8).join(u' ') + u' ');
        }
        ChildDBReport->AddBlankRow();
        ChildDBReport->AddRow(Translate(QStringLiteral("Import der XML-Datei")));
        ChildDBReport->AddBlankRow();
    } else {
        ChildDBReport->AddBlankRow();
        ChildDBReport->AddRow(Translate(QStringLiteral("Fehler und weitere Informationen")));
        ChildDBReport->AddBlankRow();
    }
    for (const TCourseImportRow &r : run->Log()) {
        if (r.RowKind == TCourseImportRow::Blank) {
            ChildDBReport->AddBlankRow();
            continue;
        }
        QString row;
        LogImportRow(r.Text, r.Message, row);
        ChildDBReport->AddLineRow(1, row);
    }
    if (failed) {
        ChildDBReport->AddBlankRow();
        ChildDBReport->AddRow(Translate(QStringLiteral("Import abgebrochen: der Wettkampf bleibt unveraendert.")));
    }
    // The time covers the run and the rows written above; 61250 ms show as 00:01:01,250. Being a
    // QTime, it starts again at zero after 24 hours.
    m_elapsed = QTime(0, 0).addMSecs(int(timer.elapsed())).toString(QStringLiteral("hh:mm:ss,zzz"));
    addSummary(*run);
}

// Called last by BuildReport, as it prints m_elapsed, which is set just before.
void TRlyBahnImportForm::addSummary(const TCourseImport &run)
{
    const TCourseImportCounts &c = run.Counts();
    const TCourseImportOptions &o = run.Options();
    ChildDBReport->AddBlankRow();
    ChildDBReport->AddBlankRow();
    ChildDBReport->AddRow(Translate(QStringLiteral("Ergebnis")));
    ChildDBReport->AddBlankRow();
    ChildDBReport->AddRow(Translate(QStringLiteral("Datei")) + u' ' + o.FileName);
    ChildDBReport->AddRow(Translate(QStringLiteral("Anzahl Import-Zeilen")) + QStringLiteral(": ")
                          + QString::number(c.LinesInFile));
    ChildDBReport->AddRow(Translate(QStringLiteral("Zeit")) + QStringLiteral(": ") + m_elapsed);
    if (run.RolledBack())
        ChildDBReport->AddRow(Translate(QStringLiteral("Keine Bahn importiert: der Wettkampf bleibt unveraendert.")));
    ChildDBReport->AddBlankRow();
    QString titles;
    ChildDBReport->NewLineRow(2, titles);
    const QStringList heads{Translate(QStringLiteral("Eingefuegt")), Translate(QStringLiteral("Geaendert")),
                            Translate(QStringLiteral("Fehlers"))};
    // The headings go into the same cells as the numbers of addCountRow, kFieldCount at 1 to 3,
    // which keeps them above their columns.
    for (int k = 0; k < 3; ++k)
        ChildDBReport->SetLineCell(2, titles, heads[k], kFieldCount, k + 1);
    ChildDBReport->AddLineRow(2, titles);
    // a course or part counts as changed only when the file changed it;
    // those it gave as they were are counted on their own (below)
    addCountRow(Translate(QStringLiteral("Bahnen")),
                {c.CoursesInserted, c.CoursesChanged - c.CoursesUnchanged, c.CoursesFailed});
    // With PartsChanged 10 and PartsUnchanged 7 this row shows 3, and the 7 appear in their own
    // row below.
    addCountRow(Translate(QStringLiteral("Teilbahnen")), {c.PartsInserted, c.PartsChanged - c.PartsUnchanged, c.PartsFailed});
    ChildDBReport->AddBlankRow();
    ChildDBReport->NewLineRow(2, titles);
    const QStringList heads2{Translate(QStringLiteral("Eingefuegt")), Translate(QStringLiteral("Gefunden")),
                             Translate(QStringLiteral("Fehlers"))};
    for (int k = 0; k < 3; ++k)
        ChildDBReport->SetLineCell(2, titles, heads2[k], kFieldCount, k + 1);
    ChildDBReport->AddLineRow(2, titles);
    addCountRow(Translate(QStringLiteral("Postens")), {c.ControlsInserted, c.ControlsFound, c.ControlsFailed});
    if (o.Kind == TCourseFileKind::Ocad)
        addCountRow(Translate(QStringLiteral("Startnummern: Bahnen zugeordnet")), {-1, c.StartNrAssigned, c.StartNrFailed});
    // These five rows carry one number each, in the middle column; the -1 on either side keeps the
    // outer cells blank.
    addCountRow(Translate(QStringLiteral("Bahnen unveraendert")), {-1, c.CoursesUnchanged, -1});
    addCountRow(Translate(QStringLiteral("Teilbahnen unveraendert")), {-1, c.PartsUnchanged, -1});
    addCountRow(Translate(QStringLiteral("Teilbahnen geloescht")), {-1, c.PartsDeleted, -1});
    addCountRow(Translate(QStringLiteral("Postens neu erzeugt")), {-1, c.ControlsRenewed, -1});
    addCountRow(Translate(QStringLiteral("Postens geloescht")), {-1, c.ControlsDeleted, -1});
    ChildDBReport->AddBlankRow();
    addCountRow(Translate(QStringLiteral("Warnungen")), {});
    ChildDBReport->AddBlankRow();
    addCountRow(Translate(QStringLiteral("Automatisch erzeugte Bahnnummern (ab 9001)")), {c.AutoNumbers, -1, -1});
    for (int i = 0; i < 5; ++i)
        ChildDBReport->AddBlankRow();
    ChildDBReport->AddRow(QChar(1) + Translate(QStringLiteral("Bitte vergessen Sie nicht die Zuordnung der Bahnen zu Kategorien!")));
    ChildDBReport->AddRow(QChar(1) + Translate(QStringLiteral("Bitte ueberpruefen Sie die Bahnverteilung!")));
    if (o.Kind == TCourseFileKind::Xml) {
        ChildDBReport->AddBlankRow();
        ChildDBReport->AddBlankRow();
        ChildDBReport->AddRow(QChar(1) + Translate(QStringLiteral("Bitte ueberpruefen Sie die von Condes importierten "
                                                                  "Start-Codenummern und Laenge der Zieleinlaeufe!")));
        ChildDBReport->AddRow(QChar(1) + Translate(QStringLiteral("Bitte ergaenzen Sie die Steigung, falls noetig.")));
    }
    ChildDBReport->AddBlankRow();
}

} // namespace rdesk
