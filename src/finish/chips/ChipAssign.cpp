/*
 * Turns a start number, leg and card number into one written runner record. The input passes a
 * chain of checks, each needing the result of the one before: the start number finds the team, the
 * team's category gives the number of legs, and team and leg find the runner. A failed check
 * leaves by exception before the record is edited, so no cleanup is needed up to that point.
 */
#include "finish/chips/ChipAssign.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/RunnerChips.h"
#include "platform/Errors.h"
#include "platform/db/Db.h"

namespace rdesk {

namespace {

// The text as a number; -1 when it is none.
int number(const QString &text)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : -1;
}

} // namespace

void SplitBarcode(const QString &barcode, QString &startNr, QString &leg)
{
    const QString text = barcode;
    // A single character such as "7" becomes the leg; the empty start number then makes AssignChip
    // refuse at the start number.
    if (text.size() < 2) {
        startNr.clear();
        leg = text.trimmed();
        return;
    }
    leg = text.right(2).trimmed();
    startNr = text.left(text.size() - 2).trimmed();
}

TChipAssign::TChipAssign(TChipTables tables)
    : m_t(tables)
{
}

// Does not return: silentAbort throws. The callback runs before the message, so the focus is
// already set when the operator reads it.
void TChipAssign::refuse(TChipField field, const QString &message)
{
    m_refused = field;
    if (Refused)
        Refused(field);
    ShowError(message);
    silentAbort();
}

void TChipAssign::AssignChip(const TChipInput &input)
{
    m_refused = TChipField::None;
    const QString incomplete = QStringLiteral("unvollstaendige Eingabe");
    if (input.StartNr.trimmed().isEmpty())
        refuse(TChipField::StartNr, incomplete);
    if (input.Leg.trimmed().isEmpty())
        refuse(TChipField::Leg, incomplete);
    if (input.Chip.trimmed().isEmpty())
        refuse(TChipField::Chip, incomplete);

    // Text that is no number gives -1 and is refused without a search.
    const int startNr = number(input.StartNr);
    m_t.Teiln.Refresh();
    if (startNr < 0 || !m_t.Teiln.Locate(QStringLiteral("StartNr"), startNr))
        refuse(TChipField::StartNr, QStringLiteral("Startnummer unbekannt"));
    const int teamId = m_t.Teiln.FieldByName(QStringLiteral("IdNr")).AsInteger();

    // Stays 0 when the team has no category or it is not found, so every leg is then refused with
    // the limit 0.
    int legs = 0;
    const db::Field &katNr = m_t.Teiln.FieldByName(QStringLiteral("KatNr"));
    if (!katNr.IsNull() && m_t.Kat.Locate(QStringLiteral("KatNr"), katNr.AsInteger()))
        legs = m_t.Kat.FieldByName(QStringLiteral("AnzL")).AsInteger();
    const int leg = number(input.Leg);
    if (leg <= 0 || leg > legs)
        refuse(TChipField::Leg, Translate(QStringLiteral("Anzahl Laeufer dieser Kategorie:")) + QStringLiteral(" ")
                                    + QString::number(legs));

    m_t.TeilnSt.Refresh();
    if (!m_t.TeilnSt.Locate(QStringLiteral("StIdNr;LNr"), {teamId, leg})) {
        // A valid leg without a runner record is a data error, not a typing error, hence the
        // different message.
        m_refused = TChipField::Leg;
        if (Refused)
            Refused(TChipField::Leg);
        ShowDbError(QStringLiteral("Datenbank inkonsistent"), m_t.TeilnSt.TableName());
        silentAbort();
    }
    const int runnerId = m_t.TeilnSt.FieldByName(QStringLiteral("IdNr")).AsInteger();

    const int chip = number(input.Chip);
    // The field is not empty here, but "abc" (-1) and "0" are refused like an empty one.
    if (chip <= 0)
        refuse(TChipField::Chip, incomplete);

    // Another runner holding the number: only after the operator's yes.
    m_t.OtherTeilnSt.Refresh();
    m_t.OtherTeilnSt.SetIndexName(QStringLiteral("SIKartenNr"));
    // The range works on the index set just before. The runner's own record does not count, so
    // assigning him the same number again asks nothing.
    m_t.OtherTeilnSt.SetRange({chip}, {chip});
    bool taken = false;
    for (m_t.OtherTeilnSt.First(); !m_t.OtherTeilnSt.Eof() && !taken; m_t.OtherTeilnSt.Next())
        taken = m_t.OtherTeilnSt.FieldByName(QStringLiteral("IdNr")).AsInteger() != runnerId;
    m_t.OtherTeilnSt.CancelRange();
    if (taken) {
        ShowError(QStringLiteral("Dieser Chip wurde bereits einem anderen Laeufer zugeordnet."));
        if (!AskYesNoDefaultNo(Translate(QStringLiteral("Doppelte Chipnummer:")) + QStringLiteral(" ") + QString::number(chip),
                               QStringLiteral("Soll diese Chipnummer trotzdem fuer diesen Laeufer eingetragen werden?")))
            silentAbort();
    }

    m_t.TeilnSt.Edit();
    try {
        m_t.TeilnSt.FieldByName(QStringLiteral("SIKartenNr")).SetAsInteger(chip);
        // the number given here is the one he is registered with
        if (db::Field *kept = m_t.TeilnSt.FindField(QLatin1String(RegisteredChipColumn)))
            kept->Clear();
        m_t.TeilnSt.Post();
    } catch (...) {
        // Cancels only when Post left the record in edit state.
        if (m_t.TeilnSt.State() == db::dsEdit)
            m_t.TeilnSt.Cancel();
        throw;
    }
    // The caller builds its log line from these two cursors.
    m_t.TeilnSt.Locate(QStringLiteral("IdNr"), runnerId);
    m_t.Teiln.Locate(QStringLiteral("IdNr"), teamId);
}

} // namespace rdesk
