#pragma once
// A small data-bound child window over the categories of an event, used by
// the tests of the window framework (and as the worked example of how a
// window is built on it).

#include "frame/childfrm.h"

#include <functional>
#include <memory>

namespace Ui {
class TTestKatForm;
}

namespace rdesk {

class TPmDBAutoInc;
class TPmFieldEXInteger;
class TPmFieldEXWKZeit;
class TPmFieldEXCurrency;

// Field ids of the window's report columns.
enum TTestKatReportField : int { RfTitle = 1, RfKatNr = 2, RfKatKurz = 3, RfKatLang = 4, RfAnzL = 5 };

class TTestKatForm : public TChildForm
{
    Q_OBJECT

public:
    TTestKatForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TTestKatForm() override;

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void BeforePostCheck() override;
    void BuildReport() override;
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;

    db::DataAction ChildDBPostError(db::DataSet &dataSet, const db::EDatabaseError &error) override;

    std::unique_ptr<Ui::TTestKatForm> ui;
    // Runs after a conflict was refreshed, before the post is tried again.
    std::function<void()> AfterConflictRefresh;
    // Calls of BuildReport (the report builder).
    int ReportBuilds = 0;

private:
    TPmDBAutoInc *m_autoInc = nullptr;
    TPmFieldEXInteger *m_anzL = nullptr;
    TPmFieldEXWKZeit *m_startZ = nullptr;
    TPmFieldEXCurrency *m_startgeld = nullptr;
};

} // namespace rdesk
