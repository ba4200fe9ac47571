#pragma once
// "Startliste erstellen": the draw window. It steps through the categories,
// shows the places of the current category in start-number order with its
// state, lets the organiser move a team to another place with the mouse and
// runs the numbering runs (this category, all categories, all clubs). Its
// report is the check of the start numbers of the whole event.

#include "frame/childfrm.h"
#include "startlists/draw/StlDrawGrid.h"

#include <memory>

class QTableWidget;

namespace Ui {
class TRlyStlErstellenForm;
}

class QLabel;

namespace rdesk {

class TDetailRows;

class TRlyStlErstellenForm : public TChildForm
{
    Q_OBJECT

public:
    TRlyStlErstellenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyStlErstellenForm() override;

    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void SetCaption() override;
    void UpdateActions() override;
    void ChildSrcDataChange() override;
    void ConfigureReportGrid() override;
    void BuildReport() override;
    void miReportEndeClick() override;
    void miSuchenClick() override;

    // Shows the current category: places, teams, state (none while another
    // desk's lock keeps its teams from being read; they come once it is gone).
    void ShowKat();
    // Moves the team of grid row `source` onto place `target` (0-based rows)
    // and writes the new numbers when the category may be renumbered so.
    void DropRow(int source, int target);
    // The numbering runs.
    void miStlStartNraktKatClick();
    void miStlStartNrKatClick();
    void miStlStartNrClubClick();
    void fld_StlVakantClick();
    void fld_StartzeitFormatChange();

    const TDrawGrid &Grid() const { return m_grid; }
    int State() const { return m_grid.state; }
    bool Renumbered() const { return m_renumbered; }
    // The image of the team being moved, shown at the pointer while the
    // mouse drags it (null before the first drag).
    QLabel *DragImage() const { return m_dragImage; }

    std::unique_ptr<Ui::TRlyStlErstellenForm> ui;
    db::Table TeilnDB, ClubDB, TeilnStDB;
    QAction *miStlStartNraktKat = nullptr, *miStlStartNrKat = nullptr, *miStlStartNrClub = nullptr;

protected:
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reads the teams of the current category into the places.
    void readKat();
    void fillTable();
    void afterRun(bool complete);
    bool renumberOnDrop() const;
    void dragMove(const QPoint &pos);
    void endDrag();

    TDrawGrid m_grid;
    TDetailRows *m_teams = nullptr; // the teams of the current category
    int m_katShown = -1;            // the category whose places are shown
    bool m_finishTimes = false;
    bool m_orgComplete = true;
    bool m_renumbered = false;
    int m_dragRow = -1;
    bool m_dragging = false;
    QPoint m_pressPos;
    QLabel *m_dragImage = nullptr;
};

} // namespace rdesk
