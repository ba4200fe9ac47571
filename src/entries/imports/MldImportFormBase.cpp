/*
 * Carries an entry import from the chosen format and file to the printed protocol. The format
 * controls are filled from the settings and the report grid, and CheckFileAndSeparators writes the
 * checked separators back and fixes m_fileName. Once m_pending is set, the next BuildReport runs
 * the import a single time. While it runs, the Add methods collect translated rows in m_rows.
 * BuildReport then draws the grid from m_rows, so later calls repeat the drawing without touching
 * the data.
 */
#include "entries/imports/MldImportFormBase.h"

#include <algorithm>

#include "data/FieldCaption.h"
#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"
#include "entries/imports/MldImportLines.h"
#include "frame/PmComp.h"
#include "frame/RlyWKImport.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"

#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QTime>
#include <QToolButton>

namespace rdesk {

namespace {

// Position of the last entry in the list InitFormatControls fills. The index itself is stored as
// CSVDelim, so the order of that list and this number must change together.
constexpr int kOwnDelimiter = 4; // "Anderes"

} // namespace

TMldImportFormBase::TMldImportFormBase(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildFormAllg(owner, mainFormUtil)
{
    SizeableWork = false;
    // edit, search, refresh, label and interface commands are not offered
    for (QAction *a : {miSuchen, miFirst, miPrior, miNext, miLAst, miInsert, miDelete, miPost, miCancel, miRefresh,
                       miResetColumns, miLabelReport, miInterfaceReport, miReportRefresh})
        a->setVisible(false);
    for (QToolButton *b : {tbReset, tbSuchen, tbInsert, tbDelete, tbPost, tbCancel, tbLabelReport, tbInterfaceReport,
                           tbReportRefresh})
        b->setVisible(false);
    for (QMenu *menu : {miBearbeiten, miView, miOptions})
        mn_Bearbeiten->removeAction(menu->menuAction());
    for (QAction *a : {miReportRefresh, miLabelReport, miInterfaceReport})
        mn_Report->removeAction(a);
    miReport->setText(QStringLiteral("&Import")); // translated with the form
    tbReport->setToolTip(Translate(QStringLiteral("Import starten")));
}

TMldImportFormBase::~TMldImportFormBase() = default;

// The other methods use these pointers without a null check, so this has to run before any of
// them.
void TMldImportFormBase::BindFormatControls(QRadioButton *csv, QRadioButton *ssd, QRadioButton *xml,
                                            QLabel *delimiterLabel, QComboBox *delimiter, QLineEdit *delimiterChar,
                                            QLabel *stringDelimiterLabel, QComboBox *stringDelimiter,
                                            TPmEdit *fileName, QToolButton *fileButton)
{
    m_csv = csv;
    m_ssd = ssd;
    m_xml = xml;
    m_delimiterLabel = delimiterLabel;
    m_delimiter = delimiter;
    m_delimiterChar = delimiterChar;
    m_stringDelimiterLabel = stringDelimiterLabel;
    m_stringDelimiter = stringDelimiter;
    m_fileEdit = fileName;
    fileButton->setProperty("noTranslation", true);
    // clicked comes only from the user, not from setChecked, so SetKind has to call
    // UpdateFormatControls itself.
    for (QRadioButton *rb : {csv, ssd, xml})
        connectGuarded(rb, &QRadioButton::clicked, this, [this] { UpdateFormatControls(); });
    // activated is likewise silent when the index is set by code; InitFormatControls gets the same
    // effect through its closing SetKind.
    connectGuarded(delimiter, &QComboBox::activated, this, [this] {
        m_delimiterChar->setEnabled(Kind() == ifCSV && m_delimiter->currentIndex() == kOwnDelimiter);
    });
    connectGuarded(fileButton, &QToolButton::clicked, this, &TMldImportFormBase::ImportFilenameClicked);
}

QLineEdit *TMldImportFormBase::ImportFileEdit() const
{
    return m_fileEdit;
}

// CSV is the fallback: it is also the answer when no button is checked.
TInterfaceFormat TMldImportFormBase::Kind() const
{
    return m_xml->isChecked() ? ifXML : m_ssd->isChecked() ? ifSSD : ifCSV;
}

void TMldImportFormBase::SetKind(TInterfaceFormat kind)
{
    (kind == ifXML ? m_xml : kind == ifSSD ? m_ssd : m_csv)->setChecked(true);
    UpdateFormatControls();
}

// Clearing both lists first lets this run again without doubled entries. SetKind comes last
// because it reads the delimiter index to decide whether the field for an own character is
// enabled.
void TMldImportFormBase::InitFormatControls()
{
    m_delimiter->clear();
    for (const char *name : {"Tab", "Semikolon", "Komma", "Leerzeichen", "Anderes"})
        m_delimiter->addItem(Translate(QString::fromLatin1(name)));
    m_stringDelimiter->clear();
    m_stringDelimiter->addItems({QStringLiteral("\""), QStringLiteral("'"), Translate(QStringLiteral("Keins"))});
    // A stored number beyond the list is cut to its last entry: 7 would select index 4, "Anderes".
    // The text delimiter is limited in the same way to 2, "Keins".
    m_delimiter->setCurrentIndex(std::min<int>(UrAppCfg->CSVDelim, kOwnDelimiter));
    m_stringDelimiter->setCurrentIndex(std::min<int>(UrAppCfg->CSVStringDelim, 2));
    m_delimiterChar->setText(QString(UrAppCfg->CSVDelimChar));
    const int kind = ChildDBReport->CSVType;
    SetKind(kind == 2 ? ifXML : kind == 1 ? ifSSD : ifCSV);
}

// Besides enabling the controls, this replaces the file name with the one remembered for the
// chosen kind, so a name typed but not yet imported is lost when the kind is changed.
void TMldImportFormBase::UpdateFormatControls()
{
    const TInterfaceFormat kind = Kind();
    for (QWidget *w : std::initializer_list<QWidget *>{m_delimiterLabel, m_delimiter, m_stringDelimiterLabel,
                                                       m_stringDelimiter})
        w->setEnabled(kind == ifCSV);
    m_delimiterChar->setEnabled(kind == ifCSV && m_delimiter->currentIndex() == kOwnDelimiter);
    m_fileEdit->setText(kind == ifXML ? ChildDBReport->XML : kind == ifSSD ? ChildDBReport->SSD : ChildDBReport->CSV);
}

void TMldImportFormBase::ImportFilenameClicked()
{
    const TInterfaceFormat kind = Kind();
    // Each text has the form "caption|pattern". Qt takes the pattern from the parentheses in the
    // caption, so only the part before the bar is passed on, and ";;" separates the filters.
    const QString filter =
        Translate(kind == ifXML   ? QStringLiteral("ASCII-Schnittstellen-Dateien, XML (*.xml)|*.xml")
                  : kind == ifSSD ? QStringLiteral("ASCII-Schnittstellen-Dateien, festes Format (*.ssd)|*.ssd")
                                  : QStringLiteral("ASCII-Schnittstellen-Dateien, Trennzeichen (*.csv)|*.csv"));
    const QString chosen = QFileDialog::getOpenFileName(this, windowTitle(), m_fileEdit->text(),
                                                        filter.section(u'|', 0, 0) + QStringLiteral(";;")
                                                            + Translate(QStringLiteral("Alle Dateien (*.*)")));
    // A cancelled dialog returns an empty name, and the old one stays.
    if (!chosen.isEmpty())
        m_fileEdit->setText(chosen);
}

bool TMldImportFormBase::CheckFileAndSeparators()
{
    // The old rows go before the first check, so after a refused input a rebuilt report is empty
    // instead of showing the previous run.
    m_rows.clear();
    m_pending = false;
    // The field is enabled only for CSV with an own separator, so a leftover or empty character
    // does not matter for the other choices.
    if (m_delimiterChar->isEnabled() && m_delimiterChar->text().trimmed().isEmpty()) {
        return ShowFieldError(m_delimiterChar, QStringLiteral("unvollstaendige Eingabe"));
    }
    m_fileName = m_fileEdit->text().trimmed();
    // isFile also refuses a directory.
    if (m_fileName.isEmpty() || !QFileInfo(m_fileName).isFile()) {
        m_fileEdit->setFocus();
        ShowError(QStringLiteral("Datei nicht gefunden"));
        return false;
    }
    // SSD and XML have no separators to choose, so the stored CSV settings are left alone for
    // them.
    if (Kind() == ifCSV) {
        UrAppCfg->CSVDelim = std::uint8_t(m_delimiter->currentIndex());
        // at(0) needs a non-empty text. The check above ensures it, as the field is enabled
        // whenever this entry is chosen for CSV. Of "ab" only "a" is kept.
        if (m_delimiter->currentIndex() == kOwnDelimiter)
            UrAppCfg->CSVDelimChar = m_delimiterChar->text().trimmed().at(0);
        UrAppCfg->CSVStringDelim = std::uint8_t(m_stringDelimiter->currentIndex());
    }
    return true;
}

void TMldImportFormBase::PlaceWindow()
{
    SizeableWork = false;
    TChildFormAllg::PlaceWindow();
}

void TMldImportFormBase::UpdateActions()
{
    TChildFormAllg::UpdateActions();
    // Set after the base class has updated its actions, so that both stay enabled whatever it
    // decided.
    miReport->setEnabled(true);
    miPublishReport->setEnabled(true);
}

void TMldImportFormBase::LoadReportLayout()
{
    const QString file = ReportFileName(HelpContext, 1);
    // The second load is tried only when the first fails, and the columns are built in code only
    // when both do.
    if (!ChildDBReport->LoadLayout(file) && !ChildDBReport->LoadDefaultLayout(file))
        UseImportProtocolColumns(*ChildDBReport, file); // no layout installed
}

void TMldImportFormBase::ShowCannotOpen() const
{
    ShowError(Translate(QStringLiteral("Datei konnte nicht geoeffnet werden:")) + u' ' + MessageArg(m_fileName));
}

// Needs m_fileName from CheckFileAndSeparators. An unreadable file also counts as not fitting, so
// `opened` is tested first; otherwise the user would be asked to go on with a file that cannot be
// read.
bool TMldImportFormBase::FormatLineAccepted(const QString &formatLine, const TMldLineFormat &format)
{
    bool opened = false;
    const bool fits = CheckImportFormatLine(m_fileName, formatLine, format, opened);
    if (!opened) {
        ShowCannotOpen();
        return false;
    }
    if (!fits && !AskYesNo(QStringLiteral("Die Import-Datei hat nicht das korrekte Format."),
                           QStringLiteral("Es kann sein, dass nur die Formatzeile in einer anderen Sprache ist.\\\\n"
                                          "Weiter mit dem Import?"))) {
        ImportFileEdit()->setFocus();
        return false;
    }
    return true;
}

void TMldImportFormBase::ShowExclusiveAccessNeeded()
{
    ShowError(QStringLiteral("Fuer diese Aufgabe wird exclusiver Zugriff auf die Daten benoetigt.\\\\n"
                             "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen."));
}

void TMldImportFormBase::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
    ChildDBReport->UseLine(2);
}

// Only the first row carries the message, so Messages returns it once however long the text is.
// With a width of 128, a text of 300 characters gives rows of 128, 128 and 44.
void TMldImportFormBase::AddMessageRow(const QString &text, const QString &message)
{
    QString shown = text;
    // Index 0 is the tab; the tabs are replaced in the copy for display only.
    if (Kind() == ifCSV && UrAppCfg->CSVDelim == 0)
        TabsToSemicolons(shown);
    // A text longer than the row shows (a runner named with everything typed
    // for him) goes on in rows of its own: nothing it names is lost.
    const int width = m_messageWidth;
    Row row;
    row.kind = 2;
    row.a = width > 0 ? shown.left(width) : shown;
    row.b = Translate(message);
    m_rows.append(row);
    // The test of the width also ends the loop for 0, where `from` would never advance.
    for (int from = width; width > 0 && from < shown.size(); from += width) {
        Row more;
        more.kind = 2;
        more.a = shown.mid(from, width);
        m_rows.append(more);
    }
}

void TMldImportFormBase::AddNoErrors()
{
    // Taken before the row is appended, so it is that row's own index. A second call overwrites
    // it, and only the latest such row is settled.
    m_noErrorsRow = int(m_rows.size());
    AddText(QStringLiteral("+++ ") + Translate(QStringLiteral("Keine Fehler")));
}

// Only rows after the remembered one count. "Verein geaendert" leaves "Keine Fehler" standing,
// while "Verein (Ort/Abk) doppelt" removes it. Rows without a message, such as the continuation of
// a long text, are passed over.
void TMldImportFormBase::SettleNoErrors()
{
    if (m_noErrorsRow < 0 || m_noErrorsRow >= m_rows.size())
        return;
    // rows that only say what was written are no objection
    static const QStringList written{QStringLiteral("Verein neu eingefuegt"), QStringLiteral("Verein geaendert"),
                                     QStringLiteral("Verein aus dem Archiv eingefuegt"),
                                     QStringLiteral("Adresse neu eingefuegt"), QStringLiteral("Adresse geaendert"),
                                     QStringLiteral("Verein wird noch von einer Staffel genannt: nicht geloescht"),
                                     QStringLiteral("Verein hat eine Adresse: nicht geloescht")};
    // The rows hold translated messages, so the list has to be translated before comparing.
    QStringList shown;
    for (const QString &message : written)
        shown << Translate(message);
    const bool follows = std::any_of(m_rows.begin() + m_noErrorsRow + 1, m_rows.end(), [&](const Row &r) {
        return r.kind == 2 && !r.b.isEmpty() && !shown.contains(r.b);
    });
    if (follows)
        m_rows.removeAt(m_noErrorsRow);
    // The index is void once the row is settled; a second call then does nothing.
    m_noErrorsRow = -1;
}

void TMldImportFormBase::AddEncodingRow(TImportEncoding encoding)
{
    AddText(Translate(QStringLiteral("Zeichensatz der Datei")) + QStringLiteral(": ") + ImportEncodingName(encoding));
}

void TMldImportFormBase::AddTitle(const QString &text)
{
    Row row;
    row.kind = 1;
    row.a = Translate(text);
    m_rows.append(row);
}

void TMldImportFormBase::AddText(const QString &text)
{
    Row row;
    row.kind = 2;
    row.a = text;
    m_rows.append(row);
}

void TMldImportFormBase::AddBlank()
{
    m_rows.append(Row{});
}

// Negative counts give an empty cell, while 0 is shown as "0".
void TMldImportFormBase::AddCountRow(const QString &name, int a, int b, int c)
{
    Row row;
    row.kind = 3;
    row.a = name.isEmpty() ? QString() : Translate(name);
    const int counts[] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        row.c[i] = counts[i] < 0 ? QString() : QString::number(counts[i]);
    m_rows.append(row);
}

// Uses the same row kind as the counts, so the words stand in the columns of the numbers below
// them.
void TMldImportFormBase::AddCountHeader(const QString &a, const QString &b, const QString &c)
{
    Row row;
    row.kind = 3;
    const QString words[] = {a, b, c};
    for (int i = 0; i < 3; ++i)
        row.c[i] = words[i].isEmpty() ? QString() : Translate(words[i]);
    m_rows.append(row);
}

void TMldImportFormBase::AddResultHead(int lines)
{
    AddBlank();
    AddBlank();
    AddTitle(QStringLiteral("Ergebnis"));
    AddBlank();
    AddText(Translate(QStringLiteral("Datei")) + u' ' + m_fileName);
    AddText(Translate(QStringLiteral("Anzahl Import-Zeilen")) + QStringLiteral(": ") + QString::number(lines));
    // The clock starts in BuildReport just before the import. 65250 ms are shown as 00:01:05,250;
    // without a started clock the time is zero.
    const QTime elapsed = QTime(0, 0).addMSecs(int(m_clock.isValid() ? m_clock.elapsed() : 0));
    AddText(Translate(QStringLiteral("Zeit")) + QStringLiteral(": ") + elapsed.toString(QStringLiteral("hh:mm:ss,zzz")));
    AddBlank();
}

QStringList TMldImportFormBase::Messages() const
{
    QStringList messages;
    for (const Row &row : m_rows) {
        if (row.kind == 2 && !row.b.isEmpty())
            messages << row.b;
    }
    return messages;
}

// Gives the first row of that name, or an empty list when there is none, as opposed to three
// strings that may be empty.
QStringList TMldImportFormBase::CountRow(const QString &name) const
{
    const QString shown = Translate(name);
    for (const Row &row : m_rows) {
        if (row.kind == 3 && row.a == shown)
            return {row.c[0], row.c[1], row.c[2]};
    }
    return {};
}

void TMldImportFormBase::BuildReport()
{
    TReportGrid &grid = *ChildDBReport;
    grid.RollingLog = false;
    grid.ColumnsEditable = false;
    if (m_pending) {
        // Cleared before the import runs, so that a rebuild after an exception does not import a
        // second time.
        m_pending = false;
        m_rows.clear();
        // The index belongs to the rows just cleared.
        m_noErrorsRow = -1;
        m_clock.start();
        const TInterfaceFormat kind = Kind();
        // Kind and file name are remembered before the import, so they are kept even when it
        // fails.
        grid.CSVType = std::uint8_t(kind);
        (kind == ifXML ? grid.XML : kind == ifSSD ? grid.SSD : grid.CSV) = m_fileName;
        try {
            RunImport();
            SettleNoErrors();
        } catch (...) {
            // The tables must be closed on this path too. The rows added up to the exception stay
            // in m_rows and appear when the report is built again.
            CloseImportTables();
            throw;
        }
        CloseImportTables();
    }
    for (const Row &r : m_rows) {
        QString row;
        switch (r.kind) {
        case 0:
            grid.AddBlankRow();
            break;
        case 1:
            grid.NewHeaderRow(row);
            grid.SetHeaderCell(row, r.a, 0, 1);
            grid.AddTitleRow(row);
            break;
        case 2:
            grid.NewLineRow(1, row);
            grid.SetLineCell(1, row, r.a, PfText, 1);
            grid.SetLineCell(1, row, r.b, PfMessage, 1);
            grid.AddLineRow(1, row);
            break;
        default:
            grid.NewLineRow(2, row);
            grid.SetLineCell(2, row, r.a, PfName, 1);
            // The field ids of the counts follow one another, so i = 0 to 2 reaches PfCount1 to
            // PfCount3 (2 to 4).
            for (int i = 0; i < 3; ++i)
                grid.SetLineCell(2, row, r.c[i], PfCount1 + i, 1);
            grid.AddLineRow(2, row);
        }
    }
}

} // namespace rdesk
