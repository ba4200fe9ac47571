/*
 * Turns the chosen options into a TMldImport, feeds it the lines of a text file or a scanned XML
 * list, and writes its messages and counters as protocol rows. StartImport creates the import
 * object and opens its tables, RunImport does the work, and CloseImportTables keeps the counters
 * and destroys the object. m_import is therefore set only from a successful StartImport until the
 * next close, start or switch to work mode. Both sources end in TMldImport::Run, so the counting
 * at the end is the same for either.
 */
#include "entries/imports/RlyMldImport.h"

#include "ui_RlyMldImport.h"

#include "entries/imports/XMLIOFEntryRelay.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/EventUi.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "data/XMLAllg.h"
#include "frame/PmComp.h"
#include "platform/Codec.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"

namespace rdesk {

namespace {


} // namespace

TRlyMldImportForm::TRlyMldImportForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TMldImportFormBase(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyMldImportForm>())
{
    // setupUi creates the widgets the ui pointers refer to, so it has to run before
    // BindFormatControls is given those pointers.
    ui->setupUi(WorkContent);
    HelpContext = 2140;
    BindFormatControls(ui->rb_CSV, ui->rb_SSD, ui->rb_XML, ui->lbl_CSVDelimiter, ui->fld_CSVDelimiter,
                       ui->fld_CSVDelimiterChar, ui->lbl_CSVStringDelimiter, ui->fld_CSVStringDelimiter,
                       ui->fld_ImportFilename, ui->btn_ImportFilename);
}

// Defined here because the header only forward-declares the Ui class, and unique_ptr needs the
// complete type to delete it.
TRlyMldImportForm::~TRlyMldImportForm() = default;

void TRlyMldImportForm::CreateChild()
{
    TMldImportFormBase::CreateChild();
    InitView();
}

// The club and archive choices come back from the settings that StartImport stores; the team
// action is stored too but not restored here.
void TRlyMldImportForm::InitView()
{
    EventName = UrWKCfg->Name;
    ChildDBReport->LoadLayout(ReportFileName(HelpContext, 1));
    // the team action always starts as "add and update"
    ui->rb_TeilnAddUpdate->setChecked(true);
    (NavAppCfg->EvImportClubNew ? ui->rb_WKImportClubNeu : ui->rb_WKImportClubUse)->setChecked(true);
    ui->rb_WKImportKatUse->setChecked(true);
    ui->fld_MldMitArchiv->setChecked(NavAppCfg->Archive);
    InitFormatControls();
}

TMldImportOptions TRlyMldImportForm::OptionsShown() const
{
    TMldImportOptions o;
    // The codes are 1 for update, 2 for add and 0 for new; 3 is the fallback when none of those
    // three buttons is checked. After InitView has checked the add-and-update button, the result
    // is 3. addCounts depends on the meaning of 2.
    o.teilnAction = ui->rb_TeilnUpdate->isChecked() ? 1
                    : ui->rb_TeilnAdd->isChecked()  ? 2
                    : ui->rb_TeilnNeu->isChecked()  ? 0
                                                    : 3;
    o.clubNew = ui->rb_WKImportClubNeu->isChecked();
    o.archive = ui->fld_MldMitArchiv->isChecked();
    o.archiveCopyClubNo = NavAppCfg->ArchiveCopyClubno;
    o.xml = Kind() == ifXML;
    o.format = LineFormatOfSettings(Kind());
    return o;
}

bool TRlyMldImportForm::StartImport()
{
    // Clearing both first means that a check failing below leaves zero counts and no import object
    // for RunImport to use.
    m_counts = {};
    m_import.reset();
    if (!CheckFileAndSeparators())
        return false;
    const TMldImportOptions options = OptionsShown();
    // The settings are stored before the format question and the table lock, so they stay changed
    // even if either of those ends the start. addCounts reads the team action and the club choice
    // from here, not from the options object.
    NavAppCfg->EvImportTeilnAction = options.teilnAction;
    NavAppCfg->EvImportTeilnIdentField = QStringLiteral("StartNr");
    NavAppCfg->EvImportClubNew = options.clubNew;
    NavAppCfg->Archive = options.archive;
    UrAppCfg->Save();
    if (!options.xml) {
        // The header line is built with the chosen format and separator so that it can be checked
        // against the file's format line. XML has no such line and skips this.
        TInterfaceOptions header;
        header.Format = options.format.ssd ? ifSSD : ifCSV;
        header.Separator = options.format.separator;
        if (!FormatLineAccepted(RlyWKDaten->WriteTeilnHeader(header), options.format))
            return false;
    }
    // The import stays in a local until its tables are open. If OpenTables fails, it is destroyed
    // on return and m_import remains null.
    auto run = std::make_unique<TMldImport>(*RlyWKDaten, options);
    if (!run->OpenTables()) {
        ShowExclusiveAccessNeeded();
        return false;
    }
    // The callback holds a plain pointer to this form. That holds up because the form owns the
    // import through m_import.
    run->OnMessage = [this](const QString &text, const QString &message) { AddMessageRow(text, message); };
    m_import = std::move(run);
    // Set only once every check has passed; SwitchToWorkMode clears it again.
    m_pending = true;
    return true;
}

bool TRlyMldImportForm::AskReportRange()
{
    return StartImport();
}

void TRlyMldImportForm::CloseImportTables()
{
    // The counters live in the import object, so they are copied before it is destroyed and
    // Counts() still answers afterwards. Without an import, the earlier copy is kept.
    if (m_import)
        m_counts = m_import->Counts();
    m_import.reset();
}

void TRlyMldImportForm::SwitchToWorkMode()
{
    m_import.reset();
    m_pending = false;
    TMldImportFormBase::SwitchToWorkMode();
}

void TRlyMldImportForm::RunImport()
{
    if (!m_import)
        return;
    if (Kind() == ifXML) {
        importXmlFile();
    } else {
        importFile();
    }
    // Reached also when the file could not be opened or the XML scan failed, so the protocol ends
    // with the count table in those cases too.
    m_counts = m_import->Counts();
    AddResultHead(m_counts.Lines);
    addCounts();
}

void TRlyMldImportForm::importFile()
{
    QStringList lines;
    TImportEncoding encoding = TImportEncoding::Windows1252;
    if (!ReadImportLines(m_fileName, lines, &encoding)) {
        ShowCannotOpen();
        return;
    }
    AddEncodingRow(encoding);
    AddBlank();
    AddTitle(QStringLiteral("Fehler und weitere Informationen"));
    AddBlank();
    auto box = UrWKDaten->EventUi().CreateProgressBox(windowTitle(), QStringLiteral("Import: Loesche alte Daten ..."));
    m_import->Run(lines, box.get());
    addRolledBack();
}

void TRlyMldImportForm::addRolledBack()
{
    if (m_import->RolledBack())
        AddText(QStringLiteral("*** ")
                + Translate(QStringLiteral("Es wurde keine Staffel importiert. Die bisherigen Daten bleiben unveraendert.")));
}

// The scan first fills the reader with lines, skipped rows and ignored tags; only then does the
// import run on those lines. The ignored tags are listed after a failed scan as well, which is why
// the early return comes after that block.
void TRlyMldImportForm::importXmlFile()
{
    auto box = UrWKDaten->EventUi().CreateProgressBox(windowTitle(), QStringLiteral("Importiere neue Daten ..."));
    box->SetText(Translate(QStringLiteral("Scannen der XML-Datei")));
    box->Show();
    AddTitle(QStringLiteral("Scannen der XML-Datei"));
    AddBlank();
    auto reader = CreateXmlImport<TXMLImportIOFEntryRelay>();
    reader->FemaleWord = Translate(QStringLiteral("W_Female"));
    reader->MaleWord = Translate(QStringLiteral("M_Male"));
    TXmlScanner scanner;
    const bool scanned = scanner.ScanFile(m_fileName, *reader);
    reader->CloseLog();
    if (!scanned) {
        AddText(QStringLiteral("*** ") + Translate(QStringLiteral("Fehlerhafte oder falsche XML-Datei")));
        // why: the refusal of the reader or the place of the error
        QString reason = scanner.ErrorText();
        // The stored exception is rethrown only to sort it by type: a refusal brings a message to
        // translate, another standard exception its what() text, and anything else a fixed phrase.
        // Without one, the scanner's own error text stands.
        if (scanner.StopException()) {
            try {
                std::rethrow_exception(scanner.StopException());
            } catch (const EEntryListRefused &refused) {
                reason = Translate(refused.Message());
            } catch (const std::exception &e) {
                reason = QString::fromUtf8(e.what());
            } catch (...) {
                reason = Translate(QStringLiteral("Lesen abgebrochen"));
            }
        }
        if (!reason.isEmpty())
            AddText(QStringLiteral("*** ") + reason);
    } else {
        if (reader->Skipped().isEmpty())
            AddNoErrors();
        for (const auto &row : reader->Skipped())
            AddMessageRow(row.text, row.reason);
    }
    AddBlank();
    if (!reader->Messages().isEmpty()) {
        AddText(QStringLiteral("--- ") + Translate(QStringLiteral("Diese XML-Tags wurden ignoriert:")));
        const QStringList &names = reader->Messages();
        // Eight names go on a row, and mid() stops at the end of the list: ten names give one row
        // of eight and one of two.
        for (int i = 0; i < names.size(); i += 8) {
            QString row;
            for (const QString &name : names.mid(i, 8))
                row += name + u' ';
            AddText(row);
        }
        AddBlank();
    }
    if (!scanned) {
        // nothing has been changed: the old data are deleted only after the scan
        AddText(QStringLiteral("*** ") + Translate(QStringLiteral("XML-Import wurde abgebrochen")));
        return;
    }
    if (reader->HoldsNoTeams()) {
        // Individual entries are one-runner teams (as a relay's one-leg
        // categories are entered); a list of nothing else is said to be one.
        AddText(QStringLiteral("+++ ")
                + Translate(QStringLiteral("Die Datei enthaelt keine Staffeln, nur Einzelmeldungen: jede Meldung als "
                                           "Staffel mit einem Laeufer importiert")));
        AddBlank();
    }
    AddTitle(QStringLiteral("Import der XML-Datei"));
    AddBlank();
    box->SetText(Translate(QStringLiteral("Import der XML-Datei")));
    // Run receives only the lines, so the refused entries and doubled ids found by the scan are
    // handed over before it.
    m_import->CountRefusedTeams(reader->RefusedEntries());
    m_import->RefuseEntryIds(reader->DoubledEntryIds());
    m_import->Run(reader->Lines(), box.get());
    addRolledBack();
    const int given = m_import->Counts().StartNumbersGiven;
    if (given > 0)
        AddText(QStringLiteral("+++ ") + Translate(QStringLiteral("Staffeln ohne Startnummer")) + QStringLiteral(": ")
                + QString::number(given));
}

// Works on the copy in m_counts, so RunImport must refresh it first. A cell without a counter is
// passed as -1, which keeps it apart from a real count of 0.
void TRlyMldImportForm::addCounts()
{
    const TMldImportCounts &c = m_counts;
    const int action = NavAppCfg->EvImportTeilnAction;
    // "Nur neue hinzufuegen" leaves the teams it finds alone: they are found.
    // Otherwise a team or runner counts as changed only when the file
    // changed it; those left as they were are counted on their own.
    const bool found = action == 2;
    AddCountHeader(QStringLiteral("Eingefuegt"), found ? QStringLiteral("Gefunden") : QStringLiteral("Geaendert"),
                   QStringLiteral("Fehlers"));
    // With 10 existing teams of which 4 stayed the same, this shows 6 as changed and the 4 appear
    // in their own row below. Under action 2 it shows all 10 as found, and the rows for unchanged
    // teams and runners are left out.
    AddCountRow(QStringLiteral("Staffeln"), c.TeamsInserted,
                found ? c.TeamsChangedOrFound : c.TeamsChangedOrFound - c.TeamsUnchanged, c.TeamErrors);
    AddCountRow(QStringLiteral("Laeufers"), c.RunnersOfNewTeams,
                found ? c.RunnersOfExistingTeams : c.RunnersOfExistingTeams - c.RunnersUnchanged, c.RunnerErrors);
    // a club counts as changed only when a line changed its row
    AddCountRow(QStringLiteral("Vereine"), c.ClubsInserted, found ? c.ClubReferences : c.ClubsChanged, c.ClubErrors);
    AddCountRow(QStringLiteral("Vereine aus dem Archiv"), c.ClubsFromArchive, -1, -1);
    AddBlank();
    AddCountHeader(QString(), QStringLiteral("Gefunden"), QStringLiteral("Fehlers"));
    AddCountRow(QStringLiteral("Kategorien"), -1, c.CategoriesFound, c.CategoryErrors);
    if (!found) {
        AddCountRow(QStringLiteral("Staffeln unveraendert"), -1, c.TeamsUnchanged, -1);
        AddCountRow(QStringLiteral("Laeufers unveraendert"), -1, c.RunnersUnchanged, -1);
    }
    if (NavAppCfg->EvImportClubNew)
        AddCountRow(QStringLiteral("Vereine geloescht"), -1, c.ClubsDeleted, -1);
    AddBlank();
    // With no counter in any column, this row acts as a heading for the two below.
    AddCountRow(QStringLiteral("Warnungen"), -1, -1, -1);
    AddBlank();
    AddCountRow(QStringLiteral("Staffeln: doppelte Startnummern"), c.DuplicateStartNumbers, -1, -1);
    AddCountRow(QStringLiteral("Club-Nr. geaendert"), c.ClubNumbersChanged, -1, -1);
    AddBlank();
    AddBlank();
}

} // namespace rdesk
