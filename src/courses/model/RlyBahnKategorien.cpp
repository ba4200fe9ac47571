#include "courses/model/RlyBahnKategorien.h"

#include "courses/model/BahnModel.h"
#include "courses/model/Iofsym.h"

#include "data/Allgemein.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"
#include "data/WKDatenAllg.h"

#include "entries/dialogs/SuchKat.h"
#include "frame/ModalDialog.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include "ui_RlyBahnKategorien.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QToolButton>

namespace rdesk {

namespace {

QString legField(int leg)
{
    return QStringLiteral("BahnNr%1").arg(leg);
}

} // namespace

TRlyBahnKategorienForm::TRlyBahnKategorienForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TRlyBahnKategorienForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = 3070;
    // Categories are added and deleted in their own window; the reports of
    // this window have their own work.
    for (QAction *a : {miInsert, miDelete, miReport})
        a->setVisible(false);
    for (QToolButton *b : {tbInsert, tbDelete, tbReport})
        b->setVisible(false);
    miOptions->menuAction()->setVisible(false);
    miSuchen->setToolTip(QStringLiteral("Kategorie suchen"));
    ui->ChildDBGrid->installEventFilter(this);
    connect(ui->ChildDBGrid, &TPmDBGrid::cellChanged, this, [this] { KeepLegColumn(); });
}

TRlyBahnKategorienForm::~TRlyBahnKategorienForm() = default;

void TRlyBahnKategorienForm::AttachTables()
{
    Grid = ui->ChildDBGrid;
    for (auto [table, name] : {std::pair<db::Table *, const char *>{&ChildDB, "Kat"}, {&RptDB, "Kat"},
                               {&BahnenDB, "Bahnen"}, {&SITeilnDB, "SITeiln"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
}

void TRlyBahnKategorienForm::OpenTables()
{
    for (db::Table *t : {&ChildDB, &RptDB, &BahnenDB, &SITeilnDB})
        OpenTable(*t);
    CardsRead = !SITeilnDB.IsEmpty();
    CloseTable(SITeilnDB);
    ChildDB.FieldByName(QStringLiteral("BahnNr1")).OnChange.add([this](db::Field &) {
        if (!Creating)
            runGuarded([this] { ChildDBBahnNr1Change(); });
    });
}

void TRlyBahnKategorienForm::CloseTables()
{
    for (db::Table *t : {&ChildDB, &RptDB, &BahnenDB})
        CloseTable(*t);
}

void TRlyBahnKategorienForm::InitView()
{
    for (int leg = 1; leg <= MaxLegs; ++leg) {
        m_courses[leg - 1] = new TPmFieldEXBahn(this);
        m_courses[leg - 1]->ValidLength = 30;
        m_courses[leg - 1]->SetRefTable(&BahnenDB);
        m_courses[leg - 1]->SetField(ChildDB, legField(leg));
        m_courses[leg - 1]->BindColumn(ui->ChildDBGrid, legField(leg));
        ui->ChildDBGrid->Column(ui->ChildDBGrid->ColumnOfField(legField(leg))).Title = QString::number(leg);
    }
    for (auto [field, title] : {std::pair{"KatNr", "Nr"}, std::pair{"KatKurz", "Kurz"}, std::pair{"KatLang", "Lang"}})
        ui->ChildDBGrid->Column(ui->ChildDBGrid->ColumnOfField(QLatin1String(field))).Title =
            Translate(QLatin1String(title));
    TChildForm::InitView();
    fld_indexname->FillIndexList({QStringLiteral("Nr"), QStringLiteral("Kurz")},
                                 {QString(), QStringLiteral("KatKurz")});
    FocusFirstField();
    CheckIOFFonts();
}

void TRlyBahnKategorienForm::BeforePostCheck()
{
    const int anzL = FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("AnzL")));
    TLegCourseNumbers numbers;
    for (int leg = 1; leg <= MaxLegs; ++leg)
        numbers[std::size_t(leg - 1)] = FieldAsIntDef(ChildDB.FieldByName(legField(leg)));
    const TLegCourseCheck check = CheckLegCourses(anzL, numbers, [this](int nr) {
        return nr > 0 && BahnenDB.Locate(QStringLiteral("BahnNr"), nr)
                   ? FieldAsIntDef(BahnenDB.FieldByName(QStringLiteral("AnzVar")))
                   : -1;
    });
    if (check.kind == TLegCourseCheck::Incomplete) {
        ShowError(QStringLiteral("unvollstaendige Eingabe"));
        FocusField(ChildDB.FieldByName(legField(check.leg)));
        silentAbort();
    }
    if (check.kind == TLegCourseCheck::AskVariants
        && !AskYesNo(WorkCaption, Translate(QStringLiteral("Anzahl Varianten dieser Bahn: ")) + QString::number(check.anzVar)
                                      + QStringLiteral("\r\n") + Translate(QStringLiteral("Trotzdem speichern?")))) {
        FocusField(ChildDB.FieldByName(legField(check.leg)));
        silentAbort();
    }
    if (CardsRead)
        ShowInfo(QStringLiteral("Warnung"), QStringLiteral("Es wurden bereits Chips eingelesen.\\\\nWiederholen Sie daher "
                                                           "die Code-Kontrolle in der Chip-Auswertung!"));
}

void TRlyBahnKategorienForm::miSuchenClick()
{
    ExecModal(new TSuchKatForm(this, ChildDB));
    ui->ChildDBGrid->setFocus();
}

void TRlyBahnKategorienForm::ChildDBBahnNr1Change()
{
    const int anzL = FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("AnzL")));
    TLegCourseNumbers numbers;
    for (int leg = 1; leg <= MaxLegs; ++leg)
        numbers[std::size_t(leg - 1)] = FieldAsIntDef(ChildDB.FieldByName(legField(leg)));
    const int anzVar = numbers[0] > 0 && BahnenDB.Locate(QStringLiteral("BahnNr"), numbers[0])
                           ? FieldAsIntDef(BahnenDB.FieldByName(QStringLiteral("AnzVar")))
                           : -1;
    if (!FillAllLegs(anzL, numbers, anzVar))
        return;
    for (int leg = 2; leg <= anzL; ++leg)
        ChildDB.FieldByName(legField(leg)).SetAsInteger(numbers[std::size_t(leg - 1)]);
}

void TRlyBahnKategorienForm::ClearLeg(int leg)
{
    if (leg < 1 || leg > MaxLegs || ChildDB.IsEmpty())
        return;
    if (ChildDB.State() == db::dsBrowse)
        ChildDB.Edit();
    ChildDB.FieldByName(legField(leg)).SetAsInteger(-1);
}

int TRlyBahnKategorienForm::legOfColumn(int column) const
{
    if (column < 0)
        return 0;
    const QString field = ui->ChildDBGrid->Column(column).FieldName;
    return field.startsWith(QLatin1String("BahnNr")) ? field.mid(6).toInt() : 0;
}

void TRlyBahnKategorienForm::KeepLegColumn()
{
    if (Creating || !ChildDB.Active() || ChildDB.IsEmpty())
        return;
    const int anzL = FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("AnzL")));
    if (anzL < 1 || anzL > MaxLegs)
        return;
    const int leg = legOfColumn(ui->ChildDBGrid->CurrentColumn());
    if (leg < 1 || leg > anzL)
        ui->ChildDBGrid->SelectField(legField(anzL));
}

bool TRlyBahnKategorienForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->ChildDBGrid && event->type() == QEvent::KeyPress && !ui->ChildDBGrid->OpenEditor()) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Backspace || key == Qt::Key_Delete) {
            const int leg = legOfColumn(ui->ChildDBGrid->CurrentColumn());
            if (leg > 0) {
                runGuarded([this, leg] { ClearLeg(leg); });
                return true;
            }
        }
    }
    return TChildForm::eventFilter(watched, event);
}

} // namespace rdesk
