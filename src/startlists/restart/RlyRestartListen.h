#pragma once
// "Neustart": the restart lists. For every team of a category with a
// restart, the runner of the restart leg with the restart start time: for
// chosen teams, by category (all starts, pursuit only, mass start only), by
// club or by a range of start times; printed and written to interface files,
// the category list also as an IOF XML start list.

#include "frame/childfrm.h"
#include "startlists/lists/RlyBerStl.h"
#include "startlists/lists/StlListRows.h"

#include <memory>

class QRadioButton;

namespace rdesk {

class TPmNameLayoutCombo;
class TPmWKZeitAbsCombo;
class TPmWKZeitEdit;
class TPmWKZeitTypCombo;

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

    QRadioButton *rb_Alle = nullptr, *rb_Zeitstart = nullptr, *rb_Massenstart = nullptr;
    TPmWKZeitEdit *fld_Von = nullptr, *fld_Bis = nullptr;
};

class TRlyRestartListenForm : public TChildForm
{
    Q_OBJECT

public:
    TRlyRestartListenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyRestartListenForm() override;

    void AttachTables() override;
    void OpenTables() override;
    void CreateRangeDialog() override;
    void InitView() override;
    void CloseTables() override;
    bool AskReportRange() override;
    bool InterfaceOption() override;
    void BuildReport() override;
    void WriteInterfaceFile() override;
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;
    QString XmlListName() const override { return QStringLiteral("StartList"); }

    void TakeRange();
    TStlFormat Format() const;

    TBereichRlyRestartlistenForm *Range = nullptr;
    db::Table RptTeilnStDB, KatDB, ClubDB, BahnenDB, BahnteilDB;
    int Mode = smKategorien;
    TPmWKZeitTypCombo *fld_StartzeitFormat = nullptr;
    TPmWKZeitAbsCombo *fld_StartZeitAbs = nullptr;
    TPmNameLayoutCombo *fld_NameLayout = nullptr;

private:
    std::vector<int> m_selection;
    QString m_subIndex;
    int m_choice = 0;
    WKZeit m_from = NoTime, m_to = NoTime;
};

} // namespace rdesk
