#pragma once
// The entry fee window "Startgelder - Sondergebuehren": per club the units of
// the five special fees it takes and the amount it paid as a whole, beside
// the fees its teams paid one by one (read-only). The amounts of a club follow
// FeeAmounts.h.

#include "frame/childfrm.h"
#include "platform/db/MemTable.h"

#include <QHash>
#include <QList>

#include <memory>

namespace Ui {
class TRlyMldStartgeldForm;
}

namespace rdesk {

class ILabelJob;
class TBerAuswFrame;
class TBereichClubForm;
class TBereichRlyTeilnForm;
class TPmFieldEXCurrency;
class TPmFieldEXInteger;
struct TFeeTables;

class TRlyMldStartgeldForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int FeeHelpContext = 2060;

    TRlyMldStartgeldForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyMldStartgeldForm() override;

    // ---- Hooks -------------------------------------------------------------
    void AttachTables() override;
    // Refuses to open ("Kein Verein eingegeben") without a club other than 0.
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void RefreshData() override;
    // An empty or negative special fee count: "unvollstaendige Eingabe".
    void BeforePostCheck() override;
    void miSuchenClick() override;

    void UpdateActions() override;

    // ---- Reports, interface files, receipts --------------------------------
    // The club range dialog (overview) and the team range dialog (invoices,
    // receipts), made once and kept with their selections.
    void CreateRangeDialog() override;
    // Report 2: the team range dialog decides 22 ("Vereine") or 21 ("Staffeln
    // einzeln"); any other report: the club range dialog.
    bool AskReportRange() override;
    void ConfigureReportGrid() override;
    // Report 1: a second head line with the unit prices.
    void PrepareReport() override;
    void BuildReport() override;
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;
    // Report 3 blank receipts, 21 per team, 22 per club.
    void FillLabels() override;
    void FillReceipts(ILabelJob &job);
    void miReportEndeClick() override;

    // "Bericht": the fee overview (report 1).
    void miStgReportClick();
    // "Abrechnung": invoices per team or per club.
    void miAbrechnungClick();
    // "Quittungen": receipts per team or per club on labels.
    void miQuittungClick();
    // "Leere Quittungen": the number of blank receipts, then the labels.
    void MiQuittungLeerClick();
    // "Layout" of the report: the generated second head line of the overview
    // is no part of the saved layout.
    void miStgReportLayoutClick();
    // "EMail": each club its own invoice section of report 22.
    void miSendEMailsClick();
    // A row of ReportMemDB: the club or team, its rented chips and fees.
    void AddSummaryRecord(int idNr, int count, double sum);

    // The clubs marked in the club range dialog (overview) or in the club
    // frame of the team range dialog, and the marked teams; in order.
    QList<int> MarkedOverviewClubs() const;
    QList<int> MarkedInvoiceClubs() const;
    QList<int> MarkedTeams() const;

    // The fee settings dialog; after OK the fee columns take the new names.
    void miOptionsClick();
    // Adds up, per club, the fees of its teams that paid individually.
    void RebuildClubPayments();
    // The fee columns titled with the names of the event settings.
    void SetFeeColumnTitles();

    // Individually paid fees per club number (see RebuildClubPayments).
    QHash<int, double> ClubMemDB;
    db::Table TeilnDB;
    db::Table RptTeilnStDB;
    db::Table KatDB;
    db::Table AdressDB;
    db::MemTable EMailMemDB;
    QAction *miStgOptions = nullptr;
    QAction *miAbrechnung = nullptr;
    QAction *miQuittung = nullptr;
    QAction *miQuittungLeer = nullptr;
    QAction *miSendEMails = nullptr;
    QToolButton *tbAbrechnung = nullptr;
    QToolButton *tbQuittung = nullptr;
    QToolButton *tbSendEMails = nullptr;
    TBereichClubForm *ClubRange = nullptr;
    TBereichRlyTeilnForm *TeamRange = nullptr;
    // The number of blank receipts last asked for.
    int BlankReceiptCount = 3;
    std::unique_ptr<Ui::TRlyMldStartgeldForm> ui;

private:
    void calcFields(db::DataSet &club);
    TFeeTables feeTables();
    TBerAuswFrame *teamRangeFrame(const char *name) const;
    void clearReportFilters();

    bool m_settingUp = false;
    TPmFieldEXInteger *m_counts[5] = {};
    TPmFieldEXCurrency *m_paid = nullptr;
    TPmFieldEXCurrency *m_paidTeams = nullptr;
};

// Binds the Meldungen > Startgelder item of the main window.
class IAreaCommands;
void RegisterFeeWindows(IAreaCommands &areas);

} // namespace rdesk
