#pragma once
// "Wettkampf exportieren": every team of the open event with its runners
// into one team interface file (CSV or SSD). The interface-file settings
// live in the layout file of help context 1115, report 1, and persist from
// one export to the next. The dialog stays open after an export.

#include <QDialog>

#include <memory>

namespace Ui {
class TRlyWKExportForm;
}

namespace rdesk {

class TEventExport;
class TReportGrid;

class TRlyWKExportForm : public QDialog
{
    Q_OBJECT

public:
    explicit TRlyWKExportForm(QWidget *owner);
    ~TRlyWKExportForm() override;

    static constexpr int HelpContext = 1115;

    // Carries the interface-file settings only (never rows).
    TReportGrid &ExportReport() const { return *m_report; }

    // "Export": the interface-file dialog, then the file.
    void OkClicked();
    // Writes the file named in ExportReport with the tables of `run` (open);
    // false after its message.
    bool WriteExportFile(TEventExport &run);

private:
    std::unique_ptr<Ui::TRlyWKExportForm> ui;
    std::unique_ptr<TReportGrid> m_report;
};

} // namespace rdesk
