#pragma once
// The list of lost cards (archive table `SILost`: card number, date, remark)
// as report rows and interface lines, and the check of the open event: every
// runner whose card is on the list. The lost-card window fills its report
// from these rows; the import (NavSILostImport.h) reads the interface lines
// back.

#include "frame/childfrm.h"

#include <QDialog>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>

namespace rdesk {

namespace db {
class DataSet;
class Table;
} // namespace db

// Report field ids of the lost-card rows.
enum TLostCardField : int {
    lfText = 0,       // remark (first column of field id 0)
    lfRunner = 1,
    lfTeam = 2,
    lfCategory = 3,
    lfStartTime = 4,
    lfStartNo = 5,
    lfCard = 25,
    lfLeg = 30,
    lfDate = 69,
};

// One row of a lost-card report.
struct TLostCardRow
{
    enum Kind { Data, Blank, Text };
    Kind RowKind = Data;
    QMap<int, QString> Fields; // field id -> text (Data rows)
    QString RowText;           // Text rows: the one text
    bool operator==(const TLostCardRow &) const = default;
};

// The list row of the current SILost row: date, card number (empty when 0
// or below), remark.
TLostCardRow LostCardListRow(db::DataSet &siLost);

// Interface kinds of a lost-card file.
enum TLostCardFileKind : int { lkCsv = 0, lkSsd = 1 };

// One interface line of card `card` (a report row's key) from `siLost`:
// "???" when the card is no longer in the list; the date as files write it
// (FileDateText, dd.MM.yyyy in every locale). CSV: date, separator, card,
// separator, quoted remark, separator; SSD: date right-aligned in 10, card
// right-aligned in 8, remark left-aligned in 60; any other kind the three
// texts joined.
QString LostCardInterfaceLine(db::DataSet &siLost, int card, int kind, QChar separator, const QString &quote);

// What the event check shows of a runner.
struct TLostCardCheckSettings
{
    int NameLayout = 0;
    bool ClockTimes = true;   // start times as clock times (General/StZAbs)
    int TimeFormat = 1;       // General/StZFormat
    int ZeroTime = 0;         // Event/ZT
    // The settings of the program and the open event.
    static TLostCardCheckSettings Current();
};

// The event check: for every lost card (SILost in its order) the first
// runner carrying it, as a list row with team, category, runner, leg, start
// number and the category's start time. No such runner at all: a blank row,
// "+++ Im Wettkampf werden keine verlorenen Chips verwendet.", a blank row.
QList<TLostCardRow> LostCardCheckRows(db::DataSet &siLost, db::Table &teilnSt, db::Table &teiln, db::Table &kat,
                                      db::Table &club, const TLostCardCheckSettings &settings);

// Appends the rows to a report as layout line 1 (data rows), blank rows and
// text rows.
void AddLostCardRows(TReportGrid &report, const QList<TLostCardRow> &rows);

class TBerTableForm;
class TPmIntegerEdit;
class TPmEdit;

// "Verlorene Chips": the list of lost cards (archive table SILost) to edit,
// search, print, write to an interface file and import; the event check
// (report kind 2) is left to the relay window (TRlySILostForm).
class TNavSILostForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 2120;

    TNavSILostForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TNavSILostForm() override;

    // The event check's rows (none here).
    virtual void BuildCheckReport() {}

    void AttachTables() override;
    void OpenTables() override;
    void CloseTables() override;
    void InitView() override;
    void UpdateActions() override;
    void BeforePostCheck() override;
    void CreateRangeDialog() override;
    bool AskReportRange() override;
    void BuildReport() override;
    void ReportRowHook(QString &row) override;
    void InterfaceHeaderLine(const TInterfaceOptions &options, QString &text) override;
    void InterfaceDataLine(const TInterfaceOptions &options, QString &text) override;
    void ChildDBBeforeInsert() override;
    void ChildDBNewRecord() override;

    void miSuchenClick() override;
    void miReportClick();   // list report (kind 1)
    void miRptCheckClick(); // event check (kind 2)
    void miImportClick();

    int ReportKind = 1;
    double InsertDate = 0;   // the date remembered when an insert starts
    TBerTableForm *Range = nullptr;
    QAction *miRptCheck = nullptr;
    QAction *miImport = nullptr;
    // Runs a modal dialog (the range, search and import windows); tests
    // replace it. True: OK.
    std::function<bool(QWidget &)> ExecDialog;
    // Shows the import window modally (it is freed when it closes); tests
    // replace it.
    std::function<void(TChildFormAllg *)> ExecChild;
    QWidget *GridWidget() const;

private:
    QWidget *m_grid = nullptr;
};

// "Suche Eintrag": finds a lost card by number (primary order) or the
// nearest date (order "Datum") in the caller's table.
class TSuchSILostForm : public QDialog
{
    Q_OBJECT

public:
    TSuchSILostForm(QWidget *owner, db::Table &table);
    void btn_OKClick();

    TPmIntegerEdit *fld_Chip = nullptr;
    TPmEdit *fld_Datum = nullptr;

private:
    db::Table &m_table;
    bool m_byDate = false;
};

} // namespace rdesk
