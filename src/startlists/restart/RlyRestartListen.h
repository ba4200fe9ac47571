#pragma once
// "Neustart": the restart lists. For every team of a category with a
// restart, the runner of the restart leg with the restart start time: for
// chosen teams, by category (all starts, pursuit only, mass start only), by
// club or by a range of start times; printed and written to interface files,
// the category list also as an IOF XML start list.

#include "startlists/lists/RlyBerStl.h"
#include "startlists/lists/StlListWindow.h"

#include <memory>

class QRadioButton;

namespace rdesk {

class TPmWKZeitEdit;

// The range dialog of the restart lists: the start-list dialog without the
// course list and the runner choice, with the choice of restart starts for
// the category list and a range of start times.
class TBereichRlyRestartlistenForm : public TBereichRlyStartlistenForm
{
    Q_OBJECT

public:
    explicit TBereichRlyRestartlistenForm(QWidget *owner);

    int StartChoice() const;   // TRestartChoice
    void SetStartChoice(int choice);
    WKZeit From() const;
    WKZeit To() const;
    void SetRange(WKZeit from, WKZeit to);
    // The start-time fields show their times as the list does.
    void SetStartZeitDisplay(int format, bool absolute, WKZeit zeroTime) override;

    QRadioButton *rb_Alle = nullptr, *rb_Zeitstart = nullptr, *rb_Massenstart = nullptr;
    TPmWKZeitEdit *fld_Von = nullptr, *fld_Bis = nullptr;
};

class TRlyRestartListenForm : public TStlListWindow
{
    Q_OBJECT

public:
    TRlyRestartListenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyRestartListenForm() override;

    void CreateRangeDialog() override;
    void BuildReport() override;
    void TakeRange() override;

    TBereichRlyRestartlistenForm *Range = nullptr;

protected:
    TBereichRlyStartlistenForm *RangeDialog() const override { return Range; }
    int XmlMode() const override { return Mode == smKategorien ? smKategorien : 0; }
    // No leg is asked: the runner of the restart leg.
    void FillTeamLabels(TStlLabelFill &fill, int idNr) override;

private:
    std::vector<int> m_selection;
    QString m_subIndex;
    int m_choice = 0;
    WKZeit m_from = NoTime, m_to = NoTime;
};

} // namespace rdesk
