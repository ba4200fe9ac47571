#pragma once
// "Bericht in ASCII-Schnittstellen-Datei schreiben": the interface-file
// format (CSV with its delimiters, SSD, IOF XML where the window allows it),
// the Excel time flag, the file name and the upload after writing. OK
// stores the format and file in the report grid and the delimiters in the
// settings, which are saved at once; Cancel only clears the grid's upload
// flag. In import mode ("ASCII-Schnittstellen-Datei importieren") the dialog
// picks an existing file to read and offers no upload.

#include <QDialog>

#include <memory>

namespace Ui {
class TInterfaceReportForm;
}
class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace rdesk {

class TReportGrid;
class TUrAppCfg;

class TInterfaceReportForm : public QDialog
{
    Q_OBJECT
public:
    // `settings` null: the program's settings object.
    TInterfaceReportForm(QWidget *owner, bool importMode, TReportGrid *grid, bool xmlAllowed,
                         TUrAppCfg *settings = nullptr);
    ~TInterfaceReportForm() override;

    bool ImportMode = false;
    bool IsCSV = true;

    void ShowFormat();
    void CsvClicked();
    void SsdClicked(); // also for rb_XML
    void CSVDelimiterClicked();
    void DateinameClicked();
    void OkClicked();
    void AbbruchClicked();

    QRadioButton *rb_CSV() const;
    QRadioButton *rb_SSD() const;
    QRadioButton *rb_XML() const;
    QComboBox *fld_CSVDelimiter() const;
    QLineEdit *fld_CSVDelimiterChar() const;
    QComboBox *fld_CSVStringDelimiter() const;
    QCheckBox *fld_ExcelFormat() const;
    QCheckBox *fld_InterfaceToWeb() const;
    QLineEdit *fld_Dateiname() const;
    QString DialogSuffix() const { return m_suffix; }
    QString DialogFilter() const { return m_filter; }

private:
    int checkedFormat() const; // 0 CSV, 1 SSD, 2 XML

    std::unique_ptr<Ui::TInterfaceReportForm> ui;
    TReportGrid *m_grid;
    TUrAppCfg *m_settings;
    QString m_folder, m_suffix, m_filter;
};

} // namespace rdesk
