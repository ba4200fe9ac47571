#pragma once
// "SI-Stationen auslesen": reads the memory of one SportIdent station on the
// serial port, in one of two kinds fixed when the window is created:
// - stored cards ("Chips", read kind 5): a read-out or printer station keeps
//   a copy of every card it read; the cards are listed;
// - stored punches ("Stempels", any other kind): a control, start, finish,
//   clear or check station keeps every punch; the punches are listed.
// It shows the station's system data first and refuses a station whose mode
// does not fit the kind. "Speichern" asks the owner to store the read-out
// (signal ReadOutSave, connected directly); during it the owner reads
// StationData and AllPunches (or the driver's read cards) and calls
// SaveDone with whether storing succeeded. The window waits for that, at most
// SaveWaitMs; the read-out counts as saved only after a successful store.
//
// A child window on the common base without a main table (work panel, status
// bar and the port settings command only); it owns its station driver.

#include "devices/sportident/SIControlCard.h"
#include "devices/sportident/SIV3Driv.h"
#include "frame/childfrmAllg.h"

#include <QSet>

#include <memory>

namespace Ui {
class TNavZielSIStationenAuslesenForm;
}

namespace rdesk {

class TNavZielSIStationenAuslesenForm : public TChildFormAllg
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 5100;
    static constexpr int ReadCards = 5;  // read kind: stored cards
    static constexpr int ReadPunches = 2; // read kind the evaluation window passes
    // The separator row after which the renumbering starts again at 1.
    static QString SeparatorRow() { return QStringLiteral("--------------------"); }

    // CreateForMode: the window for read kind `readKind`.
    TNavZielSIStationenAuslesenForm(QWidget *owner, int readKind, IMainFormUtil *mainFormUtil);
    ~TNavZielSIStationenAuslesenForm() override;

    void CreateChild() override;
    // The caption; "Speichern" enabled exactly while rows are listed; the
    // port settings command always enabled.
    void UpdateActions() override;
    void CloseTables() override;

    // ---- What the owner reads during ReadOutSave ------------------------------
    int ReadKind() const { return m_readKind; }
    QSet<int> AcceptedModes;
    QChar AccessChar = QLatin1Char('S');
    bool CardKind = false;      // the station's mode is 5 or 11
    int BadCards = 0;
    TPostenDaten StationData;
    TOnlineStempelList BlockPunches;
    TOnlineStempelList AllPunches;
    bool Saved = true;
    bool SavePending = false;
    TSIV3Treiber *Driver() const { return m_driver; }
    // The owner has stored the read-out, or failed to (clears SavePending).
    void SaveDone(bool ok)
    {
        SaveOk = ok;
        SavePending = false;
    }
    bool SaveOk = false;
    // How long "Speichern" waits for SaveDone (tests shorten it).
    int SaveWaitMs = 60000;

    // ---- Handlers -------------------------------------------------------------------
    void btn_PostenLesenClick();
    void btn_OCTurnOffClick();
    void btn_SaveToDBClick();
    void fld_MSModeClick();
    void miCommCfgClick();
    // Asks before an unsaved read-out is dropped; true when closing may go on.
    bool FormCloseQuery();

    // The list rows and texts shown (tests).
    QStringList Rows() const;
    QString FieldText(const char *name) const;
    QString StatusPanel(int index) const { return StatusPanelText(index); }

    // A list of rows renumbered: taken from the last to the first, each row's
    // leading number replaced by its position, restarting at 1 after a
    // separator row.
    static QStringList Renumbered(const QStringList &rows);

    QAction *miCommCfg = nullptr;

signals:
    // Store the read-out now (see the class comment).
    void ReadOutSave();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ShowStation();
    void AddCardRows();
    void AddPunchRows();
    void ReadStoredCards();
    void ReadStoredPunches();

    std::unique_ptr<Ui::TNavZielSIStationenAuslesenForm> ui;
    int m_readKind = ReadPunches;
    TSIV3Treiber *m_driver = nullptr;
};

} // namespace rdesk
