#pragma once
// "Startlisten-Organisation": the categories with their start time, mass-start
// time and vacant places, the number of entered teams and the course of
// leg 1; checks each change before it is stored and prints a check report of
// the categories whose settings are incomplete.

#include "startlists/settings/StlKatWindow.h"

#include <QHash>

#include <memory>

namespace Ui {
class TRlyStlOrganisationForm;
}

namespace rdesk {

namespace db {
class Transaction;
}

class TPmFieldEXBahn;
class TPmFieldEXInteger;
class TPmFieldEXWKZeit;

class TRlyStlOrganisationForm : public TStlKatWindow
{
    Q_OBJECT

public:
    TRlyStlOrganisationForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyStlOrganisationForm() override;

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void UpdateActions() override;
    void BeforePostCheck() override;
    void BuildReport() override;

    // Applies the time choosers to the time columns.
    void fld_StartzeitFormatChange() override;
    // The check report ("Pruefen").
    void miStlPruefenClick();
    // Teams of a category (vacant teams included), counted when the window opened.
    int TeamCount(int katNr) const { return m_counts.value(katNr, 0); }

    std::unique_ptr<Ui::TRlyStlOrganisationForm> ui;
    db::Table TeilnDB;
    db::Table BahnenDB;
    QAction *miStlPruefen = nullptr;

private:
    void countTeams();
    void listReport();
    void startTimesBeforePost();
    void startTimesWritten();

    QHash<int, int> m_counts;
    bool m_countField = false;
    TPmFieldEXWKZeit *m_startZ1 = nullptr;
    TPmFieldEXWKZeit *m_notStartZ1 = nullptr;
    TPmFieldEXInteger *m_vakant = nullptr;
    TPmFieldEXBahn *m_bahn = nullptr;
    // Held from the post of a changed start or mass-start time until the
    // SI-card 5 finishes of the category are judged against it.
    std::unique_ptr<db::Transaction> m_startTx;
};

} // namespace rdesk
