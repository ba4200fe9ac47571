/*
 * Reads the memory of one station through the driver, lists it row by row and hands it to the
 * owner for storing. A read fetches the system data and mode entry 1, ShowStation derives from the
 * mode whether cards or punches are stored, and the matching reader fills the list. CreateChild
 * must run before reading, switching off or the port settings, since it creates the driver they
 * use. Saved and SavePending link reading, storing and closing: a finished read-out stays unsaved
 * until the owner reports success. The reading code checks a QPointer after its station reads,
 * because the window may be gone by then.
 */
#include "devices/stations/NavZielSIStationenAuslesen.h"

#include "ui_NavZielSIStationenAuslesen.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/RptFormat.h"
#include "data/SIStationTexts.h"
#include "frame/CfgWidgets.h"
#include "data/WKCfg.h"
#include "data/WKZeit.h"
#include "devices/cards/SIKarten.h"
#include "devices/sportident/DeviceWindow.h"
#include "frame/CfgWidgets.h"
#include "frame/ShortDate.h"
#include "platform/Errors.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>

namespace rdesk {

namespace {

// Draws a row's four TAB-separated texts right-aligned in fixed columns:
// with u = width / 29, columns 1..4 from u to 6u, 7u to 15u, 16u to 18u and
// 19u to 28u.
class TStationRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // At a width of 290, u is 10, so the columns span 10 to 60, 70 to 150, 160 to 180 and 190 to
    // 280 from the left edge. The background is filled first because the texts are drawn over it.
    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        p->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        p->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        const QStringList texts = index.data().toString().split(QLatin1Char('\t'));
        const double u = option.rect.width() / 29.0;
        static constexpr int bounds[4][2] = {{1, 6}, {7, 15}, {16, 18}, {19, 28}};
        // Rows may hold fewer than four texts: a card row has three and a separator row one, so
        // the split result limits the loop too.
        for (int i = 0; i < 4 && i < texts.size(); ++i) {
            const int l = option.rect.left() + qRound(bounds[i][0] * u);
            const int r = option.rect.left() + qRound(bounds[i][1] * u);
            p->drawText(QRect(l, option.rect.top(), r - l, option.rect.height()),
                        Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, texts[i]);
        }
    }
};

// The time of day is cut to midnight before the conversion, so only whole days reach
// ShortDateText. An invalid date gives an empty text and leaves the field blank.
QString dateText(const QDateTime &d)
{
    return d.isValid() ? ShortDateText(DateTimeToDays(QDateTime(d.date(), QTime(0, 0)))) : QString();
}

} // namespace

// Only builds the controls and connections; m_driver stays null until CreateChild. The button and
// combo handlers run inside runGuarded, so they can pass exceptions on after their own cleanup.
TNavZielSIStationenAuslesenForm::TNavZielSIStationenAuslesenForm(QWidget *owner, int readKind,
                                                                 IMainFormUtil *mainFormUtil)
    : TChildFormAllg(owner, mainFormUtil), ui(std::make_unique<Ui::TNavZielSIStationenAuslesenForm>()),
      m_readKind(readKind)
{
    ui->setupUi(WorkContent);
    HelpContext = HelpTopic;
    // A view does not take ownership of its item delegate, so the list is made its parent and
    // deletes it.
    ui->fld_Stempel->setItemDelegate(new TStationRowDelegate(ui->fld_Stempel));
    miCommCfg = SetupDeviceWindow(*this, ui->btn_PostenLesen, [this] { miCommCfgClick(); });
    connect(ui->btn_PostenLesen, &QPushButton::clicked, this, [this] { runGuarded([this] { btn_PostenLesenClick(); }); });
    connect(ui->btn_OCTurnOff, &QPushButton::clicked, this, [this] { runGuarded([this] { btn_OCTurnOffClick(); }); });
    connect(ui->btn_SaveToDB, &QPushButton::clicked, this, [this] { runGuarded([this] { btn_SaveToDBClick(); }); });
    // Qt emits activated only for a choice by the user, so SetStationAccess, which sets the box
    // from code, does not call the handler again.
    connect(ui->fld_MSMode, &QComboBox::activated, this, [this] { runGuarded([this] { fld_MSModeClick(); }); });
}

TNavZielSIStationenAuslesenForm::~TNavZielSIStationenAuslesenForm()
{
    // The driver is null when CreateChild never ran. It is released here, while ui and the LED
    // panel it was placed in still exist.
    if (m_driver)
        TXstTreiber::Free(m_driver);
}

void TNavZielSIStationenAuslesenForm::CreateChild()
{
    TChildFormAllg::CreateChild();
    // The read kind only picks the accepted modes; how the memory is read follows from CardKind.
    // Both agree for an accepted station, because ShowStation sets CardKind for exactly the modes
    // 5 and 11 and the second set contains neither.
    if (m_readKind == ReadCards)
        AcceptedModes = {5, 11};
    else
        AcceptedModes = {2, 3, 4, 6, 7, 10};
    WorkCaption += QStringLiteral(" - ")
                   + Translate(m_readKind == ReadCards ? QStringLiteral("Chips") : QStringLiteral("Stempels"));
    HelpContext = HelpTopic;
    FillStationAccessCombo(*ui->fld_MSMode);
    // The combo box and AccessChar must hold the same access mode; the commands send AccessChar,
    // not the selection of the box.
    SetStationAccess(*ui->fld_MSMode, QLatin1Char('S'));
    AccessChar = QLatin1Char('S');
    CardKind = false;
    SavePending = false;
    Saved = true;
    BlockPunches.Clear();
    AllPunches.Clear();
    m_driver = new TSIV3Treiber(this);
    m_driver->AutomaticMode = false;
    m_driver->PlaceLed(ui->LEDPanel);
    if (UrWKCfg)
        EventName = UrWKCfg->Name;
    UpdateActions();
}

void TNavZielSIStationenAuslesenForm::UpdateActions()
{
    SetCaption();
    // Depends on the row count at the time of the call, so it has to be called again after the
    // list is cleared or filled.
    ui->btn_SaveToDB->setEnabled(ui->fld_Stempel->count() > 0);
    if (miCommCfg)
        miCommCfg->setEnabled(true);
}

void TNavZielSIStationenAuslesenForm::CloseTables()
{
    BlockPunches.Clear();
    AllPunches.Clear();
    TChildFormAllg::CloseTables();
}

QStringList TNavZielSIStationenAuslesenForm::Rows() const
{
    QStringList rows;
    for (int i = 0; i < ui->fld_Stempel->count(); ++i)
        rows << ui->fld_Stempel->item(i)->text();
    return rows;
}

// Looks up a line edit by its object name; an unknown name, or a widget of another type, gives an
// empty text.
QString TNavZielSIStationenAuslesenForm::FieldText(const char *name) const
{
    const auto *e = findChild<QLineEdit *>(QString::fromLatin1(name));
    return e ? e->text() : QString();
}

// Reverses the order and keeps the row count. Rows numbered 1 A, 2 B, 3 C become 1 C, 2 B, 3 A.
// With a separator after A the result is 1 C, 2 B, separator, 1 A.
QStringList TNavZielSIStationenAuslesenForm::Renumbered(const QStringList &rows)
{
    QStringList out;
    out.reserve(rows.size());
    int n = 0;
    for (qsizetype i = rows.size() - 1; i >= 0; --i) {
        const QString &row = rows.at(i);
        if (row == SeparatorRow()) {
            out << row;
            n = 0;
            continue;
        }
        const qsizetype tab = row.indexOf(QLatin1Char('\t'));
        // The part from the first TAB on is kept, TAB included, so only the leading number
        // changes. A row without a TAB is reduced to its new number.
        out << QString::number(++n) + (tab >= 0 ? row.mid(tab) : QString());
    }
    return out;
}

// ---- Reading -------------------------------------------------------------------------------
void TNavZielSIStationenAuslesenForm::btn_PostenLesenClick()
{
    // Refusing here leaves the list, the punches and the unsaved state as they were.
    if (!Saved && !AskOkCancel(windowTitle(), QStringLiteral("Diese SI-Station wurde nicht gespeichert.")))
        return;
    SavePending = false;
    Saved = true;
    ClearStatusBar();
    SetStatusPanel0(QStringLiteral("Lese ..."));
    SetHourglass();
    QPointer<TNavZielSIStationenAuslesenForm> self(this);
    bool ok = false;
    // Common end for success, refusal and failure; ok tells them apart. It does nothing once the
    // window is gone, since the driver and the controls went with it.
    const auto finish = [&] {
        if (!self)
            return;
        // An error on closing the port is dropped, so that the rest of the cleanup still runs and
        // an exception already being handled is the one that reaches the caller.
        try {
            m_driver->ClosePort();
        } catch (...) {
        }
        m_driver->NotifyOwner = true;
        UpdateActions();
        // Punches were listed in the order read; reversing puts the one read last on top as number
        // 1. AllPunches keeps the reading order, and cards are not reversed.
        if (!CardKind) {
            const QStringList rows = Renumbered(Rows());
            ui->fld_Stempel->clear();
            ui->fld_Stempel->addItems(rows);
        }
        RestoreCursor();
        if (ok) {
            SetStatusPanel0(QStringLiteral("Fertig!"));
            ui->btn_PostenLesen->setFocus();
        } else {
            ClearStatusBar();
            SetStatusPanel1(QStringLiteral("Fehler"));
        }
    };
    try {
        // Switched off for the length of the command; finish switches it on again on both the
        // normal and the error path.
        m_driver->NotifyOwner = false;
        m_driver->SetLed(2);
        m_driver->SetAccessMode(AccessChar.toLatin1());
        // Starts from an empty record, so no value of the station read before can remain in it.
        StationData = TPostenDaten();
        m_driver->ReadSystemData(StationData);
        if (!self)
            return;
        m_driver->ReadModeData(1, StationData);
        if (!self)
            return;
        // Must come before the mode check and the reading: it sets CardKind, which selects the
        // reader below. It also lets the user see the data of a station that is then refused.
        ShowStation();
        if (!AcceptedModes.contains(StationData.Modes[1].ModeId)) {
            ShowError(QStringLiteral("Diese Station kann hier nicht ausgewertet werden."));
        } else {
            ui->fld_Stempel->clear();
            AllPunches.Clear();
            // With the list just emptied this disables the save button, so a half-read station
            // cannot be stored by a click; finish enables it again if there are rows.
            UpdateActions();
            SetStatusPanel1({});
            BadCards = 0;
            ui->fld_Anzahl->setText(QStringLiteral("0"));
            if (CardKind)
                ReadStoredCards();
            else
                ReadStoredPunches();
            if (!self)
                return;
            // Set only after the whole memory was read, also when it held no entries. From here on
            // closing or reading again asks first.
            Saved = false;
            ok = true;
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TNavZielSIStationenAuslesenForm::ReadStoredCards()
{
    QPointer<TNavZielSIStationenAuslesenForm> self(this);
    // AddCardRows lists everything in ReadCards, so cards of an earlier read-out must go first.
    m_driver->ReadCards.clear();
    const int total = m_driver->BackupCardCount();
    if (!self)
        return;
    ui->fld_Max->setText(QString::number(total));
    SetStatusPanel1(Translate(QStringLiteral("Fehlerhafte Chips:")) + QStringLiteral(" 0"));
    QList<QByteArray> images;
    std::uint16_t address = 0;
    // One read brings at least one card image: the memory size caps the loop.
    const int cap = total + 3;
    for (int reads = 0; reads < cap; ++reads) {
        // The images of all blocks collect in one list, so its size is the progress shown and is
        // compared with the total. With a total of 0 one block is still requested, then the loop
        // ends.
        const bool exhausted = m_driver->ReadBackupCardBlock(address, images);
        if (!self)
            return;
        ui->fld_Anzahl->setText(QString::number(images.size()));
        if (exhausted || images.size() >= total)
            break;
    }
    // Decoding waits until all blocks are there; AddCardRows then works on the decoded cards and
    // counts the bad ones for the status text.
    m_driver->DecodeBackupCards(images);
    AddCardRows();
    SetStatusPanel1(Translate(QStringLiteral("Fehlerhafte Chips:")) + QLatin1Char(' ') + QString::number(BadCards));
    // The counter changes its meaning here: during reading it showed the images fetched, now the
    // cards listed, without those left out.
    ui->fld_Anzahl->setText(QString::number(ui->fld_Stempel->count()));
    // In an empty list this is row -1, which Qt takes as no current row.
    ui->fld_Stempel->setCurrentRow(ui->fld_Stempel->count() - 1);
}

void TNavZielSIStationenAuslesenForm::ReadStoredPunches()
{
    QPointer<TNavZielSIStationenAuslesenForm> self(this);
    const int total = m_driver->BackupPunchCount();
    if (!self)
        return;
    ui->fld_Max->setText(QString::number(total));
    int read = 0;
    std::uint16_t address = 0;
    const int cap = total + 3; // every read brings at least one record
    for (int reads = 0; reads < cap; ++reads) {
        // Holds one block only. AddPunchRows appends its whole content to AllPunches, so without
        // the clearing earlier punches would be listed and counted again.
        BlockPunches.Clear();
        const bool exhausted = m_driver->ReadBackupPunches(address, BlockPunches);
        if (!self)
            return;
        AddPunchRows();
        // With a total of 100 and blocks of, say, 40, 40 and 20 punches, read goes 40, 80, 100 and
        // the loop ends after the third block.
        read += BlockPunches.Count();
        ui->fld_Anzahl->setText(QString::number(read));
        ui->fld_Stempel->setCurrentRow(ui->fld_Stempel->count() - 1);
        if (exhausted || read >= total)
            break;
    }
}

void TNavZielSIStationenAuslesenForm::AddCardRows()
{
    const double zeroDate = UrWKCfg ? UrWKCfg->ZTDate : 0;
    // A zero time that is not set (NoTime or above) counts as 0, as it does without an open event.
    const WKZeit zeroTime = UrWKCfg && UrWKCfg->ZT < NoTime ? UrWKCfg->ZT : 0;
    for (const auto &card : m_driver->ReadCards) {
        // Only cards that are invalid in themselves count as bad. Those that FillFromControlCard
        // turns down, or that throw during conversion, are left out without being counted.
        if (!card->IsValid()) {
            ++BadCards;
            continue;
        }
        try {
            TSITeilnSatz record(-1, 0, zeroDate, zeroTime, true);
            if (!record.FillFromControlCard(*card))
                continue;
            // The number comes from the current row count, so skipped cards leave no gaps.
            ui->fld_Stempel->addItem(QString::number(ui->fld_Stempel->count() + 1) + QLatin1Char('\t')
                                     + IntToRptStr(record.CardStartNo, false) + QLatin1Char('\t')
                                     + IntToRptStr(record.SIKartenNr, false));
            if (XstGlobalDebug())
                record.TracePunches(m_driver->TraceMemo());
        } catch (const std::exception &) {
            // a card that cannot be converted is left out
        }
    }
}

void TNavZielSIStationenAuslesenForm::AddPunchRows()
{
    const TStationModeEntry &mode = StationData.Modes[1];
    // Passed to WeekdayText to choose the numeric form of the day: only for training mode on a
    // station without a real-time clock.
    const bool numeric = mode.SCTraining && !StationData.RTClock;
    for (int i = 0; i < BlockPunches.Count(); ++i) {
        const TOnlineStempel &p = *BlockPunches[i];
        // The values are passed on one by one because BlockPunches is cleared before the next
        // block; AllPunches is what remains for the owner to store.
        AllPunches.AddStempel(p.FromT, p.Code, p.CardNumber, p.Weekday, p.Time);
        QString time;
        // Values from 36000100 up are station time errors and are shown as an error text instead
        // of a time.
        if (p.Time >= 36000100)
            time = TimeErrText(p.Time);
        else
            time = FormatWKZeit(p.Time, p.CardNumber >= 0 ? SSMMSS : SSMMSSZ);
        ui->fld_Stempel->addItem(QString::number(ui->fld_Stempel->count() + 1) + QLatin1Char('\t')
                                 + IntToRptStr(p.CardNumber, false) + QLatin1Char('\t')
                                 + WeekdayText(p.Weekday, numeric) + QLatin1Char('\t') + time);
    }
}

// Fills the fields from StationData and, as a side effect the reading relies on, sets CardKind
// from the mode of entry 1.
void TNavZielSIStationenAuslesenForm::ShowStation()
{
    const TPostenDaten &s = StationData;
    ui->fld_BoardNumber->setText(QString::number(s.BoardNumber));
    ui->fld_MCNumber->setText(QString::number(s.MCNumber));
    ui->fld_SoftVersion->setText(s.SoftVersion);
    ui->fld_ProdDate->setText(dateText(s.ProdDate));
    // Without a valid configuration these fields are emptied, so that values of the station shown
    // before do not stay visible. Board version 8 would show as BSF8.
    if (s.CfgValid) {
        ui->fld_Hardware->setText(QStringLiteral("BSF") + QString::number(s.BoardVersion));
        ui->fld_Speicher->setText(QString::number(s.BMS) + QLatin1Char(' ') + Translate(QStringLiteral("SI_KB_Short")));
        ui->cb_RTClock->setChecked(s.RTClock);
        ui->cb_ExtTimer->setChecked(s.ExtTimer);
        ui->cb_RFModule->setChecked(s.RFModule);
    } else {
        ui->fld_Hardware->clear();
        ui->fld_Speicher->clear();
        ui->cb_RTClock->setChecked(false);
        ui->cb_ExtTimer->setChecked(false);
        ui->cb_RFModule->setChecked(false);
    }
    ui->fld_Funktion->setText(StationModeName(s.HWFunction, AccessChar.toLatin1()));
    const TStationModeEntry &mode = s.Modes[1];
    ui->fld_CodeNr->setText(QString::number(mode.CodeNr));
    ui->fld_Modus->setText(SIModeText(mode.ModeId));
    ui->fld_OpMode->setText(StationOpModeText(mode.SCTraining));
    CardKind = mode.ModeId == 5 || mode.ModeId == 11;
    ui->fld_Inhalt->setText(Translate(CardKind ? QStringLiteral("Chips") : QStringLiteral("Stempels")));
    ui->fld_Inhalt->setToolTip(Translate(CardKind ? QStringLiteral("Es werden gespeicherte Chips gelesen.")
                                                  : QStringLiteral("Es werden gespeicherte Stempel gelesen.")));
}

// ---- Other commands ----------------------------------------------------------------------------
void TNavZielSIStationenAuslesenForm::btn_OCTurnOffClick()
{
    ClearStatusBar();
    SetHourglass();
    QPointer<TNavZielSIStationenAuslesenForm> self(this);
    // Runs on success and on failure; the cursor is restored even when the window no longer
    // exists.
    const auto finish = [&] {
        RestoreCursor();
        if (!self)
            return;
        m_driver->NotifyOwner = true;
        ui->btn_PostenLesen->setFocus();
    };
    try {
        m_driver->NotifyOwner = false;
        m_driver->SetAccessMode(AccessChar.toLatin1());
        m_driver->SwitchOff();
        // The driver is released together with the window, so it may only be used while the window
        // lives.
        if (self)
            m_driver->ClosePort();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TNavZielSIStationenAuslesenForm::btn_SaveToDBClick()
{
    QPointer<TNavZielSIStationenAuslesenForm> self(this);
    ClearStatusBar();
    // Both flags must be set before the signal: an owner that stores directly calls SaveDone
    // inside the emit, and setting them later would wipe out its answer.
    SavePending = true;
    SaveOk = false;
    SetHourglass();
    SetStatusPanel0(QStringLiteral("Speichern ..."));
    const auto finish = [&] {
        RestoreCursor();
        if (!self)
            return;
        SavePending = false;
        ui->btn_PostenLesen->setFocus();
    };
    try {
        emit ReadOutSave();
        // An owner that stores within the signal has answered already; one
        // that stores later is waited for, but not for ever.
        QElapsedTimer t;
        t.start();
        // Short event loops of 20 ms keep the program responding and let a later SaveDone arrive.
        // The wait ends when the answer comes, the window goes or SaveWaitMs has passed.
        while (self && SavePending && t.elapsed() < SaveWaitMs) {
            QEventLoop loop;
            QTimer::singleShot(20, &loop, &QEventLoop::quit);
            loop.exec();
        }
    } catch (...) {
        finish();
        throw;
    }
    if (!self)
        return;
    // Taken before finish, which clears SavePending itself and would make a timeout look like an
    // answer.
    const bool answered = !SavePending;
    finish();
    // On a timeout or a failed store Saved stays false, so closing or reading again still asks.
    if (answered && SaveOk) {
        Saved = true;
        SetStatusPanel0(QStringLiteral("Fertig!"));
    } else {
        SetStatusPanel0({});
        SetStatusPanel1(QStringLiteral("Fehler"));
    }
}

// Takes effect with the next command, which sends AccessChar to the driver; nothing is sent to the
// station here.
void TNavZielSIStationenAuslesenForm::fld_MSModeClick()
{
    AccessChar = StationAccessChar(*ui->fld_MSMode);
    SetStationAccess(*ui->fld_MSMode, AccessChar);
}

void TNavZielSIStationenAuslesenForm::miCommCfgClick()
{
    m_driver->ConfigurePort();
}

bool TNavZielSIStationenAuslesenForm::FormCloseQuery()
{
    if (!Saved)
        return AskOkCancel(windowTitle(), QStringLiteral("Diese SI-Station wurde nicht gespeichert."));
    return true;
}

void TNavZielSIStationenAuslesenForm::closeEvent(QCloseEvent *event)
{
    // Closing is stopped only by an explicit false from the query; the base class sees the event
    // only when closing goes on.
    bool allowed = true;
    runGuarded([&] { allowed = FormCloseQuery(); });
    if (!allowed) {
        event->ignore();
        return;
    }
    TChildFormAllg::closeEvent(event);
}

} // namespace rdesk
