/*
 * Provides the range dialog and the window of the restart lists. The dialog adds a choice of start
 * kinds and a time range to the start list dialog. The window copies the dialog's answers into its
 * own members, and building the report reads only those copies, picks the row method that fits the
 * mode and hands the listed teams on to the window base.
 */
#include "startlists/restart/RlyRestartListen.h"

#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "frame/PmComp.h"
#include "report/RptGrids.h"
#include "startlists/lists/StlLabels.h"
#include "startlists/restart/RestartListRows.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QVBoxLayout>

namespace rdesk {

// ---- Range dialog --------------------------------------------------------------------

TBereichRlyRestartlistenForm::TBereichRlyRestartlistenForm(QWidget *owner) : TBereichRlyStartlistenForm(owner)
{
    auto *choice = new QGroupBox(Translate(QStringLiteral("Welche Startzeiten?")), this);
    choice->setObjectName(QStringLiteral("gb_Startzeiten"));
    auto *lay = new QVBoxLayout(choice);
    rb_Alle = new QRadioButton(TranslateCaption(QStringLiteral("All&e")), choice);
    rb_Zeitstart = new QRadioButton(TranslateCaption(QStringLiteral("nur Zei&tstart")), choice);
    rb_Massenstart = new QRadioButton(TranslateCaption(QStringLiteral("nur &Massenstart")), choice);
    // One button is checked from the beginning, so StartChoice gives rcAll until the user picks
    // another.
    rb_Alle->setChecked(true);
    for (QRadioButton *rb : {rb_Alle, rb_Zeitstart, rb_Massenstart})
        lay->addWidget(rb);
    SetRestartLayout(choice);
    auto *page = new QGroupBox(Translate(QStringLiteral("Nur Startzeiten")), this);
    auto *form = new QFormLayout(page);
    fld_Von = new TPmWKZeitEdit(page);
    fld_Bis = new TPmWKZeitEdit(page);
    auto *von = new QLabel(TranslateCaption(QStringLiteral("vo&n")), page);
    auto *bis = new QLabel(TranslateCaption(QStringLiteral("b&is")), page);
    // Qt moves the focus to the edit on the label's shortcut only if the label has a buddy.
    von->setBuddy(fld_Von);
    bis->setBuddy(fld_Bis);
    form->addRow(von, fld_Von);
    form->addRow(bis, fld_Bis);
    SetStartZeitPage(page);
}

int TBereichRlyRestartlistenForm::StartChoice() const
{
    return rb_Zeitstart->isChecked() ? rcPursuit : rb_Massenstart->isChecked() ? rcMassStart : rcAll;
}

// Any value other than rcPursuit and rcMassStart selects the button for all starts.
void TBereichRlyRestartlistenForm::SetStartChoice(int choice)
{
    (choice == rcPursuit ? rb_Zeitstart : choice == rcMassStart ? rb_Massenstart : rb_Alle)->setChecked(true);
}

// An empty or blank edit gives NoTime, which ReportStartzeiten turns into 0 and so into an open
// beginning.
WKZeit TBereichRlyRestartlistenForm::From() const
{
    return fld_Von->text().trimmed().isEmpty() ? NoTime : fld_Von->Value();
}

WKZeit TBereichRlyRestartlistenForm::To() const
{
    return fld_Bis->text().trimmed().isEmpty() ? NoTime : fld_Bis->Value();
}

void TBereichRlyRestartlistenForm::SetRange(WKZeit from, WKZeit to)
{
    fld_Von->SetValue(from);
    fld_Bis->SetValue(to);
}

// Both edits get the same format, absolute flag and zero time, so the two ends of the range are
// read alike.
void TBereichRlyRestartlistenForm::SetStartZeitDisplay(int format, bool absolute, WKZeit zeroTime)
{
    TBereichRlyStartlistenForm::SetStartZeitDisplay(format, absolute, zeroTime);
    for (TPmWKZeitEdit *f : {fld_Von, fld_Bis}) {
        f->SetWKZeitTyp(format);
        f->SetAbsoluteTime(absolute);
        f->SetZeroTime(zeroTime);
    }
}

// ---- Window --------------------------------------------------------------------------

TRlyRestartListenForm::TRlyRestartListenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TStlListWindow(owner, mainFormUtil, 4220)
{
    WorkContent->setWindowTitle(QStringLiteral("Neustart"));
}

TRlyRestartListenForm::~TRlyRestartListenForm() = default;

// TakeRange reads through this pointer, so the dialog has to be created first.
void TRlyRestartListenForm::CreateRangeDialog()
{
    Range = new TBereichRlyRestartlistenForm(this);
}

void TRlyRestartListenForm::TakeRange()
{
    Mode = Range->ReportMode();
    ReportNumber = Mode;
    // A list by start times has no selected keys; its range comes from m_from and m_to instead.
    m_selection = Mode == smStartzeiten ? std::vector<int>{} : Range->SelectedKeys();
    m_subIndex = Range->SubIndex();
    m_choice = Range->StartChoice();
    m_from = Range->From();
    m_to = Range->To();
}

// The tables must be open before the row builder is created, because its constructor already
// changes filters on the team table. The builder holds references to them and is used only until
// they are closed.
void TRlyRestartListenForm::BuildReport()
{
    TStlListWindow::BuildReport();
    OpenReportTables();
    TRestartListRows rows(*ChildDBReport, RptDB, RptTeilnStDB, KatDB, ClubDB);
    rows.Format = Format();
    rows.Mode = Mode;
    // Each mode uses just its own inputs: the pursuit or mass start choice affects only the
    // category list, and the sub index only the club list. Any mode not named falls to the
    // category list.
    switch (Mode) {
    case smStaffeln: rows.ReportStaffeln(m_selection); break;
    case smVereine: rows.ReportVereine(m_selection, m_subIndex); break;
    case smStartzeiten: rows.ReportStartzeiten(m_from, m_to); break;
    default: rows.ReportKategorien(m_selection, m_choice); break;
    }
    // The two lists run in parallel, giving each listed team and its report row.
    ListTeams(rows.Listed, rows.ListedRows);
    CloseReportTables();
}

void TRlyRestartListenForm::FillTeamLabels(TStlLabelFill &fill, int idNr)
{
    fill.FillRestartTeam(idNr);
}

} // namespace rdesk
