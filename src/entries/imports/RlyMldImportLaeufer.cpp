/*
 * Runs the import of runners into the event's existing teams, from the checks before the start to
 * the rows of the report. StartImport leaves a ready importer in m_import after the file, the
 * separators, the format line of a text file and the tables have passed; RunImport does nothing
 * without one. An XML file is first turned into runner lines by TXMLImportIOFEntryRelay, so both
 * kinds of file end in the same m_import->Run. The counts belong to the importer and are copied to
 * m_counts before it is dropped.
 */
#include "entries/imports/RlyMldImportLaeufer.h"

#include "ui_RlyMldImportLaeufer.h"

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

TRlyMldImportLaeuferForm::TRlyMldImportLaeuferForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TMldImportFormBase(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyMldImportLaeuferForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = 2150;
    // a runner line is shown whole
    m_messageWidth = 0;
    BindFormatControls(ui->rb_CSV, ui->rb_SSD, ui->rb_XML, ui->lbl_CSVDelimiter, ui->fld_CSVDelimiter,
                       ui->fld_CSVDelimiterChar, ui->lbl_CSVStringDelimiter, ui->fld_CSVStringDelimiter,
                       ui->fld_ImportFilename, ui->btn_ImportFilename);
}

TRlyMldImportLaeuferForm::~TRlyMldImportLaeuferForm() = default;

void TRlyMldImportLaeuferForm::CreateChild()
{
    TMldImportFormBase::CreateChild();
    InitView();
}

void TRlyMldImportLaeuferForm::InitView()
{
    EventName = UrWKCfg->Name;
    ChildDBReport->LoadLayout(ReportFileName(HelpContext, 1));
    InitFormatControls();
}

bool TRlyMldImportLaeuferForm::StartImport()
{
    m_counts = {};
    // An importer left from an earlier start goes first. Each early return below then leaves
    // m_import empty, which is what RunImport tests.
    m_import.reset();
    if (!CheckFileAndSeparators())
        return false;
    // Settings that fail the check above are not saved. Those saved here stay saved even if the
    // format line is then refused or the tables do not open.
    UrAppCfg->Save();
    const TInterfaceFormat kind = Kind();
    const TMldLineFormat format = LineFormatOfSettings(kind);
    if (kind != ifXML) {
        // the format line is checked as the team import checks it
        TInterfaceOptions header;
        header.Format = format.ssd ? ifSSD : ifCSV;
        header.Separator = format.separator;
        if (!FormatLineAccepted(RlyWKDaten->WriteTeilnStHeader(header), format))
            return false;
    }
    auto run = std::make_unique<TMldLaeuferImport>(*RlyWKDaten, format);
    if (!run->OpenTables()) {
        ShowExclusiveAccessNeeded();
        return false;
    }
    // The callback holds the form by its bare pointer; that holds because the form owns the
    // importer through m_import.
    run->OnMessage = [this](const QString &text, const QString &message) { AddMessageRow(text, message); };
    m_import = std::move(run);
    m_pending = true;
    return true;
}

bool TRlyMldImportLaeuferForm::AskReportRange()
{
    return StartImport();
}

// Also reached without an importer; m_counts then keeps what it had.
void TRlyMldImportLaeuferForm::CloseImportTables()
{
    if (m_import)
        m_counts = m_import->Counts();
    m_import.reset();
}

void TRlyMldImportLaeuferForm::SwitchToWorkMode()
{
    m_import.reset();
    m_pending = false;
    TMldImportFormBase::SwitchToWorkMode();
}

void TRlyMldImportLaeuferForm::RunImport()
{
    if (!m_import)
        return;
    auto box = UrWKDaten->EventUi().CreateProgressBox(windowTitle(), QStringLiteral("Importiere neue Daten ..."));
    if (Kind() == ifXML) {
        box->SetText(Translate(QStringLiteral("Scannen der XML-Datei")));
        box->Show();
        AddTitle(QStringLiteral("Scannen der XML-Datei"));
        AddBlank();
        auto reader = CreateXmlImport<TXMLImportIOFEntryRelay>();
        // TXMLImportIOFEntryRelay::Create turns RunnerMode off, so it is set after the creation.
        // It and the two words for the sex must be in place before the scan, since the runner
        // lines are already written while the file is read.
        reader->RunnerMode = true;
        reader->FemaleWord = Translate(QStringLiteral("W_Female"));
        reader->MaleWord = Translate(QStringLiteral("M_Male"));
        TXmlScanner scanner;
        const bool scanned = scanner.ScanFile(m_fileName, *reader);
        reader->CloseLog();
        if (!scanned) {
            AddText(QStringLiteral("*** ") + Translate(QStringLiteral("Fehlerhafte oder falsche XML-Datei")));
            QString reason = scanner.ErrorText();
            // An exception that stopped the scan is thrown again here to tell its kinds apart: a
            // refused list brings a text to be translated, a standard exception its own words.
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
            // Eight names to a row: 19 ignored tags give rows of 8, 8 and 3.
            for (int i = 0; i < names.size(); i += 8) {
                QString row;
                for (const QString &name : names.mid(i, 8))
                    row += name + u' ';
                AddText(row);
            }
        }
        AddBlank();
        // After a broken scan Run is not called, so lines already collected from the first part of
        // the file are not imported.
        if (!scanned) {
            AddText(QStringLiteral("*** ") + Translate(QStringLiteral("XML-Import wurde abgebrochen")));
        } else {
            AddTitle(QStringLiteral("Import der XML-Datei"));
            AddBlank();
            // Runners of refused entries have no line and would be missing from the counts, so
            // their number is handed over separately.
            m_import->CountRefusedRunners(reader->RefusedPersons());
            m_import->RefuseEntryIds(reader->DoubledEntryIds());
            m_import->Run(reader->Lines(), 0, box.get());
        }
    } else {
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
        m_import->Run(lines, 1, box.get());
    }
    m_counts = m_import->Counts();
    AddResultHead(m_counts.Lines);
    // a runner counts as changed only when the line changed him; those
    // left as they were are counted on their own
    AddCountHeader(QStringLiteral("Geaendert"), QStringLiteral("Fehlers"), QString());
    // With 40 runners counted as changed and 15 of them left as they were, this row shows 25 and
    // the last one 15.
    AddCountRow(QStringLiteral("Laeufers"), m_counts.RunnersChanged - m_counts.RunnersUnchanged, m_counts.RunnerErrors,
                -1);
    AddCountRow(QStringLiteral("Teilnehmer-Adressen"), m_counts.AddressesChanged, m_counts.AddressErrors, -1);
    AddCountRow(QStringLiteral("Laeufers unveraendert"), m_counts.RunnersUnchanged, -1, -1);
    AddBlank();
}

} // namespace rdesk
