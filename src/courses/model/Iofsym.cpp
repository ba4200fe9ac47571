#include "courses/model/Iofsym.h"

#include "data/Allgemein.h"

#include <QFontDatabase>

namespace rdesk {

bool CheckIOFFonts()
{
    // The symbols of the descriptions are drawn by the program itself
    // (courses/descriptions/IOFSymbols.h); only the text font comes from the
    // system.
    const QStringList installed = QFontDatabase::families();
    if (installed.contains(IOFTextFont, Qt::CaseInsensitive))
        return true;
    ShowError(QStringLiteral("Fuer die korrekte Ausgabe der IOF-Postenbeschreibungen wird der Font \"ARIAL Narrow\" "
                             "benoetigt.\\nUeberpruefen Sie, ob er korrekt auf Ihrem System installiert ist."));
    return false;
}

} // namespace rdesk
