/*
 * Maps a station's mode number or training flag to a translation key and returns the translated
 * text; every input yields a text.
 */
#include "data/SIStationTexts.h"

#include "data/PmMLComp.h"


namespace rdesk {

QString SIModeText(std::uint8_t mode)
{
    const char *key = "Posten";
    switch (mode) {
    case 3: key = "Start"; break;
    case 4: key = "Ziel"; break;
    case 5: key = "SI-Karten lesen"; break;
    case 6: key = "Loeschen (ohne Startnr.)"; break;
    case 7: key = "Loeschen (vollstaendig)"; break;
    case 10: key = "Pruefen"; break;
    case 11: key = "Thermo-Drucker"; break;
    case 12: key = "Start mit Zeitgeber"; break;
    case 13: key = "Ziel mit Zeitgeber"; break;
    case 14: key = "Time Master"; break;
    case 15: key = "SPORTident Netzwerk"; break;
    default: break; // 2 and every unknown mode: a control
    }
    // The switch only picks the key, and translation happens once here. The keys are plain ASCII,
    // as in "Loeschen", so fromLatin1 keeps them intact.
    return Translate(QString::fromLatin1(key));
}

QString StationOpModeText(bool training)
{
    return Translate(training ? QStringLiteral("Training") : QStringLiteral("Wettkampf_SIMode"));
}

} // namespace rdesk
