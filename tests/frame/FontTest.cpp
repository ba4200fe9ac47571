// Without fonts every other test still passes, but screens and printouts show
// boxes. This one needs a real font family, as the install script provides.

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>

#include <gtest/gtest.h>

TEST(Fonts, ARealFontFamilyIsInstalledAndUsed)
{
    const QStringList families = QFontDatabase::families();
    const bool dejaVu = families.contains(QStringLiteral("DejaVu Sans"));
    const bool liberation = families.contains(QStringLiteral("Liberation Sans"));
    EXPECT_TRUE(dejaVu || liberation) << "install fonts-dejavu-core or fonts-liberation";

    const QFontInfo used(QApplication::font());
    EXPECT_FALSE(used.family().isEmpty());
    // Umlauts and the euro sign have glyphs of their own.
    const QFontMetrics metrics(QApplication::font());
    for (QChar c : QStringLiteral("äöüß€"))
        EXPECT_TRUE(metrics.inFont(c)) << int(c.unicode());
}
