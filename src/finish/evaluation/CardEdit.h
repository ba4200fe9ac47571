#pragma once
// The punch edits of the card evaluation: changing, inserting and deleting
// single punches, counting a control as punched, and choosing the Emit
// reader's reference punch (code 250), which shifts every time of the card.
// They change the card record in memory only; the evaluation's save stores
// it. A card keeps at most MaxRecordPunches punches: inserting and counting
// refuse a further one.

#include "devices/cards/SIKarten.h"

namespace rdesk {

// True while another punch fits on the card.
bool CanInsertPunch(const TSITeilnSatz &card);

// Replaces punch `index` by `code` and `time` (course position 0; the next
// punch check assigns it).
void ReplacePunch(TSITeilnSatz &card, int index, int code, WKZeit time);

// Inserts a punch after punch `index` (-1 or below: first); its index, or -1
// when the card is full.
int InsertPunchAfter(TSITeilnSatz &card, int index, int code, WKZeit time);

// Removes punch `index`.
void DeletePunch(TSITeilnSatz &card, int index);

enum class TCountResult {
    NoCourse,       // the card is empty or the course has no control: nothing done
    NotOnCourse,    // the code is not on the runner's course
    AlreadyPunched, // the control was punched at its course position
    CardFull,       // a further punch would not fit on the card
    Inserted,       // counted with the null time (the punch check has run again)
};

// Counts the control `code` as punched: a punch without time (the null time)
// is placed before the first punch of a later course position, or last. The
// card's course positions are those of its last punch check.
TCountResult CountControl(TSITeilnSatz &card, int code, bool cardEmpty, int *insertedAt = nullptr);

// The reference punch of an Emit card: scanning from the last punch back,
// the first punch of code 250 whose time is the card's check time; -1 when
// none.
int FindReferencePunch(const TSITeilnSatz &card);

// Moves the reference to the next (`down`) or previous punch of code 250
// whose time differs from the check time, and shifts every time of the card
// so that this punch gets the check time. The new reference index, or -1
// when there is no such punch (nothing changed).
int SwitchReference(TSITeilnSatz &card, int reference, bool down);

} // namespace rdesk
