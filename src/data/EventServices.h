#pragma once
// What the event database object needs of the areas above the data layer.
//
// The data layer cannot include them (the layer order forbids it), so the
// program block (app/main.cpp) creates their implementations and hands them
// to the event database object when it creates it:
//   - the user interface of opening, converting and checking events
//     (progress box, name-split question, event settings dialog: the frame),
//   - the card check of the open event (the devices area with its card
//     record),
//   - the conversion of old control-description symbols (the courses area).
// Each may be left out: the object then uses a quiet default (see each
// member). The implementations are not owned and must outlive the object.

#include <QString>

#include <functional>

namespace rdesk {

class IEventUi;
class TRlyWKDaten;

// The card check of the open event: corrects the team times of the event
// from its stored card read-outs with the current timing settings
// (`TRlyWKDaten::CheckEventData` calls it after an older event was converted
// and after the timing settings were saved). It uses the card record of the
// devices area and the event database object's table and time routines
// (`AttachTable`, `OpenTable`, `LegStartTime`); errors pass to the caller
// after its clean-up.
//
// It also forgets, when an event is deleted, the cards that finish desks of
// this computer kept beside the event's chip log `chipLogFile` while they
// waited (the lists of desks that have ended); the default keeps them.
class IEventCardCheck
{
public:
    virtual ~IEventCardCheck() = default;
    virtual void CheckEventCards(TRlyWKDaten &daten) = 0;
    virtual void ForgetKeptCards(const QString &chipLogFile) { (void)chipLogFile; }
};

// The conversion of a control-description symbol (columns C to H of a
// control) from the old symbol-font layout to the current one: one mapped
// character, or the empty text for an empty or unmapped one.
using TIOFSymCharConverter = std::function<QString(const QString &)>;

struct TEventServices
{
    // null: the quiet default of data/EventUi.h.
    IEventUi *ui = nullptr;
    // null: no card check (the team times stay as they are).
    IEventCardCheck *cardCheck = nullptr;
    // empty: a symbol keeps its first character.
    TIOFSymCharConverter iofSymChar;
};

} // namespace rdesk
