/*
 * Edits the restart settings of the categories, reports on them and runs the calculation of the
 * restart starts. ChildDB feeds the grid, while RptDB is a second cursor on the same table, so
 * reports and the calculation can walk the categories without moving the grid. The commands set
 * ReportNumber, and BuildReport picks the list, the check or the calculation from it. The
 * calculation therefore runs while its report is built, and needs TeilnDB opened exclusively
 * beforehand by miRestartBerechnenClick, which also releases it.
 */
#include "startlists/restart/RlyRestartOrganisation.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/TableChecks.h"
#include "data/WKCfg.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "frame/Wartedlg.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "startlists/lists/StlListRows.h"
#include "startlists/restart/RestartCalc.h"
#include "startlists/settings/StlCommands.h"

#include <QAction>

#include "ui_RlyRestartOrganisation.h"

#include <QStyle>

#include <memory>

namespace rdesk {

namespace {

// Keeps an empty field apart from a stored 0: the caller names the value that stands for null, for
// example -1 for the settings that are checked and NoTime for the times that are printed.
int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

const QString CalcTitle = QStringLiteral("Berechnung der Startzeiten fuer den Neustart");

// Read twice: OpenTables takes the field labels from here, InitView the grid columns. The flag
// marks a column read-only, so number and name are fixed and the four restart settings can be
// edited.
const std::vector<TStlKatWindow::Column> Columns = {
    {"KatNr", "Nr", true, 90},       {"KatLang", "Kategorie", true, 160},       {"RestartStr", "Strecke", false, 90},
    {"RestartZ", "Start", false, 90}, {"RestartL", "max. Rueckstand", false, 120}, {"RestartZM", "Massenstart", false, 90}};

} // namespace

TRlyRestartOrganisationForm::TRlyRestartOrganisationForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TStlKatWindow(owner, mainFormUtil, 4210), ui(std::make_unique<Ui::TRlyRestartOrganisationForm>())
{
    ui->setupUi(WorkContent);
    auto command = [this](const char *name, const QString &text, const QString &hint, QStyle::StandardPixmap icon,
                          const char *button, void (TRlyRestartOrganisationForm::*handler)()) {
        QAction *a = AddStlCommand(*this, name, text, hint, icon, button);
        connectGuarded(a, &QAction::triggered, this, handler);
        return a;
    };
    miRestartPruefen = command("miRestartPruefen", QStringLiteral("Prue&fen"),
                               QStringLiteral("Startlisten-Organisation pruefen"), QStyle::SP_DialogApplyButton,
                               "tbRestartPruefen", &TRlyRestartOrganisationForm::miRestartPruefenClick);
    miRestartBerechnen = command("miRestartBerechnen", QStringLiteral("&Berechnen"),
                                 QStringLiteral("Startzeiten fuer den Neustart berechnen"), QStyle::SP_MediaPlay,
                                 "tbRestartBerechnen", &TRlyRestartOrganisationForm::miRestartBerechnenClick);
}

TRlyRestartOrganisationForm::~TRlyRestartOrganisationForm() = default;

void TRlyRestartOrganisationForm::AttachTables()
{
    // TeilnDB is only attached here; OpenTables leaves it closed, because the calculation opens it
    // exclusively for its own run.
    for (auto [table, name] : {std::pair{&ChildDB, "Kat"}, std::pair{&RptDB, "Kat"}, std::pair{&TeilnDB, "Teiln"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    Grid = ui->ChildDBGrid;
}

void TRlyRestartOrganisationForm::OpenTables()
{
    SetTimeControls(ui->fld_StartzeitFormat, ui->fld_StartZeitAbs);
    OpenTable(ChildDB);
    OpenTable(RptDB);
    SetFieldLabels(Columns);
}

void TRlyRestartOrganisationForm::InitView()
{
    DeleteQuestion = QStringLiteral("Kategorie wirklich loeschen?");
    EventName = UrWKCfg->Name;
    m_restartStr = new TPmFieldEXInteger(this);
    m_restartStr->ValidLength = 2;
    m_restartStr->ShowNull = true;
    m_restartStr->SetField(ChildDB, QStringLiteral("RestartStr"));
    m_restartZ = new TPmFieldEXWKZeit(this);
    m_restartZ->SetField(ChildDB, QStringLiteral("RestartZ"));
    m_restartL = new TPmFieldEXWKZeit(this);
    m_restartL->SetField(ChildDB, QStringLiteral("RestartL"));
    m_restartZM = new TPmFieldEXWKZeit(this);
    m_restartZM->SetField(ChildDB, QStringLiteral("RestartZM"));
    SetColumns(ui->ChildDBGrid, Columns);
    TChildForm::InitView();
    fld_indexname->FillIndexList({QStringLiteral("Nr"), QStringLiteral("Kategorie")},
                                 {QString(), QStringLiteral("KatKurz")});
    // The field editors exist only from here on, so the stored time format is applied to them now.
    fld_StartzeitFormatChange();
}

void TRlyRestartOrganisationForm::CloseTables()
{
    StoreTimeSettings();
    CloseTable(ChildDB);
    CloseTable(RptDB);
}

void TRlyRestartOrganisationForm::UpdateActions()
{
    TChildForm::UpdateActions();
    for (QAction *a : {miRestartPruefen, miRestartBerechnen})
        if (a)
            a->setEnabled(ChildDB.Active());
}

void TRlyRestartOrganisationForm::fld_StartzeitFormatChange()
{
    // The base call comes first because it can force the clock format, and TimeFormat reads the
    // choosers after that.
    TStlKatWindow::fld_StartzeitFormatChange();
    const TStlFormat time = TimeFormat();
    const int format = time.timeFormat;
    for (TPmFieldEXWKZeit *f : {m_restartZ, m_restartZM}) {
        if (!f)
            continue;
        f->SetWKZeitTyp(format);
        f->Nullzeit = time.zeroTime;
        f->ZeitAbsolut = time.absolute;
    }
    if (m_restartL) {
        // The largest gap is a span, never a clock time.
        m_restartL->SetWKZeitTyp(format);
        m_restartL->Nullzeit = 0;
        m_restartL->ZeitAbsolut = false;
    }
    // Reading the records again shows the columns in the new format; while the window is being
    // created this is left out.
    if (!Creating && ChildDB.Active())
        ChildDB.Refresh();
}

// Maps the pending record to plain numbers and has CheckRestartSettings judge them together with
// AnzL and StartZ1. An empty setting arrives as -1, an empty AnzL as 0 and an empty StartZ1 as
// NoTime.
void TRlyRestartOrganisationForm::BeforePostCheck()
{
    TChildForm::BeforePostCheck();
    TRestartSettings s;
    s.restartStr = intOr(ChildDB.FieldByName(QStringLiteral("RestartStr")), -1);
    s.restartZ = intOr(ChildDB.FieldByName(QStringLiteral("RestartZ")), -1);
    s.restartL = intOr(ChildDB.FieldByName(QStringLiteral("RestartL")), -1);
    s.restartZM = intOr(ChildDB.FieldByName(QStringLiteral("RestartZM")), -1);
    const TRestartCheck check = CheckRestartSettings(s, intOr(ChildDB.FieldByName(QStringLiteral("AnzL")), 0),
                                                     intOr(ChildDB.FieldByName(QStringLiteral("StartZ1")), NoTime));
    if (check.ok())
        return;
    // A message without a field cannot be tied to a column. This branch relies on silentAbort not
    // returning, since the lookup below needs a field name.
    if (check.field.isEmpty()) {
        ShowError(check.message);
        silentAbort();
    }
    RefuseField(ChildDB.FieldByName(check.field), check.message);
}

void TRlyRestartOrganisationForm::miRestartPruefenClick()
{
    ShowCheckReport();
}

void TRlyRestartOrganisationForm::miRestartBerechnenClick()
{
    // An open edit is settled first, as the calculation reads the settings through RptDB and not
    // from the grid's record.
    if (!CanLeaveRecord())
        return;
    // Under another desk's lock nothing is asked and nothing computed: the
    // status line says that the command can be run again.
    RunReportCommand(
        [this] {
            if (OpenTableExclusive(TeilnDB))
                return true;
            ShowError(ExclusiveAccessText(TeilnDB.DatabaseName(), {TeilnDB.TableName()}));
            return false;
        },
        [this] {
            // A scope guard: shared_ptr runs its deleter even for a null pointer, so the table is
            // closed and exclusive mode switched off on every way out, exceptions included. It
            // must outlive ShowReportBriefly, as calcRestart does nothing once TeilnDB is closed.
            const std::shared_ptr<void> shared(nullptr, [this](void *) {
                CloseTable(TeilnDB);
                TeilnDB.SetExclusive(false);
            });
            ReportNumber = 3;
            ReportTitle = Translate(CalcTitle);
            ShowReportBriefly();
        });
}

void TRlyRestartOrganisationForm::listReport()
{
    TReportGrid &g = *ChildDBReport;
    const TStlFormat format = TimeFormat();
    TStlFormat span = format;
    span.absolute = false;
    // Only positive numbers are printed: a null RestartStr becomes -1 and leaves its cell empty,
    // while 3 prints as 3.
    auto number = [](int n) { return n > 0 ? QString::number(n) : QString(); };
    for (int katNr : KatSelection) {
        if (!RptDB.Locate(QStringLiteral("KatNr"), katNr))
            continue;
        QString row;
        g.NewLineRow(1, row);
        g.SetLineCell(1, row, number(katNr), sfKatNr, 0);
        g.SetLineCell(1, row, RptDB.FieldByName(QStringLiteral("KatLang")).AsString(), sfKatLang, 0);
        g.SetLineCell(1, row, number(intOr(RptDB.FieldByName(QStringLiteral("RestartStr")), -1)), sfLNr, 0);
        g.SetLineCell(1, row, StlTimeText(intOr(RptDB.FieldByName(QStringLiteral("RestartZ")), NoTime), format),
                      sfStartZeit, 0);
        g.SetLineCell(1, row, StlTimeText(intOr(RptDB.FieldByName(QStringLiteral("RestartL")), NoTime), span),
                      sfRestartL, 0);
        g.SetLineCell(1, row, StlTimeText(intOr(RptDB.FieldByName(QStringLiteral("RestartZM")), NoTime), format),
                      sfRestartZM, 0);
        g.AddLineRow(1, row);
    }
}

// ReportNumber 1 is the range list set by AskReportRange and 3 the calculation; every other value,
// such as the 2 of ShowCheckReport, gives the check.
void TRlyRestartOrganisationForm::BuildReport()
{
    TChildForm::BuildReport();
    if (ReportNumber == 1)
        listReport();
    else if (ReportNumber == 3)
        calcRestart();
    else
        checkRestart();
}

void TRlyRestartOrganisationForm::checkRestart()
{
    // Null reads as -1 and lists the category; a stored 0 or more does not.
    AddCheckSection([](db::DataSet &kat) { return intOr(kat.FieldByName(QStringLiteral("RestartStr")), -1) < 0; });
}

void TRlyRestartOrganisationForm::calcRestart()
{
    TReportGrid &g = *ChildDBReport;
    if (!TeilnDB.Active())
        return;   // a refresh of the report only shows the log again
    g.AddBlankRow();
    TRestartCalc calc(*RlyWKDaten, RptDB, TeilnDB);
    // The question is asked only when standings are incomplete, as && stops at the first false. A
    // no writes the abort line and returns before Compute.
    if (calc.HasIncompleteStanding()
        && !AskYesNo(CalcTitle, QStringLiteral("Einige Staffeln haben noch kein komplettes Ergebnis.\\\\nWeiter?"))) {
        g.AddRow(Translate(QStringLiteral("+++ Aktion abgebrochen")));
        return;
    }
    g.AddBlankRow();
    if (calc.HasRestartFinish()
        && !AskYesNo(CalcTitle, QStringLiteral("Einige Laeufer im Neustart haben bereits Zielzeiten.\\\\nWeiter?"))) {
        g.AddRow(Translate(QStringLiteral("+++ Aktion abgebrochen")));
        return;
    }
    TWarteBox box(this, CalcTitle, QStringLiteral("Kategorie"));
    box.SetRange(1, RptDB.RecordCount());
    box.show();
    // The callback moves the progress box on as Compute names a category; the log comes back only
    // at the end, so the report lines are written after the computation.
    const std::vector<TRestartLogLine> log = calc.Compute([&box](const QString &katLang) {
        box.SetText(katLang);
        box.StepIt();
    });
    for (const TRestartLogLine &line : log) {
        QString row;
        g.NewLineRow(1, row);
        g.SetLineCell(1, row, line.katLang, sfKatLang, 0);
        g.SetLineCell(1, row, Translate(line.message), 0, 0);
        g.AddLineRow(1, row);
    }
}

} // namespace rdesk
