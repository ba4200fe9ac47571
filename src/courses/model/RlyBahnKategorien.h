#pragma once
// The courses of the legs of each category: one row per category with the
// course of each of its legs (Kat.BahnNr1..10), checked before it is saved:
// all legs or none get a course, and a course run by n legs should have n
// variants (a question).
//
// Reports: 1 the courses of each category (with its interface file), 41 the
// runners passing each control, 42 the teams and runners of each course.

#include "frame/childfrm.h"

#include <memory>

namespace Ui {
class TRlyBahnKategorienForm;
}

namespace rdesk {

class TPmFieldEXBahn;
class TBereichKatForm;
class TBereichRlyBahnTzForm;

class TRlyBahnKategorienForm : public TChildForm
{
    Q_OBJECT

public:
    TRlyBahnKategorienForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyBahnKategorienForm() override;

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void BeforePostCheck() override;
    void ChildDBAfterPost() override;
    void miSuchenClick() override;
    void UpdateActions() override;
    void CreateRangeDialog() override;
    bool AskReportRange() override;
    void ConfigureReportGrid() override;
    void BuildReport() override;
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;

    // "Zusammenfassung": the summary range dialog, then report 41 (controls)
    // or 42 (courses).
    void miBahnTeilnehmerzahlenClick();
    // The rows of one report.
    void ReportKategorien();
    void ReportBahnen();
    void ReportPosten();
    // The report row of leg `leg` of the category RptDB stands on.
    virtual void AddStreckenZeile(int leg, int bahnNr);

    // Leg 1 got a course: with as many variants as the category has legs,
    // every leg gets it.
    void ChildDBBahnNr1Change();
    // Backspace or Delete in the column of leg `leg` empties that leg.
    void ClearLeg(int leg);
    // The selection stays on a leg column of the category (1..AnzL).
    void KeepLegColumn();
    // The leg columns up to the most legs of a category of the event, each
    // wide enough for the course names; the columns of legs no category
    // runs are hidden.
    void ShowLegColumns();
    void RefreshData() override;

    db::Table BahnenDB;
    db::Table BahnteilDB;
    db::Table TeilnDB;
    db::Table TeilnStDB;
    db::Table PosbesDB;
    db::Table SITeilnDB;
    QAction *miBahnTeilnehmerzahlen = nullptr;
    TBereichKatForm *KatRange = nullptr;
    TBereichRlyBahnTzForm *TzRange = nullptr;
    bool CardsRead = false;
    std::unique_ptr<Ui::TRlyBahnKategorienForm> ui;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int legOfColumn(int column) const;
    QString courseName(int bahnNr);
    TPmFieldEXBahn *m_courses[10] = {};
};

} // namespace rdesk
