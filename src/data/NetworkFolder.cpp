/*
 * Turns the lock probe of a folder into a yes or no for the caller and a translated message for
 * the user. CheckNetworkFolderLocks asks NetworkFolderLockProblem, which goes through probeFolder;
 * there a function set with SetFolderLockProbe, held for the whole process, replaces the real
 * probe. Callers read an empty problem text as success.
 */
#include "data/NetworkFolder.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "platform/db/LockProbe.h"

namespace rdesk {

const QString NoFileLocksText =
    QStringLiteral("Dieses Netzlaufwerk unterstuetzt keine Dateisperren. Mehrere Arbeitsplaetze koennten die "
                   "Wettkampfdaten gleichzeitig schreiben und dabei zerstoeren.\\\\nWaehlen Sie eine Freigabe mit "
                   "funktionierenden Dateisperren (zum Beispiel SMB3 oder NFSv4, nicht mit nolock verbunden) und "
                   "keinen Ordner, der mit einer Cloud abgeglichen wird.");

namespace {

std::function<QString(const QString &)> &probeOverride()
{
    static std::function<QString(const QString &)> probe;
    return probe;
}

db::LockProbeResult probeFolder(const QString &folder)
{
    // An empty std::function tests false, so setting an empty one brings the real probe back.
    if (!probeOverride())
        return db::ProbeFolderLocks(folder);
    db::LockProbeResult result;
    result.detail = probeOverride()(folder);
    result.locksHold = result.detail.isEmpty();
    return result;
}

} // namespace

void SetFolderLockProbe(std::function<QString(const QString &folder)> probe)
{
    probeOverride() = std::move(probe);
}

QString NetworkFolderLockProblem(const QString &folder)
{
    const db::LockProbeResult probe = probeFolder(folder);
    return probe.locksHold ? QString() : probe.detail;
}

QString NoFileLocksMessage(const QString &problem)
{
    // The general text and the problem are translated separately, so each needs its own entry in
    // the translation table.
    return Translate(NoFileLocksText) + QStringLiteral("\\\\n(") + Translate(problem) + u')';
}

bool CheckNetworkFolderLocks(const QString &folder)
{
    const QString problem = NetworkFolderLockProblem(folder);
    if (problem.isEmpty())
        return true;
    ShowError(NoFileLocksMessage(problem));
    return false;
}

} // namespace rdesk
