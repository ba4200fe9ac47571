#pragma once
// "Startlisten ausgeben": the start lists of the event, chosen in the range
// dialog: single teams, by category, by club, by start time or by course,
// with or without the runners; printed, written to text, HTML and interface
// files, for categories and courses as IOF XML start lists; labels with one
// label per runner of all legs or of one leg; the club list by e-mail.

#include "startlists/lists/StlListWindow.h"

namespace rdesk {

class TRlyStlListenForm : public TStlListWindow
{
    Q_OBJECT

public:
    TRlyStlListenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyStlListenForm() override;

    void AttachTables() override;
    void CreateRangeDialog() override;
    void InitView() override;
    void CloseTables() override;
    void ConfigureReportGrid() override;
    void BuildReport() override;
    // "Etiketten": asks which legs get labels first.
    void PrintLabels() override;
    void TakeRange() override;

    TBereichRlyStartlistenForm *Range = nullptr;
    bool WithRunners = false;

protected:
    TBereichRlyStartlistenForm *RangeDialog() const override { return Range; }
    int XmlMode() const override { return Mode == smKategorien || Mode == smBahnen ? Mode : 0; }
    void FillTeamLabels(TStlLabelFill &fill, int idNr) override;

private:
    TKatAnzList m_counts;
    std::vector<int> m_selection;
    QString m_subIndex;
};

} // namespace rdesk
