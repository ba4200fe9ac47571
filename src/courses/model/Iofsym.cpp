#include "courses/model/Iofsym.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"

#include <QFontDatabase>

namespace rdesk {

bool CheckIOFFonts()
{
    const QStringList installed = QFontDatabase::families();
    auto has = [&installed](const QString &name) { return installed.contains(name, Qt::CaseInsensitive); };
    if (has(IOFTextFont) && has(IOFSymbolFont))
        return true;
    ShowError(Translate(QStringLiteral("Fuer die korrekte Ausgabe der IOF-Postenbeschreibungen werden die Fonts "))
              + QStringLiteral("\"") + IOFTextFont + QStringLiteral("\"") + Translate(QStringLiteral(" und "))
              + QStringLiteral("\"") + IOFSymbolFont + QStringLiteral("\"")
              + Translate(QStringLiteral(" benoetigt.\\\\nUeberpruefen Sie, ob beide korrekt auf Ihrem System installiert sind.")));
    return false;
}

} // namespace rdesk
