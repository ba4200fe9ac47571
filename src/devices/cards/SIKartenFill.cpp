// Filling the card record from the card images the drivers deliver, and the
// chip number question.

#include "devices/cards/SIKarten.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "devices/emit/EmitDriv.h"
#include "devices/emit/EmitRecords.h"
#include "devices/sportident/SIControlCard.h"
#include "frame/NumDlg.h"
#include "frame/PmComp.h"
#include "platform/Clock.h"

#include <QPlainTextEdit>

#include <algorithm>
#include <QPointer>

namespace rdesk {

namespace {

// Inclusive upper end of the marker range that starts at NullTime; cardTime lets values in this
// range through unchanged.
constexpr WKZeit LastStationErrorTime = 36000114;

// A card time as read, or no time for a position that holds no punch: a time
// outside the card's dial (or a weekday beyond Saturday) never becomes an
// event time. The stations' markers pass through: the empty punch time of
// the punches an SI-card 5 keeps without a time (31 to 36) and of a station
// time 0xFFxx, shown "0.00", and the error times.
WKZeit cardTime(const TSITimeRecord &r, WKZeit dial)
{
    // Must stand before the dial check, which would turn a marker larger than the dial into
    // NoTime.
    if (r.Time >= NullTime && r.Time <= LastStationErrorTime)
        return r.Time;
    // A time equal to the dial still counts, and so does a negative weekday; only weekdays above 6
    // are refused.
    if (r.Time < 0 || r.Time > dial || r.Day > 6)
        return NoTime;
    return r.Time;
}

// An invalid date gives 0.0, which FillFromEmitCard takes as "no read time".
double daysOf(const QDateTime &d)
{
    return d.isValid() ? DateTimeToDays(d) : 0.0;
}

} // namespace

// Replaces the whole record with the card's contents, its times already turned into event times.
// On false the record is as Init leaves it, so nothing of an earlier card remains.
bool TSITeilnSatz::FillFromControlCard(const TControlCard &card)
{
    Init(TimeFormat, ZeroTime, EventDate, ShowClockTime);
    if (!card.IsValid() || (card.CardKind != 5 && card.CardKind != 6))
        return false;
    try {
        SCVersion = card.CardKind;
        CardStartNo = card.CardStartNumber;
        // Keeps the low 16 bits only: a start number of 70000 gives 4464 here, while CardStartNo
        // holds it in full.
        CardStartNoLow = std::uint16_t(card.CardStartNumber & 0xFFFF);
        SIKartenNr = card.CardNumber;
        SILesezeit = DateTimeToDays(Clock::instance().now());
        // Ties the record to no stored place yet: the chip log's WriteRecord appends for a
        // negative number, and SaveToDataset writes nothing until a runner's number is set.
        RecNo = -1;
        const int held = std::min(card.PunchesHeld(), MaxRecordPunches);
        if (Is24Hour()) {
            ProdDatum = daysOf(card.ProdDate);
            OwnerFirstName = card.OwnerTexts[otFirstName];
            OwnerLastName = card.OwnerTexts[otFamilyName];
            OwnerBirthDate = card.OwnerDate.isValid() ? DateTimeToDays(QDateTime(card.OwnerDate, QTime(0, 0))) : 0.0;
            OwnerSex = card.OwnerTexts[otSex];
            OwnerClub = card.OwnerTexts[otClub];
            OwnerCountry = card.OwnerTexts[otCountry];
            OwnerUserId = card.OwnerTexts[otUserId];
            OwnerPhone = card.OwnerTexts[otPhone];
            OwnerEMail = card.OwnerTexts[otEMail];
            OwnerStreet = card.OwnerTexts[otStreet];
            OwnerCity = card.OwnerTexts[otCity];
            OwnerZip = card.OwnerTexts[otZip];
            ClearRec = card.ClearRecord;
            CheckRec = card.CheckRecord;
            StartRec = card.StartRecord;
            LastRec = card.LastPunchRecord;
            FinishRec = card.FinishRecord;
            // The raw time is checked against the dial before the weekday is worked in; the other
            // way round, event times would be measured against a single day.
            for (TSITimeRecord *r : {&ClearRec, &CheckRec, &StartRec, &LastRec, &FinishRec})
                r->Time = DayTimeToEvent(r->Day, cardTime(*r, OneDay));
            for (int i = 0; i < held; ++i) {
                const TSITimeRecord &p = card.Punches[std::size_t(i)];
                // AddStempel is not given the weekday, so it has to go into the event time here.
                Punches.AddStempel(0, p.Code, DayTimeToEvent(p.Day, cardTime(p, OneDay)));
            }
        } else {
            // This branch sets neither ClearRec nor LastRec; both stay as Init left them.
            StartRec = card.StartRecord;
            FinishRec = card.FinishRecord;
            CheckRec = card.CheckRecord;
            SI5Byte = card.HeaderByte;
            SI5Word = card.HeaderWord;
            CardSeries = card.CardSeries;
            OwnerFirstName = Translate(QStringLiteral("N.N."));
            for (int i = 0; i < held; ++i) {
                const TSITimeRecord &p = card.Punches[std::size_t(i)];
                // The list holds card times until the loop below converts each punch; no weekday
                // is used for these cards.
                Punches.AddStempel(0, p.Code, cardTime(p, HalfDay));
            }
            for (TSITimeRecord *r : {&StartRec, &FinishRec, &CheckRec})
                r->Time = RelToZeroTime(cardTime(*r, HalfDay));
            for (int i = 0; i < Punches.Count(); ++i)
                Punches[i]->Time = RelToZeroTime(Punches[i]->Time);
        }
        // With three punches more than MaxRecordPunches on the card, held stops at the maximum and
        // this becomes 3. The card still counts as filled after the message.
        PunchesNotKept = card.PunchesHeld() - held;
        if (PunchesNotKept > 0)
            ShowError(Translate(QStringLiteral("Die SI-Karte %1 enthaelt %2 Stempel; nur die ersten %3 werden gespeichert und ausgewertet."))
                          .arg(card.CardNumber)
                          .arg(card.PunchesHeld())
                          .arg(MaxRecordPunches));
        return true;
    } catch (const std::exception &) {
        // The exception may have come halfway through, so the partly filled record is emptied
        // again.
        Init(TimeFormat, ZeroTime, EventDate, ShowClockTime);
        return false;
    }
}

// Unlike FillFromControlCard, this leaves the times as the device gave them; they must be
// normalised before they are used as event times.
bool TSITeilnSatz::FillFromEmitCard(const TEmitControlCard &card)
{
    Init(TimeFormat, ZeroTime, EventDate, ShowClockTime);
    if (card.CardNo <= 0)
        return false;
    try {
        SCVersion = SCEmit;
        CardStartNo = card.CardExtra;
        CardStartNoLow = std::uint16_t(card.CardExtra & 0xFFFF);
        SIKartenNr = card.CardNo;
        const double read = daysOf(card.ReadTime);
        if (read > 0) {
            SILesezeit = read;
            if (card.DeviceType == EmitETR || card.DeviceType == EmitRTR) {
                // These devices give the time of day only.
                const WKZeit tod = DateTimeToWKZeit(0, MMMSS, card.ReadTime);
                // The date is rebuilt from the time of day and ZeroTime, as the date in ReadTime
                // means nothing for these devices.
                SILesezeit = daysOf(WKZeitToDateTime(tod, ZeroTime, MMMSS));
            }
        } else {
            SILesezeit = DateTimeToDays(Clock::instance().now());
        }
        ProdDatum = SILesezeit;
        RecNo = -1;
        // Entry 0 is the start whatever its code, so the loop begins at 1. The day -1 stands for
        // no weekday.
        StartRec = {card.Entries[0].Code, -1, card.Entries[0].Time};
        // True until a timed reference entry follows the latest punch or finish, so LastRec takes
        // the first of each run. After a punch, references at 500 and 600 give 500; another punch
        // and a reference at 700 then give 700.
        bool afterPunch = true;
        int lastFinish = -1;
        const int finishCode = Options.EmitFinishCode;
        for (int i = 1; i < EmitEntryCount; ++i) {
            const TSITimeRecord &e = card.Entries[std::size_t(i)];
            // Either code ends the list; entries behind it are not looked at.
            if (e.Code == 0 || e.Code == 254)
                break;
            // Tested before the reference code, so the finish wins if the option is set to that
            // same code.
            if (int(e.Code) == finishCode) {
                FinishRec = {e.Code, -1, e.Time};
                lastFinish = Punches.AddStempel(0, e.Code, e.Time);
                afterPunch = true;
            } else if (e.Code == EmitReferenceCode) {
                // A reference entry without a positive time is dropped and leaves afterPunch as it
                // is.
                if (e.Time != NoTime && e.Time > 0) {
                    if (afterPunch) {
                        LastRec = {e.Code, -1, e.Time};
                        afterPunch = false;
                    }
                    Punches.AddStempel(0, e.Code, e.Time);
                }
            } else {
                Punches.AddStempel(0, e.Code, e.Time);
                afterPunch = true;
            }
        }
        CheckRec = LastRec; // card times until normalised
        // Only the last finish leaves the punch list. With finishes at entries 5 and 9, FinishRec
        // comes from 9 and the one from 5 stays as a punch.
        if (lastFinish >= 0)
            Punches.Delete(lastFinish);
        return true;
    } catch (const std::exception &) {
        Init(TimeFormat, ZeroTime, EventDate, ShowClockTime);
        return false;
    }
}

// Does nothing without a memo or outside the driver's debug mode, so callers need no test of their
// own.
void TSITeilnSatz::TracePunches(QPlainTextEdit *memo) const
{
    if (!memo || !TEmitTreiber::DebugMode())
        return;
    for (const QString &line : TracePunchLines())
        memo->appendPlainText(line);
}

// Returns -1 when the dialog is cancelled or destroyed while open.
int AskChipNumber(int value)
{
    // The pointer turns null if the form is destroyed during exec, for example together with its
    // parent; the check after exec then avoids reading or deleting it again.
    QPointer<TNummernForm> form =
        new TNummernForm(MainForm(), value, QStringLiteral("Geben Sie die Chipnummer ein:"), QStringLiteral("Suche Chip"));
    // Eight digits at most, 99999999, fit an int.
    form->Nummer()->SetMaxInputLength(8);
    CenterOnActiveForm(form);
    const int result = form->exec();
    int number = -1;
    if (form) {
        if (result == QDialog::Accepted)
            number = form->Value();
        delete form;
    }
    return number;
}

} // namespace rdesk
