#pragma once
// "Emit-Geraet auslesen": reads every card record stored in an Emit MTR,
// lists the cards as they arrive, decides when the transfer is over and hands
// the cards to the window that opened it, which stores them in the event.
// The window may restrict the stored cards to one day. It is a child window
// on the common base (work panel, status bar and the port settings command
// only) and owns its own Emit driver of type MTR, created with the window.
//
// Saving: the window emits ReadOutSave; the owner reads CardsToSave (the
// listed cards, only those of the chosen day when the day selection is on),
// stores them and calls SaveFinished with whether storing succeeded, at once
// or later. The list counts as saved only after a successful SaveFinished;
// the window waits at most SaveWaitMs for it.

#include "devices/emit/EmitRecords.h"

#include <QDate>
#include "frame/childfrmAllg.h"
#include <QList>

#include <memory>

class QTimer;

namespace Ui {
class TNavZielEmitStationenAuslesenForm;
}

namespace rdesk {

class TEmitTreiber;

class TNavZielEmitStationenAuslesenForm : public TChildFormAllg
{
    Q_OBJECT

public:
    static constexpr int HelpTopic = 5103;
    static constexpr int EndIntervalMs = 2000; // a transfer ends after this long without a card

    TNavZielEmitStationenAuslesenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TNavZielEmitStationenAuslesenForm() override;

    // The base's creation, then the driver with its lamp; the event name
    // heads the window's reports.
    void CreateChild() override;
    // The caption; "Speichern" enabled exactly while cards are listed; the
    // port settings command always enabled.
    void UpdateActions() override;
    // The driver's debug file is closed, the card list freed.
    void CloseTables() override;

    TEmitTreiber *Driver() const { return m_driver; }
    // Every card read since the last read, in arrival order.
    const QList<TEmitControlCard> &CardList() const { return m_cards; }
    // Whether only the cards of SelectedDate are to be stored.
    bool DateSelected() const;
    QDate SelectedDate() const { return m_selectedDate; }
    // The cards the owner stores: all, or those read on the selected day.
    QList<TEmitControlCard> CardsToSave() const;
    bool Saved() const { return m_saved; }
    // The last read ended with records that arrived damaged: the list lacks
    // their cards.
    bool Incomplete() const { return m_incomplete; }
    bool Saving() const { return m_saving; }
    // The owner's answer to ReadOutSave.
    void SaveFinished(bool ok);
    // How long the window waits for SaveFinished (tests shorten it).
    static constexpr int DefaultSaveWaitMs = 60000;
    int SaveWaitMs = DefaultSaveWaitMs;

    // Handlers.
    void btn_PostenLesenClick();
    void btn_SaveToDBClick();
    void EndeTimerTimer();
    void cb_SelectDatumClick();
    void cb_SaveDebugFileClick();
    void WMDrvData();
    // Asks before unsaved cards are dropped; true when closing may go on.
    bool FormCloseQuery();

    // The port settings of the driver's port.
    void miCommCfgClick();

    QString StatusPanel(int index) const { return StatusPanelText(index); }
    bool EndTimerActive() const;
    // The text of list entry `index` (running number, read time, card
    // number, separated by TAB).
    QString EntryText(int index) const;

    QAction *miCommCfg = nullptr;

signals:
    // Store the cards now (see the class comment).
    void ReadOutSave();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void ShowDevice();
    void TakeCards();
    void AddCardLine(const TEmitControlCard &card);

    std::unique_ptr<Ui::TNavZielEmitStationenAuslesenForm> ui;
    bool m_busy = false;
    int m_lastCount = 0;
    QList<TEmitControlCard> m_cards;
    QDate m_selectedDate;
    bool m_saved = true;
    bool m_saving = false;
    bool m_saveOk = false;
    bool m_incomplete = false;
    int m_damagedAtStart = 0;
    TEmitTreiber *m_driver = nullptr;
    QTimer *m_endeTimer = nullptr;
};

} // namespace rdesk
