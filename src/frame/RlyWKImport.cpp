/*
 * Imports teams, runners, clubs and categories from a CSV or SSD file into the open event and
 * shows the outcome as a report. The window's report command serves as the import command:
 * AskReportRange runs CheckImportSettings, which validates the input, saves the options, opens the
 * tables and leaves the confirmed run in m_import. BuildReport then executes that run once and
 * releases it. Counts and messages are kept in members, so building the report again repeats the
 * protocol without importing a second time.
 */
#include "frame/RlyWKImport.h"

#include "ui_RlyWKImport.h"

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/EventUi.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "frame/PmComp.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"

#include <QAction>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

namespace rdesk {

namespace {

// Index of the last entry in the delimiter list that InitView fills. The index itself is saved as
// CSVDelim, so reordering that list would change the meaning of stored settings.
constexpr int kOwnDelimiter = 4; // "Anderes"

// Builds one report column whose title equals its name. The field id ties the column to the cells
// written under the same id by SetLineCell.
TRptLabel column(const QString &name, int fieldId, int pos, int width, std::uint8_t align = 0)
{
    TRptLabel label;
    label.Name = name;
    label.Title = name;
    label.FieldId = fieldId;
    label.Pos = pos;
    label.Width = width;
    label.Align = align;
    return label;
}

} // namespace

TRlyWKImportForm::TRlyWKImportForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildFormAllg(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyWKImportForm>())
{
    // The controls are placed inside WorkContent and not directly in the window, which is why
    // Option searches there.
    ui->setupUi(WorkContent);
    ui->btn_ImportFilename->setProperty("noTranslation", true);
    HelpContext = 1110;
    SizeableWork = false;
    // edit, search, refresh, label and interface commands are not offered
    for (QAction *a : {miSuchen, miFirst, miPrior, miNext, miLAst, miInsert, miDelete, miPost, miCancel, miRefresh,
                       miResetColumns, miLabelReport, miInterfaceReport, miReportRefresh})
        a->setVisible(false);
    for (QToolButton *b : {tbReset, tbSuchen, tbInsert, tbDelete, tbPost, tbCancel, tbLabelReport, tbInterfaceReport,
                           tbReportRefresh})
        b->setVisible(false);
    // only "Import", help and close in work mode; print, publish, layout and
    // close in report mode
    for (QMenu *menu : {miBearbeiten, miView, miOptions})
        mn_Bearbeiten->removeAction(menu->menuAction());
    for (QAction *a : {miReportRefresh, miLabelReport, miInterfaceReport})
        mn_Report->removeAction(a);
    // The inherited report command is relabelled, since producing the report is what performs the
    // import.
    miReport->setText(QStringLiteral("&Import")); // translated with the form
    tbReport->setToolTip(Translate(QStringLiteral("Import starten")));
    // The clicked signal comes from the user only, so the setChecked calls in UpdateFormatControls
    // do not lead back into these handlers.
    connectGuarded(ui->rb_CSV, &QRadioButton::clicked, this, [this] {
        IsCSV = true;
        UpdateFormatControls();
    });
    connectGuarded(ui->rb_SSD, &QRadioButton::clicked, this, [this] {
        IsCSV = false;
        UpdateFormatControls();
    });
    connectGuarded(ui->fld_CSVDelimiter, &QComboBox::activated, this, [this] {
        ui->fld_CSVDelimiterChar->setEnabled(IsCSV && ui->fld_CSVDelimiter->currentIndex() == kOwnDelimiter);
    });
    connectGuarded(ui->btn_ImportFilename, &QToolButton::clicked, this, &TRlyWKImportForm::ImportFilenameClicked);
}

// Defined here, where the generated Ui class is complete; the unique_ptr in the header could not
// delete it otherwise.
TRlyWKImportForm::~TRlyWKImportForm() = default;

QLineEdit *TRlyWKImportForm::fld_ImportFilename() const
{
    return ui->fld_ImportFilename;
}

// Finds a radio button by its object name; the result is null when there is no such button.
QRadioButton *TRlyWKImportForm::Option(const char *name) const
{
    return WorkContent->findChild<QRadioButton *>(QLatin1String(name));
}

void TRlyWKImportForm::CreateChild()
{
    TChildFormAllg::CreateChild();
    InitView();
}

void TRlyWKImportForm::PlaceWindow()
{
    SizeableWork = false;
    TChildFormAllg::PlaceWindow();
}

// Runs after the inherited update and overrides it for these two commands, so they stay enabled
// whatever state the base class chose.
void TRlyWKImportForm::UpdateActions()
{
    TChildFormAllg::UpdateActions();
    miReport->setEnabled(true);
    miPublishReport->setEnabled(true);
}

// Fills the controls from the saved settings: file names and format from the report layout,
// separators from UrAppCfg, import actions from NavAppCfg. The layout must be loaded first,
// because IsCSV and the file name shown at the end are taken from it.
void TRlyWKImportForm::InitView()
{
    EventName = UrWKCfg->Name;
    ChildDBReport->LoadLayout(ReportFileName(HelpContext, 1));
    // Only type 1 is SSD; every other stored value is treated as CSV.
    IsCSV = ChildDBReport->CSVType != 1;
    ui->fld_CSVDelimiter->clear();
    for (const char *name : {"Tab", "Semikolon", "Komma", "Leerzeichen", "Anderes"})
        ui->fld_CSVDelimiter->addItem(Translate(QString::fromLatin1(name)));
    ui->fld_CSVStringDelimiter->clear();
    ui->fld_CSVStringDelimiter->addItems({QStringLiteral("\""), QStringLiteral("'"), Translate(QStringLiteral("Keins"))});
    // A stored value beyond the list selects its last entry, so 7 becomes 4.
    ui->fld_CSVDelimiter->setCurrentIndex(std::min<int>(UrAppCfg->CSVDelim, kOwnDelimiter));
    ui->fld_CSVStringDelimiter->setCurrentIndex(std::min<int>(UrAppCfg->CSVStringDelim, 2));
    ui->fld_CSVDelimiterChar->setText(QString(UrAppCfg->CSVDelimChar));
    // The position in this array is the stored action number, and OptionsShown uses the same
    // numbering in reverse: 0 rb_TeilnNeu, 1 rb_TeilnUpdate, 2 rb_TeilnAdd, 3 rb_TeilnAddUpdate. A
    // stored number outside 0 to 3 selects entry 0.
    QRadioButton *const actions[] = {ui->rb_TeilnNeu, ui->rb_TeilnUpdate, ui->rb_TeilnAdd, ui->rb_TeilnAddUpdate};
    const int action = NavAppCfg->EvImportTeilnAction;
    actions[action >= 0 && action <= 3 ? action : 0]->setChecked(true);
    (NavAppCfg->EvImportClubNew ? ui->rb_WKImportClubNeu : ui->rb_WKImportClubUse)->setChecked(true);
    (NavAppCfg->EvImportKatNew ? ui->rb_WKImportKatNeu : ui->rb_WKImportKatUse)->setChecked(true);
    ui->fld_RptzeitFormat->SetWKZeitTyp(NavAppCfg->RptZFormat);
    UpdateFormatControls();
}

// Brings all format-dependent controls into line with IsCSV, which is the leading state; the radio
// buttons only follow it.
void TRlyWKImportForm::UpdateFormatControls()
{
    ui->rb_CSV->setChecked(IsCSV);
    ui->rb_SSD->setChecked(!IsCSV);
    for (QWidget *w : std::initializer_list<QWidget *>{ui->lbl_CSVDelimiter, ui->fld_CSVDelimiter,
                                                       ui->lbl_CSVStringDelimiter, ui->fld_CSVStringDelimiter})
        w->setEnabled(IsCSV);
    ui->fld_CSVDelimiterChar->setEnabled(IsCSV && ui->fld_CSVDelimiter->currentIndex() == kOwnDelimiter);
    // Each format has its own file name, so switching the format replaces the name shown with the
    // one kept for the other format.
    ui->fld_ImportFilename->setText(IsCSV ? ChildDBReport->CSV : ChildDBReport->SSD);
}

void TRlyWKImportForm::ImportFilenameClicked()
{
    const QString filter = IsCSV ? Translate(QStringLiteral("ASCII-Schnittstellen-Dateien, Trennzeichen (*.csv)|*.csv"))
                                 : Translate(QStringLiteral("ASCII-Schnittstellen-Dateien, festes Format (*.ssd)|*.ssd"));
    // Qt expects filters as "description (*.csv)" joined by two semicolons, so only the part
    // before the bar is passed on. An empty result means the user cancelled, and the old name
    // stays.
    const QString chosen = QFileDialog::getOpenFileName(this, windowTitle(), ui->fld_ImportFilename->text(),
                                                        filter.section(u'|', 0, 0) + QStringLiteral(";;")
                                                            + Translate(QStringLiteral("Alle Dateien (*.*)")));
    if (!chosen.isEmpty())
        ui->fld_ImportFilename->setText(chosen);
}

// Collects the options for a run from three sources: the action, club, category and time format
// controls, the separators saved in UrAppCfg, and the start time settings and zero time of the
// configuration. A separator just chosen on the form therefore appears only after it has been
// copied to UrAppCfg.
TTeilnImportOptions TRlyWKImportForm::OptionsShown() const
{
    TTeilnImportOptions o;
    o.teilnAction = ui->rb_TeilnUpdate->isChecked() ? 1 : ui->rb_TeilnAdd->isChecked() ? 2
                    : ui->rb_TeilnAddUpdate->isChecked()                               ? 3
                                                                                       : 0;
    o.clubNew = ui->rb_WKImportClubNeu->isChecked();
    o.katNew = ui->rb_WKImportKatNeu->isChecked();
    o.ssd = !IsCSV;
    o.separator = CsvDelimChar(*UrAppCfg);
    const QString text = CsvStringDelimChar(*UrAppCfg);
    // The option holds exactly one character, so a double quote is used when the setting yields no
    // text.
    o.delimiter = text.isEmpty() ? QChar(u'"') : text.at(0);
    o.timeFormat = TWKZeitTyp(ui->fld_RptzeitFormat->WKZeitTyp());
    o.startTimeFormat = NavAppCfg->StZFormat;
    o.startTimesAbsolute = NavAppCfg->StZAbs;
    o.zeroTime = UrWKCfg->ZT;
    return o;
}

// Prepares an import in a fixed order: clear the old results, check the input, save the options,
// check the format line, open the tables, ask for confirmation. True means that m_import holds a
// run with open tables. The options remain saved even if a later step fails or the user declines.
bool TRlyWKImportForm::CheckImportSettings()
{
    // The results of the previous import go first, so a new protocol cannot mix with old rows.
    // Clearing m_ran lets BuildReport execute the next run.
    m_counts = {};
    m_refused.clear();
    m_teamRows.clear();
    m_clubRows.clear();
    m_katRows.clear();
    m_ran = false;
    if (!ui->fld_ImportFilename->CheckNotEmpty())
        return false;
    // The field is enabled only for CSV with the own delimiter, so an empty one does not hold up
    // other imports. This check also guarantees the character that at(0) reads further down.
    if (ui->fld_CSVDelimiterChar->isEnabled() && ui->fld_CSVDelimiterChar->text().trimmed().isEmpty()) {
        return ShowFieldError(ui->fld_CSVDelimiterChar, QStringLiteral("unvollstaendige Eingabe"));
    }
    m_fileName = ui->fld_ImportFilename->text().trimmed();
    if (!QFileInfo::exists(m_fileName)) {
        ui->fld_ImportFilename->setFocus();
        ShowError(QStringLiteral("Datei nicht gefunden"));
        return false;
    }
    // the options are kept in the settings
    NavAppCfg->RptZFormat = TWKZeitTyp(ui->fld_RptzeitFormat->WKZeitTyp());
    // First reading, for the values taken from the controls; its separators are still the
    // previously saved ones and are not used.
    const TTeilnImportOptions shown = OptionsShown();
    NavAppCfg->EvImportTeilnAction = shown.teilnAction;
    NavAppCfg->EvImportTeilnIdentField = QStringLiteral("StartNr");
    NavAppCfg->EvImportClubNew = shown.clubNew;
    NavAppCfg->EvImportKatNew = shown.katNew;
    // An SSD import leaves the saved CSV separators as they are.
    if (IsCSV) {
        UrAppCfg->CSVDelim = std::uint8_t(ui->fld_CSVDelimiter->currentIndex());
        if (ui->fld_CSVDelimiter->currentIndex() == kOwnDelimiter)
            UrAppCfg->CSVDelimChar = ui->fld_CSVDelimiterChar->text().trimmed().at(0);
        UrAppCfg->CSVStringDelim = std::uint8_t(ui->fld_CSVStringDelimiter->currentIndex());
    }
    UrAppCfg->Save();
    // Read again now that UrAppCfg holds the new separators; the format check and the import must
    // both use these.
    const TTeilnImportOptions options = OptionsShown();

    // A wrong format line is not final: the user is asked only if the check fails, and may
    // continue.
    if (!CheckTeilnFormatLine(*RlyWKDaten, m_fileName, options)
        && !AskYesNo(QStringLiteral("Die Import-Datei hat nicht das korrekte Format."),
                     QStringLiteral("Es kann sein, dass nur die Formatzeile in einer anderen Sprache ist.\\\\n"
                                    "Weiter mit dem Import?"))) {
        ui->fld_ImportFilename->setFocus();
        return false;
    }
    // Held locally until the user has agreed, so that each early return below closes the tables
    // again.
    auto run = std::make_unique<TTeilnImport>(*RlyWKDaten, UrWKDaten->EventFolder, options);
    if (!run->OpenTables()) {
        ShowError(QStringLiteral("Fuer diese Aufgabe wird exclusiver Zugriff auf die Daten benoetigt.\\\\n"
                                 "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen."));
        return false;
    }
    // what "Staffeln: Loeschen und neu erzeugen" takes away is named with the question
    QString question = QStringLiteral("Der aktuelle Wettkampf wird ueberschrieben.");
    if (options.teilnAction == 0) {
        // The counts need the open tables and are fetched before anything is changed. With 12
        // teams to remove, the question gains the line "Staffeln entfernt: 12", and likewise for
        // runners and read-outs.
        const TTeilnRemoval removal = run->Removal();
        question = Translate(question) + QStringLiteral("\\n\\n")
                   + Translate(QStringLiteral("Staffeln: Loeschen und neu erzeugen entfernt:"));
        for (const auto &[name, count] : {std::pair{QStringLiteral("Staffeln entfernt"), removal.teams},
                                          std::pair{QStringLiteral("Laeufer entfernt"), removal.runners},
                                          std::pair{QStringLiteral("Chip-Auslesungen keinem Laeufer mehr zugeordnet"),
                                                    removal.readOuts}})
            question += QStringLiteral("\\n    ") + Translate(name) + QStringLiteral(": ") + QString::number(count);
    }
    if (!AskYesNo(windowTitle(), question))
        return false; // the tables close with the run
    // From here the tables stay open until BuildReport has run the import or SwitchToWorkMode
    // discards it.
    m_import = std::move(run);
    return true;
}

// Takes the place of a range question: the report is allowed exactly when the import has been
// checked and confirmed.
bool TRlyWKImportForm::AskReportRange()
{
    return CheckImportSettings();
}

// Sets up two kinds of lines: kind 1 holds a text and a message, kind 2 a name and three counts.
// The lists are cleared first, so columns already present do not remain beside the new ones.
// Columns are 50 units apart: the text ends at 1250 and the message starts at 1300; the name ends
// at 700 and the first count starts at 750.
void UseImportProtocolColumns(TReportGrid &grid, const QString &layoutFile)
{
    grid.LayoutFile = layoutFile;
    grid.Header.Clear();
    grid.Header.Add(QStringLiteral("Titel"), column(QStringLiteral("Titel"), 0, 0, 1800));
    TRptLabelListe &line1 = grid.Line(1);
    line1.Clear();
    line1.Add(QStringLiteral("Zeile"), column(QStringLiteral("Zeile"), TRlyWKImportForm::PfLine, 0, 1250));
    line1.Add(QStringLiteral("Meldung"), column(QStringLiteral("Meldung"), TRlyWKImportForm::PfMessage, 1300, 600));
    TRptLabelListe &line2 = grid.Line(2);
    line2.Clear();
    line2.Add(QStringLiteral("Name"), column(QStringLiteral("Name"), TRlyWKImportForm::PfName, 0, 700));
    line2.Add(QStringLiteral("1"), column(QStringLiteral("1"), TRlyWKImportForm::PfCount1, 750, 300, 2));
    line2.Add(QStringLiteral("2"), column(QStringLiteral("2"), TRlyWKImportForm::PfCount2, 1100, 300, 2));
    line2.Add(QStringLiteral("3"), column(QStringLiteral("3"), TRlyWKImportForm::PfCount3, 1450, 300, 2));
}

// Tries the saved layout, then the default layout, and only if both fail the built-in columns.
void TRlyWKImportForm::LoadReportLayout()
{
    const QString file = ReportFileName(HelpContext, 1);
    if (!ChildDBReport->LoadLayout(file) && !ChildDBReport->LoadDefaultLayout(file))
        UseImportProtocolColumns(*ChildDBReport, file); // no layout installed
}

void TRlyWKImportForm::ConfigureReportGrid()
{
    // Both kinds of lines are needed, since AddErrorRow writes kind 1 and AddCountRow kind 2.
    ChildDBReport->UseLine(1);
    ChildDBReport->UseLine(2);
}

// Writes a text with its message as a line of kind 1. It serves refused file lines as well as the
// notes on teams, clubs and categories.
void TRlyWKImportForm::AddErrorRow(const QString &line, const QString &message)
{
    // Works on a copy of at most 128 characters, so the collected text stays complete for another
    // build. Tabs are replaced only when the tab is the CSV separator (CSVDelim 0).
    QString text = line.left(128);
    if (IsCSV && UrAppCfg->CSVDelim == 0)
        TabsToSemicolons(text);
    QString row;
    ChildDBReport->NewLineRow(1, row);
    ChildDBReport->SetLineCell(1, row, text, PfLine, 1);
    ChildDBReport->SetLineCell(1, row, Translate(message), PfMessage, 1);
    ChildDBReport->AddLineRow(1, row);
}

// A negative count leaves its cell blank, while 0 is printed. For example, -1, 3, -1 shows a
// single 3 in the middle column, and three times -1 gives a row with the name alone.
void TRlyWKImportForm::AddCountRow(const QString &name, int a, int b, int c)
{
    QString row;
    ChildDBReport->NewLineRow(2, row);
    ChildDBReport->SetLineCell(2, row, Translate(name), PfName, 1);
    const int counts[] = {a, b, c};
    // Adding i to PfCount1 relies on the three count ids being consecutive.
    for (int i = 0; i < 3; ++i)
        ChildDBReport->SetLineCell(2, row, counts[i] < 0 ? QString() : QString::number(counts[i]), PfCount1 + i, 1);
    ChildDBReport->AddLineRow(2, row);
}

// Runs a pending import and then writes the protocol in this order: refused lines, notes on teams,
// clubs and categories, totals, warnings. All rows come from members, so the import has to finish
// before the first of them is written.
void TRlyWKImportForm::BuildReport()
{
    TReportGrid &grid = *ChildDBReport;
    grid.RollingLog = false;
    const auto title = [&](const QString &text) {
        QString row;
        grid.NewHeaderRow(row);
        grid.SetHeaderCell(row, Translate(text), 0, 1);
        grid.AddTitleRow(row);
    };
    grid.AddBlankRow();
    title(QStringLiteral("Fehlerhafte Zeilen (nicht importiert)"));
    grid.AddBlankRow();
    if (m_import && !m_ran) {
        m_ran = true;
        // Format and file name go back into the report settings, which is where InitView and
        // UpdateFormatControls read them.
        grid.CSVType = IsCSV ? 0 : 1;
        (IsCSV ? grid.CSV : grid.SSD) = m_fileName;
        // The callbacks only collect their messages; the rows are written afterwards, grouped by
        // subject and available for a further build.
        m_import->OnErrorLine = [this](const QString &line, const QString &message) {
            m_refused.append({line, message});
        };
        m_import->OnTeamRow = [this](const QString &text, const QString &message) {
            m_teamRows.append({text, message});
        };
        m_import->OnClubRow = [this](const QString &text, const QString &message) {
            m_clubRows.append({text, message});
        };
        m_import->OnCategoryRow = [this](const QString &text, const QString &message) {
            m_katRows.append({text, message});
        };
        auto box = UrWKDaten->EventUi().CreateProgressBox(windowTitle(), QStringLiteral("Importiere neue Daten ..."));
        m_import->Run(m_fileName, box.get());
        // Counts and the rollback state are copied out because the run is destroyed right after.
        m_counts = m_import->Counts();
        m_rolledBack = m_import->RolledBack();
        m_import.reset(); // unlocks and closes the tables
    }
    for (const auto &refused : m_refused)
        AddErrorRow(refused.first, refused.second);
    // what the lines did to the teams and runners of the event beyond the
    // counts, and what "Vereine: Loeschen und neu erzeugen" and "Kategorien:
    // Loeschen und neu erzeugen" took away or kept
    for (const auto &[caption, rows] : {std::pair{QStringLiteral("Staffeln"), &m_teamRows},
                                        std::pair{QStringLiteral("Vereine"), &m_clubRows},
                                        std::pair{QStringLiteral("Kategorien"), &m_katRows}}) {
        // A group without notes gets no heading either.
        if (rows->isEmpty())
            continue;
        grid.AddBlankRow();
        title(caption);
        grid.AddBlankRow();
        for (const auto &row : std::as_const(*rows))
            AddErrorRow(row.first, row.second);
    }
    grid.AddBlankRow();
    grid.AddBlankRow();
    title(QStringLiteral("Ergebnis"));
    grid.AddBlankRow();
    // Writes its text as it is, so callers translate the fixed parts themselves and file names
    // stay untouched.
    const auto text = [&](const QString &t) {
        QString row;
        grid.NewLineRow(1, row);
        grid.SetLineCell(1, row, t, PfLine, 1);
        grid.AddLineRow(1, row);
    };
    text(Translate(QStringLiteral("Datei")) + u' ' + m_fileName);
    text(Translate(QStringLiteral("Anzahl Import-Zeilen")) + QStringLiteral(": ") + QString::number(m_counts.LinesRead));
    if (m_rolledBack)
        text(Translate(QStringLiteral("Es wurde keine Staffel importiert. Die bisherigen Daten bleiben unveraendert.")));
    grid.AddBlankRow();
    const TTeilnImportCounts &c = m_counts;
    // An empty name with three blanked counts gives a spacer row.
    AddCountRow(QString(), -1, -1, -1);
    {
        // The column headings are written cell by cell because AddCountRow accepts numbers only.
        QString row;
        grid.NewLineRow(2, row);
        grid.SetLineCell(2, row, Translate(QStringLiteral("Eingefuegt")), PfCount1, 1);
        grid.SetLineCell(2, row, Translate(QStringLiteral("Geaendert")), PfCount2, 1);
        grid.SetLineCell(2, row, Translate(QStringLiteral("Fehlers")), PfCount3, 1);
        grid.AddLineRow(2, row);
    }
    AddCountRow(QStringLiteral("Staffeln"), c.TeamsInserted, c.TeamsChanged, c.TeamErrors);
    AddCountRow(QStringLiteral("Laeufers"), c.RunnersInserted, c.RunnersChanged, c.RunnerErrors);
    AddCountRow(QStringLiteral("Zeitformat fehlerhaft"), -1, c.TimeFormatErrors, -1);
    // Decided by the saved action and not by the radio button, as are the club and category rows
    // below.
    if (NavAppCfg->EvImportTeilnAction == 0)
        AddCountRow(QStringLiteral("Staffeln entfernt"), -1, c.TeamsRemoved, -1);
    AddCountRow(QStringLiteral("Laeufer entfernt"), -1, c.RunnersRemoved, -1);
    AddCountRow(QStringLiteral("Chip-Auslesungen keinem Laeufer mehr zugeordnet"), -1, c.ReadOutsUnlinked, -1);
    AddCountRow(QStringLiteral("Laeufer der Datei nicht importiert"), -1, c.RunnersNotImported, -1);
    grid.AddBlankRow();
    {
        // Clubs and categories need their own headings: the middle column counts entries found,
        // where teams and runners count changes.
        QString row;
        grid.NewLineRow(2, row);
        grid.SetLineCell(2, row, Translate(QStringLiteral("Eingefuegt")), PfCount1, 1);
        grid.SetLineCell(2, row, Translate(QStringLiteral("Gefunden")), PfCount2, 1);
        grid.SetLineCell(2, row, Translate(QStringLiteral("Fehlers")), PfCount3, 1);
        grid.AddLineRow(2, row);
    }
    AddCountRow(QStringLiteral("Vereine"), c.ClubsInserted, c.ClubsFound, c.ClubErrors);
    AddCountRow(QStringLiteral("Kategorien"), c.CategoriesInserted, c.CategoriesFound, c.CategoryErrors);
    if (NavAppCfg->EvImportClubNew)
        AddCountRow(QStringLiteral("Vereine geloescht"), -1, c.ClubsDeleted, -1);
    if (NavAppCfg->EvImportKatNew) {
        AddCountRow(QStringLiteral("Kategorien geaendert"), -1, c.CategoriesChanged, -1);
        AddCountRow(QStringLiteral("Kategorien geloescht"), -1, c.CategoriesDeleted, -1);
    }
    grid.AddBlankRow();
    // Blanked counts turn this row into a heading for the warnings, which use the first count
    // column only.
    AddCountRow(QStringLiteral("Warnungen"), -1, -1, -1);
    grid.AddBlankRow();
    AddCountRow(QStringLiteral("Staffeln: doppelte Startnummern"), c.DuplicateStartNumbers, -1, -1);
    AddCountRow(QStringLiteral("Vereine: Bezeichnung geaendert"), c.ClubNamesChanged, -1, -1);
    AddCountRow(QStringLiteral("Kategorien: Kurzbezeichnung geaendert"), c.CategoryShortNamesChanged, -1, -1);
}

void TRlyWKImportForm::SwitchToWorkMode()
{
    // Discards a confirmed run that was never executed, so its tables do not remain open in work
    // mode. After a finished import the pointer is already empty and this does nothing.
    m_import.reset();
    TChildFormAllg::SwitchToWorkMode();
}

} // namespace rdesk
