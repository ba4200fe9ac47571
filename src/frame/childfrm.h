#pragma once
// The child window bound to one main table of the event: a grid
// (`TPmDBGrid`) over `ChildDB`, the sort-order chooser `fld_indexname`,
// continuous entry of new records, the database errors of editing, the
// column layout kept per window class, the list of the records of a report
// (`ReportMemDB`) and the generic interface-file writer.
//
// A window derives from it, sets up its .ui form in `WorkContent` in its
// constructor and fills in the hooks:
// - AttachTables: binds ChildDB (and RptDB, further tables) to the event
//   (TUrWKDaten::AttachTable) and sets `Grid`;
// - OpenTables: index names, then OpenTable of each table;
// - InitView: EventName, DeleteQuestion, the sort orders, then the inherited
//   InitView (column layout);
// - BeforePostCheck / BeforeDeleteCheck: record rules (message, silent abort);
// - BuildReport: the inherited one first (empties ReportMemDB), then the rows
//   of the report grid and NewIdNr for each record listed.
// The controls of the .ui form that name a `Field` are bound to ChildDB (or
// the table named in "DataTable", see `BindTable`) after OpenTables.

#include "frame/PmDBBinding.h"
#include "frame/childfrmAllg.h"
#include "platform/db/MemTable.h"
#include "platform/db/Table.h"

#include <QHash>
#include <QPointer>

#include <vector>
#include <QMap>

namespace rdesk {

class TPmDBGrid;
class TPmDBIndexCombobox;

class TChildForm : public TChildFormAllg
{
    Q_OBJECT

public:
    TChildForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TChildForm() override;

    // ---- Components and fields -------------------------------------------------
    db::Table ChildDB;
    db::Table RptDB;
    db::MemTable ReportMemDB;            // field IdNr: the records of the report, in order
    // The IdNr of every record of the report last built, in order.
    std::vector<int> ReportIds();
    TPmDBIndexCombobox *fld_indexname = nullptr;
    TPmDBGrid *Grid = nullptr;
    TPmDBBinding Binding;
    bool ResetLayoutOnClose = false;
    // How often a post or edit refused because another user changed the
    // record is refreshed and tried again before the conflict is reported.
    int MaxConflictRetries = 1;

    // ---- Virtual operations -------------------------------------------------------
    virtual void PreCreate() {}
    virtual void InitView();
    virtual void AttachTables() {}
    virtual void OpenTables() {}
    virtual void NewIdNr();
    virtual void SaveGridLayout();
    virtual void LoadGridLayout();
    virtual void ResetGridLayout();
    virtual void GridLayoutLoaded() {}
    // The database files the window's tables open in, which must be readable
    // before it opens them (else it waits for another desk's lock): the main
    // table's; a window with tables in another file as well adds it.
    virtual QStringList OpeningDatabases() const { return {ChildDB.DatabaseName()}; }
    // The record being edited has changes that leaving it would lose: those
    // of ChildDB; a window that edits rows of another table with its record
    // adds theirs.
    virtual bool RecordModified() const { return ChildDB.Modified(); }
    // The user changed the record being edited: its changed fields
    // (RecordModified), a changed row of another table edited in one of the
    // window's grids, or a text typed into a cell editor or a bound control
    // and not written yet. A record without any, a new one as the program
    // proposed it included, is not asked about when it is left.
    bool RecordChanged() const;
    // Flips the item's check mark, `shown` := the new state, shows or hides
    // the grid column of the field.
    void ToggleColumn(QAction *item, bool &shown, const QString &fieldName);
    // A further table for the controls whose "DataTable" names it.
    void BindTable(const QString &name, db::DataSet *table) { m_bindTables.insert(name, table); }

    void CreateChild() override;
    void UpdateActions() override;
    void SetCaption() override;
    void RefreshData() override;
    // A record nobody changed is left without a question (and ends: a new
    // one is dropped); otherwise the question of the base.
    bool CanLeaveRecord() override;
    void FocusFirstField() override;
    void FocusWindow() override;
    void CancelRecord() override;
    void PostRecord() override;
    void InsertRecord() override;
    void DeleteRecord() override;
    void BuildReport() override;
    void FillLabels() override;
    void WriteInterfaceFile() override;
    void SaveStateAndUnregister() override;
    void miFirstClick() override;
    void miPriorClick() override;
    void miNextClick() override;
    void miLAstClick() override;
    void miReportEndeClick() override;

    // ---- Record events (windows with own tables call them from theirs) -----------
    virtual void ChildSrcDataChange();
    virtual void ChildSrcStateChange();
    // The grid or an editor is about to leave or post a modified record.
    virtual void ChildSrcUpdateData();
    virtual void ChildDBBeforeInsert();
    virtual void ChildDBBeforePost();
    virtual void ChildDBAfterPost();
    virtual void ChildDBAfterCancel();
    virtual void ChildDBBeforeDelete();
    virtual void ChildDBNewRecord();
    virtual db::DataAction ChildDBPostError(db::DataSet &dataSet, const db::EDatabaseError &error);
    virtual db::DataAction ChildDBEditError(db::DataSet &dataSet, const db::EDatabaseError &error);
    // The error handlers of ChildDB for a further table of the window (the
    // rows of the current record): a refusal for a row another desk changed
    // is tried again once per edit or post of that table.
    void HookEditErrors(db::DataSet &table);
    void miResetColumnsClick();
    void fld_indexnameChange();

    // ---- Recipients of e-mailed reports ----------------------------------------------
    // Fields Name, EMail, OrtAbk, HTMDatei, ClubNr.
    static void DefineRecipientsTable(db::MemTable &recipients);
    // One recipient per e-mail address of the clubs of the report's records.
    // A club's file is the page of the published report that lists this club
    // alone; a club whose records share a page with another club's, or spread
    // over several pages, gets no file (never another club's page).
    void CollectClubRecipients(db::DataSet &club, db::DataSet &report, db::DataSet &adress,
                               db::MemTable &recipients);
    // The fees report: ReportMemDB holds club numbers, one page per club.
    void CollectFeeRecipients(db::DataSet &club, db::DataSet &team, db::DataSet &adress,
                              db::MemTable &recipients);
    // E-mails its own page of the current report to each club: the HTML
    // files (one per page), the recipients (the fees window, help context
    // 2060, lists clubs; the others teams or runners with table B = the
    // report's table), the recipient dialog and the sending window. (Made
    // in frame/PmEmailSend.cpp beside the sending window, which is a list
    // window itself: this unit does not include it.)
    void SendEMails(int helpContext, db::DataSet &tableA, db::DataSet &tableB, db::DataSet &adress,
                    db::MemTable &recipients);
    // Rows of the active report that start a page file.
    QList<int> ReportSectionStarts() const;
    // The page file of each club that has one of its own: (club, report row
    // of one of its records) pairs in, club -> full file name out.
    QMap<int, QString> ClubPageFiles(const QList<QPair<int, int>> &clubRows) const;
    // The files the last publish of the active report wrote (first file, then one per page).
    virtual QStringList ReportWrittenFiles() const;

    // Number of conflicts refreshed for the post or edit of ChildDB under way.
    int ConflictRetries() const { return m_conflictRetries.value(&ChildDB); }

    // True while another desk's lock keeps the window from opening its
    // tables: it is shown, says that it waits, and opens them once the lock
    // is gone.
    bool WaitingForTables() const { return m_waitingForTables; }
    // Every file of the window's tables (OpeningDatabases) can be read now
    // (a moment's wait at most each).
    bool DataReadable() override;

protected:
    bool TablesWaiting() const override { return m_waitingForTables; }
    // Ends the opening of the window (from OpenTables) with `message` as its
    // one box, for a task it cannot take on now (the draw while another desk
    // has the event open) or without rows it needs (the teams without
    // categories, an empty archive): no word of missing or damaged data
    // follows.
    [[noreturn]] void RefuseOpening(const QString &message);

private:
    void hookTables();
    // Every grid of the window marks the record changed at the first key
    // typed into a cell (and unchanged when its editor closes on nothing);
    // the main grid asks the window's record on Escape.
    void watchGrids();
    // Opens the tables and sets up the view; on failure the message and the
    // window closes.
    void openTables();
    void openingFailed(bool locked);
    // Every file of OpeningDatabases can be read now (a moment's wait at most each).
    bool openingReadable() const;
    void waitForTables();
    void tablesReadable();
    void addRecipients(db::DataSet &club, db::DataSet &adress, db::MemTable &recipients, int clubNr,
                       const QString &htmFile);
    template <typename F> void navigate(F move);
    // After a new record was dropped: back to the record that was current
    // before it was begun, when anything moved the cursor meanwhile.
    void backToRecordBeforeInsert();

    QHash<QString, db::DataSet *> m_bindTables;
    // Every grid of the window (found once its tables are open).
    QList<QPointer<TPmDBGrid>> m_grids;
    QHash<const db::DataSet *, int> m_conflictRetries; // per table, for its edit or post under way
    // The record current when the last new record was begun, and whether the
    // cancel under way drops a new record.
    db::Bookmark m_beforeInsert;
    bool m_droppingNewRecord = false;
    // The new record is the next one of a continuous entry, which the
    // program opened itself after a save.
    bool m_nextOfEntry = false;
    bool m_waitingForTables = false;
    bool m_tablesOpened = false;
    bool m_openingRefused = false;
    QList<QPointer<QAction>> m_actionsOffWhileWaiting;
    QMetaObject::Connection m_waitConnection;
};

} // namespace rdesk
