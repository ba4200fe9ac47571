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

bool CheckNetworkFolderLocks(const QString &folder)
{
    const db::LockProbeResult probe = db::ProbeFolderLocks(folder);
    if (probe.locksHold)
        return true;
    ShowError(Translate(NoFileLocksText) + QStringLiteral("\\\\n(") + probe.detail + u')');
    return false;
}

} // namespace rdesk
