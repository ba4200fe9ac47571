/*
 * Runs the read-out of an Emit MTR from the first command to the saved list. A read opens a driver
 * session, asks for the records from the oldest package on and starts a timer. Driver messages
 * then move the waiting cards into the window's list and the visible entries. Since nothing
 * announces the last record here, the timer ends the read once the number of entries stays the
 * same from one tick to the next. Saving signals the owner and waits in a local event loop until
 * SaveFinished answers or the time runs out. CreateChild must run before a read, because it makes
 * the driver.
 */
#include "devices/emit/NavZielEmitStationenAuslesen.h"

#include "ui_NavZielEmitStationenAuslesen.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/RptFormat.h"
#include "data/WKZeit.h"
#include "devices/emit/EmitDriv.h"
#include "devices/sportident/DeviceWindow.h"
#include "data/WKCfg.h"
#include "frame/ShortDate.h"
#include "platform/Errors.h"

#include <QAction>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>

namespace rdesk {

namespace {

// Draws the three TAB-separated fields of an entry right-aligned in fixed
// columns: with u = width / 40, field 1 from u over 5u, field 2 from the end
// of field 1 + u over 15u, field 3 from the end of field 2 + u over 9u.
class TCardLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QStringList fields = index.data().toString().split(QLatin1Char('\t'));
        // Everything scales with the row width. At 400 pixels and left edge 0, u is 10: the fields
        // span 10 to 60, 70 to 220 and 230 to 320, and the rest stays empty.
        const double u = option.rect.width() / 40.0;
        const double widths[3] = {5 * u, 15 * u, 9 * u};
        double x = option.rect.left() + u;
        // An entry with fewer than three fields draws just those it has, and further fields are
        // ignored.
        for (int i = 0; i < 3 && i < fields.size(); ++i) {
            const QRect r(qRound(x), option.rect.top(), qRound(widths[i]), option.rect.height());
            p->drawText(r, Qt::AlignRight | Qt::AlignVCenter, fields[i]);
            x += widths[i] + u;
        }
    }
};

} // namespace

TNavZielEmitStationenAuslesenForm::TNavZielEmitStationenAuslesenForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildFormAllg(owner, mainFormUtil), ui(std::make_unique<Ui::TNavZielEmitStationenAuslesenForm>())
{
    ui->setupUi(WorkContent);
    HelpContext = HelpTopic;
    // The list does not take ownership of its delegate, so the delegate gets the list as parent
    // and is freed with it.
    ui->fld_Stempel->setItemDelegate(new TCardLineDelegate(ui->fld_Stempel));
    m_endeTimer = new QTimer(this);
    m_endeTimer->setObjectName(QStringLiteral("EndeTimer"));
    m_endeTimer->setInterval(EndIntervalMs);
    miCommCfg = SetupDeviceWindow(*this, ui->btn_PostenLesen, [this] { miCommCfgClick(); });

    connect(m_endeTimer, &QTimer::timeout, this, [this] { runGuarded([this] { EndeTimerTimer(); }); });
    connect(ui->btn_PostenLesen, &QPushButton::clicked, this, [this] { runGuarded([this] { btn_PostenLesenClick(); }); });
    connect(ui->btn_SaveToDB, &QPushButton::clicked, this, [this] { runGuarded([this] { btn_SaveToDBClick(); }); });
    connect(ui->cb_SelectDatum, &QCheckBox::clicked, this, [this] { runGuarded([this] { cb_SelectDatumClick(); }); });
    connect(ui->cb_SaveDebugFile, &QCheckBox::clicked, this,
            [this] { runGuarded([this] { cb_SaveDebugFileClick(); }); });
}

TNavZielEmitStationenAuslesenForm::~TNavZielEmitStationenAuslesenForm()
{
    // The driver is null until CreateChild has run, so a window destroyed before that has no file
    // to close.
    if (m_driver)
        runGuarded([this] { m_driver->CloseDebugFile(); });
}

void TNavZielEmitStationenAuslesenForm::CreateChild()
{
    TChildFormAllg::CreateChild();
    HelpContext = HelpTopic;
    m_saving = false;
    m_saved = true;
    m_busy = false;
    m_cards.clear();
    m_driver = new TEmitTreiber(this, EmitMTR);
    m_driver->PlaceLed(ui->LEDPanel);
    ui->cb_SaveDebugFile->setVisible(TEmitTreiber::DebugMode());
    if (UrWKCfg)
        EventName = UrWKCfg->Name;
    // Connected here and not in the constructor with the other handlers, because the driver does
    // not exist earlier.
    connect(m_driver, &TEmitTreiber::DrvData, this, [this] { runGuarded([this] { WMDrvData(); }); });
    UpdateActions();
}

void TNavZielEmitStationenAuslesenForm::CloseTables()
{
    if (m_driver)
        m_driver->CloseDebugFile();
    m_cards.clear();
    TChildFormAllg::CloseTables();
}

bool TNavZielEmitStationenAuslesenForm::DateSelected() const
{
    // The enabled state of the date field is the flag itself; cb_SelectDatumClick copies it from
    // the check box. Enabling the field for another reason would also restrict what CardsToSave
    // returns.
    return ui->fld_SelectDatum->isEnabled();
}

// The owner calls this while handling ReadOutSave. The chosen day is taken from the date field at
// the start of btn_SaveToDBClick; before the first such save it is a null date, which matches no
// card. With the day selection on, cards without a valid read time are left out.
QList<TEmitControlCard> TNavZielEmitStationenAuslesenForm::CardsToSave() const
{
    if (!DateSelected())
        return m_cards;
    QList<TEmitControlCard> out;
    for (const TEmitControlCard &c : m_cards) {
        if (c.ReadTime.isValid() && c.ReadTime.date() == m_selectedDate)
            out.append(c);
    }
    return out;
}

bool TNavZielEmitStationenAuslesenForm::EndTimerActive() const
{
    return m_endeTimer->isActive();
}

QString TNavZielEmitStationenAuslesenForm::EntryText(int index) const
{
    const QListWidgetItem *item = ui->fld_Stempel->item(index);
    return item ? item->text() : QString();
}

void TNavZielEmitStationenAuslesenForm::UpdateActions()
{
    SetCaption();
    // FormCloseQuery reads this enabled state to tell whether there are cards to lose, so call
    // UpdateActions whenever the list changes.
    ui->btn_SaveToDB->setEnabled(ui->fld_Stempel->count() > 0);
    if (miCommCfg)
        miCommCfg->setEnabled(true);
}

void TNavZielEmitStationenAuslesenForm::ShowDevice()
{
    ui->fld_emTyp->setText(EmitDeviceName(m_driver->DeviceType()));
    ui->fld_MTRId->setText(QString::number(m_driver->MTRStatus().MTRId));
}

void TNavZielEmitStationenAuslesenForm::btn_PostenLesenClick()
{
    if (!m_saved
        && !AskOkCancel(windowTitle(), QStringLiteral("Dieses Emit-Geraet wurde nicht gespeichert.")))
        return;
    // The window can be gone when StartSession returns or throws, so members are touched
    // afterwards only if this pointer is still set.
    QPointer<TNavZielEmitStationenAuslesenForm> self(this);
    // Also lets a save that is still waiting in an outer event loop end. Its m_saveOk stays false
    // unless SaveFinished is called, so that save then reports an error.
    m_saving = false;
    m_saved = true;
    ClearStatusBar();
    SetHourglass();
    m_driver->SetLed(TEmitTreiber::LedBusy);
    bool ok = false;
    try {
        m_driver->StartSession();
        if (!self)
            return;
        ShowDevice();
        ui->fld_Stempel->clear();
        m_cards.clear();
        UpdateActions();
        SetStatusPanel1({});
        SetStatusPanel0(QStringLiteral("Lese ..."));
        ui->fld_StempelAnz->setText(QStringLiteral("0"));
        // Starting from 0 means that a device which sends no card ends the read at the first tick,
        // because 0 entries equal the remembered 0.
        m_lastCount = 0;
        m_incomplete = false;
        // The driver's count of damaged records is remembered, not reset; EndeTimerTimer compares
        // against it to find damage that belongs to this read.
        m_damagedAtStart = m_driver->DamagedRecords();
        // Cards left in the driver from before must go before the command is sent, or they would
        // be listed with the new ones.
        m_driver->ClearCards();
        m_driver->SendCommand(m_driver->SendFromCommand(m_driver->MTRStatus().OldestPackage));
        // Set after the command went out, so a failure before this point leaves nothing marked as
        // unsaved.
        m_saved = false;
        // The hourglass stays on after this method returns; EndeTimerTimer takes it away when the
        // read ends.
        m_endeTimer->start();
        ok = true;
    } catch (...) {
        if (self) {
            RestoreCursor();
            UpdateActions();
            ClearStatusBar();
            SetStatusPanel1(QStringLiteral("Fehler"));
        }
        // The error is passed on to the caller after the display has been put back.
        throw;
    }
    if (!self)
        return;
    UpdateActions();
    if (ok)
        ui->btn_PostenLesen->setFocus();
}

void TNavZielEmitStationenAuslesenForm::WMDrvData()
{
    if (m_busy)
        return; // the cards are taken with the next message
    m_driver->SetLed(TEmitTreiber::LedBusy);
    TakeCards();
}

void TNavZielEmitStationenAuslesenForm::TakeCards()
{
    // One call takes all waiting cards, so a later message may find none; the lamp set to busy by
    // WMDrvData must still go back to idle.
    if (m_driver->Cards().isEmpty()) {
        m_driver->SetLed(TEmitTreiber::LedIdle); // taken with an earlier message
        return;
    }
    m_busy = true;
    for (TEmitControlCard &card : m_driver->TakeCards()) {
        // The entry is written first, because the next step moves the card's contents away.
        AddCardLine(card);
        m_cards.append(std::move(card));
    }
    ui->fld_StempelAnz->setText(QString::number(ui->fld_Stempel->count()));
    ui->fld_Stempel->setCurrentRow(ui->fld_Stempel->count() - 1);
    UpdateActions();
    m_busy = false;
    m_driver->SetLed(TEmitTreiber::LedIdle);
}

void TNavZielEmitStationenAuslesenForm::AddCardLine(const TEmitControlCard &card)
{
    ui->fld_Stempel->addItem(QString::number(ui->fld_Stempel->count() + 1) + QLatin1Char('\t')
                             + EmitDateTimeText(card.ReadTime) + QLatin1Char('\t')
                             + IntToRptStr(card.CardNo, false));
    // The field follows the latest card, so after a read it proposes the day of the last one. A
    // card without a valid read time empties it, and a day typed during the transfer is
    // overwritten by the next card.
    ui->fld_SelectDatum->setText(
        card.ReadTime.isValid() ? ShortDateText(DateTimeToDays(QDateTime(card.ReadTime.date(), QTime(0, 0))))
                                : QString());
}

// Compares the number of entries with that of the previous tick. With 12 entries after 0 the tick
// stores 12 and waits; if the next one finds 12 again, the read is over. With the 2000 ms interval
// the end comes about 2 to 4 seconds after the last card.
void TNavZielEmitStationenAuslesenForm::EndeTimerTimer()
{
    const int count = ui->fld_Stempel->count();
    if (count != m_lastCount) {
        m_lastCount = count;
        return;
    }
    m_endeTimer->stop();
    RestoreCursor();
    // A stored record that arrived damaged is missing from the list: the
    // read-out is not done, the list is marked incomplete (the driver has
    // shown the read error).
    if (m_driver->DamagedRecords() != m_damagedAtStart) {
        m_incomplete = true;
        SetStatusPanel0({});
        SetStatusPanel1(QStringLiteral("Liste unvollstaendig"));
        return;
    }
    SetStatusPanel0(QStringLiteral("Fertig!"));
}

void TNavZielEmitStationenAuslesenForm::cb_SelectDatumClick()
{
    ui->fld_SelectDatum->setEnabled(ui->cb_SelectDatum->isChecked());
}

void TNavZielEmitStationenAuslesenForm::cb_SaveDebugFileClick()
{
    if (ui->cb_SaveDebugFile->isChecked()) {
        m_driver->SetDebugFileOpen(true);
        m_driver->OpenDebugFile();
    } else {
        m_driver->CloseDebugFile();
    }
}

void TNavZielEmitStationenAuslesenForm::SaveFinished(bool ok)
{
    // The result is stored before m_saving is cleared, since the cleared flag is what ends the
    // wait. An answer after the time limit no longer changes m_saved, so the list stays unsaved.
    m_saveOk = ok;
    m_saving = false;
}

void TNavZielEmitStationenAuslesenForm::btn_SaveToDBClick()
{
    if (DateSelected()) {
        double days = 0;
        if (!ParseShortDate(ui->fld_SelectDatum->text().trimmed(), days)) {
            ui->fld_SelectDatum->setFocus();
            ShowError(QStringLiteral("Datum/Uhrzeit fehlerhaft"));
            silentAbort();
        }
        // Must be set before ReadOutSave is emitted, because CardsToSave filters by it.
        m_selectedDate = DaysToDateTime(days).date();
    }
    QPointer<TNavZielEmitStationenAuslesenForm> self(this);
    ClearStatusBar();
    // Both flags are set before the signal, because the owner may call SaveFinished from inside
    // it; the wait loop is then never entered.
    m_saving = true;
    m_saveOk = false;
    SetHourglass();
    SetStatusPanel0(QStringLiteral("Speichern ..."));
    emit ReadOutSave();
    // The owner may finish later: wait for its answer, but not for ever.
    QElapsedTimer t;
    t.start();
    // Short event loops of 20 ms keep the window alive while the owner works. Events handled there
    // may destroy the window, so self is tested before any member is read.
    while (self && m_saving && t.elapsed() < SaveWaitMs) {
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
    RestoreCursor();
    if (!self)
        return;
    // Taken before m_saving is cleared; afterwards an answer and a timeout would look the same.
    const bool answered = !m_saving;
    m_saving = false;
    if (answered && m_saveOk) {
        m_saved = true;
        SetStatusPanel0(QStringLiteral("Fertig!"));
    } else {
        SetStatusPanel0({});
        SetStatusPanel1(QStringLiteral("Fehler"));
    }
    ui->btn_PostenLesen->setFocus();
}

bool TNavZielEmitStationenAuslesenForm::FormCloseQuery()
{
    // A read that delivered no card leaves m_saved false but the button disabled, so closing does
    // not ask.
    if (!m_saved && ui->btn_SaveToDB->isEnabled())
        return AskOkCancel(windowTitle(), QStringLiteral("Dieses Emit-Geraet wurde nicht gespeichert."));
    return true;
}

void TNavZielEmitStationenAuslesenForm::closeEvent(QCloseEvent *event)
{
    // Unsaved cards ask first; then the base's close query decides.
    bool allowed = true;
    runGuarded([&] { allowed = FormCloseQuery(); });
    if (!allowed) {
        event->ignore();
        return;
    }
    TChildFormAllg::closeEvent(event);
}

void TNavZielEmitStationenAuslesenForm::miCommCfgClick()
{
    m_driver->ConfigurePort();
}

} // namespace rdesk
