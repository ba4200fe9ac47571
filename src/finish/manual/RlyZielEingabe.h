#pragma once
// The window "Zielzeiten eingeben": the finish desk types start number, leg,
// finish time and run status of one leg; the entry is checked, written into
// the team record with the changeover to the next leg, logged in the
// window's protocol and queued for the quick results. Enter in the time or
// status field enters the finish.

#include "finish/manual/SchnellwQueue.h"
#include "finish/manual/ZielEingabe.h"

#include "frame/childfrm.h"
#include "platform/db/Table.h"

#include <QComboBox>

class QAction;
class QMenu;
class QSpinBox;
class QToolButton;

namespace rdesk {

class TPmIntegerEdit;
class TPmNameLayoutCombo;
class TPmWKZeitAbsCombo;
class TPmWKZeitEdit;
class TPmWKZeitTypCombo;
class TReportPreview;

class TRlyZielEingabeForm : public TChildForm
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 5020;

    TRlyZielEingabeForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TRlyZielEingabeForm() override;

    db::Table KatDB, ClubDB, TeilnStDB;

    // ---- Hooks ------------------------------------------------------------------
    void AttachTables() override;
    void OpenTables() override;
    void InitView() override;
    void CloseTables() override;
    void UpdateActions() override;
    void FocusFirstField() override;
    void CancelRecord() override;
    void ConfigureReportGrid() override;
    void FillLabels() override;

    // ---- Own operations ----------------------------------------------------------
    // The post sequence of Enter in the time or status field: check, write,
    // protocol. False when the entry was refused or failed.
    bool EnterFinish();
    void LogEntry(const TZielEingabeResult &r);
    void LoadLogLayout();
    QString ZeitText(WKZeit t) const;
    TProtocolSettings ProtocolSettings() const;

    // ---- Components ----------------------------------------------------------------
    TPmWKZeitTypCombo *fld_RptzeitFormat = nullptr;
    TPmWKZeitAbsCombo *fld_StartZeitAbs = nullptr;
    TPmNameLayoutCombo *fld_NameLayout = nullptr;
    QComboBox *fld_SchnellwModus = nullptr;
    TPmIntegerEdit *fld_StartNr = nullptr;
    TPmIntegerEdit *fld_LNr = nullptr;
    TPmWKZeitEdit *fld_Ziel = nullptr;
    QComboBox *fld_NCKen = nullptr;
    QSpinBox *fld_LogZoomFaktor = nullptr;
    TReportGrid *ReportGrid = nullptr;
    TReportPreview *ReportGridView = nullptr;
    QAction *miZielSchnellwertung = nullptr, *miLogDrucken = nullptr, *miLogPublizieren = nullptr,
            *miLogLayout = nullptr;
    QMenu *miLogFenster = nullptr;
    QToolButton *tbZielSchnellwertung = nullptr;

    TSchnellwQueue Schnellw;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void buildForm();
    void applyTimeFormat();
    void fieldChanged();
    // "Wertung" and "Zielzeit" show the status and the finish stored for
    // the leg named by start number and leg (OK and no time while they name
    // none); the user has picked and typed none yet. `reread`: the teams
    // are read again first.
    void showStoredLeg(bool reread);
    void showStatus(int status);
    void showFinish(WKZeit finish);

    bool m_closeAsked = false;
    // The user picked the status shown in "Wertung" (else the entry keeps
    // the leg's stored status).
    bool m_statusPicked = false;
    bool m_showingStatus = false;
    // The text "Zielzeit" shows of the leg's own finish, and whether the
    // user typed in the field since (else the entry keeps the leg's finish).
    QString m_shownFinishText;
    bool m_timeEdited = false;
};

} // namespace rdesk
