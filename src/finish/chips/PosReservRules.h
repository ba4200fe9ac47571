#pragma once
// The rules of a spare-control pair (`PosReserv`): the code of the replaced
// control `CodeNr` and its spare code `ReserveCodeNr`. Both codes lie in
// 1..999 and differ, each replaced control has one spare and each spare
// replaces one control, and the replaced control is a defined control of
// `PosBes`. A spare code that is a defined control too is allowed after a
// question (`SpareIsDefinedControl`).

#include <QString>

#include <optional>

namespace rdesk {

namespace db {
class DataSet;
}

enum class TPosReservField { CodeNr, ReserveCodeNr };

struct TPosReservRefusal
{
    QString Message;        // shown through the error box (translated there)
    TPosReservField Field;  // the field that gets the focus
};

// The first rule the pair breaks, in the order the user is told. `codeNr`
// and `reserveCodeNr` are -1 when empty; `self` is the row's identity in
// `pairs` (0 for a new row), which does not count against itself. `pairs`
// and `posBes` are walked (their cursors move).
std::optional<TPosReservRefusal> CheckPosReserv(int codeNr, int reserveCodeNr, qint64 self, db::DataSet &pairs,
                                                db::DataSet &posBes);
// True when `reserveCodeNr` is a defined control (the question before saving).
bool SpareIsDefinedControl(int reserveCodeNr, db::DataSet &posBes);

} // namespace rdesk
