#include "data/SIStationTexts.h"

#include "data/PmMLComp.h"

#include <QComboBox>

namespace rdesk {

namespace {

const QString &masterHint()
{
    static const QString hint = QStringLiteral("Die angeschlossene Station dient als Master-Station.");
    return hint;
}

const QString &directHint()
{
    static const QString hint = QStringLiteral("Die angeschlossene Station wird direkt gelesen oder programmiert.");
    return hint;
}

} // namespace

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
    return Translate(QString::fromLatin1(key));
}

QString StationOpModeText(bool training)
{
    return Translate(training ? QStringLiteral("Training") : QStringLiteral("Wettkampf_SIMode"));
}

void FillStationAccessCombo(QComboBox &list)
{
    list.clear();
    list.addItem(Translate(QStringLiteral("Master")));
    list.addItem(Translate(QStringLiteral("Direkt")));
    list.setCurrentIndex(0);
    list.setToolTip(Translate(masterHint()));
}

QChar StationAccessChar(const QComboBox &list)
{
    return list.currentIndex() == 1 ? QLatin1Char('M') : QLatin1Char('S');
}

void SetStationAccess(QComboBox &list, QChar c)
{
    const bool direct = c == QLatin1Char('M');
    list.setCurrentIndex(direct ? 1 : 0);
    list.setToolTip(Translate(direct ? directHint() : masterHint()));
}

} // namespace rdesk
