/*
 * Checks a spare-control pair against the stored pairs and the defined controls, and returns the
 * first broken rule as a message plus the field to correct. The cheap checks on the two numbers
 * come first, then one walk over the pairs, then the lookup of the control. Nothing is written or
 * shown here; the caller does both.
 */
#include "finish/chips/PosReservRules.h"

#include "data/PmMLComp.h"
#include "platform/db/DataSet.h"

namespace rdesk {

namespace {

constexpr int LowCode = 1;
constexpr int HighCode = 999;

bool definedControl(int code, db::DataSet &posBes)
{
    return posBes.Locate(QStringLiteral("CodeNr"), code);
}

} // namespace

std::optional<TPosReservRefusal> CheckPosReserv(int codeNr, int reserveCodeNr, qint64 self, db::DataSet &pairs,
                                                db::DataSet &posBes)
{
    using F = TPosReservField;
    const QString incomplete = QStringLiteral("unvollstaendige Eingabe");
    if (codeNr < 0)
        return TPosReservRefusal{incomplete, F::CodeNr};
    if (reserveCodeNr < 0)
        return TPosReservRefusal{incomplete, F::ReserveCodeNr};
    const QString range = Translate(QStringLiteral("Erlaubte Werte:")) + QStringLiteral(" %1 - %2").arg(LowCode).arg(HighCode);
    if (codeNr < LowCode || codeNr > HighCode)
        return TPosReservRefusal{range, F::CodeNr};
    if (reserveCodeNr < LowCode || reserveCodeNr > HighCode)
        return TPosReservRefusal{range, F::ReserveCodeNr};
    bool codeTaken = false;
    bool spareTaken = false;
    for (pairs.First(); !pairs.Eof(); pairs.Next()) {
        // The stored version of an edited row is passed over: changing 31/131 to 31/132 would
        // otherwise fail because 31 is already there.
        if (self != 0 && pairs.RecordId() == self)
            continue;
        const db::Field &c = pairs.FieldByName(QStringLiteral("CodeNr"));
        const db::Field &r = pairs.FieldByName(QStringLiteral("ReserveCodeNr"));
        // Both flags are collected over the whole walk, so a taken control code is reported before
        // a taken spare code whatever the row order.
        codeTaken = codeTaken || (!c.IsNull() && c.AsInteger() == codeNr);
        spareTaken = spareTaken || (!r.IsNull() && r.AsInteger() == reserveCodeNr);
    }
    if (codeTaken)
        return TPosReservRefusal{QStringLiteral("Code-Nr. schon vorhanden"), F::CodeNr};
    if (spareTaken)
        return TPosReservRefusal{QStringLiteral("Jeder Ersatzposten darf nur einmal verwendet werden."), F::ReserveCodeNr};
    if (!definedControl(codeNr, posBes))
        return TPosReservRefusal{QStringLiteral("Code-Nr. unbekannt"), F::CodeNr};
    // Reached only with a defined control code, so 31/31 gets this message only if 31 is defined,
    // otherwise the unknown-code message.
    if (codeNr == reserveCodeNr)
        return TPosReservRefusal{QStringLiteral("Die Codenummern muessen unterschiedlich sein."), F::ReserveCodeNr};
    return std::nullopt;
}

bool SpareIsDefinedControl(int reserveCodeNr, db::DataSet &posBes)
{
    return definedControl(reserveCodeNr, posBes);
}

} // namespace rdesk
