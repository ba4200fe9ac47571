#pragma once
// "SI-Stationen auswerten Allg": the data read out of SportIdent control
// stations in the event, one row per station (`SIStation`) and per stored
// punch (`SIPunch`). The window lists the punches, opens the station
// read-out window and stores what it reads, recomputes the event time of
// every punch when it opens, searches punches and prints two reports: the
// selected punches ("Stempels", kind 1) and the selected stations with
// their number of punches ("SI-Stationen", kind 2). The finish area derives
// its evaluation window from it.

#include "frame/childfrm.h"

#include "devices/stations/SIStationStore.h"

#include <QDialog>

#include <memory>

class QComboBox;

namespace Ui {
class TNavZielSIPostenAuswertenForm;
}

namespace rdesk {

class TBerTableForm;
class TNavZielSIStationenAuslesenForm;
class TPmIntegerEdit;
class TPmWKZeitEdit;

// Report field ids of the punch and station reports.
enum TSIPunchReportField : int {
    rfCodeNr = 22,
    rfZeit = 23,
    rfSIKarte = 25,
    rfAnzahl = 60,
    rfGelesen = 76,
    rfSerNr = 98,
    rfSoftware = 100,
    rfFunktion = 107,
    rfHardware = 112,
    rfProdDatum = 121,
};

// The hardware text of a station row: "BSF" + BoardVersion when CfgValid,
// else "BSF3".
QString StationHardwareText(db::DataSet &station);

class TNavZielSIPostenAuswertenForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 5090;

    TNavZielSIPostenAuswertenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TNavZielSIPostenAuswertenForm() override;

    // ---- Own virtual operations ------------------------------------------------
    virtual void LoadZeroTime();
    virtual void RecalcPunchTimes();
    virtual void StationInfoText(int punchCount, QString &row);
    virtual void DeleteStationData(int boardNumber);

    // ---- Base hooks ---------------------------------------------------------------
    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void CreateRangeDialog() override;
    bool AskReportRange() override;
    void BuildReport() override;
    void ReportRowHook(QString &row) override;

    // ---- Handlers -------------------------------------------------------------------
    // "SI-Stationen auslesen": the read-out window for stored punches, shown
    // modally; its "Speichern" stores through WMReadoutSave.
    void miSIStationenAuslesenClick();
    // The read-out window connected to this window's storing (the command
    // shows it modally; tests drive it directly).
    TNavZielSIStationenAuslesenForm *CreateReadOutWindow();
    // Stores the read-out window's station and punches in one transaction
    // (asking before a station read before is replaced); clears its
    // SavePending on every path.
    void WMReadoutSave(TNavZielSIStationenAuslesenForm &readOut);
    void miReportClick();          // report kind 1 (punches)
    void miRptSIStationenClick();  // report kind 2 (stations)
    void miSuchenClick() override;
    void fld_RptzeitFormatChange();
    // The time text of an event time in the window's format.
    QString ZeitText(WKZeit t) const;

    // ---- State ------------------------------------------------------------------------
    db::Table StationDB;     // SIStation
    db::Table RptStationDB;  // SIStation, report copy
    TStationTimes Times;
    int ReportKind = 1;
    int TimeFormat = 1;
    bool Absolute = false;
    TBerTableForm *PunchRange = nullptr;
    TBerTableForm *StationRange = nullptr;
    // Runs a range dialog; tests replace it (true: OK).
    std::function<bool(TBerTableForm &)> ExecRange;
    QAction *miSIStationenAuslesen = nullptr;
    QAction *miRptSIStationen = nullptr;

    std::unique_ptr<Ui::TNavZielSIPostenAuswertenForm> ui;
};

// "Stempel suchen": searches the caller's punch table by its sort order
// (time, function, station, card or code number).
class TSuchPunchForm : public QDialog
{
    Q_OBJECT

public:
    TSuchPunchForm(QWidget *owner, db::Table &table, WKZeit zeroTime, bool absolute, int timeFormat);
    ~TSuchPunchForm() override;

    // The mode of a function combo item and back.
    static int ModeOfItem(int item);
    static int ItemOfMode(int mode);

    void btn_OKClick();

    TPmIntegerEdit *fld_Number = nullptr;
    TPmWKZeitEdit *fld_Zeit = nullptr;
    QComboBox *fld_Funktion = nullptr;

private:
    db::Table &m_caller;
    db::Table m_table;
    QString m_index;
};

class IAreaCommands;
// Binds the main window's "SI-Stationen auswerten" command to the window.
void RegisterStationWindows(IAreaCommands &areas);

// "Nicht gestartete Laeufer ermitteln": which stations to check; true on OK
// with `checkStations` := "Pruef-Stationen" chosen.
bool AskCheckStation(const QString &caption, bool &checkStations);
// The dialog of AskCheckStation, built and translated, not shown.
std::unique_ptr<QDialog> CheckStationDialog(QWidget *owner, const QString &caption, bool checkStations);

} // namespace rdesk
