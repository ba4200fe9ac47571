#pragma once
// "Bericht auswaehlen" of the start lists: the kind of list (single teams,
// categories, clubs, start times, courses), the records it covers, the
// order of the teams of a club list and whether the runners are printed.
// The window that owns it shows the same instance for every report, so the
// choices of the last report stay set.

#include "data/WKZeit.h"
#include "platform/db/MemTable.h"
#include "platform/db/Table.h"

#include "frame/BerAusw.h"

#include <QDialog>

#include <memory>
#include <vector>

namespace Ui {
class TBereichRlyStartlistenForm;
}

namespace rdesk {

class TBerAuswFrame;
class TPmFieldEXWKZeit;

class TBereichRlyStartlistenForm : public TRangeDialog
{
    Q_OBJECT

public:
    explicit TBereichRlyStartlistenForm(QWidget *owner);
    ~TBereichRlyStartlistenForm() override;

    // The list kind of the checked button: 1 teams, 2 categories, 3 clubs,
    // 4 start times, 5 courses.
    int ReportMode() const;
    void SetReportMode(int mode);
    // The keys of the marked rows of the visible area, in the area's order.
    std::vector<int> SelectedKeys() const;
    bool MitNamen() const;
    void SetMitNamen(bool on);
    // Index of the team order of the club list.
    QString SubIndex() const;
    // How the start times are shown.
    virtual void SetStartZeitDisplay(int format, bool absolute, WKZeit zeroTime);
    // The start times of the categories (mass-start times with `notStart`).
    void FillStartZeiten(bool notStart = false);
    // The mass-start lists offer no club and course lists and no runner choice.
    void HideForMassStart();
    // Marks or clears every row of the visible area.
    void MarkAll(bool on);

    // The category type decides which categories are marked: "Alle" every
    // category, else those whose KatTyp1 (KatTyp2 with the second button)
    // is the chosen type.
    void rb_KatTypClick();
    void SelectByKatTyp();

    // OK: the visible area needs a marked row.
    void btn_OKClick();
    bool CheckInput();
    void ShowArea();

    // The page of the start-time choice; a restart list puts its own there.
    void SetStartZeitPage(QWidget *page);
    // For the restart lists: no course list, no runner choice, one more
    // group under the list kinds, shown with the category list only.
    void SetRestartLayout(QWidget *categoryGroup);

    std::unique_ptr<Ui::TBereichRlyStartlistenForm> ui;
    db::Table KatDB, ClubDB, TeilnDB, BahnenDB;
    db::MemTable StartZeitDB;

protected:
    void ReadForShow() override;

protected:
    TBerAuswFrame *visibleFrame() const;

private:
    QWidget *m_startZeitPage = nullptr;
    bool m_creating = true;
    TPmFieldEXWKZeit *m_startZ = nullptr;
};

} // namespace rdesk
