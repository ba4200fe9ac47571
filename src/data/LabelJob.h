#pragma once
// What the record fills of the event database object need of a label print
// job: putting a text into the fields of the current label by field id. The
// label printing implements it; the fills never end a label themselves.

#include <QString>

namespace rdesk {

// Label field ids written by the record fills (0 fixed text and 11 line are
// layout elements; ids not listed are set by the printing windows).
enum TLabelFieldId : int {
    lfName = 1,           // address name or runner name
    lfClub = 2,           // club text or team display name
    lfKatLang = 3,
    lfStartNr = 5,
    lfClubNr = 6,
    lfStrasse = 7,
    lfOrt = 8,
    lfKatNr = 9,
    lfBahnNr = 10,
    lfKatKurz = 15,
    lfStartgeld = 17,
    lfPLZ = 19,
    lfZus = 20,
    lfSIKartenNr = 25,
    lfBahnBez = 27,
    lfLNr = 30,
    lfVar = 31,
    lfTel = 32,
    lfFax = 33,
    lfEMail = 34,
    lfKatTx = 35,
    lfNum1 = 40,
    lfNum2 = 41,
    lfNum3 = 42,
    lfText1 = 43,
    lfText2 = 44,
    lfText3 = 45,
    lfNat = 46,
    lfDBIdNr = 47,
    lfJgg = 48,
    lfStartgeld2 = 49,
    lfVorname = 130,
    lfNachname = 131,
};

class ILabelJob
{
public:
    virtual ~ILabelJob() = default;
    // Puts `text` into the fields of the current label with id `fieldId`:
    // k > 0 only into the k-th such field of the layout (counted in layout
    // order; nothing when there are fewer), k = 0 into every one.
    virtual void SetField(const QString &text, int fieldId, int k) = 0;
    // Ends the current label; the next SetField starts a new one.
    virtual void NextLabel() = 0;
};

} // namespace rdesk
