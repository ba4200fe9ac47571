#pragma once
// "Bericht publizieren": HTML or text file, its name, one HTML file per
// section, and the upload after writing. OK stores the choice in the report
// grid (the caller then writes the file and saves the layout); Cancel only
// clears the grid's upload flag. The e-mail sending hides rb_TXT and
// fld_PublishToWeb and disables fld_SeitenTrennen before showing it.

#include <QDialog>

#include <memory>

namespace Ui {
class TPublishReportForm;
}
class QCheckBox;
class QLineEdit;
class QRadioButton;

namespace rdesk {

class TReportGrid;

class TPublishReportForm : public QDialog
{
    Q_OBJECT
public:
    TPublishReportForm(QWidget *owner, TReportGrid *grid);
    ~TPublishReportForm() override;

    bool AsHTML = true; // the format shown

    void ShowFormat();
    void HtmClicked();
    void TxtClicked();
    void DateinameClicked();
    // The checks, then the choice goes into the grid; a refused entry keeps
    // the dialog open (silent abort after the message).
    void OkClicked();
    void AbbruchClicked();

    QRadioButton *rb_HTM() const;
    QRadioButton *rb_TXT() const;
    QCheckBox *fld_SeitenTrennen() const;
    QCheckBox *fld_PublishToWeb() const;
    QLineEdit *fld_Dateiname() const;
    // The save dialog's settings for the format shown.
    QString DialogFolder() const { return m_folder; }
    QString DialogSuffix() const { return m_suffix; }
    QString DialogFilter() const { return m_filter; }

private:
    std::unique_ptr<Ui::TPublishReportForm> ui;
    TReportGrid *m_grid;
    QString m_folder, m_suffix, m_filter;
};

// Checks of the report file dialogs. Each shows its message, focuses the
// edit and returns false when it fails.
// An empty edit (blanks only): "unvollstaendige Eingabe".
bool CheckNotEmpty(QLineEdit *edit);
// The file name's folder missing, or no folder given: "Ordner nicht
// gefunden"; with `mustExist` a missing file: "Datei nicht gefunden".
bool CheckFolderAndFile(QLineEdit *edit, bool mustExist);

} // namespace rdesk
