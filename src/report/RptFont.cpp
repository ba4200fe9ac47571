/*
 * Converts report colours and fonts between their values in memory and the text of a layout file,
 * and turns report colours into ones Qt can paint with. A single name table serves both
 * directions, so a name written by ColorToString is found again by StringToColor. FontToText joins
 * six fields with commas; TextToFont reads them back over a font the caller has already filled, so
 * a missing field or an unreadable number leaves what was there.
 */
#include "report/RptFont.h"

#include "data/AppCfgAllg.h"

#include <QColor>
#include <QStringList>

#include <array>
#include <utility>

namespace rdesk {

namespace {

struct NamedColor
{
    TRptColor value;
    const char *name;
};

// The colour names of the desktop's class library, in its order.
constexpr std::array<NamedColor, 41> kColors = {{
    {0x000000, "clBlack"}, {0x000080, "clMaroon"}, {0x008000, "clGreen"},
    {0x008080, "clOlive"}, {0x800000, "clNavy"}, {0x800080, "clPurple"},
    {0x808000, "clTeal"}, {0x808080, "clGray"}, {0xC0C0C0, "clSilver"},
    {0x0000FF, "clRed"}, {0x00FF00, "clLime"}, {0x00FFFF, "clYellow"},
    {0xFF0000, "clBlue"}, {0xFF00FF, "clFuchsia"}, {0xFFFF00, "clAqua"},
    {0xFFFFFF, "clWhite"},
    {0x80000000, "clScrollBar"}, {0x80000001, "clBackground"},
    {0x80000002, "clActiveCaption"}, {0x80000003, "clInactiveCaption"},
    {0x80000004, "clMenu"}, {0x80000005, "clWindow"}, {0x80000006, "clWindowFrame"},
    {0x80000007, "clMenuText"}, {0x80000008, "clWindowText"},
    {0x80000009, "clCaptionText"}, {0x8000000A, "clActiveBorder"},
    {0x8000000B, "clInactiveBorder"}, {0x8000000C, "clAppWorkSpace"},
    {0x8000000D, "clHighlight"}, {0x8000000E, "clHighlightText"},
    {0x8000000F, "clBtnFace"}, {0x80000010, "clBtnShadow"}, {0x80000011, "clGrayText"},
    {0x80000012, "clBtnText"}, {0x80000013, "clInactiveCaptionText"},
    {0x80000014, "clBtnHighlight"}, {0x80000015, "cl3DDkShadow"},
    {0x80000016, "cl3DLight"}, {0x80000017, "clInfoText"}, {0x80000018, "clInfoBk"},
}};

QString styleLetters(const QFont &font)
{
    QString s;
    if (font.bold())
        s += u'B';
    if (font.italic())
        s += u'I';
    if (font.underline())
        s += u'U';
    if (font.strikeOut())
        s += u'S';
    return s;
}

} // namespace

QString ColorToString(TRptColor color)
{
    for (const NamedColor &c : kColors)
        if (c.value == color)
            return QString::fromLatin1(c.name);
    // The digits are padded with zeros to eight: 0x123456 gives "$00123456".
    return QStringLiteral("$") + QStringLiteral("%1").arg(color, 8, 16, QLatin1Char('0')).toUpper();
}

bool StringToColor(const QString &text, TRptColor &color)
{
    const QString t = text.trimmed();
    for (const NamedColor &c : kColors) {
        if (t.compare(QLatin1String(c.name), Qt::CaseInsensitive) == 0) {
            color = c.value;
            return true;
        }
    }
    bool ok = false;
    qulonglong v = 0;
    // A decimal number may be negative and is cut to its low 32 bits, so "-2147483640" reads as
    // 0x80000008, the window text.
    if (t.startsWith(u'$'))
        v = t.mid(1).toULongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toULongLong(&ok, 16);
    else
        v = qulonglong(t.toLongLong(&ok)) & 0xFFFFFFFFull;
    if (!ok || v > 0xFFFFFFFFull)
        return false;
    color = TRptColor(v);
    return true;
}

QColor PaintColor(TRptColor color)
{
    // Any value in the highest byte, not just 0x80, takes this branch; the low bytes are then an
    // index and no red, green and blue.
    if (color & 0xFF000000u)
        return color == 0x80000005 ? QColor(Qt::white) : QColor(Qt::black);
    return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF));
}

TRptFont DefaultRptFont()
{
    TRptFont f;
    f.font = DefaultReportFont();
    return f;
}

QString FontToText(const TRptFont &font)
{
    // Qt reports a point size of -1 for a font sized in pixels; TextToFont skips such a size when
    // it reads the text back.
    return QStringLiteral("%1,%2,%3,%4,%5,%6")
        .arg(font.font.family())
        .arg(font.font.pointSize())
        .arg(styleLetters(font.font))
        .arg(font.pitch)
        .arg(ColorToString(font.color))
        .arg(font.charset);
}

void TextToFont(const QString &text, TRptFont &font)
{
    const QStringList parts = text.split(u',');
    const auto field = [&parts](int i) { return i < parts.size() ? parts[i].trimmed() : QString(); };
    const auto number = [&](int i, int &target) {
        bool ok = false;
        const int v = field(i).toInt(&ok);
        if (ok)
            target = v;
    };
    if (parts.size() > 0 && !field(0).isEmpty())
        font.font.setFamily(field(0));
    if (parts.size() > 1) {
        // Starting from the present size lets an unreadable field change nothing. Zero and
        // negative sizes are held back because setPointSize needs a value above zero.
        int size = font.font.pointSize();
        number(1, size);
        if (size > 0)
            font.font.setPointSize(size);
    }
    // A styles field that is present but empty clears all four styles: "Arial,10,,0" gives a plain
    // face, while "Arial,10" keeps the styles.
    if (parts.size() > 2) {
        const QString styles = field(2).toUpper();
        font.font.setBold(styles.contains(u'B'));
        font.font.setItalic(styles.contains(u'I'));
        font.font.setUnderline(styles.contains(u'U'));
        font.font.setStrikeOut(styles.contains(u'S'));
    }
    if (parts.size() > 3) {
        // Qt's fixed-pitch flag follows the pitch even when the field was unreadable and the old
        // pitch stayed.
        number(3, font.pitch);
        font.font.setFixedPitch(font.pitch == 2);
    }
    // The result can be ignored, since a failed conversion leaves the colour untouched.
    if (parts.size() > 4)
        StringToColor(field(4), font.color);
    if (parts.size() > 5)
        number(5, font.charset);
}

} // namespace rdesk
