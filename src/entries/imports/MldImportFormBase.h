#pragma once
// What the two entry import windows share: the file format and separator
// controls, the file choice, and the protocol rows of a run, which are kept
// so that the report can be built again (zoom, layout, print) without a
// second import.

#include "frame/childfrmAllg.h"

#include "data/WKInterface.h"

#include <QElapsedTimer>
#include <QList>

class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;

namespace rdesk {

class TPmEdit;
struct TMldLineFormat;
enum class TImportEncoding;

class TMldImportFormBase : public TChildFormAllg
{
    Q_OBJECT

public:
    TMldImportFormBase(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TMldImportFormBase() override;

    // Field ids of the protocol layout: line 1 (text, message), line 2 (name
    // and three counts), header field 0.
    enum ProtocolField : int { PfText = 1, PfMessage = 2, PfName = 1, PfCount1 = 2, PfCount2 = 3, PfCount3 = 4 };

    void PlaceWindow() override;
    void UpdateActions() override;
    void LoadReportLayout() override;
    void ConfigureReportGrid() override;
    void BuildReport() override;

    // The kind of file chosen.
    TInterfaceFormat Kind() const;
    void SetKind(TInterfaceFormat kind);
    void UpdateFormatControls();
    void ImportFilenameClicked();
    QLineEdit *ImportFileEdit() const;
    // The rows of the last run.
    int RowCount() const { return int(m_rows.size()); }
    // Every message of the last run (cell 2 of the message rows), translated.
    QStringList Messages() const;
    // The count row of the last run with this (translated) name: its three
    // cells as shown (empty for an empty cell).
    QStringList CountRow(const QString &name) const;

protected:
    // Binds the shared controls of the form (after setupUi).
    void BindFormatControls(QRadioButton *csv, QRadioButton *ssd, QRadioButton *xml, QLabel *delimiterLabel,
                            QComboBox *delimiter, QLineEdit *delimiterChar, QLabel *stringDelimiterLabel,
                            QComboBox *stringDelimiter, TPmEdit *fileName, QToolButton *fileButton);
    // Separator lists and the format of the report grid's interface kind.
    void InitFormatControls();
    // Checks the own separator and the file, stores the separators in the
    // settings; false after its message.
    bool CheckFileAndSeparators();
    // The first line of the file against the format line the program writes;
    // on a mismatch the user decides. False after a message (also when the
    // file cannot be opened) or a "Nein".
    bool FormatLineAccepted(const QString &formatLine, const TMldLineFormat &format);
    void ShowCannotOpen() const;
    // The tables of the import could not be opened for this window alone.
    static void ShowExclusiveAccessNeeded();
    // Runs the import of this window (the tables are open), adding its rows.
    virtual void RunImport() = 0;
    virtual void CloseImportTables() = 0;

    void AddMessageRow(const QString &text, const QString &message);
    // "+++ Keine Fehler" after a scan; SettleNoErrors at the end of the run
    // takes it out again when a message row followed it.
    void AddNoErrors();
    void SettleNoErrors();
    // The character set the file was read in (the first row of a CSV or
    // SSD run).
    void AddEncodingRow(TImportEncoding encoding);
    void AddTitle(const QString &text);
    void AddText(const QString &text);
    void AddBlank();
    // Counts: -1 shows an empty cell; names and header words are translated.
    void AddCountRow(const QString &name, int a, int b, int c);
    void AddCountHeader(const QString &a, const QString &b, const QString &c);
    // "Datei", "Anzahl Import-Zeilen", "Zeit" of the result section.
    void AddResultHead(int lines);

    QString m_fileName;
    bool m_pending = false; // the checks passed, the import has not run yet
    // The characters of a text a message row shows (0: all of it).
    int m_messageWidth = 128;
    QElapsedTimer m_clock;

private:
    struct Row
    {
        int kind = 0; // 0 blank, 1 title, 2 text/message, 3 counts
        QString a, b;
        QString c[3];
    };
    QList<Row> m_rows;
    int m_noErrorsRow = -1;
    QRadioButton *m_csv = nullptr, *m_ssd = nullptr, *m_xml = nullptr;
    QLabel *m_delimiterLabel = nullptr, *m_stringDelimiterLabel = nullptr;
    QComboBox *m_delimiter = nullptr, *m_stringDelimiter = nullptr;
    QLineEdit *m_delimiterChar = nullptr;
    TPmEdit *m_fileEdit = nullptr;
};

} // namespace rdesk
