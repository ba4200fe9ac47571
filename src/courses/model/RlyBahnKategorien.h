#pragma once
// The courses of the legs of each category: one row per category with the
// course of each of its legs (Kat.BahnNr1..10), checked before it is saved:
// all legs or none get a course, and a course run by n legs should have n
// variants (a question).

#include "frame/childfrm.h"

#include <memory>

namespace Ui {
class TRlyBahnKategorienForm;
}

namespace rdesk {

class TPmFieldEXBahn;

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
    void miSuchenClick() override;

    // Leg 1 got a course: with as many variants as the category has legs,
    // every leg gets it.
    void ChildDBBahnNr1Change();
    // Backspace or Delete in the column of leg `leg` empties that leg.
    void ClearLeg(int leg);
    // The selection stays on a leg column of the category (1..AnzL).
    void KeepLegColumn();

    db::Table BahnenDB;
    db::Table SITeilnDB;
    bool CardsRead = false;
    std::unique_ptr<Ui::TRlyBahnKategorienForm> ui;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int legOfColumn(int column) const;
    TPmFieldEXBahn *m_courses[10] = {};
};

} // namespace rdesk
