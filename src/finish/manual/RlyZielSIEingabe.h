#pragma once
// The window "Zielzeiten (Stempel-Reihenfolge)": the runners whose cards
// were read, in the order of their finish punches; the desk types the finish
// time of the current row and presses Enter: the time goes into the team with
// the changeover, a quick-result section is queued and the cursor moves to
// the next row. A write that fails keeps the row current and unsaved.

#include "finish/manual/SchnellwQueue.h"
#include "finish/manual/ZielSIListe.h"
#include "finish/readout/CardProtocol.h"

#include "frame/childfrm.h"
#include "platform/db/MemTable.h"
#include "platform/db/Table.h"

#include <QComboBox>

#include <functional>

class QAction;
class QToolButton;

namespace rdesk {

class TPmDBGrid;
class TPmFieldEXInteger;
class TPmFieldEXWKZeit;
class TPmNameLayoutCombo;
class TPmWKZeitAbsCombo;
class TPmWKZeitTypCombo;

class TRlyZielSIEingabeForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 5040;

    TRlyZielSIEingabeForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyZielSIEingabeForm() override;

    db::Table TeilnStDB, SITeilnDB, KatDB, ClubDB, BahnenDB, BahnteilDB, PosReservDB;
    db::MemTable SIZielDB;

    // ---- Hooks ------------------------------------------------------------------
    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void UpdateActions() override;
    void RefreshData() override;
    void PostRecord() override;
    void CancelRecord() override;
    void FocusFirstField() override;

    // ---- Own operations ------------------------------------------------------------
    void RefreshList();
    TProtocolSettings ProtocolSettings() const;
    bool Building() const { return m_building; }

    // ---- Components -------------------------------------------------------------------
    QComboBox *fld_SchnellwModus = nullptr;
    QComboBox *fld_ZielSIEingabeModus = nullptr;
    TPmWKZeitTypCombo *fld_RptzeitFormat = nullptr;
    TPmWKZeitAbsCombo *fld_StartZeitAbs = nullptr;
    TPmNameLayoutCombo *fld_NameLayout = nullptr;
    QAction *miZielSchnellwertung = nullptr;
    QToolButton *tbZielSchnellwertung = nullptr;

    TSchnellwQueue Schnellw;
    // Steps of the list build (tests make one fail).
    std::function<void()> BuildStep;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildForm();
    void applyTimeFormat();
    void listChanged();

    TPmFieldEXWKZeit *m_start = nullptr, *m_ziel = nullptr, *m_siZiel = nullptr;
    TPmFieldEXInteger *m_chip = nullptr, *m_startNr = nullptr;
    TPmDBGrid *m_grid = nullptr;
    bool m_building = false;
    bool m_closeAsked = false;
};

} // namespace rdesk
