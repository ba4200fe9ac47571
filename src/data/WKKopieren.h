#pragma once
// Copying data of another event into an event: the whole event folder, or
// chosen parts (settings, categories, clubs, courses, teams with their
// runners) with options that reset what must not be carried over.
//
// Every copy is all or nothing: it runs on a copy of the target event built
// beside it in a work folder, which replaces the event in one exchange only
// when every step has succeeded (data/WKVerwaltung.h). Both events need sole
// access for the run.
//
// Addresses: the clubs and runners copied bring their addresses as new
// address records of the target (new numbers, the references set to them);
// a reference whose address the source does not have becomes -1. Addresses
// of the target that its runners use stay untouched.
//
// Categories or clubs copied without the teams: the teams of the target stay,
// and so does what they name, by the rule of the event import
// (KatRenewal.h, ClubRenewal.h). A category or club of the target that a
// team names and the source does not have stays as it was (with its
// addresses); a category the source has as well takes the source's values
// but keeps its legs while teams name it (their runner rows follow the legs).
// Each such row is a note of the run. The copy goes by number: a category or
// club the teams name that the source has under another name takes it, and
// its teams go with it (a note names old and new name and how many teams);
// a short name more than one category has after the copy is a note too.
// Without teams in the target the table is the source's, as ever.
//
// Courses copied without the categories: the categories of the target stay,
// but the courses they named are gone (a course of the same number is the
// source's): each category that named one names none any more and is a note,
// as a category kept beside copied courses.

#include <QList>
#include <QString>

#include <functional>

namespace rdesk {

class IProgressBox;
class TRlyWKDaten;

struct TWKKopierenOptions
{
    bool alles = true;            // the whole event folder
    bool settings = false;        // WK.CFG (number and data version of the target stay)
    bool kat = false;
    bool katAlles = true;         // "Komplett"
    bool katClearStl = false;     // clear the start-list organisation
    bool club = false;
    bool bahnen = false;
    bool teiln = false;
    bool teilnAlles = true;       // "Komplett"
    bool teilnClearZiel = false;  // clear finish times, status and card read-outs
    bool teilnClearStartNr = false;
};

// Progress steps of a run with these options (whole event: the files of the
// source folder + 3).
int CopyStepCount(const TWKKopierenOptions &options, int sourceFiles);

enum class TCopyResult { Copied, InUse, Failed };

// What a copy kept of the target against the source, or what it moved: the
// row (as the event import's protocol names it, e.g. "12 H21 Herren",
// "3 Strecken: 2", "3 H21 Herren -> D21 Damen, Staffeln: 40" or
// "3 D21 Damen / 8 D21 Damen kurz") and the untranslated message, e.g.
// "Kategorie wird noch von einer Staffel genannt: nicht geloescht".
struct TCopyNote
{
    QString text;
    QString message;
};

// Copies from the event folder `sourceFolder` into event `target` (its
// folder in the data folder). InUse: either event has tables open here or
// on another computer; Failed: a step failed. In both cases the target is as
// it was and nothing has been shown; after Failed `why` holds the cause
// when one is known (a database error's message, e.g. "Startnummer schon
// vorhanden" for teams that share start numbers). `stepHook` (tests) runs
// before each named step ("settings", "clubs", "categories", "courses",
// "teams") and may throw to make it fail. After Copied `notes` holds what
// the copy kept of the target (see above), in the order of the steps.
TCopyResult CopyEvent(TRlyWKDaten &daten, const QString &sourceFolder, int target,
                      const TWKKopierenOptions &options, IProgressBox *box,
                      const std::function<void(const char *step)> &stepHook = {}, QString *why = nullptr,
                      QList<TCopyNote> *notes = nullptr);

} // namespace rdesk
