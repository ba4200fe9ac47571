#pragma once
// The relay program's lost-card window: the list of lost cards with the
// event check, which prints every runner of the open event who carries a
// card of the list (team, runner, leg, start number, category start time).

#include "devices/lostcards/NavSILost.h"

namespace rdesk {

class IAreaCommands;

class TRlySILostForm : public TNavSILostForm
{
    Q_OBJECT

public:
    TRlySILostForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlySILostForm() override;

    void AttachTables() override;
    void OpenTables() override;
    void CloseTables() override;
    void BuildReport() override;
    void BuildCheckReport() override;
    // The list in the archive and the teams of the event it checks.
    QStringList OpeningDatabases() const override;

    db::Table TeilnDB, TeilnStDB, KatDB, ClubDB;
};

// Binds the main window's "Verlorene Chips" command to the window.
void RegisterLostCardWindows(IAreaCommands &areas);

} // namespace rdesk
