#pragma once
// The entry fee window "Startgelder - Sondergebuehren": per club the units of
// the five special fees it takes and the amount it paid as a whole, beside
// the fees its teams paid one by one (read-only). The amounts of a club follow
// FeeAmounts.h.

#include "frame/childfrm.h"

#include <QHash>

#include <memory>

namespace Ui {
class TRlyMldStartgeldForm;
}

namespace rdesk {

class TPmFieldEXCurrency;
class TPmFieldEXInteger;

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
    QAction *miStgOptions = nullptr;
    std::unique_ptr<Ui::TRlyMldStartgeldForm> ui;

private:
    void calcFields(db::DataSet &club);

    bool m_settingUp = false;
    TPmFieldEXInteger *m_counts[5] = {};
    TPmFieldEXCurrency *m_paid = nullptr;
    TPmFieldEXCurrency *m_paidTeams = nullptr;
};

// Binds the Meldungen > Startgelder item of the main window.
class IAreaCommands;
void RegisterFeeWindows(IAreaCommands &areas);

} // namespace rdesk
