/*
 * Assigns start numbers to relay teams, for one category or for all by category or club, and
 * builds a report that checks them. The current record of ChildDB decides what is shown: ShowKat
 * has m_teams run readKat, which loads the category's teams into m_grid, and fillTable puts that
 * grid on screen. Dragging a row changes m_grid first and then, where numbers follow places, the
 * team table. The three runs leave the work to TStartNrDraw and end in afterRun, which rereads
 * everything. m_renumbered remembers changes until the report has been looked at.
 */
#include "startlists/draw/RlyStlErstellen.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "entries/dialogs/SuchKat.h"
#include "frame/AskFirstStartNr.h"
#include "frame/GridReads.h"
#include "frame/ModalDialog.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/Wartedlg.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "startlists/draw/StlDraw.h"
#include "startlists/lists/StlListRows.h"
#include "startlists/settings/StlCommands.h"

#include "ui_RlyStlErstellen.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QCloseEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTableWidget>
#include <QToolButton>

namespace rdesk {

namespace {

const QString KatNrField = QStringLiteral("KatNr");
const QString Caption = QStringLiteral("Startnummern vergeben");
// The caller chooses what a null field counts as: NoTime for a time, or -1 where a stored 0 has a
// meaning of its own.
int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

// One leg with a time is enough. Null and NoTime both count as no finish.
bool hasFinish(db::DataSet &teiln)
{
    for (int leg = 1; leg <= 10; ++leg) {
        const db::Field &f = teiln.FieldByName(QStringLiteral("Ziel%1").arg(leg));
        if (!f.IsNull() && f.AsInteger() != NoTime)
            return true;
    }
    return false;
}

} // namespace

TRlyStlErstellenForm::TRlyStlErstellenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyStlErstellenForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = 4070;
    ui->tbl_Kat->setColumnWidth(0, 45);
    ui->tbl_Kat->setColumnWidth(1, 235);
    ui->tbl_Kat->setColumnWidth(2, 45);
    ui->tbl_Kat->verticalHeader()->hide();
    // Mouse events of a table widget arrive at its viewport, so the filter for dragging has to sit
    // there and not on the table.
    ui->tbl_Kat->viewport()->installEventFilter(this);
    // The places never show one category's teams under another category,
    // also while another desk's lock keeps them from being read.
    m_teams = new TDetailRows(this, TeilnDB, [this] { readKat(); });
    m_teams->SetClear([this] {
        m_grid = TDrawGrid{};
        fillTable();
    });
    miStlStartNraktKat = AddStlCommand(*this, "miStlStartNraktKat", QStringLiteral("&Nur diese Kategorie"),
                                       QStringLiteral("Neue Startnummern nur fuer diese Kategorie vergeben"),
                                       QStyle::SP_ArrowRight, "tbStlStartNraktKat");
    miStlStartNrKat = AddStlCommand(*this, "miStlStartNrKat", QStringLiteral("&Kategorien"),
                                    QStringLiteral("Startnummern kategorienweise vergeben"), QStyle::SP_FileDialogListView,
                                    "tbStlStartNrKat");
    miStlStartNrClub = AddStlCommand(*this, "miStlStartNrClub", QStringLiteral("&Vereine"),
                                     QStringLiteral("Startnummern vereinsweise vergeben"), QStyle::SP_DirHomeIcon,
                                     "tbStlStartNrClub");
    // The runs have a menu of their own.
    for (QAction *a : {miStlStartNraktKat, miStlStartNrKat, miStlStartNrClub})
        miBearbeiten->removeAction(a);
    auto *menu = new QMenu(QStringLiteral("Startn&ummern"), this);
    menu->setObjectName(QStringLiteral("miStartnummern"));
    menu->setToolTip(QStringLiteral("Startnummern vergeben"));
    menu->addAction(miStlStartNraktKat);
    menu->addSeparator();
    menu->addActions({miStlStartNrKat, miStlStartNrClub});
    // The new menu is placed directly before the edit menu, and only if that one hangs in a menu
    // bar.
    if (auto *bar = qobject_cast<QMenuBar *>(miBearbeiten->parentWidget()))
        bar->insertMenu(miBearbeiten->menuAction(), menu);
    connectGuarded(miStlStartNraktKat, &QAction::triggered, this, &TRlyStlErstellenForm::miStlStartNraktKatClick);
    connectGuarded(miStlStartNrKat, &QAction::triggered, this, &TRlyStlErstellenForm::miStlStartNrKatClick);
    connectGuarded(miStlStartNrClub, &QAction::triggered, this, &TRlyStlErstellenForm::miStlStartNrClubClick);
    for (QAction *a : {miInsert, miDelete, miPost, miCancel, miRefresh, miLabelReport, miInterfaceReport, miResetColumns})
        a->setVisible(false);
    for (QToolButton *b : {tbInsert, tbDelete, tbPost, tbCancel, tbReset})
        b->setVisible(false);
    miReport->setToolTip(QStringLiteral("Bericht: Pruefung Startlisten-Auslosung"));
    connectGuarded(ui->fld_StlVakant, &QComboBox::activated, this, &TRlyStlErstellenForm::fld_StlVakantClick);
    connectGuarded(ui->fld_StartzeitFormat, &QComboBox::currentIndexChanged, this,
                   &TRlyStlErstellenForm::fld_StartzeitFormatChange);
    connectGuarded(ui->fld_StartZeitAbs, &QComboBox::currentIndexChanged, this,
                   &TRlyStlErstellenForm::fld_StartzeitFormatChange);
}

TRlyStlErstellenForm::~TRlyStlErstellenForm() = default;

void TRlyStlErstellenForm::AttachTables()
{
    // ChildDB and RptDB are two cursors on the same category table. Scans, runs and the report
    // move RptDB, so the category the user is looking at stays current in ChildDB.
    for (auto [table, name] : {std::pair{&ChildDB, "Kat"}, std::pair{&RptDB, "Kat"}, std::pair{&TeilnDB, "Teiln"},
                               std::pair{&ClubDB, "Club"}, std::pair{&TeilnStDB, "TeilnSt"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    TeilnDB.SetFilter(QString());
}

void TRlyStlErstellenForm::OpenTables()
{
    if (UrWKDaten->TestOpenEventTables(QString()) != 0)
        RefuseOpening(ExclusiveAccessText(TeilnDB.DatabaseName()));
    for (db::Table *t : {&TeilnDB, &ClubDB, &ChildDB, &RptDB, &TeilnStDB})
        OpenTable(*t);
    // Any post to the team table through TeilnDB sets the flag, those of DropRow included, and
    // closeEvent asks about it.
    TeilnDB.AfterPost.add([this](db::DataSet &) { m_renumbered = true; });
}

void TRlyStlErstellenForm::InitView()
{
    EventName = UrWKCfg->Name;
    ReportTitle = Translate(QStringLiteral("Pruefung Startlisten-Auslosung"));
    ui->fld_StartzeitFormat->SetWKZeitTyp(RlyAppCfg->StZFormat);
    ui->fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
    // The list ends at choice 2, so a larger stored value is shown as 2.
    ui->fld_StlVakant->setCurrentIndex(std::min<int>(RlyWKCfg->DrawVacant, 2));
    SetHourglass();
    m_orgComplete = true;
    // A single category without a first start time makes the organisation incomplete. This only
    // leads to the notice below; readKat tests each category for itself.
    for (RptDB.First(); !RptDB.Eof(); RptDB.Next())
        if (intOr(RptDB.FieldByName(QStringLiteral("StartZ1")), NoTime) == NoTime)
            m_orgComplete = false;
    m_finishTimes = false;
    // Stops at the first team with a finish time. The result stands for the whole event and keeps
    // both whole runs disabled in UpdateActions.
    for (TeilnDB.First(); !TeilnDB.Eof() && !m_finishTimes; TeilnDB.Next())
        m_finishTimes = hasFinish(TeilnDB);
    RestoreCursor();
    m_renumbered = false;
    TChildForm::InitView();
    fld_indexname->FillIndexList({QStringLiteral("Nr"), QStringLiteral("Kurz")}, {QString(), QStringLiteral("KatKurz")});
    QString notice;
    if (!m_orgComplete)
        notice += Translate(QStringLiteral("Die Startlisten-Organisation ist fehlerhaft.")) + QLatin1Char('\n');
    if (m_finishTimes)
        notice += Translate(QStringLiteral("Einige Laeufer haben bereits Zielzeiten.")) + QLatin1Char('\n');
    if (!notice.isEmpty())
        ShowInfo(WorkCaption, notice + Translate(QStringLiteral("Die Startlisten-Auslosung ist deshalb nur eingeschraenkt moeglich.")));
    ShowKat();
}

void TRlyStlErstellenForm::CloseTables()
{
    // The two time settings are stored only here, on closing, while fld_StlVakantClick stores its
    // choice at once.
    RlyAppCfg->StZFormat = TWKZeitTyp(ui->fld_StartzeitFormat->WKZeitTyp());
    RlyAppCfg->StZAbs = ui->fld_StartZeitAbs->ZeitAbsolut();
    for (db::Table *t : {&ChildDB, &TeilnDB, &ClubDB, &RptDB, &TeilnStDB})
        CloseTable(*t);
}

void TRlyStlErstellenForm::SetCaption()
{
    if (IsReportMode() || !ChildDB.Active() || ChildDB.IsEmpty()) {
        TChildForm::SetCaption();
        return;
    }
    setWindowTitle(WorkCaption + QStringLiteral(" [") + ChildDB.FieldByName(QStringLiteral("KatLang")).AsString()
                   + QLatin1Char(']'));
}

void TRlyStlErstellenForm::UpdateActions()
{
    TChildForm::UpdateActions();
    if (Creating || !miStlStartNraktKat)
        return;
    const int s = m_grid.state;
    // Renumbering one category needs numbering by category and a grid in one of these three
    // states, so a category in the state ksFinishTimes is excluded. The two whole runs below
    // depend on the finish times of the entire event instead.
    miStlStartNraktKat->setEnabled(RlyWKCfg->StartNoCat && (s == ksInOrder || s == ksNotDrawn || s == ksMismatch));
    miStlStartNrKat->setEnabled(!m_finishTimes);
    miStlStartNrClub->setEnabled(!m_finishTimes);
}

void TRlyStlErstellenForm::ChildSrcDataChange()
{
    TChildForm::ChildSrcDataChange();
    // While a record is being edited or the report is shown, the places stay as they are.
    if (Creating || IsReportMode() || ChildDB.State() != db::dsBrowse)
        return;
    // The category shown stays (a move that could not read the next one
    // comes back to it): its places are not read again.
    const int katNr = ChildDB.Active() && !ChildDB.IsEmpty() ? ChildDB.FieldByName(KatNrField).AsInteger() : -1;
    if (!m_teams->Shown() || katNr != m_katShown)
        ShowKat();
}

// A drop may change numbers only where they follow from the places: numbering by category, a grid
// in order and a first number above 0 to count from.
bool TRlyStlErstellenForm::renumberOnDrop() const
{
    return RlyWKCfg->StartNoCat && m_grid.state == ksInOrder && ChildDB.Active() && !ChildDB.IsEmpty()
        && intOr(ChildDB.FieldByName(QStringLiteral("StartNr1")), -1) > 0;
}

void TRlyStlErstellenForm::ShowKat()
{
    m_teams->Show();
}

void TRlyStlErstellenForm::readKat()
{
    // Stays -1 if the read below fails or there is no category. The next data change then does not
    // mistake the old category for the one shown.
    m_katShown = -1;
    m_grid = TDrawGrid{};
    if (ChildDB.Active() && !ChildDB.IsEmpty()) {
        const int katNr = ChildDB.FieldByName(KatNrField).AsInteger();
        // A category without a first start time has no places yet, so its teams are not read and
        // BuildDrawGrid gets an empty list.
        const bool organised = intOr(ChildDB.FieldByName(QStringLiteral("StartZ1")), NoTime) != NoTime;
        std::vector<TDrawGridTeam> teams;
        if (organised) {
            try {
                // The range works on the current index, so the index has to be set first. Equal
                // bounds leave exactly the teams of this category.
                TeilnDB.SetIndexName(KatNrField);
                TeilnDB.SetRange({katNr}, {katNr});
                for (TeilnDB.First(); !TeilnDB.Eof(); TeilnDB.Next()) {
                    TDrawGridTeam t;
                    t.IdNr = TeilnDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
                    t.startNr = intOr(TeilnDB.FieldByName(QStringLiteral("StartNr")), -1);
                    t.name = TeamDisplayName(TeilnDB, ClubDB);
                    t.block = intOr(TeilnDB.FieldByName(QStringLiteral("StBlock")), -1);
                    // Club number 0 marks a vacant place. A null club number becomes -1 and so
                    // does not count as one.
                    t.vacant = intOr(TeilnDB.FieldByName(QStringLiteral("ClubNr")), -1) == 0;
                    t.hasFinish = hasFinish(TeilnDB);
                    teams.push_back(t);
                }
            } catch (...) {
                // the team table goes back to its whole order (as far as it can be read now)
                try {
                    TeilnDB.CancelRange();
                    TeilnDB.SetIndexName(QString());
                } catch (const std::exception &) {
                    // A second failure is only logged, so the error passed on below is the one
                    // that broke off the read.
                    logDiscardedError("TRlyStlErstellenForm::readKat: the team order after a failed read");
                }
                throw;
            }
            // The range must not outlive the read: DropRow looks up single teams in this table and
            // BuildReport walks through all of them.
            TeilnDB.CancelRange();
            TeilnDB.SetIndexName(QString());
        }
        m_grid = BuildDrawGrid(teams, intOr(ChildDB.FieldByName(QStringLiteral("Vakant")), -1), organised);
        m_katShown = katNr;
    }
    fillTable();
    SetCaption();
    ui->tbl_Kat->setToolTip(Translate(DrawStateHint(m_grid.state)));
    SetStatusPanel1(DrawStateHint(m_grid.state));
    // The actions depend on m_grid.state, so they can be updated only once the new grid is built.
    UpdateActions();
    // The message comes last, when the grid, caption and actions already match the category it
    // speaks of.
    if (m_grid.state != ksInOrder && ChildDB.Active() && !ChildDB.IsEmpty())
        ShowError(DrawStateMessage(m_grid.state));
}

void TRlyStlErstellenForm::fillTable()
{
    QTableWidget &t = *ui->tbl_Kat;
    // An empty grid gives 0 rows and so clears the table, which the clear step of m_teams relies
    // on.
    t.setRowCount(int(m_grid.rows.size()));
    for (int r = 0; r < int(m_grid.rows.size()); ++r) {
        const TDrawGridRow &row = m_grid.rows[std::size_t(r)];
        const QString cells[3] = {row.nr, row.name, row.block};
        for (int c = 0; c < 3; ++c) {
            auto *item = new QTableWidgetItem(cells[c]);
            item->setTextAlignment(Qt::AlignVCenter | (c == 0 ? Qt::AlignRight : Qt::AlignLeft));
            // Rows that are not places of the category stand out in red.
            if (!m_grid.isPlace(r))
                item->setForeground(Qt::red);
            // The table takes ownership of the item and deletes the one that was in the cell. Item
            // pointers from before a refill are therefore invalid.
            t.setItem(r, c, item);
        }
    }
}

void TRlyStlErstellenForm::DropRow(int source, int target)
{
    // The grid may have been reread since the mouse button went down, so the source row is checked
    // again here.
    if (m_grid.state == ksFinishTimes || source < 0 || source >= int(m_grid.rows.size())
        || !m_grid.rows[std::size_t(source)].hasTeam())
        return;
    // A drop below the last place counts as a drop on it: with 8 places, row 10 becomes 7.
    target = std::clamp(target, 0, m_grid.places - 1);
    if (!CanDropDrawRow(m_grid, source, target) || source == target)
        return;
    // Has to be decided before DropDrawRow, as this test and the next one read the grid as it was
    // before the move.
    bool renumber = renumberOnDrop();
    // On a place without a team nothing is renumbered, and the move stays within the grid.
    if (!m_grid.rows[std::size_t(target)].hasTeam())
        renumber = false;
    // low and high enclose the rows touched by the move, and only the teams in them get new
    // numbers below.
    const auto [low, high] = DropDrawRow(m_grid, source, target, renumber);
    fillTable();
    if (!renumber)
        return;
    const int startNr1 = ChildDB.FieldByName(QStringLiteral("StartNr1")).AsInteger();
    TeilnDB.SetIndexName(QString());
    // Both passes share one transaction, so the zeros of the first are never committed without the
    // numbers of the second.
    db::Transaction tx(*TeilnDB.GetDatabase());
    // the moved teams give up their numbers first: a start number belongs to
    // one team at every step (the team table's unique index)
    for (const bool give : {true, false}) {
        for (int r = low; r <= high && m_grid.isPlace(r); ++r) {
            const TDrawGridRow &row = m_grid.rows[std::size_t(r)];
            if (!row.hasTeam())
                continue;
            // A team of the grid that is no longer in the table ends the drop before the commit.
            if (!TeilnDB.FindKey({row.IdNr})) {
                ShowDbError(QStringLiteral("Datenbank inkonsistent"), TeilnDB.TableName());
                silentAbort();
            }
            TeilnDB.Edit();
            // Rows count from 0, so the number follows directly from the place: with a first
            // number of 101, the team in row 3 gets 104.
            TeilnDB.FieldByName(QStringLiteral("StartNr")).SetAsInteger(give ? 0 : startNr1 + r);
            TeilnDB.Post();
        }
    }
    tx.commit();
}

bool TRlyStlErstellenForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->tbl_Kat->viewport()) {
        if (event->type() == QEvent::MouseButtonPress) {
            auto *e = static_cast<QMouseEvent *>(event);
            const QModelIndex at = ui->tbl_Kat->indexAt(e->position().toPoint());
            // A drag can start only with the left button on a team's name or block, not in the
            // number column. In all other cases -1 makes the move and release branches below
            // ignore the mouse.
            m_dragRow = e->button() == Qt::LeftButton && at.isValid() && at.column() >= 1
                            && m_grid.state != ksFinishTimes && at.row() < int(m_grid.rows.size())
                            && m_grid.rows[std::size_t(at.row())].hasTeam()
                        ? at.row()
                        : -1;
            m_pressPos = e->position().toPoint();
        } else if (event->type() == QEvent::MouseMove && m_dragRow >= 0) {
            auto *e = static_cast<QMouseEvent *>(event);
            if (e->buttons() & Qt::LeftButton)
                runGuarded([&] { dragMove(e->position().toPoint()); });
        } else if (event->type() == QEvent::MouseButtonRelease && m_dragRow >= 0) {
            auto *e = static_cast<QMouseEvent *>(event);
            // endDrag resets m_dragRow, so the row is kept here. It also has to run before
            // DropRow, whose fillTable replaces the item that endDrag takes the colour from.
            const int source = m_dragRow;
            endDrag();
            const QModelIndex at = ui->tbl_Kat->indexAt(e->position().toPoint());
            if (at.isValid() && at.row() != source)
                runGuarded([&] { DropRow(source, at.row()); });
        }
    }
    // The events go on to the base class even during a drag, so the filter only watches them.
    return TChildForm::eventFilter(watched, event);
}

void TRlyStlErstellenForm::dragMove(const QPoint &pos)
{
    QTableWidget &t = *ui->tbl_Kat;
    if (!m_dragging) {
        // Until the pointer has moved far enough, the press may still be a plain click and nothing
        // is marked.
        if ((pos - m_pressPos).manhattanLength() < QApplication::startDragDistance())
            return;
        m_dragging = true;
        // The team being moved: its row in aqua, its number and name at the pointer.
        if (QTableWidgetItem *item = t.item(m_dragRow, 1))
            item->setBackground(QColor(0x00, 0xFF, 0xFF));
        // The label is made on the first drag and reused later. It belongs to the viewport, which
        // deletes it.
        if (!m_dragImage) {
            m_dragImage = new QLabel(t.viewport());
            m_dragImage->setObjectName(QStringLiteral("lbl_DragImage"));
            // Mouse events pass through the label to the viewport, where eventFilter waits for
            // them.
            m_dragImage->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_dragImage->setStyleSheet(QStringLiteral("background-color: #00FF00; border: 1px solid black;"));
        }
        const TDrawGridRow &row = m_grid.rows[std::size_t(m_dragRow)];
        m_dragImage->setText(QStringLiteral(" ") + row.nr + QStringLiteral("  ") + row.name + QStringLiteral(" "));
        m_dragImage->adjustSize();
        m_dragImage->show();
        m_dragImage->raise();
    }
    // The offset keeps the label beside the pointer, so that the row below it can still be seen.
    m_dragImage->move(pos + QPoint(12, 4));
    // Near the top or bottom edge the grid scrolls by one row.
    const int rowHeight = t.verticalHeader()->defaultSectionSize();
    // With rows of 30 pixels, the upper zone is 15 pixels high and the lower one 30. Scrolling
    // happens on mouse moves only, so a pointer at rest does not scroll on.
    if (pos.y() < rowHeight / 2)
        t.verticalScrollBar()->setValue(t.verticalScrollBar()->value() - 1);
    else if (pos.y() > t.viewport()->height() - rowHeight)
        t.verticalScrollBar()->setValue(t.verticalScrollBar()->value() + 1);
    // The selection follows the pointer's row.
    const QModelIndex at = t.indexAt(pos);
    if (at.isValid())
        t.setCurrentCell(at.row(), 1);
}

void TRlyStlErstellenForm::endDrag()
{
    // The table may have become shorter during the drag, so the row is checked before its item is
    // used. An empty brush brings back the normal background.
    if (m_dragging && m_dragRow >= 0 && m_dragRow < ui->tbl_Kat->rowCount())
        if (QTableWidgetItem *item = ui->tbl_Kat->item(m_dragRow, 1))
            item->setBackground(QBrush());
    if (m_dragImage)
        m_dragImage->hide();
    m_dragging = false;
    m_dragRow = -1;
}

void TRlyStlErstellenForm::afterRun(bool complete)
{
    // The run worked through RptDB and TeilnDB. ChildDB is a cursor of its own and has to be
    // refreshed as well before ShowKat reads the category from it.
    ChildDB.Refresh();
    RptDB.Refresh();
    TeilnDB.Refresh();
    // Only the run for one category can pass false here; the two whole runs pass true.
    if (!complete)
        ShowInfo(Caption, QStringLiteral("Es wurden Startnummern mehrfach oder gar nicht vergeben.\\\\nDrucken Sie den Pruefbericht."));
    ShowKat();
}

void TRlyStlErstellenForm::miStlStartNraktKatClick()
{
    // the team table keeps no order of a category another desk's lock cut short
    m_teams->Check();
    // Proposes the first number the category has now. A null or negative one becomes 0.
    const int proposal = std::max(intOr(ChildDB.FieldByName(QStringLiteral("StartNr1")), 0), 0);
    const int first = AskFirstStartNr(proposal);
    if (first <= 0)
        return;
    SetHourglass();
    const int katNr = ChildDB.FieldByName(KatNrField).AsInteger();
    // RunKat is given only the first number, so the category to work on has to be the current
    // record of RptDB.
    RptDB.Locate(KatNrField, katNr);
    TStartNrDraw draw(*RlyWKDaten, *RlyWKCfg, RptDB, TeilnDB, TeilnStDB, ClubDB);
    try {
        draw.RunKat(first);
    } catch (...) {
        // The places are read again even after a failure, since some teams may already have new
        // numbers. The cursor is restored first, as ShowKat can bring up a message.
        RestoreCursor();
        ShowKat();
        throw;
    }
    // Joined with the old value, so a run without changes does not clear the mark of an earlier
    // one.
    m_renumbered = m_renumbered || draw.Renumbered;
    RestoreCursor();
    for (const QString &notice : draw.Notices)
        ShowInfo(WorkCaption, notice);
    // The check needs the same category as the run, so RptDB is put back on it in case the run has
    // moved it.
    RptDB.Locate(KatNrField, katNr);
    afterRun(draw.CheckStartNrComplete());
}

void TRlyStlErstellenForm::miStlStartNrKatClick()
{
    // the team table keeps no order of a category another desk's lock cut short
    m_teams->Check();
    // Asks only if the last numbering went by club, because this run changes the mode. Repeating a
    // run by category needs no question.
    if (!RlyWKCfg->StartNoCat
        && !AskYesNo(Caption, QStringLiteral("Die Startnummern wurden zuletzt vereinsweise vergeben.\\\\n"
                                             "Sind Sie sicher, dass Sie das aendern wollen?")))
        return;
    // A stored first number of 0 means there is none yet, and 1 is proposed.
    const int first = AskFirstStartNr(RlyWKCfg->StartNo1 == 0 ? 1 : RlyWKCfg->StartNo1);
    if (first <= 0)
        return;
    TWarteBox box(this, Caption, QStringLiteral("Kategorie"));
    box.show();
    TStartNrDraw draw(*RlyWKDaten, *RlyWKCfg, RptDB, TeilnDB, TeilnStDB, ClubDB);
    try {
        draw.RunAllKat(first);
    } catch (...) {
        // Shows what the broken run has left behind before the error goes on.
        ShowKat();
        throw;
    }
    m_renumbered = m_renumbered || draw.Renumbered;
    // Hidden before the notices, so that the waiting box does not stay on screen beside them.
    box.hide();
    for (const QString &notice : draw.Notices)
        ShowInfo(WorkCaption, notice);
    afterRun(true);
}

void TRlyStlErstellenForm::miStlStartNrClubClick()
{
    // the team table keeps no order of a category another desk's lock cut short
    m_teams->Check();
    // Unlike the run by category, this one also wants a first number above 0 before it asks, so
    // the very first numbering starts without a warning.
    if (RlyWKCfg->StartNoCat && RlyWKCfg->StartNo1 > 0
        && !AskYesNo(Caption, QStringLiteral("Die Startnummern wurden zuletzt kategorienweise vergeben.\\\\n"
                                             "Sind Sie sicher, dass Sie das aendern wollen?")))
        return;
    const int first = AskFirstStartNr(RlyWKCfg->StartNo1 == 0 ? 1 : RlyWKCfg->StartNo1);
    if (first <= 0)
        return;
    // Asked only after a valid first number, so that giving up there ends the command without
    // another question. All questions come before the waiting box.
    const bool adjust = AskYesNo(Caption, QStringLiteral("Sollen die Vakantplaetze angepasst werden?"));
    TWarteBox box(this, Caption, QStringLiteral("Verein"));
    box.show();
    TStartNrDraw draw(*RlyWKDaten, *RlyWKCfg, RptDB, TeilnDB, TeilnStDB, ClubDB);
    try {
        draw.RunAllClubs(first, adjust);
    } catch (...) {
        ShowKat();
        throw;
    }
    m_renumbered = m_renumbered || draw.Renumbered;
    box.hide();
    for (const QString &notice : draw.Notices)
        ShowInfo(WorkCaption, notice);
    afterRun(true);
}

void TRlyStlErstellenForm::fld_StlVakantClick()
{
    // Without a selection the index is -1, which would turn into 255 in the cast. The clamp makes
    // it 0.
    RlyWKCfg->DrawVacant = std::uint8_t(std::clamp(ui->fld_StlVakant->currentIndex(), 0, 2));
}

// Absolute start times need a clock format. Both boxes are connected to this slot, so neither can
// be changed in a way that breaks the rule.
void TRlyStlErstellenForm::fld_StartzeitFormatChange()
{
    if (ui->fld_StartZeitAbs->ZeitAbsolut())
        ui->fld_StartzeitFormat->ForceClockFormat();
}

void TRlyStlErstellenForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
}

void TRlyStlErstellenForm::BuildReport()
{
    TChildForm::BuildReport();
    TReportGrid &g = *ChildDBReport;
    SetHourglass();
    auto title = [&g](const QString &text) {
        QString row;
        g.NewHeaderRow(row);
        g.SetHeaderCell(row, text, 0, 0);
        g.AddTitleRow(row);
    };
    auto heading = [&g] {
        QString row;
        g.NewLineRow(1, row);
        g.SetLineCell(1, row, Translate(QStringLiteral("Stnr")), sfStartNr, 0);
        g.SetLineCell(1, row, Translate(QStringLiteral("Kategorie")), sfKatLang, 0);
        g.SetLineCell(1, row, Translate(QStringLiteral("Staffel")), sfTeamName, 0);
        g.AddLineRow(1, row);
    };
    // Only builds the row and leaves adding it to the caller, because the second check below has
    // to hold back each row until it has seen the next team. It reads the current record of
    // TeilnDB and looks up the category in RptDB.
    auto teamRow = [&] {
        QString row;
        g.NewLineRow(1, row);
        g.SetLineCell(1, row, KatLangById(intOr(TeilnDB.FieldByName(KatNrField), -1), RptDB), sfKatLang, 0);
        g.SetLineCell(1, row, TeamDisplayName(TeilnDB, ClubDB), sfTeamName, 0);
        const int nr = intOr(TeilnDB.FieldByName(QStringLiteral("StartNr")), -1);
        g.SetLineCell(1, row, nr > 0 ? QString::number(nr) : QString(), sfStartNr, 0);
        return row;
    };
    g.AddBlankRow();
    title(Translate(QStringLiteral("Modus der Startnummern-Vergabe:")) + QStringLiteral("  ")
          + Translate(RlyWKCfg->StartNoCat ? QStringLiteral("nach Kategorien") : QStringLiteral("nach Vereinen")));
    g.AddBlankRow();
    g.AddBlankRow();
    title(Translate(QStringLiteral("Staffeln ohne Startnummer")));
    g.AddBlankRow();
    heading();
    g.AddBlankRow();
    // Both checks use this order. It puts equal numbers next to each other and makes gaps visible
    // between neighbours, which the second check relies on.
    TeilnDB.SetIndexName(QStringLiteral("StartNr"));
    bool any = false;
    for (TeilnDB.First(); !TeilnDB.Eof(); TeilnDB.Next()) {
        // Null, 0 and negative values all count as no start number.
        if (intOr(TeilnDB.FieldByName(QStringLiteral("StartNr")), -1) > 0)
            continue;
        g.AddLineRow(1, teamRow());
        any = true;
    }
    if (!any)
        title(Translate(QStringLiteral("+++ keine Fehler")));
    g.AddBlankRow();
    g.AddBlankRow();
    title(Translate(QStringLiteral("Doppelte oder fehlende Startnummern")));
    g.AddBlankRow();
    heading();
    g.AddBlankRow();
    any = false;
    int previous = 0;
    QString previousRow;
    for (TeilnDB.First(); !TeilnDB.Eof(); TeilnDB.Next()) {
        // Teams without a number become 0 here, which keeps them out of both comparisons below.
        const int nr = std::max(intOr(TeilnDB.FieldByName(QStringLiteral("StartNr")), 0), 0);
        const QString row = teamRow();
        // Compares each team with the one before it. The numbers 0, 1, 2, 2, 5 list both teams
        // with 2 and then report 3 and 4 as missing. Nothing is reported below the first number,
        // so an event that starts at 101 has no gap.
        if (nr > 0 && nr == previous) {
            g.AddLineRow(1, previousRow);
            g.AddLineRow(1, row);
            any = true;
        } else if (previous > 0 && nr > 0) {
            for (int missing = previous + 1; missing < nr; ++missing) {
                QString gap;
                g.NewLineRow(1, gap);
                g.SetLineCell(1, gap, QString::number(missing), sfStartNr, 0);
                g.SetLineCell(1, gap, Translate(QStringLiteral("*** fehlt")), sfTeamName, 0);
                g.AddLineRow(1, gap);
                any = true;
            }
        }
        // Moves on for every team, also after a gap or a duplicate, so that the next comparison is
        // with the direct neighbour.
        previous = nr;
        previousRow = row;
    }
    // The order by start number was meant for the two checks only and is given up before the form
    // uses the table again.
    TeilnDB.SetIndexName(QString());
    if (!any)
        title(Translate(QStringLiteral("+++ keine Fehler")));
    g.AddBlankRow();
    g.AddBlankRow();
    RestoreCursor();
}

void TRlyStlErstellenForm::miSuchenClick()
{
    // The record id shows whether the search has moved the table. If it has, ChildSrcDataChange
    // has already read the new category; if not, the places are read again below.
    const qint64 before = ChildDB.RecordId();
    ExecModal(new TSuchKatForm(this, ChildDB));
    // A move to another category shows it already.
    if (ChildDB.RecordId() == before)
        ShowKat();
}

void TRlyStlErstellenForm::miReportEndeClick()
{
    // The user comes back from the check report, so closeEvent no longer needs to recommend it.
    m_renumbered = false;
    TChildForm::miReportEndeClick();
}

void TRlyStlErstellenForm::closeEvent(QCloseEvent *event)
{
    // With OK the window stays open and the report is shown; with Cancel it closes as usual. There
    // is no question in report mode or once Closing is set.
    if (!IsReportMode() && m_renumbered && !Closing
        && AskOkCancel(WorkCaption, QStringLiteral("Sie haben Startzeiten/Startnummern neu vergeben.\\\\n"
                                                   "Zur Sicherheit sollten Sie jetzt den Pruefbericht anschauen."))) {
        event->ignore();
        runGuarded([this] { miReportClick(); });
        return;
    }
    TChildForm::closeEvent(event);
}

} // namespace rdesk
