#include "data/RunnerChips.h"

#include "platform/db/Database.h"
#include "platform/db/DbError.h"
#include "platform/db/Table.h"

#include <QSqlQuery>

#include <algorithm>
#include <utility>

namespace rdesk {

namespace {

const QString RunnerIdField = QStringLiteral("IdNr");
const QString ChipField = QStringLiteral("SIKartenNr");

int positiveOr(const QVariant &v)
{
    const int n = v.isValid() && !v.isNull() ? v.toInt() : -1;
    return n > 0 ? n : -1;
}

// Edits the runner row `runnerId`, read again first when another cursor
// wrote it since this one read it.
void editRunnerRow(db::Table &teilnSt, int runnerId)
{
    if (!teilnSt.Locate(RunnerIdField, runnerId)) {
        teilnSt.Refresh();
        if (!teilnSt.Locate(RunnerIdField, runnerId))
            throw db::EDBEngineError(db::ErrRecordChanged, QStringLiteral("TeilnSt"), QString());
    }
    try {
        teilnSt.Edit();
    } catch (const db::EDBEngineError &e) {
        if (e.ErrorCode() != db::ErrRecordChanged)
            throw;
        teilnSt.Refresh();
        if (!teilnSt.Locate(RunnerIdField, runnerId))
            throw;
        teilnSt.Edit();
    }
}

} // namespace

TRunnerChips::TRunnerChips(db::Table &teilnSt, db::Table &siTeiln)
    : m_teilnSt(teilnSt), m_database(siTeiln.GetDatabase()),
      m_column(teilnSt.FindField(QLatin1String(RegisteredChipColumn)) != nullptr)
{
}

namespace {

std::unique_ptr<db::Table> runnerCursorLike(const db::Table &like)
{
    auto teilnSt = std::make_unique<db::Table>();
    teilnSt->SetDatabaseName(like.DatabaseName());
    teilnSt->SetTableName(QStringLiteral("TeilnSt"));
    // beside a runner cursor that holds the table exclusively
    teilnSt->SetExclusive(like.Exclusive() && like.TableName().compare(teilnSt->TableName(), Qt::CaseInsensitive) == 0);
    teilnSt->Open();
    return teilnSt;
}

} // namespace

TRunnerChips::TRunnerChips(const db::Table &like)
    : m_ownTeilnSt(runnerCursorLike(like)), m_teilnSt(*m_ownTeilnSt), m_database(m_teilnSt.GetDatabase()),
      m_column(m_teilnSt.FindField(QLatin1String(RegisteredChipColumn)) != nullptr)
{
}

TRunnerChips::~TRunnerChips() = default;

int TRunnerChips::heldChip(int runnerId) const
{
    return positiveOr(m_database->scalar(
        QStringLiteral("SELECT SIKartenNr FROM SITeiln WHERE IdNr = ? AND SICnt > 0 AND SIKartenNr > 0"), {runnerId},
        QStringLiteral("SITeiln")));
}

TRunnerChips::Row TRunnerChips::read(int runnerId) const
{
    Row row;
    const auto &database = m_database;
    row.Number = positiveOr(
        database->scalar(QStringLiteral("SELECT SIKartenNr FROM TeilnSt WHERE IdNr = ?"), {runnerId}, QStringLiteral("TeilnSt")));
    if (m_column) {
        const QVariant kept =
            database->scalar(QStringLiteral("SELECT SIKartenNrGemeldet FROM TeilnSt WHERE IdNr = ?"), {runnerId},
                             QStringLiteral("TeilnSt"));
        row.HasKept = kept.isValid() && !kept.isNull();
        row.Kept = positiveOr(kept);
    }
    row.Held = heldChip(runnerId);
    return row;
}

int TRunnerChips::registeredOf(const Row &row)
{
    // The kept number counts while the runner is found by the card he holds,
    // or by none while he holds none; any other number was written since.
    const bool kept = row.HasKept && (row.Held > 0 ? row.Number == row.Held : row.Number <= 0);
    return kept ? row.Kept : row.Number;
}

int LowestUnlinkedReadOut(db::Database &d)
{
    return std::min(0, d.scalar(QStringLiteral("SELECT MIN(IdNr) FROM SITeiln WHERE IdNr > ?"), {ReadOutOffRow},
                                QStringLiteral("SITeiln"))
                           .toInt());
}

int RegisteredChipOf(db::Table &teilnSt, db::Table &siTeiln, int runnerId)
{
    TRunnerChips chips(teilnSt, siTeiln);
    chips.Touch(runnerId);
    return chips.Registered(runnerId);
}

void TRunnerChips::Touch(int runnerId)
{
    if (runnerId <= 0 || m_noted.contains(runnerId))
        return;
    const Row row = read(runnerId);
    Noted n;
    n.Registered = registeredOf(row);
    n.Number = row.Number;
    n.Held = row.Held;
    m_noted.insert(runnerId, n);
    m_order.append(runnerId);
}

int TRunnerChips::Registered(int runnerId)
{
    Touch(runnerId);
    return m_noted.value(runnerId).Registered;
}

void TRunnerChips::Register(int runnerId, int chip)
{
    Touch(runnerId);
    m_noted[runnerId].Registered = chip > 0 ? chip : -1;
    if (chip > 0)
        m_registeredNow.insert(chip);
}

void TRunnerChips::Gone(int runnerId)
{
    Touch(runnerId);
    if (m_noted.contains(runnerId))
        m_noted[runnerId].Gone = true;
}

void TRunnerChips::Typed(int runnerId)
{
    Touch(runnerId);
    if (m_noted.contains(runnerId))
        m_noted[runnerId].Typed = true;
}

void TRunnerChips::Exchange(int a, int b)
{
    Touch(a);
    Touch(b);
    if (a == b || !m_noted.contains(a) || !m_noted.contains(b))
        return;
    // what belongs to the person goes with him; the card (Held) stays with the row
    Noted &first = m_noted[a];
    Noted &second = m_noted[b];
    std::swap(first.Registered, second.Registered);
    std::swap(first.Number, second.Number);
    first.Moved = second.Moved = true;
}

// True when a runner other than `runnerId` (0: any runner) is found by `chip`.
bool TRunnerChips::foundByOther(int chip, int runnerId) const
{
    return m_database
               ->scalar(QStringLiteral("SELECT COUNT(*) FROM TeilnSt WHERE SIKartenNr = ? AND IdNr <> ?"),
                        {chip, runnerId}, QStringLiteral("TeilnSt"))
               .toInt()
           > 0;
}

void TRunnerChips::write(int runnerId, int number, const QVariant &kept)
{
    number = number > 0 ? number : -1;
    const bool keepNone = kept.isNull();
    const int keptNumber = keepNone ? -1 : positiveOr(kept);
    const Row row = read(runnerId);
    const bool keptSame = !m_column || (keepNone ? !row.HasKept : row.HasKept && row.Kept == keptNumber);
    if (row.Number == number && keptSame)
        return;
    if (!m_written.contains(runnerId))
        m_written.append(runnerId);
    editRunnerRow(m_teilnSt, runnerId);
    m_teilnSt.FieldByName(ChipField).SetAsInteger(number);
    if (m_column) {
        db::Field &field = m_teilnSt.FieldByName(QLatin1String(RegisteredChipColumn));
        if (keepNone)
            field.Clear();
        else
            field.SetAsInteger(keptNumber);
    }
    m_teilnSt.Post();
}

// Runners not concerned who are registered with `chip` lose it (a runner
// concerned was registered with it now).
void TRunnerChips::dropRegistrations(int chip)
{
    if (!m_column)
        return;
    QList<int> others;
    m_database->eachRow(
        QStringLiteral("SELECT IdNr FROM TeilnSt WHERE SIKartenNrGemeldet = ? ORDER BY IdNr"), {chip},
        QStringLiteral("TeilnSt"), [&](const QSqlQuery &q) { others.append(q.value(0).toInt()); });
    for (int other : std::as_const(others)) {
        if (m_noted.contains(other))
            continue;
        const Row row = read(other);
        if (registeredOf(row) != chip)
            continue;
        // registered with none now; found by the card he holds, if any
        write(other, row.Number, row.Held > 0 ? QVariant(-1) : QVariant());
    }
}

// `chip` finds no runner now: the runner registered with it who was left
// without a number (his card went to another runner) is found by it again.
void TRunnerChips::giveBack(int chip)
{
    if (!m_column || foundByOther(chip, 0))
        return;
    QList<int> candidates;
    m_database->eachRow(
        QStringLiteral("SELECT IdNr FROM TeilnSt WHERE SIKartenNrGemeldet = ? ORDER BY IdNr"), {chip},
        QStringLiteral("TeilnSt"), [&](const QSqlQuery &q) { candidates.append(q.value(0).toInt()); });
    for (int runner : std::as_const(candidates)) {
        const Row row = read(runner);
        if (row.Held > 0 || row.Number > 0 || registeredOf(row) != chip)
            continue;
        write(runner, chip, QVariant());
        return;
    }
}

QList<int> TRunnerChips::Settle()
{
    for (int chip : std::as_const(m_registeredNow))
        dropRegistrations(chip);
    // Those who hold a card are found by its chip, first: the number a
    // runner without card gets back must be free of them.
    QList<int> withoutCard;
    for (int runner : std::as_const(m_order)) {
        const Noted &n = m_noted[runner];
        if (n.Gone || n.Typed)
            continue;
        const int held = heldChip(runner);
        if (held <= 0) {
            withoutCard.append(runner);
            continue;
        }
        write(runner, held, n.Registered == held ? QVariant() : QVariant(n.Registered));
    }
    for (int runner : std::as_const(withoutCard)) {
        const Noted &n = m_noted[runner];
        const int registered = n.Registered;
        // (the row a moved person left may still show his number until this
        // loop writes it)
        if (registered > 0 && ((n.Moved && n.Number == registered) || !foundByOther(registered, runner)))
            write(runner, registered, QVariant());
        else
            write(runner, -1, registered > 0 ? QVariant(registered) : QVariant());
    }
    // The numbers the runners concerned were found by, and the chips of the
    // cards they held, that now find no runner.
    QList<int> freed;
    for (int runner : std::as_const(m_order)) {
        const Noted &n = m_noted[runner];
        for (int chip : {n.Number, n.Held})
            if (chip > 0 && !freed.contains(chip))
                freed.append(chip);
    }
    for (int chip : std::as_const(freed))
        giveBack(chip);
    return m_written;
}

} // namespace rdesk
