/*
 * Fills and reads the small choices of settings dialogs, using item positions as the stored
 * meaning. The order in which items are added is therefore part of the contract: the chip system
 * is selected by its number, and the station access converts between index and character.
 */
#include "frame/CfgWidgets.h"

#include "data/Allgemein.h"
#include "data/PmMLComp.h"
#include "data/WKCfg.h"

#include <QComboBox>
#include <QFontDialog>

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

bool EditFont(QFont &font)
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, MainForm());
    if (ok)
        font = chosen;
    return ok;
}

void FillChipSystemCombo(const TUrWKCfg &cfg, QComboBox &combo)
{
    combo.clear();
    combo.addItem(Translate(QStringLiteral("cs_Emit")));
    combo.addItem(Translate(QStringLiteral("cs_SPORTIdent")));
    // ChipSystem is used directly as the item index, so 0 selects cs_Emit and 1 selects
    // cs_SPORTIdent; reordering the items above would change the meaning.
    combo.setCurrentIndex(cfg.ChipSystem);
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
    // With nothing selected the index is -1, which also gives 'S'.
    return list.currentIndex() == 1 ? QLatin1Char('M') : QLatin1Char('S');
}

void SetStationAccess(QComboBox &list, QChar c)
{
    const bool direct = c == QLatin1Char('M');
    list.setCurrentIndex(direct ? 1 : 0);
    list.setToolTip(Translate(direct ? directHint() : masterHint()));
}

} // namespace rdesk
