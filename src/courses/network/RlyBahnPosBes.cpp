#include "courses/network/RlyBahnPosBes.h"

#include "courses/model/Iofsym.h"
#include "courses/network/PostenNetz.h"
#include "courses/network/SuchPosten.h"

#include "data/Allgemein.h"
#include "data/NavWKDaten.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/TableChecks.h"

#include "frame/ModalDialog.h"
#include "frame/PmDBFields.h"
#include "frame/PmDBGrid.h"
#include "platform/Errors.h"

#include "ui_RlyBahnPosBes.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace rdesk {

namespace {

const QStringList KindTexts{QStringLiteral("Posten"), QStringLiteral("Start"), QStringLiteral("Pflichtstrecke")};
const QString SymbolFont = QStringLiteral("Trelvan IOF Symbols");

} // namespace

TRlyBahnPostennetzForm::TRlyBahnPostennetzForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
    , ui(std::make_unique<Ui::TRlyBahnPostennetzForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = 3010;
    miSuchen->setToolTip(QStringLiteral("Posten suchen"));
    miInsert->setToolTip(QStringLiteral("Neuer Posten"));
    miDelete->setToolTip(QStringLiteral("Posten loeschen"));
    // The lists and description sheets of the controls have their own work.
    miReport->setVisible(false);
    tbReport->setVisible(false);
    miOptions->menuAction()->setVisible(false);
    ChildDB.BeforeEdit.add([this](db::DataSet &) { m_oldCode = FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("CodeNr"))); });
}

TRlyBahnPostennetzForm::~TRlyBahnPostennetzForm() = default;

void TRlyBahnPostennetzForm::AttachTables()
{
    Grid = ui->ChildDBGrid;
    for (auto [table, name] : {std::pair<db::Table *, const char *>{&ChildDB, "PosBes"}, {&RptDB, "PosBes"},
                               {&BahnenDB, "Bahnen"}, {&BahnTeilDB, "BahnTeil"}, {&KatDB, "Kat"},
                               {&PosReservDB, "PosReserv"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
}

void TRlyBahnPostennetzForm::OpenTables()
{
    for (db::Table *t : {&BahnenDB, &BahnTeilDB, &KatDB, &ChildDB, &RptDB, &PosReservDB})
        OpenTable(*t);
}

void TRlyBahnPostennetzForm::CloseTables()
{
    for (db::Table *t : {&ChildDB, &RptDB, &BahnenDB, &BahnTeilDB, &KatDB, &PosReservDB})
        CloseTable(*t);
}

void TRlyBahnPostennetzForm::InitView()
{
    DeleteQuestion = QStringLiteral("Posten wirklich loeschen?");
    TPmDBGrid *grid = ui->ChildDBGrid;
    const std::pair<const char *, std::pair<const char *, int>> titles[] = {
        {"CodeNr", {"Nr", 42}}, {"PTyp", {"Typ", 103}}, {"PBes", {"Beschreibung (Text)", 206}}};
    for (const auto &[field, title] : titles) {
        TPmDBColumn &c = grid->Column(grid->ColumnOfField(QLatin1String(field)));
        c.Title = Translate(QLatin1String(title.first));
        c.Width = title.second;
    }
    for (const char *field : {"IOFSymC", "IOFSymD", "IOFSymE", "IOFSymF", "IOFSymG", "IOFSymH"}) {
        TPmDBColumn &c = grid->Column(grid->ColumnOfField(QLatin1String(field)));
        c.Title = QLatin1String(field).right(1);
        c.Width = 24;
    }
    TPmDBColumn &kind = grid->Column(grid->ColumnOfField(QStringLiteral("PTyp")));
    for (const QString &t : KindTexts)
        kind.PickList << Translate(t);
    grid->SetColumns(QList<TPmDBColumn>(grid->Model()->Columns()));
    m_code = new TPmFieldEXInteger(this);
    m_code->ValidLength = 3;
    m_code->ShowNull = false;
    m_code->SetField(ChildDB, QStringLiteral("CodeNr"));
    db::Field &typ = ChildDB.FieldByName(QStringLiteral("PTyp"));
    typ.OnGetText = [](db::Field &f, QString &text, bool) {
        const int v = f.IsNull() ? -1 : f.AsInteger();
        text = v < 0 ? QString() : Translate(KindTexts.value(v, KindTexts.front()));
    };
    typ.OnSetText = [](db::Field &f, const QString &text) {
        int v = 0;
        for (int k = 0; k < KindTexts.size(); ++k) {
            if (Translate(KindTexts.at(k)).compare(text.trimmed(), Qt::CaseInsensitive) == 0)
                v = k;
        }
        f.SetAsInteger(v);
    };
    fld_indexname->setVisible(false); // the controls stay in the order of their codes
    TChildForm::InitView();
    FocusFirstField();
    CheckIOFFonts();
}

void TRlyBahnPostennetzForm::ChildDBBeforeInsert()
{
    TChildForm::ChildDBBeforeInsert();
    m_newCode = NextAutoId(ChildDB, QString(), 1);
}

void TRlyBahnPostennetzForm::ChildDBNewRecord()
{
    NavWKDaten->SetPosBesDefaults(ChildDB);
    ChildDB.FieldByName(QStringLiteral("CodeNr")).SetAsInteger(m_newCode);
    ChildDB.FieldByName(QStringLiteral("PBes")).SetAsString(Translate(QStringLiteral("Posten")) + QStringLiteral(" ")
                                                           + QString::number(m_newCode));
    m_oldCode = m_newCode;
    TChildForm::ChildDBNewRecord();
}

void TRlyBahnPostennetzForm::BeforePostCheck()
{
    db::Field &code = ChildDB.FieldByName(QStringLiteral("CodeNr"));
    CheckRequiredField(code);
    if (ChildDB.FieldByName(QStringLiteral("PBes")).AsString().isEmpty()) {
        ShowError(QStringLiteral("unvollstaendige Eingabe"));
        FocusField(ChildDB.FieldByName(QStringLiteral("PBes")));
        silentAbort();
    }
    int low = 0;
    int high = 0;
    CodeRangeOfKind(FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("PTyp"))), low, high);
    CheckFieldRange(code, low, high);
    CheckUniqueField(code, QString(), {}, QStringLiteral("Code-Nr. schon vorhanden"));
    if (ChildDB.State() == db::dsEdit && code.AsInteger() != m_oldCode)
        CheckCodeInUse(m_oldCode);
}

void TRlyBahnPostennetzForm::BeforeDeleteCheck()
{
    CheckCodeInUse(FieldAsIntDef(ChildDB.FieldByName(QStringLiteral("CodeNr"))));
}

void TRlyBahnPostennetzForm::CheckCodeInUse(int code)
{
    const TCodeUse use = FindCodeUse(BahnenDB, BahnTeilDB, &PosReservDB, code);
    if (use == TCodeUse::None)
        return;
    ShowError(CodeUseMessage(use));
    FocusField(ChildDB.FieldByName(QStringLiteral("CodeNr")));
    silentAbort();
}

void TRlyBahnPostennetzForm::miSuchenClick()
{
    ExecModal(new TSuchPostenForm(this, ChildDB));
    FocusWindow();
}

} // namespace rdesk
