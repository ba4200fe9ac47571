#pragma once
// The categories of the open event: number, short and long name, number of
// legs, the two entry fees, two category types and an additional text.
//
// The window keeps the runners of every team in step with its category's
// number of legs: a changed `AnzL` adjusts the teams of the category and
// posts the category in one transaction, so a post that fails leaves teams
// and category as they were. It refuses to delete or renumber a category
// that teams use, and moves all teams of one category into another
// (`miMoveKatClick`, dialog `TMoveKatForm`).

#include "frame/childfrm.h"
#include "platform/db/Database.h"

#include <memory>

namespace Ui {
class TRlyMldKategorienForm;
}

namespace rdesk {

class ILabelJob;
class TBereichKatForm;
class TPmFieldEXInteger;
class TPmFieldEXCurrency;

class TRlyMldKategorienForm : public TChildForm
{
    Q_OBJECT

public:
    TRlyMldKategorienForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyMldKategorienForm() override;

    // ---- Hooks ---------------------------------------------------------------
    void UpdateActions() override;
    void BeforePostCheck() override;
    void BeforeDeleteCheck() override;
    void CloseTables() override;
    void BuildReport() override;
    void ReportRowHook(QString &text) override;
    void FillLabels() override;
    void FillOneLabel() override;
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;
    void InitView() override;
    void AttachTables() override;
    void OpenTables() override;
    void ChildDBBeforeInsert() override;
    void ChildDBNewRecord() override;
    void CreateRangeDialog() override;
    bool AskReportRange() override;
    void miSuchenClick() override;

    // ---- Commands --------------------------------------------------------------
    // Moves every team of one category into another of the same number of legs.
    void miMoveKatClick();
    // The move itself: every team of category `from` gets `to`, all or none;
    // the count is reported (and returned).
    int MoveTeams(int from, int to);
    // The four optional columns (each flips its column and its setting).
    void miMitKatTxClick();
    void miShowStartGeld2Click();
    void miShowKatTyp1Click();
    void miShowKatTyp2Click();

    // Labels of the report's categories into `job`: one label per category
    // listed, with the report title and the category's fields.
    void FillLabelsInto(ILabelJob &job);
    // The label of the category of the current report record (none when the
    // category is gone).
    void FillKatLabel(ILabelJob &job);

    // The text of a category type value (`kind` 1 or 2): the pick-list entry
    // at that position, "???" for a value that is no position of the list.
    QString KatTypText(int kind, int value) const;

    db::Table TeilnDB;
    db::Table TeilnStDB;
    QAction *miMoveKat = nullptr;
    QAction *miMitKatTx = nullptr;
    QAction *miShowStartGeld2 = nullptr;
    QAction *miShowKatTyp1 = nullptr;
    QAction *miShowKatTyp2 = nullptr;
    // The range of the category reports, created once and kept.
    TBereichKatForm *RangeDialog = nullptr;
    std::unique_ptr<Ui::TRlyMldKategorienForm> ui;

private:
    struct Proposal
    {
        int katNr = 1;
        QString katKurz, katLang;
        int anzL = 3;
        double startgeld = 0, startgeld2 = 0;
        int katTyp1 = 0, katTyp2 = 0;
    };

    void ChildDBBeforeEdit();
    void hookKatTyp(int kind);
    void applyColumnChoices();
    // Shows or hides the column of `fieldName`; the setting `shown` and the
    // item's mark follow.
    void toggleColumn(QAction *item, bool &shown, const QString &fieldName);
    // Brings the runners of every team of category `katNr` in step with
    // `legs`; the caller's transaction holds the changes.
    void adjustTeams(int katNr, int legs);
    bool teamHasLegs(int teamId, int legs);
    void endLegTransaction(bool commit);
    // The category numbers of the report, in order.
    QList<int> reportKeys();

    Proposal m_proposal;
    int m_oldKatNr = -1;
    int m_oldAnzL = -1;
    QStringList m_katTypTexts[2];
    std::unique_ptr<db::Transaction> m_legTx;
    TPmFieldEXInteger *m_katNrEditor = nullptr;
    TPmFieldEXCurrency *m_startgeldEditor = nullptr;
    TPmFieldEXCurrency *m_startgeld2Editor = nullptr;
};

} // namespace rdesk
