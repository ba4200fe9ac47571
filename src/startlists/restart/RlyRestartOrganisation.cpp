#include "startlists/restart/RlyRestartOrganisation.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "entries/dialogs/BerKat.h"
#include "entries/dialogs/SuchKat.h"
#include "frame/ModalDialog.h"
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
#include <QToolButton>

#include "ui_RlyRestartOrganisation.h"

#include <QStyle>

namespace rdesk {

namespace {

int intOr(const db::Field &f, int none)
{
    return f.IsNull() ? none : f.AsInteger();
}

const QString CalcTitle = QStringLiteral("Berechnung der Startzeiten fuer den Neustart");

} // namespace

TRlyRestartOrganisationForm::TRlyRestartOrganisationForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyRestartOrganisationForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = 4210;
    auto command = [this](const char *name, const QString &text, const QString &hint, QStyle::StandardPixmap icon,
                          const char *button, void (TRlyRestartOrganisationForm::*handler)()) {
        QAction *a = AddStlCommand(*this, name, text, hint, icon, button);
        connectGuarded(a, &QAction::triggered, this, handler);
        return a;
    };
    miRestartPruefen = command("miRestartPruefen", QStringLiteral("&Pruefen"),
                               QStringLiteral("Startlisten-Organisation pruefen"), QStyle::SP_DialogApplyButton,
                               "tbRestartPruefen", &TRlyRestartOrganisationForm::miRestartPruefenClick);
    miRestartBerechnen = command("miRestartBerechnen", QStringLiteral("Be&rechnen"),
                                 QStringLiteral("Startzeiten fuer den Neustart berechnen"), QStyle::SP_MediaPlay,
                                 "tbRestartBerechnen", &TRlyRestartOrganisationForm::miRestartBerechnenClick);
    // Categories are created and deleted with the entries.
    for (QAction *a : {miInsert, miDelete, miFirst, miPrior, miNext, miLAst, miLabelReport, miInterfaceReport})
        a->setVisible(false);
    for (QToolButton *b : {tbInsert, tbDelete})
        b->setVisible(false);
    connectGuarded(ui->fld_StartzeitFormat, &QComboBox::currentIndexChanged, this,
                   &TRlyRestartOrganisationForm::fld_StartzeitFormatChange);
    connectGuarded(ui->fld_StartZeitAbs, &QComboBox::currentIndexChanged, this,
                   &TRlyRestartOrganisationForm::fld_StartzeitFormatChange);
}

TRlyRestartOrganisationForm::~TRlyRestartOrganisationForm() = default;

void TRlyRestartOrganisationForm::AttachTables()
{
    for (auto [table, name] : {std::pair{&ChildDB, "Kat"}, std::pair{&RptDB, "Kat"}, std::pair{&TeilnDB, "Teiln"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    Grid = ui->ChildDBGrid;
}

void TRlyRestartOrganisationForm::OpenTables()
{
    ui->fld_StartzeitFormat->SetWKZeitTyp(RlyAppCfg->StZFormat);
    ui->fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
    OpenTable(ChildDB);
    OpenTable(RptDB);
    // Column titles, before the grid shows the table.
    const std::pair<const char *, const char *> labels[] = {
        {"KatNr", "Nr"},       {"KatLang", "Kategorie"},         {"RestartStr", "Strecke"},
        {"RestartZ", "Start"}, {"RestartL", "max. Rueckstand"}, {"RestartZM", "Massenstart"}};
    for (auto [field, label] : labels)
        ChildDB.FieldByName(QLatin1String(field)).SetDisplayLabel(QLatin1String(label));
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
    QList<TPmDBColumn> columns;
    const std::pair<const char *, const char *> titles[] = {
        {"KatNr", "Nr"},     {"KatLang", "Kategorie"},       {"RestartStr", "Strecke"},
        {"RestartZ", "Start"}, {"RestartL", "max. Rueckstand"}, {"RestartZM", "Massenstart"}};
    for (auto [field, title] : titles) {
        TPmDBColumn c;
        c.FieldName = QLatin1String(field);
        c.Title = Translate(QLatin1String(title));
        c.ReadOnly = c.FieldName == QLatin1String("KatNr") || c.FieldName == QLatin1String("KatLang");
        c.Width = c.FieldName == QLatin1String("KatLang") ? 160 : 90;
        columns << c;
    }
    ui->ChildDBGrid->SetColumns(columns);
    TChildForm::InitView();
    fld_indexname->FillIndexList({QStringLiteral("Nr"), QStringLiteral("Kategorie")},
                                 {QString(), QStringLiteral("KatKurz")});
    fld_StartzeitFormatChange();
}

void TRlyRestartOrganisationForm::CloseTables()
{
    RlyAppCfg->StZFormat = TWKZeitTyp(ui->fld_StartzeitFormat->WKZeitTyp());
    RlyAppCfg->StZAbs = ui->fld_StartZeitAbs->ZeitAbsolut();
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
    if (ui->fld_StartZeitAbs->ZeitAbsolut())
        ui->fld_StartzeitFormat->ForceClockFormat();
    const int format = ui->fld_StartzeitFormat->WKZeitTyp();
    for (TPmFieldEXWKZeit *f : {m_restartZ, m_restartZM}) {
        if (!f)
            continue;
        f->SetWKZeitTyp(format);
        f->Nullzeit = UrWKCfg->ZT;
        f->ZeitAbsolut = ui->fld_StartZeitAbs->ZeitAbsolut();
    }
    if (m_restartL) {
        // The largest gap is a span, never a clock time.
        m_restartL->SetWKZeitTyp(format);
        m_restartL->Nullzeit = 0;
        m_restartL->ZeitAbsolut = false;
    }
    if (!Creating && ChildDB.Active())
        ChildDB.Refresh();
}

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
    ShowError(check.message);
    if (!check.field.isEmpty())
        ui->ChildDBGrid->SelectField(check.field);
    silentAbort();
}

void TRlyRestartOrganisationForm::miRestartPruefenClick()
{
    if (!CanLeaveRecord())
        return;
    ReportNumber = 2;
    ReportTitle = Translate(QStringLiteral("Pruefung Startlisten-Organisation"));
    SwitchToReportMode();
}

void TRlyRestartOrganisationForm::miRestartBerechnenClick()
{
    if (!CanLeaveRecord())
        return;
    TeilnDB.SetExclusive(true);
    try {
        OpenTable(TeilnDB);
    } catch (const ESilentAbort &) {
        CloseTable(TeilnDB);
        TeilnDB.SetExclusive(false);
        ShowError(QStringLiteral("Fuer diese Aufgabe wird exclusiver Zugriff auf die Daten benoetigt.\\\\n"
                                 "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen."));
        return;
    }
    ReportNumber = 3;
    ReportTitle = Translate(CalcTitle);
    try {
        SwitchToReportMode();
    } catch (...) {
        CloseTable(TeilnDB);
        TeilnDB.SetExclusive(false);
        throw;
    }
    CloseTable(TeilnDB);
    TeilnDB.SetExclusive(false);
}

void TRlyRestartOrganisationForm::CreateRangeDialog()
{
    KatRange = new TBereichKatForm(this, false);
}

void TRlyRestartOrganisationForm::miSuchenClick()
{
    ExecModal(new TSuchKatForm(this, ChildDB));
    UpdateActions();
}

bool TRlyRestartOrganisationForm::AskReportRange()
{
    ReportNumber = 1;
    ReportTitle = WorkCaption;
    if (KatRange->exec() != QDialog::Accepted)
        return false;
    TakeRange();
    return true;
}

void TRlyRestartOrganisationForm::TakeRange()
{
    const QList<int> marked = KatRange->MarkedKatNrs();
    m_selection.assign(marked.cbegin(), marked.cend());
}

void TRlyRestartOrganisationForm::listReport()
{
    TReportGrid &g = *ChildDBReport;
    TStlFormat format;
    format.timeFormat = ui->fld_StartzeitFormat->WKZeitTyp();
    format.absolute = ui->fld_StartZeitAbs->ZeitAbsolut();
    format.zeroTime = UrWKCfg->ZT;
    TStlFormat span = format;
    span.absolute = false;
    auto number = [](int n) { return n > 0 ? QString::number(n) : QString(); };
    for (int katNr : m_selection) {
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
    TReportGrid &g = *ChildDBReport;
    auto title = [&g](const QString &text) {
        QString row;
        g.NewHeaderRow(row);
        g.SetHeaderCell(row, Translate(text), 0, 0);
        g.AddTitleRow(row);
    };
    RptDB.SetIndexName(QString());
    g.AddBlankRow();
    title(QStringLiteral("Kategorien mit unvollstaendigen Angaben"));
    g.AddBlankRow();
    bool any = false;
    for (RptDB.First(); !RptDB.Eof(); RptDB.Next()) {
        if (intOr(RptDB.FieldByName(QStringLiteral("RestartStr")), -1) >= 0)
            continue;
        QString row;
        g.NewLineRow(1, row);
        g.SetLineCell(1, row, RptDB.FieldByName(QStringLiteral("KatLang")).AsString(), sfKatLang, 0);
        g.AddLineRow(1, row);
        any = true;
    }
    if (!any)
        title(QStringLiteral("+++ keine Fehler"));
    g.AddBlankRow();
    g.AddBlankRow();
}

void TRlyRestartOrganisationForm::calcRestart()
{
    TReportGrid &g = *ChildDBReport;
    if (!TeilnDB.Active())
        return;   // a refresh of the report only shows the log again
    g.AddBlankRow();
    TRestartCalc calc(*RlyWKDaten, RptDB, TeilnDB);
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
