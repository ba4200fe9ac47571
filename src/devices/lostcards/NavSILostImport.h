#pragma once
// The import of a lost-card interface file into the archive table `SILost`:
// a format line, then per card the date, the card number and the remark,
// delimited (CSV) or in fixed columns (SSD: 1-10, 11-18, 19-78). Either the
// list is replaced ("Loeschen und neu erzeugen") or new cards are added and
// known ones changed ("Hinzufuegen und aendern"). Lines that cannot be taken
// are listed with the reason; the totals count inserted, changed and faulty
// lines.
//
// Replacing deletes the old list and imports the new one in one
// transaction: a file that cannot be read to its end, or of which not one
// line could be taken, leaves the list as it was. A file of nothing but the
// format line is refused before anything changes: replacing the list by it
// would only delete the list.

#include "frame/childfrm.h"

#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class TNavSILostImportForm;
}

namespace rdesk {

namespace db {
class Table;
} // namespace db

class IProgressBox;

struct TLostCardImportOptions
{
    QString FileName;
    bool Csv = true;
    QChar Separator = QLatin1Char(';');
    // The quote character of CSV fields; the double quote when the setting is
    // "Keins" (empty).
    QString StringDelimiter;
    bool Replace = false; // "Loeschen und neu erzeugen"
};

struct TLostCardImportResult
{
    int Lines = 0;      // import lines (without the format line)
    int Inserted = 0;
    int Changed = 0;
    int Faulty = 0;
    // Rejected lines (tabs shown as ";") and their translated reasons.
    QList<QPair<QString, QString>> Errors;
    bool RolledBack = false; // replacing was undone: the old list stands
};

// True when the file's first line, cut after its second separator and in
// capitals, stands at the start of the lost-card header line (in capitals).
bool LostCardFormatLineOk(const QString &firstLine, const QString &headerLine, QChar separator);

class TSILostImport
{
public:
    explicit TSILostImport(TLostCardImportOptions options) : m_options(std::move(options)) {}

    // The checks before anything is changed: the file name ("unvollstaendige
    // Eingabe"), the file ("Datei nicht gefunden", "Datei konnte nicht
    // geoeffnet werden:"), its format line, and for replacing at least one
    // line after it. Each shows its message and ends in a silent abort.
    void CheckInput(const QString &headerLine);
    // Imports into `siLost` (open), which it locks for the time of the
    // import ("Fuer diese Aufgabe wird exclusiver Zugriff ..." and a silent
    // abort when another program holds it).
    TLostCardImportResult Run(db::Table &siLost, IProgressBox *box = nullptr);

private:
    QChar quote() const;
    // True when a line after the format line holds something.
    bool hasDataLine() const;
    void importLine(const QString &line, db::Table &siLost, TLostCardImportResult &result);

    TLostCardImportOptions m_options;
    QStringList m_lines;
};

// "Verlorene Chips importieren": the import of a lost-card file as the
// window's report, whose rows are the protocol (lines not imported, totals).
class TNavSILostImportForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 2130;

    TNavSILostImportForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TNavSILostImportForm() override;

    // The protocol row of a rejected line.
    virtual void ErrorRow(const QString &line, const QString &message, QString &row);
    // Checks the input, saves the file settings; a silent abort after the
    // message when something is missing or wrong (nothing is changed).
    virtual void StartImport();

    void AttachTables() override;
    void OpenTables() override;
    void CloseTables() override;
    void InitView() override;
    void PlaceWindow() override;
    void UpdateActions() override;
    void ConfigureReportGrid() override;
    void BuildReport() override;

    // "Import starten".
    void miImportClick();
    void rb_CSVClick();
    void rb_SSDClick();
    void fld_CSVDelimiterClick();
    void btn_ImportFilenameClick();
    // The file dialog of btn_ImportFilenameClick; tests replace it.
    std::function<QString(const QString &caption, const QString &start, const QString &filter)> AskFileName;

    bool Csv = true;
    TLostCardImportResult Result;
    QAction *miImportStart = nullptr;
    std::unique_ptr<Ui::TNavSILostImportForm> ui;

private:
    void UpdateFormatControls();
    TLostCardImportOptions Options() const;
    std::unique_ptr<TSILostImport> m_import;
};

} // namespace rdesk
