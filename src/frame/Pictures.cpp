/*
 * Paints the program icon, two logos and lettered tool bar icons with QPainter, so no image files
 * are loaded. Each picture starts from transparentPixmap, gets a rounded shape and then its text
 * through drawCentredText. The icon functions repeat this for several sizes, so that QIcon can
 * pick a fitting pixmap. QPixmap needs the application object, so it must exist before any picture
 * is made.
 */
#include "frame/Pictures.h"

#include "platform/ProgramInfo.h"
#include <QApplication>
#include <QFont>
#include <QPainter>
#include <QPainterPath>

#ifndef RDESK_VERSION
#define RDESK_VERSION "0.1"
#endif

namespace rdesk {

namespace {

QPixmap transparentPixmap(int width, int height)
{
    QPixmap pixmap(width, height);
    // A new pixmap has undefined content; without the fill the corners outside the rounded shapes
    // could show noise.
    pixmap.fill(Qt::transparent);
    return pixmap;
}

void drawCentredText(QPainter &p, const QRectF &r, const QString &text, const QColor &colour, int pixelSize,
                     bool italic = false)
{
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setBold(true);
    font.setItalic(italic);
    // Sized in pixels, so the text keeps its proportion to the pixmap whatever the screen
    // resolution.
    font.setPixelSize(pixelSize);
    p.setFont(font);
    p.setPen(colour);
    p.drawText(r, Qt::AlignCenter, text);
}

} // namespace

void SetApplicationTitle()
{
    QApplication::setApplicationName(ProductTitle());
    QApplication::setWindowIcon(ProgramIcon());
}

QPixmap ProgramIconPixmap(int size)
{
    QPixmap pixmap = transparentPixmap(size, size);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0.5, 0.5, size - 1.0, size - 1.0);
    p.setPen(QPen(QColor(0, 0, 96), size / 32.0 + 0.5));
    p.setBrush(QColor(0, 0, 128));
    p.drawRoundedRect(r, size / 6.0, size / 6.0);
    // A relay baton across the lower part.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 140, 0));
    p.drawRoundedRect(QRectF(size * 0.15, size * 0.70, size * 0.70, size * 0.12), size * 0.06, size * 0.06);
    drawCentredText(p, QRectF(0, 0, size, size * 0.72), QStringLiteral("R3"), Qt::white, int(size * 0.42));
    return pixmap;
}

QIcon ProgramIcon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64})
        icon.addPixmap(ProgramIconPixmap(size));
    return icon;
}

QPixmap SILogoPixmap()
{
    QPixmap pixmap = transparentPixmap(132, 34);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(200, 16, 46), 2));
    p.setBrush(Qt::white);
    // The 2 pixel pen is centred on the edge, so the inset of 1 makes the outline reach exactly to
    // the borders of the 132 by 34 pixmap.
    p.drawRoundedRect(QRectF(1, 1, 130, 32), 6, 6);
    drawCentredText(p, QRectF(1, 1, 130, 32), QStringLiteral("SPORTident"), QColor(200, 16, 46), 17);
    return pixmap;
}

QPixmap EmitLogoPixmap()
{
    QPixmap pixmap = transparentPixmap(92, 34);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 84, 164));
    p.drawRoundedRect(QRectF(1, 1, 90, 32), 6, 6);
    drawCentredText(p, QRectF(1, 1, 90, 32), QStringLiteral("emit"), Qt::white, 20, true);
    return pixmap;
}

QIcon LetterIcon(const QString &letters, const QColor &colour)
{
    QIcon icon;
    for (int size : {24, 48}) {
        QPixmap pixmap = transparentPixmap(size, size);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(colour.darker(140), size / 24.0));
        p.setBrush(colour);
        p.drawRoundedRect(QRectF(1, 1, size - 2, size - 2), size / 5.0, size / 5.0);
        // Longer texts get a smaller font to fit: at size 48 one letter gives 24 pixels, two give
        // 19 and three or more give 14.
        const int pixelSize = letters.size() > 2 ? size * 3 / 10 : letters.size() > 1 ? size * 4 / 10 : size / 2;
        drawCentredText(p, QRectF(0, 0, size, size), letters, Qt::white, pixelSize);
        // The painter lets go of the pixmap before the icon takes it.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace rdesk
