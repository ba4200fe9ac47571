// The team entry window's links to its neighbours: the club and address
// dialogs, the runner archive window beside it, and the colour of the grids'
// fixed column that shows which grid has the focus.
#include "entries/teams/RlyMldTeilnehmer.h"

#include "ui_RlyMldTeilnehmer.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "entries/master/AdressDlg.h"
#include "entries/master/ClubDlg.h"
#include "entries/master/NavArchivSuchen.h"
#include "entries/master/NavMldDirClubArchiv.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHeaderView>
#include <QTimer>

namespace rdesk {

namespace {

// Shared by the club commands, which both select the grid column and write the team's field under
// this one name.
const QString ClubNrField = QStringLiteral("ClubNr");

} // namespace

// ---- Clubs ------------------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::ChildSrcUpdateData()
{
    // The club dialog of a new team is open: the team is not left.
    if (ClubDialogOpen && ChildDB.State() == db::dsInsert)
        return;
    // In all other cases the base class decides, also when the dialog is open over a team that is
    // merely being edited.
    TChildForm::ChildSrcUpdateData();
}

void TRlyMldTeilnehmerForm::miMldClubNeuClick()
{
    ChildDBGrid->SelectField(ClubNrField);
    ClubDialogOpen = true;
    // The destructor clears the flag on each way out, also when EditClub throws. If it stayed set,
    // ChildSrcUpdateData would skip the base handling for later new teams.
    struct Reset
    {
        bool &flag;
        ~Reset() { flag = false; }
    } reset{ClubDialogOpen};
    const int clubNr = EditClub(-1, ClubDB, AdressDB);
    // A result of 0 or less leaves the team as it was.
    if (clubNr > 0) {
        // A field can only be written in edit or insert state. A team already in one of them keeps
        // it, so values typed so far survive; nothing is posted here.
        if (ChildDB.State() != db::dsEdit && ChildDB.State() != db::dsInsert)
            ChildDB.Edit();
        ChildDB.FieldByName(ClubNrField).SetAsInteger(clubNr);
        // The club table is read again before the column is bound again, so that the binding works
        // on rows that include the new club.
        ClubDB.Refresh();
        fe_Club->BindColumn(ChildDBGrid, ClubNrField);
        ChildDBGrid->viewport()->update();
    }
}

void TRlyMldTeilnehmerForm::UnknownClub(const QString &text)
{
    if (!AskYesNo(windowTitle(), Translate(QStringLiteral("Verein nicht gefunden:")) + QLatin1Char(' ') + text
                                     + QStringLiteral("\\n") + Translate(QStringLiteral("Neuen Verein eingeben?"))))
        return;
    // The zero timer waits for the event loop, so the cell editor that reported the text can
    // finish closing before the dialog opens. With `this` as context the call is dropped if the
    // window is destroyed first.
    QTimer::singleShot(0, this, [this] { runGuarded([this] { miMldClubNeuClick(); }); });
}

void TRlyMldTeilnehmerForm::miMldClubEditClick()
{
    // Only a browsed team goes on: the refresh further down re-reads the team table, which must
    // not happen in the middle of an edit.
    if (!ChildDB.Active() || ChildDB.IsEmpty() || ChildDB.State() != db::dsBrowse || !DataReadable())
        return;
    ChildDBGrid->SelectField(ClubNrField);
    const int clubNr = EditClub(FieldAsIntDef(ChildDB.FieldByName(ClubNrField)), ClubDB, AdressDB);
    if (clubNr > 0) {
        ClubDB.Refresh();
        fe_Club->BindColumn(ChildDBGrid, ClubNrField);
        // The team keeps its club number, so unlike miMldClubNeuClick it is not put in edit state;
        // reading the rows again is enough to show the changed club.
        ChildDB.Refresh();
    }
    ChildDBGrid->setFocus();
}

void TRlyMldTeilnehmerForm::miMldClubArchivClick()
{
    ChildDBGrid->SelectField(ClubNrField);
    // The number of the club taken over goes into the team as in miMldClubNeuClick, but
    // ClubDialogOpen stays unset here, so ChildSrcUpdateData keeps its normal handling.
    const int clubNr = InsertClubFromArchive(ClubDB, AdressDB, ArchivClubDB, ArchivAdressDB);
    if (clubNr > 0) {
        if (ChildDB.State() != db::dsEdit && ChildDB.State() != db::dsInsert)
            ChildDB.Edit();
        ChildDB.FieldByName(ClubNrField).SetAsInteger(clubNr);
        ClubDB.Refresh();
        fe_Club->BindColumn(ChildDBGrid, ClubNrField);
    }
    ChildDBGrid->setFocus();
}

// ---- The runner's address -------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::TeilnStDBGridEditButtonClick()
{
    if (!NavAppCfg->IndAddress || !TeilnStDB.Active() || TeilnStDB.IsEmpty())
        return;
    const QString field = QStringLiteral("AdressIdNr");
    const int id = FieldAsIntDef(TeilnStDB.FieldByName(field));
    const int result = EditAddress(id, PersonName(TeilnStDB, ui->fld_NameLayout->NameLayout()), AdressDB);
    AdressDB.Refresh();
    // The returned number is written back in every case, which needs the runner row in edit state.
    // The row stays there until it is posted elsewhere.
    if (TeilnStDB.State() != db::dsEdit)
        TeilnStDB.Edit();
    TeilnStDB.FieldByName(field).SetAsInteger(result);
    TeilnStDBGrid->viewport()->update();
}

// ---- Archive window -----------------------------------------------------------------------------------
void TRlyMldTeilnehmerForm::miMldMitArchivClick()
{
    // The click sets the setting and shows the window; the check mark stays.
    miMldMitArchiv->setChecked(!miMldMitArchiv->isChecked());
    NavAppCfg->Archive = true;
    ShowArchiveWindow();
}

void TRlyMldTeilnehmerForm::ShowArchiveWindow()
{
    SetStatusPanel1(QStringLiteral("<F4>: zum Archiv; <F8>: Staffeln<->Laeufer"));
    if (!ArchiveWindow) {
        // An empty archive: the window refuses to open and says so.
        auto *archive = new TNavArchivSuchenForm(this, MainFormUtil);
        // Held as a QPointer, so it turns null by itself if the window is destroyed by other
        // means.
        ArchiveWindow = archive;
        // They stand for posted window messages.
        connect(archive, &TNavArchivSuchenForm::ArchiveInsert, this,
                [this] { runGuarded([this] { TakeArchiveRunner(); }); }, Qt::QueuedConnection);
        // Queued, so ArchiveWindow is cleared only after the archive window's own signalling code
        // has returned.
        connect(archive, &TNavArchivSuchenForm::ArchiveClosed, this,
                [this] { runGuarded([this] { ArchiveWindowClosed(); }); }, Qt::QueuedConnection);
        connect(archive, &TNavArchivSuchenForm::ArchiveReset, this,
                [this] { runGuarded([this] { WMArchiveReset(); }); }, Qt::QueuedConnection);
        // After a refusal the pointer is cleared, so the next call makes a fresh attempt instead
        // of showing a window that was never set up.
        if (!archive->EnsureCreated()) {
            ArchiveWindow = nullptr;
            return;
        }
        archive->show();
        return;
    }
    // Only the minimized bit is removed, so a window that was maximized before comes back
    // maximized.
    ArchiveWindow->setWindowState(ArchiveWindow->windowState() & ~Qt::WindowMinimized);
    ArchiveWindow->show();
    ArchiveWindow->FocusWindow();
}

void TRlyMldTeilnehmerForm::ArchiveWindowClosed()
{
    // Takes the key hints off the status bar and forgets the window, so that ShowArchiveWindow
    // builds a new one next time.
    SetStatusPanel1(QString());
    ArchiveWindow = nullptr;
}

void TRlyMldTeilnehmerForm::WMArchiveReset()
{
    // Pending events are handled inside this call, so other slots of this window can run before it
    // returns.
    QApplication::processEvents();
}

void TRlyMldTeilnehmerForm::FocusArchive()
{
    // A closed or hidden archive window is not opened by the key; the focus then stays where it
    // is.
    if (ArchiveWindow && ArchiveWindow->isVisible()) {
        ArchiveWindow->activateWindow();
        ArchiveWindow->FocusWindow();
    }
}

// ---- Focus colours of the grids --------------------------------------------------------------------
void TRlyMldTeilnehmerForm::GridFocusChanged(TPmDBGrid *grid, bool focused)
{
    QHeaderView *fixed = grid->verticalHeader();
    QPalette pal = fixed->palette();
    // The colours come from the application palette, not the header's own, which an earlier call
    // has already changed.
    const QColor colour = QApplication::palette().color(focused ? QPalette::Button : QPalette::Light);
    pal.setColor(QPalette::Button, colour);
    pal.setColor(QPalette::Window, colour);
    fixed->setPalette(pal);
    fixed->setAutoFillBackground(true);
    fixed->viewport()->update();
}

void TRlyMldTeilnehmerForm::FocusWidgetChanged(QWidget *now)
{
    // `now` is null when no widget of the program has the focus; both grids then count as
    // unfocused.
    for (TPmDBGrid *grid : {ChildDBGrid, TeilnStDBGrid}) {
        // The grid's cell editor counts as the grid.
        const bool focused = now && (now == grid || grid->isAncestorOf(now));
        // The property remembers the last state, so moving between cells of one grid repaints
        // nothing. Before the first change it is unset and reads as false, so a grid is first
        // coloured when it gains the focus.
        if (grid->property("hasFocusColour").toBool() != focused) {
            grid->setProperty("hasFocusColour", focused);
            GridFocusChanged(grid, focused);
        }
    }
}

} // namespace rdesk
