#pragma once
// "Startlisten ausgeben": the start lists of the event, chosen in the range
// dialog: single teams, by category, by club, by start time or by course,
// with or without the runners; printed, written to text, HTML and interface
// files, and for categories and courses as IOF XML start lists.

#include "frame/childfrm.h"
#include "startlists/lists/StlListRows.h"

#include <memory>

namespace Ui {
class TRlyStlListenForm;
}

namespace rdesk {

class TBereichRlyStartlistenForm;

class TRlyStlListenForm : public TChildForm
{
    Q_OBJECT

public:
    TRlyStlListenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyStlListenForm() override;

    void AttachTables() override;
    void OpenTables() override;
    void CreateRangeDialog() override;
    void InitView() override;
    void CloseTables() override;
    void UpdateActions() override;
    bool AskReportRange() override;
    bool InterfaceOption() override;
    void ConfigureReportGrid() override;
    void BuildReport() override;
    void WriteInterfaceFile() override;
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;
    QString XmlListName() const override { return QStringLiteral("StartList"); }

    // Takes the kind of list and its title from the range dialog.
    void TakeRange();
    void fld_StartzeitFormatChange();
    TStlFormat Format() const;

    std::unique_ptr<Ui::TRlyStlListenForm> ui;
    TBereichRlyStartlistenForm *Range = nullptr;
    db::Table RptTeilnStDB, KatDB, ClubDB, BahnenDB, BahnteilDB;
    int Mode = smKategorien;
    bool WithRunners = false;

private:
    TKatAnzList m_counts;
    std::vector<int> m_selection;
    QString m_subIndex;
};

} // namespace rdesk
