/*
 * Builds the settings window of the finish desk's checking reports and runs them through the base
 * window's report command. RunReport notes the chosen mode in ReportNumber and calls
 * miReportClick; the range question fills Entries, and BuildReport hands mode, Entries, tables and
 * the current combo settings to BuildZielReport. ReportNumber and Entries are the state these
 * steps share, so both must be set before BuildReport runs. The output settings are loaded from
 * RlyAppCfg in InitView and written back in CloseTables.
 */
#include "finish/reports/RlyZielReports.h"

#include "finish/reports/RlyBerProt.h"

#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "frame/PmComp.h"
#include "frame/GridReads.h"
#include "frame/PmDBFields.h"
#include "frame/mainAllg.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"

#include <QAction>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace rdesk {

TRlyZielReportsForm::TRlyZielReportsForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Ziel: Weitere Berichte"));
    HelpContext = HelpTopic;

    auto *main = new QVBoxLayout(WorkContent);
    auto *group = new QGroupBox(QStringLiteral("Ausgabeformate"));
    group->setObjectName(QStringLiteral("grp_Ausgabeformate"));
    auto *row = new QHBoxLayout(group);
    fld_RptzeitFormat = new TPmWKZeitTypCombo;
    fld_RptzeitFormat->setObjectName(QStringLiteral("fld_RptzeitFormat"));
    fld_StartZeitAbs = new TPmWKZeitAbsCombo;
    fld_StartZeitAbs->setObjectName(QStringLiteral("fld_StartZeitAbs"));
    fld_NameLayout = new TPmNameLayoutCombo;
    fld_NameLayout->setObjectName(QStringLiteral("fld_NameLayout"));
    auto *lblZeit = new QLabel(QStringLiteral("&Zeitformat"));
    lblZeit->setObjectName(QStringLiteral("lbl_RptzeitFormat"));
    lblZeit->setBuddy(fld_RptzeitFormat);
    auto *lblName = new QLabel(QStringLiteral("Na&men"));
    lblName->setObjectName(QStringLiteral("lbl_NameLayout"));
    lblName->setBuddy(fld_NameLayout);
    row->addWidget(lblZeit);
    row->addWidget(fld_RptzeitFormat);
    row->addWidget(fld_StartZeitAbs);
    row->addWidget(lblName);
    row->addWidget(fld_NameLayout);
    row->addStretch();
    main->addWidget(group);
    main->addStretch();

    for (QAction *a : {miInsert, miDelete, miPost, miCancel, miSuchen, miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
    for (QToolButton *b : {tbInsert, tbDelete, tbPost, tbCancel, tbSuchen})
        b->hide();
    if (fld_indexname)
        fld_indexname->hide();
    miReport->setText(QStringLiteral("&Protokoll"));
    miReport->setToolTip(QStringLiteral("Zielprotokoll (Zielzeiten, Nummern) ausgeben"));

    const auto action = [this](const char *name, const char *text, const char *hint) {
        auto *a = new QAction(QLatin1String(text), this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(QLatin1String(hint));
        miBearbeiten->addAction(a);
        return a;
    };
    miZielPruefen = action("miZielPruefen", "&Fehlende Laeufer", "Pruefen auf noch fehlende Laeufer");
    miZielSIPruefen = action("miZielSIPruefen", "Fehlende &Chips", "Pruefen auf noch fehlende Chips");
    miRptNC = action("miRptNC", "&Ohne Wertung", "Laeufer ohne Wertung ausgeben");
    tbZielPruefen = AddWorkToolButton(miZielPruefen, QStringLiteral("tbZielPruefen"), 2);
    tbZielSIPruefen = AddWorkToolButton(miZielSIPruefen, QStringLiteral("tbZielSIPruefen"), 3);
    // Both chip buttons carry the same action, so enabling and clicking work alike for the two;
    // InitView leaves just one of them visible.
    tbZielEmitPruefen = AddWorkToolButton(miZielSIPruefen, QStringLiteral("tbZielEmitPruefen"), 4);
    tbRptNC = AddWorkToolButton(miRptNC, QStringLiteral("tbRptNC"), 5);

    // The base window's report command is the finish protocol.
    disconnect(miReport, &QAction::triggered, nullptr, nullptr);
    const std::pair<QAction *, int> reports[] = {
        {miReport, zrProtokoll}, {miZielPruefen, zrFehlendeLaeufer}, {miZielSIPruefen, zrFehlendeChips}, {miRptNC, zrOhneWertung}};
    for (const auto &[a, mode] : reports) {
        // A lambda cannot capture a structured binding before C++20, so the mode is copied into a
        // plain variable; each handler keeps its own value after the loop has ended.
        const int m = mode;
        connect(a, &QAction::triggered, this, [this, m] { runGuarded([this, m] { RunReport(m); }); });
    }
    for (QComboBox *box : {static_cast<QComboBox *>(fld_RptzeitFormat), static_cast<QComboBox *>(fld_StartZeitAbs)})
        connect(box, &QComboBox::activated, this, [this] { runGuarded([this] { applyClockFormat(); }); });

    AskRange = [this](std::vector<TZielProtEntry> &entries) { return askRangeDialog(entries); };
}

// The finish protocol range dialog: made once, handed the window's output
// settings, shown modally; the marked runners in the dialog's order.
bool TRlyZielReportsForm::askRangeDialog(std::vector<TZielProtEntry> &entries)
{
    // Made, and its marks read afterwards, as the dialog reads before it
    // shows: a moment's wait for another desk's lock, which then goes to
    // the report command (it says that the command can be run again).
    if (!m_range) {
        // The block ends this brief read before exec below, so the short lock wait is not in force
        // while the modal dialog is open; a second one covers the reading afterwards.
        const TBriefRead briefly;
        m_range = TBereichRlyZielProtForm::Create(this); // null after its message
    }
    // After a failed Create the pointer stays null, so the next report tries again to make the
    // dialog.
    if (!m_range)
        return false;
    const TZielReportSettings s = Settings();
    m_range->NameLayout = s.NameLayout;
    m_range->TimeFormat = s.TimeFormat;
    m_range->AbsTimes = s.Absolute;
    m_range->ZeroTime = s.ZeroTime;
    if (m_range->exec() != QDialog::Accepted)
        return false;
    const TBriefRead briefly;
    TeilnStDB.Refresh();
    TeilnStDB.SetIndexName(QString());
    for (const int id : m_range->MarkedRunnerIds()) {
        // An id whose runner is not found after the refresh is dropped without a message, so
        // entries can be shorter than the list of marked ids.
        if (TeilnStDB.Locate(QStringLiteral("IdNr"), id))
            entries.push_back({id, TeilnStDB.FieldByName(QStringLiteral("StIdNr")).AsInteger(),
                               TeilnStDB.FieldByName(QStringLiteral("LNr")).AsInteger(), true});
    }
    return true;
}

TRlyZielReportsForm::~TRlyZielReportsForm() = default;

// ChildDB and RptDB are two cursors on the same table Teiln, so a report can move RptDB and change
// its index and range while the window's own position in ChildDB stays put.
void TRlyZielReportsForm::AttachTables()
{
    TChildForm::AttachTables();
    const std::pair<db::Table *, const char *> tables[] = {{&ChildDB, "Teiln"}, {&RptDB, "Teiln"},     {&TeilnStDB, "TeilnSt"},
                                                           {&KatDB, "Kat"},     {&ClubDB, "Club"},     {&SITeilnDB, "SITeiln"},
                                                           {&SIPunchDB, "SIPunch"}};
    for (const auto &[table, name] : tables) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
}

void TRlyZielReportsForm::OpenTables()
{
    TChildForm::OpenTables();
    for (db::Table *t : {&ChildDB, &RptDB, &TeilnStDB, &KatDB, &ClubDB, &SITeilnDB, &SIPunchDB})
        OpenTable(*t);
}

// The combos are read back into the configuration first; without a configuration nothing is kept.
// The tables named here close before the base class closes its part, the reverse of OpenTables.
void TRlyZielReportsForm::CloseTables()
{
    if (RlyAppCfg) {
        RlyAppCfg->StZAbs = fld_StartZeitAbs->ZeitAbsolut();
        RlyAppCfg->RptZFormat = TWKZeitTyp(fld_RptzeitFormat->WKZeitTyp());
        RlyAppCfg->NameLayout = fld_NameLayout->NameLayout();
    }
    for (db::Table *t : {&ChildDB, &RptDB, &TeilnStDB, &KatDB, &ClubDB, &SITeilnDB, &SIPunchDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

void TRlyZielReportsForm::InitView()
{
    TChildForm::InitView();
    EventName = RlyWKCfg ? RlyWKCfg->Name : QString();
    fld_RptzeitFormat->SetWKZeitTyp(RlyAppCfg->RptZFormat);
    fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
    fld_NameLayout->SetNameLayout(RlyAppCfg->NameLayout);
    // Needed after the combos are filled: QComboBox sends activated only for a choice by the user,
    // so setting the values from code does not reach the handler connected in the constructor.
    applyClockFormat();
    // One of the two missing-chip buttons: SportIdent or Emit.
    const bool sportIdent = RlyWKCfg && RlyWKCfg->ChipSystem == 1;
    tbZielSIPruefen->setVisible(sportIdent);
    tbZielEmitPruefen->setVisible(!sportIdent);
    ReportNumber = zrProtokoll;
    ReportTitle = ZielReportTitle(zrProtokoll);
}

// Absolute times are times of day and force a clock format; going back to relative times leaves
// the format as it is.
void TRlyZielReportsForm::applyClockFormat()
{
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->ForceClockFormat();
}

void TRlyZielReportsForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // The action pointers are null until the constructor has made them, so an update that comes
    // earlier must stop here.
    if (!miZielPruefen)
        return;
    const bool on = miReport->isEnabled();
    for (QAction *a : {miZielPruefen, miZielSIPruefen, miRptNC})
        a->setEnabled(on);
}

// Clock is not set and keeps its default, the system's time of day. Without an event configuration
// the zero time is 0.
TZielReportSettings TRlyZielReportsForm::Settings() const
{
    TZielReportSettings s;
    s.TimeFormat = fld_RptzeitFormat->WKZeitTyp();
    s.Absolute = fld_StartZeitAbs->ZeitAbsolut();
    s.ZeroTime = RlyWKCfg ? RlyWKCfg->ZT : 0;
    s.NameLayout = fld_NameLayout->NameLayout();
    return s;
}

void TRlyZielReportsForm::RunReport(int mode)
{
    ReportNumber = mode;
    ReportTitle = ZielReportTitle(mode);
    miReportClick();
}

bool TRlyZielReportsForm::AskReportRange()
{
    // Cleared first, so that a cancelled question does not leave the runners of the previous
    // report in the list; an unset AskRange counts as cancelled.
    Entries.clear();
    return AskRange && AskRange(Entries);
}

void TRlyZielReportsForm::ConfigureReportGrid()
{
    ChildDBReport->UseLine(1);
}

void TRlyZielReportsForm::BuildReport()
{
    TChildForm::BuildReport();
    for (db::Table *t : {&RptDB, &TeilnStDB, &KatDB, &ClubDB, &SITeilnDB, &SIPunchDB})
        t->Refresh();
    // The builder looks up teams and runners with Locate, and its summary walks the whole team
    // table; a filter left on would hide rows from both.
    RptDB.SetFilter(QString());
    TeilnStDB.SetFilter(QString());
    BuildZielReport(ReportNumber, *ChildDBReport, TZielReportTables{RptDB, TeilnStDB, KatDB, ClubDB, SITeilnDB, SIPunchDB},
                    Entries, Settings());
    // Some reports leave RptDB on the StartNr index; here it goes back to primary order for the
    // next use.
    RptDB.CancelRange();
    RptDB.SetIndexName(QString());
}


} // namespace rdesk
