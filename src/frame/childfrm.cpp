#include "frame/childfrm.h"

#include "frame/RowConflict.h"

#include "report/PmLabels.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "frame/FieldPresenter.h"
#include "frame/GridReads.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "frame/Wartedlg.h"
#include "frame/ModalDialog.h"
#include "report/InterfaceFile.h"
#include "report/PublishReport.h"
#include "report/RptFileOut.h"
#include "report/RptGrids.h"

#include <algorithm>

#include <QFile>
#include "platform/Errors.h"
#include "platform/IniFile.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWait.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QPointer>
#include <QRadioButton>
#include <QSet>
#include <QTimer>

#include <stdexcept>
#include <utility>
#include <QLayout>
#include <QMenu>
#include <QToolButton>

namespace rdesk {

TChildForm::TChildForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildFormAllg(owner, mainFormUtil)
{
    // The record checks name and focus the fields of the window's tables.
    InstallFieldPresenter();
    ReportMemDB.AddField(QStringLiteral("IdNr"), db::FieldType::Integer);
    // The report row that was last when the record was listed: tells which
    // section of the report (which page file) holds it.
    ReportMemDB.AddField(QStringLiteral("Zeile"), db::FieldType::Integer);
    ReportMemDB.BeforePost.add([this](db::DataSet &ds) {
        db::Field &row = ds.FieldByName(QStringLiteral("Zeile"));
        if (row.IsNull())
            row.SetAsInteger(ChildDBReport ? ChildDBReport->Rows.Count() - 1 : -1);
    });
    fld_indexname = new TPmDBIndexCombobox(mntb_bearbeiten);
    fld_indexname->setObjectName(QStringLiteral("fld_indexname"));
    fld_indexname->setMinimumWidth(140);
    // after the buttons, before the stretch
    if (auto *box = qobject_cast<QBoxLayout *>(mntb_bearbeiten->layout()))
        box->insertWidget(box->count() - 1, fld_indexname);
    fld_indexname->SetDataSet(&ChildDB);
    connect(fld_indexname, &TPmDBIndexCombobox::indexChanged, this,
            [this] { runGuarded([this] { fld_indexnameChange(); }); });
    connect(miResetColumns, &QAction::triggered, this, [this] { runGuarded([this] { miResetColumnsClick(); }); });
    hookTables();
}

TChildForm::~TChildForm()
{
    // The grid and the bindings must not see the tables go.
    Binding.Unbind();
    if (Grid)
        Grid->SetDataSet(nullptr);
}

void TChildForm::hookTables()
{
    ChildDB.setObjectName(QStringLiteral("ChildDB"));
    RptDB.setObjectName(QStringLiteral("RptDB"));
    ReportMemDB.setObjectName(QStringLiteral("ReportMemDB"));
    ChildDB.BeforeInsert.add([this](db::DataSet &ds) {
        m_beforeInsert = ds.GetBookmark();
        m_nextOfEntry = false;
    });
    ChildDB.BeforeInsert.add([this](db::DataSet &) { ChildDBBeforeInsert(); });
    ChildDB.BeforeCancel.add([this](db::DataSet &ds) { m_droppingNewRecord = ds.State() == db::dsInsert; });
    ChildDB.OnNewRecord.add([this](db::DataSet &) { ChildDBNewRecord(); });
    ChildDB.BeforePost.add([this](db::DataSet &) { ChildDBBeforePost(); });
    ChildDB.AfterPost.add([this](db::DataSet &) { ChildDBAfterPost(); });
    ChildDB.AfterCancel.add([this](db::DataSet &) { ChildDBAfterCancel(); });
    ChildDB.BeforeDelete.add([this](db::DataSet &) { ChildDBBeforeDelete(); });
    HookEditErrors(ChildDB);
    RptDB.BeforePost.add([this](db::DataSet &ds) { m_conflictRetries[&ds] = 0; });
    RptDB.OnPostError = [this](db::DataSet &ds, const db::EDatabaseError &e) { return ChildDBPostError(ds, e); };
    connect(&ChildDB, &db::DataSet::currentRowChanged, this, [this] { runGuarded([this] { ChildSrcDataChange(); }); });
    connect(&ChildDB, &db::DataSet::rowChanged, this, [this] { runGuarded([this] { ChildSrcDataChange(); }); });
    connect(&ChildDB, &db::DataSet::dataReset, this, [this] { runGuarded([this] { ChildSrcDataChange(); }); });
    connect(&ChildDB, &db::DataSet::stateChanged, this, [this] { runGuarded([this] { ChildSrcStateChange(); }); });
    // A command that did not run for another desk's lock said so until the lock is gone.
    connect(&TLockWatch::Instance(), &TLockWatch::released, this,
            [this] { TLockWatch::ClearFromStatusLine(this, TLockWatch::TryAgainText()); });
}

// ---- Construction ---------------------------------------------------------------------------
void TChildForm::CreateChild()
{
    PreCreate();
    TChildFormAllg::CreateChild();
    Creating = true;
    Grid = nullptr;
    try {
        // The window's cursors name it when a task needs the event to itself.
        db::TCursorOwner owner(this);
        AttachTables();
    } catch (const std::exception &) {
        openingFailed(false);
        return;
    }
    // Another desk in the middle of a long write keeps every read out: the
    // window opens its tables when the lock is gone instead of waiting the
    // busy wait now and taking the lock for missing or damaged data.
    if (!openingReadable()) {
        waitForTables();
        return;
    }
    openTables();
}

bool TChildForm::openingReadable() const
{
    const QStringList databases = OpeningDatabases();
    return std::all_of(databases.begin(), databases.end(), [](const QString &db) { return ReadableNow(db); });
}

void TChildForm::openTables()
{
    const db::TCursorOwner owner(this); // the range dialogs' cursors too
    const quint64 giveUps = db::LockGiveUps();
    try {
        SetHourglass();
        repaint();
        {
            // a lock that came meanwhile is said once, below
            TLocksToCaller locksToCaller;
            OpenTables();
        }
        CreateRangeDialog();
        Creating = false;
        Binding.Bind(WorkContent, ChildDB, m_bindTables);
        if (Grid) {
            Grid->SetDataSet(&ChildDB);
            Grid->CanLeaveRow = [this] {
                return !RecordModified() || runGuarded([this] { ChildSrcUpdateData(); });
            };
        }
        InitView();
        if (Grid)
            Grid->MarkSortColumns();
        watchGrids();
        SetCaption();
        UpdateActions();
        FitWorkToToolBar();
        // The keyboard starts in the window's list or fields, not on the
        // first tool button, unless the window put it somewhere itself.
        if (!focusWidget() || !WorkPanel->isAncestorOf(focusWidget()))
            FocusFirstField();
        RestoreCursor();
        m_tablesOpened = true;
    } catch (const std::exception &) {
        // A lock that came back while the tables opened is no damage either.
        openingFailed(db::LockGiveUps() != giveUps);
    }
}

void TChildForm::watchGrids()
{
    for (TPmDBGrid *grid : WorkPanel->findChildren<TPmDBGrid *>()) {
        m_grids.append(grid);
        // A row of another table edited with the record (a course's part,
        // a team's runner) changes the record too.
        if (db::DataSet *rows = grid->DataSet(); rows && rows != &ChildDB)
            connect(rows, &db::DataSet::rowChanged, this, [this] {
                if (!Modified() && RecordChanged())
                    runGuarded([this] { UpdateActions(); });
            });
        // The first key typed into a cell marks the record changed.
        connect(grid, &TPmDBGrid::editorTextEdited, this, [this] {
            if (!Modified())
                runGuarded([this] { UpdateActions(); });
        });
        // An editor closed with its text thrown away may leave nothing changed.
        connect(grid, &TPmDBGrid::editorClosed, this, [this] {
            if (Modified())
                runGuarded([this] { UpdateActions(); });
        });
    }
    if (Grid)
        Grid->RecordHasChanges = [this] { return RecordChanged(); };
}

bool TChildForm::RecordChanged() const
{
    if (RecordModified() || Binding.ControlsChanged())
        return true;
    return std::any_of(m_grids.begin(), m_grids.end(), [](const QPointer<TPmDBGrid> &grid) {
        if (!grid)
            return false;
        const db::DataSet *rows = grid->DataSet();
        const bool rowChanged = rows && rows->Active()
                                && (rows->State() == db::dsEdit || rows->State() == db::dsInsert) && rows->Modified();
        return rowChanged || grid->EditorChanged();
    });
}

void TChildForm::RefuseOpening(const QString &message)
{
    ShowError(message);
    m_openingRefused = true;
    silentAbort();
}

void TChildForm::openingFailed(bool locked)
{
    RestoreCursor();
    Creating = false;
    // A window that refused to open has said why in its one box.
    if (!m_openingRefused) {
        if (locked)
            ShowError(TLockWatch::TryAgainText());
        else
            ShowError(QStringLiteral("Diese Funktion kann nicht aufgerufen werden, weil die dafuer benoetigten Daten "
                                     "nicht vorhanden oder fehlerhaft sind."));
    }
    m_failed = true;
    try {
        FormClose();
    } catch (...) {
    }
    hide();
    deleteLater();
}

void TChildForm::waitForTables()
{
    m_waitingForTables = true;
    // Greyed as it is, the window shows its tool bar whole (its buttons are
    // there before its tables).
    FitWorkToToolBar();
    // Nothing of the window works before its tables are open but closing it.
    WorkPanel->setEnabled(false);
    for (QAction *a : findChildren<QAction *>()) {
        if (a == miClose || a == miHIlfeKontext || !a->isEnabled())
            continue;
        a->setEnabled(false);
        m_actionsOffWhileWaiting.append(a);
    }
    TLockWatch::ShowInStatusLine(this, TLockWatch::OpeningText());
    m_waitConnection = connect(&TLockWatch::Instance(), &TLockWatch::released, this,
                               [this] { runGuarded([this] { tablesReadable(); }); });
    TLockWatch::Instance().Watch();
}

void TChildForm::tablesReadable()
{
    if (!m_waitingForTables || !openingReadable())
        return; // still locked: watched again
    m_waitingForTables = false;
    disconnect(m_waitConnection);
    WorkPanel->setEnabled(true);
    for (const QPointer<QAction> &a : std::as_const(m_actionsOffWhileWaiting))
        if (a)
            a->setEnabled(true);
    m_actionsOffWhileWaiting.clear();
    TLockWatch::ClearFromStatusLine(this, TLockWatch::OpeningText());
    openTables();
    if (!m_failed && isVisible())
        FocusWindow();
}

bool TChildForm::DataReadable()
{
    if (m_waitingForTables)
        return false;
    if (openingReadable())
        return true;
    TLockWatch::ShowInStatusLine(this, TLockWatch::TryAgainText());
    return false;
}

void TChildForm::InitView()
{
    ResetLayoutOnClose = false;
    LoadGridLayout();
    GridLayoutLoaded();
}

// ---- Actions and caption -------------------------------------------------------------------
void TChildForm::UpdateActions()
{
    const db::DataSetState s = ChildDB.State();
    const bool browse = s == db::dsBrowse;
    const bool editing = s == db::dsEdit || s == db::dsInsert;
    const bool active = ChildDB.Active();
    for (QAction *a : {miReport, miSuchen, miInsert, miDelete})
        a->setEnabled(browse);
    fld_indexname->setEnabled(browse);
    // A text typed into a cell whose edit could not start yet (another
    // desk's lock) is a change as well: Enter saves it, which starts the
    // edit again, and "Zuruecksetzen" drops it.
    const bool typed = active && browse && RecordChanged();
    miCancel->setEnabled(editing || typed);
    miPost->setEnabled(editing || typed);
    const int recNo = active ? ChildDB.RecNo() : -1;
    const bool atStart = !active || ChildDB.IsEmpty() || s == db::dsInsert || recNo <= 1;
    const bool atEnd = !active || ChildDB.IsEmpty() || s == db::dsInsert || recNo >= ChildDB.RecordCount();
    miFirst->setEnabled(!atStart);
    miPrior->setEnabled(!atStart);
    miNext->setEnabled(!atEnd);
    miLAst->setEnabled(!atEnd);
    miView->setEnabled(miReport->isEnabled());
    miOptions->setEnabled(miReport->isEnabled());
    // An edit or a new record as the program proposed it is no change yet.
    SetModified(active && RecordChanged());
    for (QAction *a : {miDruckerReport, miPublishReport, miReportEnde})
        a->setEnabled(true);
    SetCaption();
    UpdatePostHint();
}

void TChildForm::SetCaption()
{
    TChildFormAllg::SetCaption();
    if (!IsReportMode() && ChildDB.Active() && ChildDB.State() == db::dsInsert)
        setWindowTitle(windowTitle() + QLatin1Char(' ') + Translate(QStringLiteral(" [Neueingabe]")).trimmed());
}

void TChildForm::RefreshData()
{
    TChildFormAllg::RefreshData();
    // "Aktualisieren" while typing: the records being edited are read
    // again in place and keep what was typed (their Refresh leaves them).
    if (db::KeepEditsOnRefresh::Active()) {
        QList<db::DataSet *> edited{&ChildDB};
        for (const QPointer<TPmDBGrid> &grid : std::as_const(m_grids))
            if (grid && grid->DataSet() && !edited.contains(grid->DataSet()))
                edited << grid->DataSet();
        for (db::DataSet *ds : std::as_const(edited))
            ReadEditedRowAgain(*ds);
    }
    if (ChildDB.Active())
        ChildDB.Refresh();
}

bool TChildForm::CanLeaveRecord()
{
    const bool editing = ChildDB.Active() && (ChildDB.State() == db::dsEdit || ChildDB.State() == db::dsInsert);
    if (editing && !Modified() && !RecordChanged()) {
        try {
            CancelRecord();
        } catch (...) {
            return false;
        }
        return true;
    }
    // Typed while a continuous entry ran: the mark was not set on the way.
    if (editing && !Modified())
        SetModified(true);
    return TChildFormAllg::CanLeaveRecord();
}

void TChildForm::FocusFirstField()
{
    if (!Grid)
        return;
    const int col = Grid->FirstEditableColumn();
    if (col > 0 && ChildDB.Active())
        Grid->SelectField(Grid->Column(col - 1).FieldName);
    Grid->setFocus();
}

void TChildForm::FocusWindow()
{
    if (Grid)
        Grid->setFocus();
    else
        TChildFormAllg::FocusWindow();
}

// ---- Record commands ------------------------------------------------------------------------
void TChildForm::CancelRecord()
{
    if (Grid)
        Grid->DropEditor(); // an open cell editor goes with the record
    ChildDB.Cancel();
    Binding.LoadControls();
}

void TChildForm::PostRecord()
{
    ChildSrcUpdateData();
    if (Grid)
        Grid->CommitEditor(); // the text in an open cell editor belongs to the record
    Binding.UpdateRecord();
    // The next record of a continuous entry, opened by the program, is no
    // record while nobody typed into it: saving it ends the entry instead
    // of storing what the program proposed. (A record the user asked for
    // with "Neu" is saved, its proposals checked as typed values are.)
    if (ChildDB.State() == db::dsInsert && m_nextOfEntry && !RecordChanged()) {
        CancelRecord();
        return;
    }
    ChildDB.Post();
}

void TChildForm::InsertRecord()
{
    ChildDB.Append();
}

void TChildForm::DeleteRecord()
{
    ChildDB.Delete();
}

template <typename F>
void TChildForm::navigate(F move)
{
    if (!CanLeaveRecord())
        return;
    try {
        // a record not read yet while another desk writes: the cursor stays
        MoveForUser(this, ChildDB, move);
    } catch (const db::EDBEngineError &e) {
        DbErrorText(e, ChildDB.TableName());
        silentAbort();
    }
}

void TChildForm::miFirstClick()
{
    navigate([this] { ChildDB.First(); });
}

void TChildForm::miPriorClick()
{
    navigate([this] { ChildDB.Prior(); });
}

void TChildForm::miNextClick()
{
    navigate([this] { ChildDB.Next(); });
}

void TChildForm::miLAstClick()
{
    navigate([this] { ChildDB.Last(); });
}

// ---- Record events ---------------------------------------------------------------------------
void TChildForm::ChildSrcUpdateData()
{
    if (Posting) {
        Posting = false;
        return;
    }
    if (!CanLeaveRecord())
        silentAbort();
}

void TChildForm::ChildDBBeforeInsert()
{
    if (Inserting)
        return;
    if (tbInsert->isHidden() || !tbInsert->isEnabled() || !miInsert->isEnabled())
        silentAbort();
    Inserting = true;
}

void TChildForm::ChildDBNewRecord()
{
    UpdateActions();
    FocusFirstField();
}

void TChildForm::ChildDBBeforePost()
{
    Inserting = ChildDB.State() == db::dsInsert;
    BeforePostCheck();
}

void TChildForm::ChildDBAfterPost()
{
    ChildDB.FlushBuffers();
    ChildDB.Refresh();
    if (Inserting) {
        ChildDB.Append();
        m_nextOfEntry = ChildDB.State() == db::dsInsert;
    }
    UpdateActions();
}

void TChildForm::ChildDBAfterCancel()
{
    SetModified(false);
    if (std::exchange(m_droppingNewRecord, false))
        backToRecordBeforeInsert();
    if (Inserting) {
        Inserting = false;
        SetCaption();
        UpdateActions();
    }
}

// The cursor ends where it stood when the new record was begun (the record
// just saved, in a continuous entry), whatever moved it while the new row
// went away (the grid lets its current row follow the row removed), so that
// the next click or key of the user starts from the record shown.
void TChildForm::backToRecordBeforeInsert()
{
    const db::Bookmark before = std::exchange(m_beforeInsert, db::Bookmark{});
    if (!before.isValid() || !ChildDB.Active() || ChildDB.GetBookmark() == before || !ChildDB.BookmarkValid(before))
        return;
    MoveForUser(this, ChildDB, [&] { ChildDB.GotoBookmark(before); });
}

void TChildForm::ChildSrcDataChange()
{
    if (!Inserting)
        UpdateActions();
    else
        SetModified(ChildDB.Active() && RecordChanged());
}

void TChildForm::ChildSrcStateChange()
{
    if (!Inserting) {
        UpdateActions();
    } else {
        SetCaption();
        SetModified(ChildDB.Active() && RecordChanged());
    }
}

void TChildForm::ChildDBBeforeDelete()
{
    if (tbDelete->isHidden() || !tbDelete->isEnabled())
        silentAbort();
    BeforeDeleteCheck();
}

// A refusal because another desk changed or deleted the row is tried again
// only on the same record (RowConflict.h); otherwise the user is told and
// keeps what he typed.
db::DataAction TChildForm::ChildDBPostError(db::DataSet &dataSet, const db::EDatabaseError &error)
{
    return AnswerEditError(dataSet, error, m_conflictRetries[&dataSet], MaxConflictRetries);
}

void TChildForm::HookEditErrors(db::DataSet &table)
{
    // each edit and each post of the table may be tried again once
    table.BeforeEdit.add([this](db::DataSet &ds) { m_conflictRetries[&ds] = 0; });
    table.BeforePost.add([this](db::DataSet &ds) { m_conflictRetries[&ds] = 0; });
    table.OnPostError = [this](db::DataSet &ds, const db::EDatabaseError &e) { return ChildDBPostError(ds, e); };
    table.OnEditError = [this](db::DataSet &ds, const db::EDatabaseError &e) { return ChildDBEditError(ds, e); };
}

db::DataAction TChildForm::ChildDBEditError(db::DataSet &dataSet, const db::EDatabaseError &error)
{
    return ChildDBPostError(dataSet, error);
}

// ---- Sort order and column layout ----------------------------------------------------------
void TChildForm::fld_indexnameChange()
{
    if (Creating)
        return;
    if (Grid)
        Grid->MarkSortColumns();
}

void TChildForm::SaveGridLayout()
{
    if (!Grid)
        return;
    IniFile ini(SettingsFileName());
    Grid->SaveLayout(ini, SectionName());
    fld_indexname->WriteLastIndex(ini, SectionName());
    ini.save();
}

void TChildForm::LoadGridLayout()
{
    if (!Grid)
        return;
    const IniFile ini(SettingsFileName());
    Grid->LoadLayout(ini, SectionName());
    fld_indexname->ReadLastIndex(ini, SectionName());
}

void TChildForm::ResetGridLayout()
{
    if (!Grid)
        return;
    {
        IniFile ini(SettingsFileName());
        ini.eraseSection(SectionName());
        ini.save();
    }
    SaveWindowState();
    Grid->RestoreDesignLayout();
}

void TChildForm::miResetColumnsClick()
{
    ResetLayoutOnClose = AskOkCancel(windowTitle(),
                                     QStringLiteral("Zum Zuruecksetzen auf das Standard-Layout wird die Maske geschlossen."));
    if (ResetLayoutOnClose)
        close();
}

void TChildForm::ToggleColumn(QAction *item, bool &shown, const QString &fieldName)
{
    item->setCheckable(true);
    item->setChecked(!item->isChecked());
    shown = item->isChecked();
    if (Grid)
        Grid->ShowColumn(fieldName, shown);
}

void TChildForm::SaveStateAndUnregister()
{
    // A window whose tables never opened keeps the stored layout of its columns.
    if (!m_tablesOpened) {
        TChildFormAllg::SaveStateAndUnregister();
        return;
    }
    if (ResetLayoutOnClose)
        ResetGridLayout();
    else if (Grid && Grid->ColumnResize())
        SaveGridLayout();
    else
        ResetGridLayout();
    TChildFormAllg::SaveStateAndUnregister();
}

// ---- Report records --------------------------------------------------------------------------
void TChildForm::BuildReport()
{
    // The report reads the data as it is now, other windows' posts included.
    if (RptDB.Active())
        RptDB.Refresh();
    if (ReportMemDB.Active())
        ReportMemDB.Close();
    ReportMemDB.Open();
}

void TChildForm::NewIdNr()
{
    try {
        ReportMemDB.Append();
        ReportMemDB.FieldByName(QStringLiteral("IdNr")).SetValue(RptDB.Fields(0).Value());
        ReportMemDB.Post();
    } catch (const std::exception &) {
        try {
            ReportMemDB.Cancel();
        } catch (...) {
        }
    }
}

void TChildForm::FillLabels()
{
    if (!LabelPrintOut || !ReportMemDB.Active())
        return;
    for (ReportMemDB.First(); !ReportMemDB.Eof(); ReportMemDB.Next()) {
        LabelPrintOut->NextLabel();
        FillOneLabel();
    }
}

void TChildForm::miReportEndeClick()
{
    try {
        ReportMemDB.Close();
        if (ChildDB.Active())
            ChildDB.Refresh();
    } catch (const std::exception &) {
    }
    TChildFormAllg::miReportEndeClick();
}

std::vector<int> TChildForm::ReportIds()
{
    std::vector<int> ids;
    if (!ReportMemDB.Active())
        return ids;
    ids.reserve(std::size_t(ReportMemDB.RecordCount()));
    for (ReportMemDB.First(); !ReportMemDB.Eof(); ReportMemDB.Next())
        ids.push_back(ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger());
    return ids;
}

void TChildForm::WriteInterfaceFile()
{
    try {
        TWarteBox box(MainWindow(), TransferCaption, TransferText);
        if (MainFormUtil) {
            box.show();
            box.repaint();
        }
        // Written beside the target and put in place whole: a failed run
        // leaves the earlier file as it was.
        if (!UrAppCfg)
            throw std::logic_error("interface file written without the settings object");
        const TInterfaceOptions options = InterfaceOptions(*UrAppCfg, ChildDBReport->CSVType, XmlListName());
        TInterfaceFileOut out(ChildDBReport->InterfaceFileName(), options.Format, options.XmlList);
        QString header;
        if (!options.IsXml())
            InterfaceHeaderLine(options, header);
        out.Begin(header);
        if (!ReportMemDB.Active())
            ReportMemDB.Open();
        box.SetRange(1, ReportMemDB.RecordCount());
        int n = 0;
        ReportMemDB.First();
        while (!ReportMemDB.Eof()) {
            box.SetText(QString::number(++n));
            box.StepIt();
            QString line;
            InterfaceDataLine(options, line);
            out.WriteRecord(line);
            ReportMemDB.Next();
        }
        out.Finish();
    } catch (const ESilentAbort &) {
        throw;
    } catch (const EUserError &e) {
        InterfaceWritten = false;
        ShowError(e.message());
    } catch (const std::exception &) {
        InterfaceWritten = false;
        ShowError(QStringLiteral("Laufwerk nicht bereit"));
    }
}

// ---- Recipients ------------------------------------------------------------------------------
void TChildForm::DefineRecipientsTable(db::MemTable &recipients)
{
    recipients.AddField(QStringLiteral("Name"), db::FieldType::String, 24);
    recipients.AddField(QStringLiteral("EMail"), db::FieldType::String, 40);
    recipients.AddField(QStringLiteral("OrtAbk"), db::FieldType::String, 50);
    recipients.AddField(QStringLiteral("HTMDatei"), db::FieldType::String, 100);
    recipients.AddField(QStringLiteral("ClubNr"), db::FieldType::Integer);
}

QStringList TChildForm::ReportWrittenFiles() const
{
    return ActiveReportGrid ? ActiveReportGrid->WrittenFiles : QStringList();
}

void TChildForm::addRecipients(db::DataSet &club, db::DataSet &adress, db::MemTable &recipients, int clubNr,
                               const QString &htmFile)
{
    const QString ortAbk = ClubTextOrtFirst(club);
    for (const char *field : {"AdressIdNr", "AdressIdNr2", "AdressIdNr3"}) {
        const int id = FieldAsIntDef(club.FieldByName(QLatin1String(field)));
        if (id <= 0 || !adress.Locate(QStringLiteral("IdNr"), id))
            continue;
        const QString mail = adress.FieldByName(QStringLiteral("EMail")).AsString().trimmed();
        if (mail.isEmpty())
            continue;
        recipients.Append();
        recipients.FieldByName(QStringLiteral("Name")).SetAsString(adress.FieldByName(QStringLiteral("Name")).AsString());
        recipients.FieldByName(QStringLiteral("EMail")).SetAsString(mail);
        recipients.FieldByName(QStringLiteral("ClubNr")).SetAsInteger(clubNr);
        recipients.FieldByName(QStringLiteral("OrtAbk")).SetAsString(ortAbk);
        recipients.FieldByName(QStringLiteral("HTMDatei")).SetAsString(htmFile);
        recipients.Post();
    }
}

QList<int> TChildForm::ReportSectionStarts() const
{
    QList<int> starts;
    const TReportGrid *grid = ActiveReportGrid;
    if (!grid)
        return starts;
    // as the HTML file writer cuts the pages (page breaks and keep-together
    // rows are no rows of the file)
    for (int i = 0; i < grid->Rows.Count(); ++i)
        if (grid->Rows.Kind(i) == grid->HTMPageKind)
            starts << i;
    return starts;
}

QMap<int, QString> TChildForm::ClubPageFiles(const QList<QPair<int, int>> &clubRows) const
{
    // Section of each listed record: the last section starting at or before
    // its row (rows before the first section title are on the first page).
    const QList<int> starts = ReportSectionStarts();
    const auto sectionOf = [&starts](int row) {
        int s = 0;
        for (int i = 0; i < starts.size(); ++i)
            if (starts[i] <= row)
                s = i;
        return s;
    };
    QMap<int, QSet<int>> clubsOfSection;
    QMap<int, QSet<int>> sectionsOfClub;
    for (const auto &[clubNr, row] : clubRows) {
        const int s = sectionOf(row);
        clubsOfSection[s].insert(clubNr);
        sectionsOfClub[clubNr].insert(s);
    }
    const QStringList files = ReportWrittenFiles();
    QString folder;
    if (!files.isEmpty()) {
        const QString &first = files.first();
        const qsizetype slash = qMax(first.lastIndexOf(u'/'), first.lastIndexOf(u'\\'));
        folder = slash >= 0 ? first.left(slash + 1) : QString();
    }
    QMap<int, QString> result;
    for (auto it = sectionsOfClub.cbegin(); it != sectionsOfClub.cend(); ++it) {
        // only a page that lists this club alone; a club spread over several
        // pages or sharing one gets none rather than anything of another club
        if (it.value().size() != 1)
            continue;
        const int s = *it.value().cbegin();
        if (clubsOfSection.value(s).size() != 1)
            continue;
        if (starts.isEmpty()) {
            if (!files.isEmpty())
                result.insert(it.key(), files.first());
            continue;
        }
        const QString page = files.value(s + 1);
        if (!page.isEmpty())
            result.insert(it.key(), QFileInfo(page).isAbsolute() ? page : folder + page);
    }
    return result;
}

void TChildForm::CollectClubRecipients(db::DataSet &club, db::DataSet &report, db::DataSet &adress,
                                       db::MemTable &recipients)
{
    recipients.Close();
    recipients.Open();
    QList<QPair<int, int>> clubRows;
    QList<int> order;
    ReportMemDB.First();
    while (!ReportMemDB.Eof()) {
        const int id = ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
        if (report.Locate(QStringLiteral("IdNr"), id)) {
            const int clubNr = FieldAsIntDef(report.FieldByName(QStringLiteral("ClubNr")));
            clubRows.append({clubNr, FieldAsIntDef(ReportMemDB.FieldByName(QStringLiteral("Zeile")))});
            if (!order.contains(clubNr))
                order << clubNr;
        }
        ReportMemDB.Next();
    }
    const QMap<int, QString> files = ClubPageFiles(clubRows);
    for (int clubNr : order)
        if (club.Locate(QStringLiteral("ClubNr"), clubNr))
            addRecipients(club, adress, recipients, clubNr, files.value(clubNr));
}

void TChildForm::CollectFeeRecipients(db::DataSet &club, db::DataSet &, db::DataSet &adress,
                                      db::MemTable &recipients)
{
    recipients.Close();
    recipients.Open();
    QList<QPair<int, int>> clubRows;
    QList<int> order;
    ReportMemDB.First();
    while (!ReportMemDB.Eof()) {
        const int clubNr = ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
        clubRows.append({clubNr, FieldAsIntDef(ReportMemDB.FieldByName(QStringLiteral("Zeile")))});
        if (!order.contains(clubNr))
            order << clubNr;
        ReportMemDB.Next();
    }
    const QMap<int, QString> files = ClubPageFiles(clubRows);
    for (int clubNr : order)
        if (club.Locate(QStringLiteral("ClubNr"), clubNr))
            addRecipients(club, adress, recipients, clubNr, files.value(clubNr));
}

} // namespace rdesk
