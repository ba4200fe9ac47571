#pragma once
// The punch edits of the card evaluation: changing, inserting and deleting
// single punches, counting a control as punched, and choosing the Emit
// reader's reference punch (code 250), which shifts every time of the card.
// They change the card record in memory only; the evaluation's save stores
// it. A card keeps at most MaxRecordPunches punches: inserting and counting
// refuse a further one.

#include "devices/cards/SIKarten.h"

#include <QString>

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

// The message of a count of a control that was refused ("" when none).
QString CountControlMessage(TCountResult result);

// The punch menu ("Aendern", "Einfuegen", "LoeschenDel") on line `line` of
// the punch list: line 0 is the empty first line, then one line per punch,
// then the missing controls, on which the menu does not open.
struct TPunchMenuState
{
    bool Opens = false;
    bool Edit = false;
    bool Insert = false;
    bool Delete = false;
};
TPunchMenuState PunchMenuState(const TSITeilnSatz &card, int line);

// The punch dialog of "Aendern" (`insert` false: punch `index` as it is) or
// "Einfuegen" (an empty code and the null time): its caption (untranslated)
// and what it shows.
struct TPunchDialogPreset
{
    QString Caption;
    int Code = 0;
    WKZeit Time = NoTime;
};
TPunchDialogPreset PunchDialogPreset(const TSITeilnSatz &card, int index, bool insert);

// Applies the dialog's answer: replaces punch `index`, or inserts after it
// (first for -1). The punch list line to select afterwards (-1: keep).
int ApplyPunchDialog(TSITeilnSatz &card, int index, bool insert, int code, WKZeit time);

// How a line of the punch list is drawn: the Emit reference punch, a line
// without time (a missing control), a punch that is not on the course, or
// plain. `lineText` is the line as the card record lists it (position, tab,
// code, tab, time).
enum class TPunchLineMark { Plain, Reference, NoTime, NotOnCourse };
TPunchLineMark PunchLineMark(const QString &lineText, bool reference);

// Which commands of the evaluation window are open: while the record is
// changed or a chip is being moved, the reports, actions, quick results,
// settings and the chip commands wait; the check punch test needs a
// SportIdent card; the team search a sort order; Post and Cancel are closed
// while a chip is moved. What acts on the runner on display (his punches,
// status and finish, counting a control, his quick result, deleting or
// moving his chip, and the target of a move) needs a runner on display:
// none while another desk's lock keeps the team's runners unread.
struct TEvalCommandState
{
    bool Commands = false;     // reports, actions, quick results, settings, chip delete and move
    bool CheckPunches = false; // "Pruefstempel ueberpruefen"
    bool TeamSearch = false;   // "Staffel suchen"
    bool ChipSearch = false;   // "Chip suchen"
    bool PostCancel = false;   // "Speichern", "Abbrechen"
    bool TimeFormat = false;   // the time format and the absolute times
    bool RunnerInput = false;  // the runner's punches, status and finish
    bool RunnerCommands = false; // counting a control, his quick result, his chip deleted or moved
    bool MoveTarget = false;   // "Verschieben", "Tauschen"
};
TEvalCommandState EvalCommandState(bool changed, bool moveMode, bool emitCards, bool sorted,
                                   bool runnerShown = true);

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
