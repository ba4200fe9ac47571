#include "platform/db/WriteGate.h"

#include "platform/db/DbError.h"

#include <QFileInfo>

namespace rdesk::db {

namespace {

std::function<void(const QString &)> &writeGate()
{
    static std::function<void(const QString &)> gate;
    return gate;
}

using JournalLook = void (*)(const QString &file);

JournalLook &journalLook()
{
    static JournalLook look = nullptr;
    return look;
}

} // namespace

void SetWriteGate(std::function<void(const QString &file)> gate)
{
    writeGate() = std::move(gate);
}

void SetJournalLook(void (*look)(const QString &file))
{
    journalLook() = look;
}

void PassWriteGate(const QString &file)
{
    // a cut-off write set aside beside the file: nothing is written to it
    // until it is repaired (also one that this write would be the first to
    // meet)
    if (journalLook())
        journalLook()(file);
    RefuseWriteBesideCutOff(file);
    if (writeGate())
        writeGate()(file);
}

void RefuseWriteBesideCutOff(const QString &file)
{
    if (!QFileInfo::exists(file + CutOffRecordSuffix))
        return;
    throw EDBEngineError(ErrFileCorrupt, file,
                         QStringLiteral("Ein Schreibvorgang in diese Datei wurde abgebrochen, und sein Journal liegt "
                                        "beiseite: bis die Datei repariert ist, wird nichts in sie geschrieben; dieser "
                                        "Schreibvorgang wurde nicht gespeichert."));
}

} // namespace rdesk::db
