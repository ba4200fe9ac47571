/*
 * Extends the lost-card window with four further tables, which its check report compares with the
 * list of lost cards. They are attached, opened and closed together with those of the base class,
 * and refreshed before a report is built. A menu command opens the window.
 */
#include "devices/lostcards/RlySILost.h"

#include "data/PmDBComp.h"
#include "data/WKDatenAllg.h"
#include "frame/AreaCommands.h"
#include "frame/mainAllg.h"
#include "report/RptGrids.h"

namespace rdesk {

TRlySILostForm::TRlySILostForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TNavSILostForm(owner, mainFormUtil) {}

TRlySILostForm::~TRlySILostForm() = default;

void TRlySILostForm::AttachTables()
{
    TNavSILostForm::AttachTables();
    const std::pair<db::Table *, const char *> tables[] = {
        {&TeilnDB, "Teiln"}, {&TeilnStDB, "TeilnSt"}, {&KatDB, "Kat"}, {&ClubDB, "Club"}};
    for (const auto &[t, name] : tables) {
        UrWKDaten->AttachTable(*t);
        t->SetTableName(QString::fromLatin1(name));
    }
}

void TRlySILostForm::OpenTables()
{
    TNavSILostForm::OpenTables();
    for (db::Table *t : {&TeilnDB, &TeilnStDB, &KatDB, &ClubDB})
        OpenTable(*t);
}

// The reverse of OpenTables: the added tables close before those of the base class.
void TRlySILostForm::CloseTables()
{
    for (db::Table *t : {&TeilnDB, &TeilnStDB, &KatDB, &ClubDB})
        CloseTable(*t);
    TNavSILostForm::CloseTables();
}

QStringList TRlySILostForm::OpeningDatabases() const
{
    return TNavSILostForm::OpeningDatabases() << TeilnDB.DatabaseName();
}

void TRlySILostForm::BuildReport()
{
    // Reads the records again, so that changes made since opening reach the report; a closed table
    // is left out.
    for (db::Table *t : {&TeilnDB, &TeilnStDB, &KatDB, &ClubDB}) {
        if (t->Active())
            t->Refresh();
    }
    TNavSILostForm::BuildReport();
}

void TRlySILostForm::BuildCheckReport()
{
    AddLostCardRows(*ChildDBReport, LostCardCheckRows(RptDB, TeilnStDB, TeilnDB, KatDB, ClubDB,
                                                      TLostCardCheckSettings::Current()));
}

void RegisterLostCardWindows(IAreaCommands &areas)
{
    areas.BindCommand(QStringLiteral("miMldSILost"), [] {
        if (auto *main = MainWindow())
            main->OpenChildWindow<TRlySILostForm>(true);
    });
}

} // namespace rdesk
