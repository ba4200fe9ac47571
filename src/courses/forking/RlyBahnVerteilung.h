#pragma once
// The forking distribution window: one row per team with the variant strings
// of its legs (calculated fields Var1..Var10 from the runner rows), the
// example strings of the current team below, a category filter, and the
// automatic distribution over the teams of the chosen category (under "Alle"
// category by category). Saving a
// row checks the team's strings and writes them into its runner rows in one
// transaction.

#include "courses/forking/Varianten.h"

#include "frame/childfrm.h"

#include <memory>

class QAction;

namespace Ui {
class TRlyBahnVerteilungForm;
}

namespace rdesk {

class ILabelJob;
class TBereichRlyBahnForm;
class TBereichRlyStreckenForm;
class TBereichRlyTeilnForm;
class TDetailRows;
class TIOFSheetBox;

class TRlyBahnVerteilungForm : public TChildForm
{
    Q_OBJECT

public:
    TRlyBahnVerteilungForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyBahnVerteilungForm() override;

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void UpdateActions() override;
    void RefreshData() override;
    void BeforePostCheck() override;
    // The team search (only in a sort order other than the order of entry).
    void miSuchenClick() override;
    void ChildSrcDataChange() override;
    void SaveGridLayout() override;
    void LoadGridLayout() override;

    // ---- Reports: 1 team list, 2 runners per combination, 3 check,
    // 4 symbol sheets and 5 text descriptions per leg runner ----------------------
    void CreateRangeDialog() override;
    bool AskReportRange() override;
    void ConfigureReportGrid() override;
    void PrepareReport() override;
    void BuildReport() override;
    void SwitchToWorkMode() override;
    void miReportTeamListClick();
    void miBahnKombiClick();
    void miKombiPruefenClick();
    void miReportIOFSymClick();
    void miPrintClick();

    // ---- Labels and interface file of the team list (report 1) ------------------
    void FillLabels() override;
    void FillOneLabel() override;
    // The labels of the listed teams into `job`, one per team.
    void FillLabelsInto(ILabelJob &job);
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;

    // The automatic distribution: the first N teams of the category (as
    // listed) are its templates, every further team receives the strings of
    // one template in turn; under "Alle" each category has its own. N = 0
    // counts as 1. Refused with a message when every team is a template, or
    // when a template lacks the string of a forked leg (its copies would lose
    // theirs); the focus then goes to that leg.
    void miKOmbiAutoClick();
    // Filter: 0 = every team, else the teams of category `katNr`.
    void SetKatFilter(int katNr);
    // The leg course list and the example grid of the current team.
    void FillTipGrid();
    // Runs the dialog of the automatic distribution (tests replace it):
    // false when it is cancelled, else `templates` holds the number.
    std::function<bool(int &templates)> AskTemplates;

    db::Table TeilnStDB;     // runners, index StLNr
    db::Table TeilnSt2DB;    // second runner cursor: the distribution
    db::Table KatDB;
    db::Table KatFilterDB;   // categories by KatKurz for the filter
    db::Table ClubDB;
    db::Table BahnenDB;
    db::Table SITeilnDB;
    QAction *miKOmbiAuto = nullptr;
    QAction *miBahnKombi = nullptr;
    QAction *miKombiPruefen = nullptr;
    QAction *miReportIOFSym = nullptr;
    db::Table RptTeilnStDB;  // runners of the reports, index StLNr
    db::Table BahnTeilDB;
    db::Table PosBesDB;
    TBereichRlyBahnForm *BahnRangeDialog = nullptr;
    TBereichRlyTeilnForm *TeamRangeDialog = nullptr;
    TBereichRlyStreckenForm *RunnerRangeDialog = nullptr;
    TIOFSheetBox *IOFBox = nullptr;
    bool CardsRead = false;
    TLegCourses Legs{};
    std::unique_ptr<Ui::TRlyBahnVerteilungForm> ui;

private:
    void calcFields();
    void setupGrid();
    void keepLegColumn();
    void reportCommand(int number, const QString &caption);
    QList<int> markedTeams();
    void clearReportFilters();
    void fillLabel(ILabelJob &job);
    int anzL() const;

    int m_filterKat = 0;
    int m_tipTeam = -1;
    TDetailRows *m_tips = nullptr; // the legs' courses of the current team
};

} // namespace rdesk
