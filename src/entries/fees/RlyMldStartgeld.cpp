#include "entries/fees/RlyMldStartgeld.h"

#include "ui_RlyMldStartgeld.h"

#include "data/Allgemein.h"
#include "data/Lookups.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "entries/dialogs/SuchClub.h"
#include "entries/fees/NavMldStgCfg.h"
#include "frame/AreaCommands.h"
#include "frame/ModalDialog.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include <QGuiApplication>
#include <QScopeGuard>
#include <QMenu>

namespace rdesk {

namespace {

const QString kClub = QStringLiteral("Club");
const QString kBezahlt = QStringLiteral("Bezahlt");

QString countField(int i)
{
    return QStringLiteral("SGAnz") + QString::number(i);
}

bool clubAboveZero(db::DataSet &row)
{
    const db::Field &nr = row.FieldByName(QStringLiteral("ClubNr"));
    return !nr.IsNull() && nr.AsInteger() > 0;
}

} // namespace

TRlyMldStartgeldForm::TRlyMldStartgeldForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil), ui(std::make_unique<Ui::TRlyMldStartgeldForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = FeeHelpContext;
    // The grid's table holds the clubs above 0 only; the team tables do so
    // except while the window is set up.
    ChildDB.SetOnFilterRecord(clubAboveZero);
    ChildDB.SetFiltered(true);
    const auto teamFilter = [this](db::DataSet &row) { return m_settingUp || clubAboveZero(row); };
    RptDB.SetOnFilterRecord(teamFilter);
    RptDB.SetFiltered(true);
    TeilnDB.SetOnFilterRecord(teamFilter);
    TeilnDB.SetFiltered(true);
    ChildDB.AddCalcField(kClub, db::FieldType::String, 40);
    ChildDB.AddCalcField(kBezahlt, db::FieldType::Currency);
    ChildDB.OnCalcFields.add([this](db::DataSet &club) { calcFields(club); });

    // The club list is fixed: no new or deleted clubs here, no record steps.
    for (QAction *a : {miInsert, miDelete, miFirst, miPrior, miNext, miLAst, miLabelReport})
        a->setVisible(false);
    miStgOptions = miOptions->addAction(QStringLiteral("&Startgeldabrechnung"));
    miStgOptions->setObjectName(QStringLiteral("miStgOptions"));
    connect(miStgOptions, &QAction::triggered, this, [this] { runGuarded([this] { miOptionsClick(); }); });
    miSuchen->setToolTip(QStringLiteral("Verein suchen"));
    miReport->setToolTip(QStringLiteral("Bericht Startgeld-Uebersicht ausgeben"));
}

TRlyMldStartgeldForm::~TRlyMldStartgeldForm() = default;

void TRlyMldStartgeldForm::AttachTables()
{
    Grid = ui->ChildDBGrid;
    // The columns with their titles before the grid meets its table (the
    // calculated fields are no fields of the club table).
    QList<TPmDBColumn> columns;
    const auto column = [&columns](const QString &field, const QString &title, int width, bool readOnly) {
        TPmDBColumn c;
        c.FieldName = field;
        c.Title = Translate(title);
        c.Width = width;
        c.ReadOnly = readOnly;
        columns << c;
    };
    column(QStringLiteral("ClubNr"), QStringLiteral("Nr."), 51, true);
    column(kClub, QStringLiteral("Verein"), 170, true);
    column(QStringLiteral("SG1"), QStringLiteral("Bezahlt"), 80, false);
    column(kBezahlt, QStringLiteral("Bez.-Einzeln"), 80, true);
    for (int i = 1; i <= 5; ++i)
        column(countField(i), QString(), 84, false);
    for (int i = 1; i <= 5; ++i) {
        const QString name = NavWKCfg->EFName[i];
        columns[3 + i].Title = name.isEmpty() ? QString::number(i) : name;
    }
    ui->ChildDBGrid->SetColumns(columns);
    for (db::Table *t : {&ChildDB, &RptDB, &RptTeilnStDB, &KatDB, &TeilnDB, &AdressDB})
        UrWKDaten->AttachTable(*t);
    ChildDB.SetTableName(kClub);
    RptDB.SetTableName(kClub);
    RptTeilnStDB.SetTableName(QStringLiteral("TeilnSt"));
    RptTeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    KatDB.SetTableName(QStringLiteral("Kat"));
    TeilnDB.SetTableName(QStringLiteral("Teiln"));
    AdressDB.SetTableName(QStringLiteral("Adress"));
}

void TRlyMldStartgeldForm::OpenTables()
{
    for (db::Table *t : {&TeilnDB, &AdressDB, &KatDB, &ChildDB, &RptDB, &RptTeilnStDB})
        OpenTable(*t);
    if (ChildDB.IsEmpty()) {
        ShowError(QStringLiteral("Kein Verein eingegeben"));
        silentAbort();
    }
}

void TRlyMldStartgeldForm::InitView()
{
    m_settingUp = true;
    for (int i = 1; i <= 5; ++i) {
        m_counts[i - 1] = new TPmFieldEXInteger(this);
        m_counts[i - 1]->ValidLength = 4;
        m_counts[i - 1]->SetNegativErlaubt(false);
        m_counts[i - 1]->ShowNull = true;
        m_counts[i - 1]->SetField(ChildDB, countField(i));
    }
    m_paid = new TPmFieldEXCurrency(this);
    m_paid->ValidLength = 9;
    m_paid->ValidDec = 2;
    m_paid->SetNegativErlaubt(false);
    m_paid->SetField(ChildDB, QStringLiteral("SG1"));
    m_paidTeams = new TPmFieldEXCurrency(this);
    m_paidTeams->ValidLength = 9;
    m_paidTeams->ValidDec = 2;
    m_paidTeams->SetField(ChildDB, kBezahlt);


    LabelTitle = Translate(QStringLiteral("Quittungen"));
    DeleteQuestion = QStringLiteral("Verein wirklich loeschen?");
    EventName = UrWKCfg->Name;
    TChildForm::InitView();
    fld_indexname->FillIndexList({QStringLiteral("Club-Nr."), QStringLiteral("Ort")},
                                 {QString(), QStringLiteral("OrtAbk")});
    RebuildClubPayments();
    m_settingUp = false;
    ChildDB.Refresh();
    ui->ChildDBGrid->setFocus();
}

void TRlyMldStartgeldForm::SetFeeColumnTitles()
{
    for (int i = 1; i <= 5; ++i) {
        const int c = ui->ChildDBGrid->ColumnOfField(countField(i));
        if (c >= 0) {
            const QString name = NavWKCfg->EFName[i];
            ui->ChildDBGrid->Column(c).Title = name.isEmpty() ? QString::number(i) : name;
        }
    }
    ui->ChildDBGrid->viewport()->update();
    if (ui->ChildDBGrid->model())
        emit ui->ChildDBGrid->model()->headerDataChanged(Qt::Horizontal, 0, ui->ChildDBGrid->ColumnCount() - 1);
}

void TRlyMldStartgeldForm::calcFields(db::DataSet &club)
{
    if (m_settingUp)
        return;
    club.FieldByName(kClub).SetAsString(ClubText(club));
    const int nr = club.FieldByName(QStringLiteral("ClubNr")).AsInteger();
    const auto it = ClubMemDB.constFind(nr);
    if (it != ClubMemDB.constEnd())
        club.FieldByName(kBezahlt).SetAsCurrency(it.value());
}

void TRlyMldStartgeldForm::RebuildClubPayments()
{
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([this] {
        QGuiApplication::restoreOverrideCursor();
        TeilnDB.SetFilter(QString());
        if (ChildDB.Active())
            ChildDB.Refresh();
    });
    ClubMemDB.clear();
    for (RptDB.First(); !RptDB.Eof(); RptDB.Next()) {
        const int nr = RptDB.FieldByName(QStringLiteral("ClubNr")).AsInteger();
        TeilnDB.SetFilter(QStringLiteral("ClubNr=") + QString::number(nr));
        TeilnDB.Refresh();
        double paid = 0;
        for (TeilnDB.First(); !TeilnDB.Eof(); TeilnDB.Next()) {
            const db::Field &flag = TeilnDB.FieldByName(kBezahlt);
            const db::Field &fee = TeilnDB.FieldByName(QStringLiteral("IstStartgeld"));
            if (!flag.IsNull() && flag.AsBoolean() && !fee.IsNull())
                paid += fee.AsCurrency();
        }
        ClubMemDB.insert(nr, paid);
    }
}

void TRlyMldStartgeldForm::RefreshData()
{
    if (m_settingUp)
        return;
    RptDB.Refresh();
    TeilnDB.Refresh();
    RebuildClubPayments();
    TChildForm::RefreshData();
}

void TRlyMldStartgeldForm::BeforePostCheck()
{
    TChildForm::BeforePostCheck();
    for (int i = 1; i <= 5; ++i) {
        const db::Field &count = ChildDB.FieldByName(countField(i));
        if (count.IsNull() || count.AsInteger() < 0) {
            ShowError(QStringLiteral("unvollstaendige Eingabe"));
            const int c = ui->ChildDBGrid->ColumnOfField(countField(i));
            if (c >= 0)
                ui->ChildDBGrid->setCurrentIndex(ui->ChildDBGrid->model()->index(ui->ChildDBGrid->currentIndex().row(), c));
            ui->ChildDBGrid->setFocus();
            silentAbort();
        }
    }
}

void TRlyMldStartgeldForm::miSuchenClick()
{
    ExecModal(new TSuchClubForm(this, ChildDB));
    ui->ChildDBGrid->setFocus();
}

void TRlyMldStartgeldForm::miOptionsClick()
{
    if (ExecModal(new TNavMldStgCfgForm(this)) == QDialog::Accepted)
        SetFeeColumnTitles();
}

void TRlyMldStartgeldForm::CloseTables()
{
    for (db::Table *t : {&ChildDB, &TeilnDB, &AdressDB, &KatDB, &RptDB, &RptTeilnStDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

void RegisterFeeWindows(IAreaCommands &areas)
{
    areas.BindCommand(QStringLiteral("miMldStartgeld"), [&areas] {
        if (ActivateOpenForm<TRlyMldStartgeldForm>())
            return;
        auto *child = new TRlyMldStartgeldForm(areas.Owner(), areas.WindowServices());
        child->show();
    });
}

} // namespace rdesk
