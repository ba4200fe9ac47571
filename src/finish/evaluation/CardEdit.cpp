/*
 * Edits a card's punch list in memory and works out what the evaluation window may offer and show
 * for it. Indexes count punches from zero, while the lines of the punch list run one higher
 * because of its empty first line; PunchMenuState and ApplyPunchDialog convert between the two.
 * New punches go in with course position 0. Only CountControl runs the punch check itself, so
 * after the other edits the caller has to run it before positions are relied on.
 */
#include "finish/evaluation/CardEdit.h"

#include "finish/evaluation/CardSave.h"

#include <QStringList>

#include <algorithm>

namespace rdesk {

bool CanInsertPunch(const TSITeilnSatz &card)
{
    return card.Punches.Count() < MaxRecordPunches;
}

void ReplacePunch(TSITeilnSatz &card, int index, int code, WKZeit time)
{
    if (index < 0 || index >= card.Punches.Count())
        return;
    // Deleting first frees the place, so a punch can be replaced on a full card too, and the new
    // one lands at the same index.
    card.Punches.Delete(index);
    card.Punches.InsertStempel(index, 0, code, time);
}

int InsertPunchAfter(TSITeilnSatz &card, int index, int code, WKZeit time)
{
    if (!CanInsertPunch(card))
        return -1;
    // With 3 punches, index 1 gives 2, index -5 gives 0 and index 9 gives 3, which appends.
    const int at = std::clamp(index + 1, 0, card.Punches.Count());
    card.Punches.InsertStempel(at, 0, code, time);
    return at;
}

void DeletePunch(TSITeilnSatz &card, int index)
{
    if (index >= 0 && index < card.Punches.Count())
        card.Punches.Delete(index);
}

TCountResult CountControl(TSITeilnSatz &card, int code, bool cardEmpty, int *insertedAt)
{
    if (cardEmpty || card.CourseCodes.IsEmpty())
        return TCountResult::NoCourse;
    // One-based position of the code's first occurrence on the course, to compare with Position:
    // for course 31, 32, 33 and code 32 it is 2.
    int k = -1;
    for (int i = 0; i < card.CourseCodes.Count() && k < 0; ++i) {
        if (card.CourseCodes.Code(i) == code)
            k = i + 1;
    }
    if (k < 0)
        return TCountResult::NotOnCourse;
    // The scan ends at an end marker of position 255 after the last punch.
    int at = card.Punches.Count();
    for (int i = 0; i < card.Punches.Count(); ++i) {
        // Position 0 lies below every k and is passed over. With k 2 and positions 1, 0, 3 the
        // scan stops at index 2, so the new punch goes in directly before the 3.
        const int position = card.Punches[i]->Position;
        if (position == k)
            return TCountResult::AlreadyPunched;
        if (position > k) {
            at = i;
            break;
        }
    }
    // Tested this late so that a control already punched is reported as such even on a full card.
    if (!CanInsertPunch(card))
        return TCountResult::CardFull;
    card.Punches.InsertStempel(at, 0, code, NullPunchTime);
    if (insertedAt)
        *insertedAt = at;
    // Gives the new punch its course position; at position 0 a second count of the same control
    // would not find it.
    card.CheckPunches();
    return TCountResult::Inserted;
}

QString CountControlMessage(TCountResult result)
{
    switch (result) {
    case TCountResult::NotOnCourse:
        return QStringLiteral("Die Codenr. ist nicht in der Bahn des Laeufers enthalten.");
    case TCountResult::CardFull:
        return QStringLiteral("Der Chip hat bereits 64 Stempel. Es kann kein weiterer eingefuegt werden.");
    case TCountResult::NoCourse:
    case TCountResult::AlreadyPunched:
    case TCountResult::Inserted:
        break;
    }
    return QString();
}

TPunchMenuState PunchMenuState(const TSITeilnSatz &card, int line)
{
    const int index = line - 1;
    TPunchMenuState state;
    if (index >= card.Punches.Count())
        return state;
    state.Opens = true;
    state.Insert = CanInsertPunch(card);
    state.Edit = state.Delete = index >= 0;
    return state;
}

TPunchDialogPreset PunchDialogPreset(const TSITeilnSatz &card, int index, bool insert)
{
    if (insert || index < 0 || index >= card.Punches.Count())
        return {QStringLiteral("Stempel einfuegen"), 0, NullPunchTime};
    return {QStringLiteral("Stempel bearbeiten"), card.Punches[index]->Code, card.Punches[index]->Time};
}

int ApplyPunchDialog(TSITeilnSatz &card, int index, bool insert, int code, WKZeit time)
{
    if (!insert) {
        ReplacePunch(card, index, code, time);
        return -1;
    }
    const int at = InsertPunchAfter(card, index, code, time);
    return at >= 0 ? at + 1 : -1;
}

TPunchLineMark PunchLineMark(const QString &lineText, bool reference)
{
    if (reference)
        return TPunchLineMark::Reference;
    const QStringList parts = lineText.split(QLatin1Char('\t'));
    if (parts.size() < 3 || parts[2].isEmpty())
        return TPunchLineMark::NoTime;
    if (parts[0].isEmpty())
        return TPunchLineMark::NotOnCourse;
    return TPunchLineMark::Plain;
}

TEvalCommandState EvalCommandState(bool changed, bool moveMode, bool emitCards, bool sorted, bool runnerShown)
{
    TEvalCommandState state;
    state.Commands = !changed && !moveMode;
    state.CheckPunches = state.Commands && !emitCards;
    state.TeamSearch = !changed && sorted;
    state.ChipSearch = !changed;
    state.PostCancel = !moveMode;
    state.TimeFormat = !changed;
    state.RunnerInput = runnerShown;
    state.RunnerCommands = runnerShown && state.Commands;
    state.MoveTarget = runnerShown && moveMode;
    return state;
}

int FindReferencePunch(const TSITeilnSatz &card)
{
    for (int i = card.Punches.Count() - 1; i >= 0; --i) {
        if (card.Punches[i]->Code == EmitReferenceCode && card.Punches[i]->Time == card.CheckRec.Time)
            return i;
    }
    return -1;
}

int SwitchReference(TSITeilnSatz &card, int reference, bool down)
{
    // Leaves out every punch that already has the check time, so the current reference is never
    // chosen again.
    const auto candidate = [&card](int i) {
        return card.Punches[i]->Code == EmitReferenceCode && card.Punches[i]->Time != card.CheckRec.Time;
    };
    int found = -1;
    if (down) {
        for (int i = std::max(reference + 1, 0); i < card.Punches.Count() && found < 0; ++i) {
            if (candidate(i))
                found = i;
        }
    } else {
        for (int i = std::min(reference - 1, card.Punches.Count() - 1); i >= 0 && found < 0; --i) {
            if (candidate(i))
                found = i;
        }
    }
    if (found < 0)
        return -1;
    // With check time 1000 and a found punch at 940, all times move by 60. If either time is
    // invalid nothing is shifted, and the check time simply takes over the punch's time.
    const WKZeit found0 = card.Punches[found]->Time;
    if (IsValidTime(card.CheckRec.Time) && IsValidTime(found0))
        card.ShiftTimes(card.CheckRec.Time - found0);
    // Read again from the punch because the shift has changed it; found0 still holds the old time.
    card.CheckRec.Time = card.Punches[found]->Time;
    card.LastRec.Time = card.CheckRec.Time;
    return found;
}

} // namespace rdesk
