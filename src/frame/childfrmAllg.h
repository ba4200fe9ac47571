#pragma once
// The base of every list and edit window that the main window opens.
//
// A child window has two modes:
// - work mode: its own panel `WorkPanel` (the window's .ui form is set up in
//   `WorkContent`), the edit menu `mn_Bearbeiten` and the edit tool bar
//   `mntb_bearbeiten`; the record commands (new, delete, save, undo, first ..
//   last, search, refresh) call virtual hooks;
// - report mode: the report preview `ChildDBReport` with the report menu
//   `mn_Report` and the report tool bar `mntb_Report`.
//
// Creation runs in two steps: the constructor builds the components (the
// subclass's constructor then sets up its .ui form in `WorkContent`), and
// `CreateChild` (run by the first show, or called directly by tests and
// automatic work) translates, places, registers the window and, in
// `TChildForm`, opens its tables. A window created without `IMainFormUtil`
// is never shown by itself.
//
// The window keeps its rectangles and label layout in the settings file, in
// a section named after its class: "Work", "Report" ("[left,top,width,
// height]") and "LayoutFile".

#include "data/WKInterface.h"
#include "frame/mainAllg.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <exception>
#include <functional>
#include <memory>

class QAction;
class QLabel;
class QMenu;
class QMenuBar;
class QSpinBox;
class QToolButton;

namespace rdesk {

class IniFile;
class TReportGrid;
class TReportPreview;
class TLabelPrintOut;
class THTMLWriter;
class TWebServer;

// A window rectangle as the settings keep it; -1 = not known.
struct TWinRect
{
    int Left = -1;
    int Top = -1;
    int Width = -1;
    int Height = -1;
    bool HasPosition() const { return Left >= 0 && Top >= 0; }
    bool operator==(const TWinRect &) const = default;
};
// "[%d,%d,%d,%d]" and back; reading removes one pair of (), [] or {} and takes
// up to four comma-separated integers, a missing or bad one stays -1.
QString RectToText(const TWinRect &r);
TWinRect RectFromText(const QString &text);

class TChildFormAllg : public QMainWindow, public IMainFormChild
{
    Q_OBJECT

public:
    TChildFormAllg(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TChildFormAllg() override;

    // The section of the settings file (the class name without namespace).
    QString SectionName() const;
    // Runs the creation once (first show, or directly); true when the window
    // is usable (false: it reported a failure and closes itself).
    bool EnsureCreated();
    bool IsReportMode() const;

    // ---- Virtual operations ------------------------------------------------
    virtual void CreateChild();
    virtual void PlaceWindow();
    // The height the window's content may take below where it stands: what
    // the screen and the main window's work area leave (PlaceWindow keeps a
    // sizeable window within it).
    int HeightBelow() const;
    virtual void AdjustWidth(int w);
    virtual void SetSizeConstraints(bool workMode);
    // Widens the work mode window to what its tool bar and menu bar need once
    // the window has shown or hidden its own buttons and items, so that none
    // is cut (a window of fixed size keeps the new width; a sizeable one may
    // be made narrower).
    void FitWorkToToolBar();
    virtual void RememberWorkPanelSize();
    virtual void UpdatePostHint();
    virtual void LoadWindowState();
    virtual void TranslateForm();
    virtual void UpdateActions();
    virtual void SetCaption();
    virtual void RefreshData();
    virtual bool CanLeaveRecord();
    virtual void FocusFirstField() {}
    virtual void BeforePostCheck() {}
    virtual void BeforeDeleteCheck() {}
    virtual void CancelRecord() {}
    virtual void PostRecord() {}
    virtual void InsertRecord() {}
    virtual void DeleteRecord() {}
    virtual void CloseTables() {}
    virtual void SaveStateAndUnregister();
    virtual void SwitchToWorkMode();
    virtual void CreateRangeDialog() {}
    virtual bool AskReportRange() { return true; }
    virtual bool InterfaceOption() { return false; }
    virtual void SwitchToReportMode();
    virtual void RefreshReport();
    virtual void LoadReportLayout();
    virtual void PrepareReport() {}
    virtual void BuildReport() {}
    virtual void ReportRowHook(QString &text) { text.clear(); }
    // Labels: the label dialog (unless AskLabelDialog is off), then
    // FillLabels into LabelPrintOut and the print.
    virtual void PrintLabels();
    // Prints the labels with the layout file `chosen` (empty: the window's
    // `LayoutFile`), as "Etiketten" does once its dialog is answered.
    void PrintLabelsWith(const QString &chosen);
    virtual void FillLabels() {}
    virtual void FillOneLabel() {}
    virtual void WriteInterfaceFile() {}
    // Interface files: the format line (CSV/SSD) and the current record's line,
    // or for IOF XML its fragment, written as `options` say (kind of the
    // report grid, separators of the settings, the window's XML list). The
    // file writes the XML document frame of XmlListName.
    virtual void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
    {
        Q_UNUSED(options);
        text.clear();
    }
    virtual void InterfaceDataLine(const TInterfaceOptions &options, QString &text)
    {
        Q_UNUSED(options);
        text.clear();
    }
    // The IOF XML list the window's interface file is ("EntryList",
    // "StartList", "ResultList"); empty when it writes none.
    virtual QString XmlListName() const { return QString(); }
    virtual void SaveWindowState();
    virtual void ConfigureReportGrid();
    virtual void FocusWindow();
    virtual void SetStatusPanel1(const QString &text);
    virtual void SetStatusPanel0(const QString &text);
    // True when the window's data can be read now; otherwise (another desk
    // holds the event locked) the status line says so and the command that
    // asked ("Neu", "Aktualisieren") does not run. `TChildForm` asks its
    // main table's file.
    virtual bool DataReadable() { return true; }

    // ---- Commands (menu items and tool buttons run them guarded) ------------
    // "Bericht": CanLeaveRecord, then StartReport.
    void miReportClick();
    // A report command: `ask` (the range dialog) and, when it says yes,
    // `run` (the report mode, a label print). Under another desk's lock the
    // command waits a moment only (BriefLockWaitMs): when the window's data
    // cannot be read (DataReadable), or the range dialog cannot read what it
    // shows (TRangeDialog), the status line says that another desk writes
    // and that the command can be run again, and no dialog shows.
    void RunReportCommand(const std::function<bool()> &ask, const std::function<void()> &run);
    // ... whose `run` is ShowReportBriefly.
    void RunReportCommand(const std::function<bool()> &ask);
    // SwitchToReportMode, the report built with a moment's wait for another
    // desk's lock. A report the lock stopped is not shown: the window stays
    // in (goes back to) work mode and its status line says that the command
    // can be run again (a lock that came only while the rows were read says
    // so in a box too).
    void ShowReportBriefly();
    // True when the last build of the report met another desk's lock (its
    // rows were put back as they were before it).
    bool ReportStoppedByLock() const { return m_reportStoppedByLock; }
    // RunReportCommand with AskReportRange.
    void StartReport() { RunReportCommand([this] { return AskReportRange(); }); }
    // "Aktualisieren": RefreshData, unless the data cannot be read now. A
    // record being typed into is not saved by it: it is read again in
    // place and keeps what was typed (db::KeepEditsOnRefresh), so that the
    // box of a refused edit ("Bitte Aktualisieren druecken und nochmal
    // versuchen") is answered by doing what it says.
    void miRefreshClick();
    virtual void miSuchenClick() {}
    virtual void miFirstClick() {}
    virtual void miPriorClick() {}
    virtual void miNextClick() {}
    virtual void miLAstClick() {}
    void miInsertClick();
    void miDeleteClick();
    void miPostClick();
    void miCancelClick() { CancelRecord(); }
    void miHIlfeKontextClick();
    void miCloseClick() { close(); }
    // Closes the window in either mode, as "Alle schliessen" and the end of
    // the program do: an open report is closed first (so the window asks
    // its questions of work mode), then the window closes. False when it
    // stays open (it kept unsaved changes).
    bool CloseInAnyMode() override;
    // "Aktualisieren" of the report: under another desk's lock it waits a
    // moment only and says so; the rows shown stay while the data cannot be
    // read.
    void miReportRefreshClick();
    // Print: the print dialog (unless AskPrintDialog is off), then the report
    // on the layout's printer.
    void miDruckerReportClick();
    // Publish: the publish dialog, then the HTML or text file of the report.
    void miPublishReportClick();
    // Interface file: the interface dialog, then WriteInterfaceFile.
    void miInterfaceReportClick();
    // The upload-target dialog (shown when `ask`), then the upload of the
    // grid's written files.
    void UploadReportFiles(TReportGrid *grid, TWebServer &target, bool ask);
    virtual void miReportEndeClick();
    // Labels and layout editor (childfrmReportTools.cpp).
    // "Etiketten": PrintLabels. "Layout": hides the window, saves the active
    // grid's layout and opens the layout editor on its file; when the editor
    // closes the window shows again with the new layout (ReloadReportLayout).
    void miLabelReportClick() { PrintLabels(); }
    void miReportLayoutClick();
    void ReloadReportLayout();

    // ---- Not virtual ----------------------------------------------------------
    void SetModified(bool value);
    bool Modified() const { return m_modified; }
    void ClearStatusBar();
    QString StatusPanelText(int panel) const;
    void RefreshActiveGrid();

    // ---- Components ---------------------------------------------------------------
    QWidget *WorkPanel = nullptr;
    QWidget *TopPanel = nullptr;
    QWidget *WorkContent = nullptr;      // the window's own .ui form
    QWidget *ControlBar1 = nullptr;
    QWidget *mntb_bearbeiten = nullptr;
    QWidget *mntb_Report = nullptr;
    QMenuBar *mn_Bearbeiten = nullptr;
    QMenuBar *mn_Report = nullptr;
    QMenu *miBearbeiten = nullptr;
    QMenu *miView = nullptr;
    QMenu *miOptions = nullptr;
    QAction *miReport = nullptr, *miRefresh = nullptr, *miSuchen = nullptr;
    QAction *miFirst = nullptr, *miPrior = nullptr, *miNext = nullptr, *miLAst = nullptr;
    QAction *miInsert = nullptr, *miDelete = nullptr, *miPost = nullptr, *miCancel = nullptr;
    QAction *miResetColumns = nullptr, *miHIlfeKontext = nullptr, *miClose = nullptr;
    QAction *miReportRefresh = nullptr, *miDruckerReport = nullptr, *miLabelReport = nullptr;
    QAction *miPublishReport = nullptr, *miInterfaceReport = nullptr, *miReportLayout = nullptr;
    QAction *miReportEnde = nullptr;
    QToolButton *tbReset = nullptr, *tbReport = nullptr, *tbSuchen = nullptr, *tbInsert = nullptr;
    QToolButton *tbDelete = nullptr, *tbPost = nullptr, *tbCancel = nullptr, *tbHilfeKontext = nullptr;
    QToolButton *tbClose = nullptr;
    QToolButton *tbReportRefresh = nullptr, *tbDruckerReport = nullptr, *tbLabelReport = nullptr;
    QToolButton *tbPublishReport = nullptr, *tbInterfaceReport = nullptr, *tbReportLayout = nullptr;
    QToolButton *tbReportEnde = nullptr;
    QSpinBox *fld_ZoomFaktor = nullptr;  // the zoom edit with its up-down buttons
    TReportGrid *ChildDBReport = nullptr;
    TReportPreview *ChildDBReportView = nullptr; // the page preview of ChildDBReport
    THTMLWriter *HTMLWriter = nullptr;           // writes the published HTML files
    TLabelPrintOut *LabelPrintOut = nullptr;     // the label print job while FillLabels runs

    // ---- Fields ------------------------------------------------------------------
    IMainFormUtil *MainFormUtil = nullptr;
    QString WorkCaption;
    QString ReportTitle;
    QString LabelTitle;
    QString EventName;
    QString TransferCaption;
    QString TransferText;
    QString LayoutFile;
    QString DeleteQuestion;
    bool SizeableWork = true;
    int WorkPanelWidth = 0;
    int WorkPanelHeight = 0;
    int DefaultWidth = 0;
    int DefaultHeight = 0;
    TWinRect WorkRect;
    TWinRect ReportRect;
    bool Posting = false;
    bool PrintPageHead = true;
    bool AskLabelDialog = true, AskPrintDialog = true, AskPublishDialog = true, AskInterfaceDialog = true;
    bool Published = false;
    bool InterfaceWritten = false;
    bool Creating = true;
    bool Closing = false;
    bool SwitchingMode = false;
    bool Inserting = false;
    TReportGrid *WorkReportGrid = nullptr;
    TReportGrid *ActiveReportGrid = nullptr;
    QStringList StatusTexts;
    int ReportNumber = 1;
    int HelpContext = 0;                 // help topic; first part of the layout file name

protected:
    void setVisible(bool visible) override;
    void closeEvent(QCloseEvent *event) override;
    // The close query: in work mode CanLeaveRecord; in report mode the report
    // is closed and the window stays (the first close returns to work mode).
    bool FormCloseQuery();
    // Saves the window's state, unregisters it and closes its tables (none
    // while it still waits to open them).
    void FormClose();
    // True while the window waits to open its tables (TChildForm).
    virtual bool TablesWaiting() const { return false; }
    // The window's geometry as a settings rectangle.
    TWinRect Bounds() const;
    void SetBounds(const TWinRect &r);
    // Runs `action` as a command of this window (guarded).
    void Command(QAction *item, void (TChildFormAllg::*handler)());
    // A button of the work tool bar for a command of the window's own, at
    // position `at` of the bar; it follows the command's text, hint and state.
    QToolButton *AddWorkToolButton(QAction *action, const QString &name, int at);

private:
    void buildComponents();
    QToolButton *toolButton(QWidget *bar, QAction *action, const char *name);
    void zoomChanged(int value);
    // Report grid (childfrmReport.cpp).
    void createReportGrid(QWidget *central);
    void showReportGrid(bool on);
    void closeReport();
    void clearReport();
    void showReportStopped(std::exception_ptr error, quint64 lockGiveUpsBefore);

    QLabel *m_panels[2] = {nullptr, nullptr};
    bool m_modified = false;
    bool m_created = false;
    bool m_creating = false;
    bool m_failed = false;
    bool m_reportMode = false;
    bool m_reportStoppedByLock = false;
    bool m_shownOnce = false;
    friend class TChildForm;
};

} // namespace rdesk
