#pragma once
// The window "Ziel: Weitere Berichte": its output settings and the four
// checking reports of the finish desk (finish protocol, missing runners,
// missing chips, runners without a valid result). Each report asks for the
// runners to include and then fills the window's report grid.

#include "finish/reports/ZielReports.h"

#include "frame/childfrm.h"
#include "platform/db/Table.h"

#include <functional>
#include <vector>

class QAction;
class QToolButton;

namespace rdesk {

class TBereichRlyZielProtForm;

class TPmNameLayoutCombo;
class TPmWKZeitAbsCombo;
class TPmWKZeitTypCombo;

class TRlyZielReportsForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 5060;

    TRlyZielReportsForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyZielReportsForm() override;

    db::Table TeilnStDB, KatDB, ClubDB, SITeilnDB, SIPunchDB;

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void UpdateActions() override;
    bool AskReportRange() override;
    void ConfigureReportGrid() override;
    void BuildReport() override;

    // Runs report `mode` (1 to 4) as its command does.
    void RunReport(int mode);
    TZielReportSettings Settings() const;

    // The runners of the report in their order, the chosen ones marked: by
    // default those the user marks in the finish protocol range dialog (made
    // once, shown before every report). False cancels.
    std::function<bool(std::vector<TZielProtEntry> &entries)> AskRange;
    // The range dialog; null until the first report and when its tables
    // could not be opened.
    TBereichRlyZielProtForm *RangeDialog() const { return m_range; }
    std::vector<TZielProtEntry> Entries;

    TPmWKZeitTypCombo *fld_RptzeitFormat = nullptr;
    TPmWKZeitAbsCombo *fld_StartZeitAbs = nullptr;
    TPmNameLayoutCombo *fld_NameLayout = nullptr;
    QAction *miZielPruefen = nullptr, *miZielSIPruefen = nullptr, *miRptNC = nullptr;
    QToolButton *tbZielPruefen = nullptr, *tbZielSIPruefen = nullptr, *tbZielEmitPruefen = nullptr, *tbRptNC = nullptr;

private:
    void applyClockFormat();
    bool askRangeDialog(std::vector<TZielProtEntry> &entries);

    TBereichRlyZielProtForm *m_range = nullptr; // owned as a child
};

} // namespace rdesk
