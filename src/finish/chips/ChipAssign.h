#pragma once
// The chip assignment before the race: a team's start number and a leg
// (typed, or scanned as one barcode: the last two characters are the leg,
// everything before them the start number) and a card number (read or
// typed) give the runner of that team and leg its `SIKartenNr`.
//
// `AssignChip` checks the input in the order the operator is told about it
// and writes the one runner record. A refusal shows its message, names the
// field to correct (`Refused`) and ends with ESilentAbort; a card number
// another runner holds already is written only after the operator confirmed
// it. The unit shows no window; the chip assignment window gives it its
// fields' texts.

#include <QString>

#include <functional>

namespace rdesk {

namespace db {
class Table;
}

// The input fields, as the window names them to put the focus back.
enum class TChipField { None, StartNr, Leg, Chip };

// Start number and leg of a scanned barcode ("12302": 123 and 2); both
// trimmed of blanks. A text of fewer than two characters leaves the start
// number empty.
void SplitBarcode(const QString &barcode, QString &startNr, QString &leg);

struct TChipInput
{
    QString StartNr;
    QString Leg;
    QString Chip;
};

// The tables of the assignment: the teams, the runners (written), a second
// cursor on the runners for the duplicate search and the categories.
struct TChipTables
{
    db::Table &Teiln;
    db::Table &TeilnSt;
    db::Table &OtherTeilnSt;
    db::Table &Kat;
};

class TChipAssign
{
public:
    explicit TChipAssign(TChipTables tables);

    // Called with the field to correct before a refusal's message is shown
    // (the window moves the focus there and beeps).
    std::function<void(TChipField)> Refused;

    // Checks the input and writes the card number into the runner record.
    // Afterwards the team and runner cursors stand on the runner's team and
    // record. ESilentAbort after a refusal (nothing written).
    void AssignChip(const TChipInput &input);

    // The field named by the last refusal (None after a success, and after
    // the operator declined a duplicate card number).
    TChipField LastRefusal() const { return m_refused; }

private:
    [[noreturn]] void refuse(TChipField field, const QString &message);
    TChipTables m_t;
    TChipField m_refused = TChipField::None;
};

} // namespace rdesk
