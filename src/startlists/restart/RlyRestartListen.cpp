#include "startlists/restart/RlyRestartListen.h"

#include "data/Allgemein.h"
#include "data/AppCfgAllg.h"
#include "data/PmDBComp.h"
#include "data/PmMLComp.h"
#include "data/RlyWKDaten.h"
#include "data/WKCfg.h"
#include "frame/PmComp.h"
#include "frame/PmDBFields.h"
#include "platform/Errors.h"
#include "report/RptGrids.h"
#include "startlists/restart/RestartListRows.h"

#include <QAction>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>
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
    rb_Alle->setChecked(true);
    for (QRadioButton *rb : {rb_Alle, rb_Zeitstart, rb_Massenstart})
        lay->addWidget(rb);
    SetRestartLayout(choice);
    auto *page = new QGroupBox(Translate(QStringLiteral("Nur Startzeiten")), this);
    auto *form = new QFormLayout(page);
    fld_Von = new TPmWKZeitEdit(page);
    fld_Bis = new TPmWKZeitEdit(page);
    auto *von = new QLabel(TranslateCaption(QStringLiteral("&von")), page);
    auto *bis = new QLabel(TranslateCaption(QStringLiteral("b&is")), page);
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

void TBereichRlyRestartlistenForm::SetStartChoice(int choice)
{
    (choice == rcPursuit ? rb_Zeitstart : choice == rcMassStart ? rb_Massenstart : rb_Alle)->setChecked(true);
}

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

// ---- Window --------------------------------------------------------------------------

TRlyRestartListenForm::TRlyRestartListenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
{
    WorkContent->setWindowTitle(QStringLiteral("Neustart"));
    auto *group = new QGroupBox(QStringLiteral("Ausgabeformat fuer die Startliste"), WorkContent);
    auto *form = new QFormLayout(group);
    fld_StartzeitFormat = new TPmWKZeitTypCombo(group);
    fld_StartZeitAbs = new TPmWKZeitAbsCombo(group);
    fld_NameLayout = new TPmNameLayoutCombo(group);
    auto *zeit = new QLabel(QStringLiteral("&Zeitformat"), group);
    auto *namen = new QLabel(QStringLiteral("Na&men"), group);
    zeit->setBuddy(fld_StartzeitFormat);
    namen->setBuddy(fld_NameLayout);
    auto *times = new QHBoxLayout;
    times->addWidget(fld_StartzeitFormat);
    times->addWidget(fld_StartZeitAbs);
    form->addRow(zeit, times);
    form->addRow(namen, fld_NameLayout);
    auto *lay = new QVBoxLayout(WorkContent);
    lay->addWidget(group);
    lay->addStretch();
    HelpContext = 4220;
    SizeableWork = false;
    for (QAction *a : {miInsert, miDelete, miPost, miCancel, miFirst, miPrior, miNext, miLAst, miSuchen, miRefresh,
                       miResetColumns, miLabelReport})
        a->setVisible(false);
    for (QToolButton *b : {tbInsert, tbDelete, tbPost, tbCancel, tbSuchen, tbReset})
        b->setVisible(false);
    connectGuarded(fld_StartZeitAbs, &QComboBox::currentIndexChanged, this, [this] {
        if (fld_StartZeitAbs->ZeitAbsolut())
            fld_StartzeitFormat->ForceClockFormat();
    });
}

TRlyRestartListenForm::~TRlyRestartListenForm() = default;

void TRlyRestartListenForm::AttachTables()
{
    for (auto [table, name] : {std::pair{&ChildDB, "Teiln"}, std::pair{&RptDB, "Teiln"},
                               std::pair{&RptTeilnStDB, "TeilnSt"}, std::pair{&KatDB, "Kat"},
                               std::pair{&ClubDB, "Club"}, std::pair{&BahnenDB, "Bahnen"},
                               std::pair{&BahnteilDB, "BahnTeil"}}) {
        UrWKDaten->AttachTable(*table);
        table->SetTableName(QLatin1String(name));
    }
    RptTeilnStDB.SetIndexName(QStringLiteral("StLNr"));
    RptDB.SetFilter(QString());
    RptTeilnStDB.SetFilter(QString());
}

void TRlyRestartListenForm::OpenTables()
{
    OpenTable(ChildDB);
}

void TRlyRestartListenForm::CreateRangeDialog()
{
    Range = new TBereichRlyRestartlistenForm(this);
}

void TRlyRestartListenForm::InitView()
{
    TChildForm::InitView();
    if (fld_indexname)
        fld_indexname->setVisible(false);
    EventName = UrWKCfg->Name;
    fld_StartzeitFormat->SetWKZeitTyp(RlyAppCfg->StZFormat);
    fld_StartZeitAbs->SetZeitAbsolut(RlyAppCfg->StZAbs);
    fld_NameLayout->SetNameLayout(RlyAppCfg->NameLayout);
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_StartzeitFormat->ForceClockFormat();
}

void TRlyRestartListenForm::CloseTables()
{
    RlyAppCfg->StZFormat = TWKZeitTyp(fld_StartzeitFormat->WKZeitTyp());
    RlyAppCfg->StZAbs = fld_StartZeitAbs->ZeitAbsolut();
    RlyAppCfg->NameLayout = fld_NameLayout->NameLayout();
    CloseTable(ChildDB);
}

TStlFormat TRlyRestartListenForm::Format() const
{
    TStlFormat f;
    f.timeFormat = fld_StartzeitFormat->WKZeitTyp();
    f.absolute = fld_StartZeitAbs->ZeitAbsolut();
    f.zeroTime = UrWKCfg->ZT;
    f.nameLayout = fld_NameLayout->NameLayout();
    return f;
}

bool TRlyRestartListenForm::AskReportRange()
{
    const TStlFormat f = Format();
    Range->SetStartZeitDisplay(f.timeFormat, f.absolute, f.zeroTime);
    Range->fld_Von->SetWKZeitTyp(f.timeFormat);
    Range->fld_Von->SetAbsoluteTime(f.absolute);
    Range->fld_Von->SetZeroTime(f.zeroTime);
    Range->fld_Bis->SetWKZeitTyp(f.timeFormat);
    Range->fld_Bis->SetAbsoluteTime(f.absolute);
    Range->fld_Bis->SetZeroTime(f.zeroTime);
    if (Range->exec() != QDialog::Accepted)
        return false;
    TakeRange();
    return true;
}

void TRlyRestartListenForm::TakeRange()
{
    Mode = Range->ReportMode();
    ReportNumber = Mode;
    m_selection = Mode == smStartzeiten ? std::vector<int>{} : Range->SelectedKeys();
    m_subIndex = Range->SubIndex();
    m_choice = Range->StartChoice();
    m_from = Range->From();
    m_to = Range->To();
}

bool TRlyRestartListenForm::InterfaceOption()
{
    return Mode == smKategorien;
}

void TRlyRestartListenForm::BuildReport()
{
    TChildForm::BuildReport();
    for (db::Table *t : {&ClubDB, &KatDB, &RptDB, &RptTeilnStDB})
        OpenTable(*t);
    TRestartListRows rows(*ChildDBReport, RptDB, RptTeilnStDB, KatDB, ClubDB);
    rows.Format = Format();
    rows.Mode = Mode;
    switch (Mode) {
    case smStaffeln: rows.ReportStaffeln(m_selection); break;
    case smVereine: rows.ReportVereine(m_selection, m_subIndex); break;
    case smStartzeiten: rows.ReportStartzeiten(m_from, m_to); break;
    default: rows.ReportKategorien(m_selection, m_choice); break;
    }
    for (int id : rows.Listed) {
        ReportMemDB.Append();
        ReportMemDB.FieldByName(QStringLiteral("IdNr")).SetAsInteger(id);
        ReportMemDB.Post();
    }
    RptTeilnStDB.CancelRange();
    RptDB.SetFilter(QString());
    for (db::Table *t : {&ClubDB, &KatDB, &RptDB, &RptTeilnStDB})
        CloseTable(*t);
}

void TRlyRestartListenForm::WriteInterfaceFile()
{
    RptDB.SetFilter(QString());
    RptTeilnStDB.SetFilter(QString());
    const TOpenedTables opened{&ClubDB, &KatDB, &RptDB, &RptTeilnStDB, &BahnenDB, &BahnteilDB};
    if (InterfaceOption() && ChildDBReport->CSVType == 2) {
        const std::vector<int> listed = ReportIds();
        WriteStartListXml(ChildDBReport->InterfaceFileName(), smKategorien, listed, *RlyWKDaten,
                          fld_StartzeitFormat->WKZeitTyp(), RptDB, RptTeilnStDB, ClubDB, KatDB, BahnenDB, BahnteilDB);
        return;
    }
    TChildForm::WriteInterfaceFile();
}

void TRlyRestartListenForm::InterfaceHeaderLine(const TInterfaceOptions &options, QString &text)
{
    text = RlyWKDaten->WriteTeilnHeader(options);
}

void TRlyRestartListenForm::InterfaceDataLine(const TInterfaceOptions &options, QString &text)
{
    const int id = ReportMemDB.FieldByName(QStringLiteral("IdNr")).AsInteger();
    if (!RptDB.Locate(QStringLiteral("IdNr"), id)) {
        text = QStringLiteral("???");
        return;
    }
    text = RlyWKDaten->WriteTeilnRecord(options, TWKZeitTyp(fld_StartzeitFormat->WKZeitTyp()), RptDB, RptTeilnStDB,
                                        ClubDB, KatDB, &BahnteilDB);
}

} // namespace rdesk
