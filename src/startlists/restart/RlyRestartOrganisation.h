#pragma once
// "Neustart berechnen": the categories with their restart settings, checked
// before they are stored; a check report of the categories without restart
// settings, and the computation of the pursuit starts of every category with
// a restart, whose log is the report.

#include "startlists/settings/StlKatWindow.h"

#include <memory>

namespace Ui {
class TRlyRestartOrganisationForm;
}

namespace rdesk {

class TPmFieldEXInteger;
class TPmFieldEXWKZeit;

class TRlyRestartOrganisationForm : public TStlKatWindow
{
    Q_OBJECT

public:
    TRlyRestartOrganisationForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyRestartOrganisationForm() override;

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void UpdateActions() override;
    void BeforePostCheck() override;
    void BuildReport() override;

    void fld_StartzeitFormatChange() override;
    void miRestartPruefenClick();
    void miRestartBerechnenClick();

    std::unique_ptr<Ui::TRlyRestartOrganisationForm> ui;
    db::Table TeilnDB;
    QAction *miRestartPruefen = nullptr;
    QAction *miRestartBerechnen = nullptr;

private:
    void checkRestart();
    void calcRestart();
    void listReport();

    TPmFieldEXInteger *m_restartStr = nullptr;
    TPmFieldEXWKZeit *m_restartZ = nullptr;
    TPmFieldEXWKZeit *m_restartL = nullptr;
    TPmFieldEXWKZeit *m_restartZM = nullptr;
};

} // namespace rdesk
