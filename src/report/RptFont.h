#pragma once
// The font of a report layout: a QFont together with the two things a layout
// file keeps beside it, the colour and the character set, and the font text
// of the layout file "name,size,styles,pitch,colour,charset".

#include <QFont>
#include <QString>

#include <cstdint>

namespace rdesk {

// Colours are 32-bit values with red in the low byte, green in the next and
// blue in the third. A value with the highest byte 0x80 names a system colour
// of the desktop (0x80000008 is the window text).
using TRptColor = std::uint32_t;

constexpr TRptColor clBlack = 0x000000;
constexpr TRptColor clBlue = 0xFF0000;
constexpr TRptColor clWhite = 0xFFFFFF;
constexpr TRptColor clWindowText = 0x80000008;

// The colour's name ("clBlack", "clWindowText", ...) or "$" and eight
// upper-case hexadecimal digits.
QString ColorToString(TRptColor color);
// A colour name (letter case ignored), "$" + hex digits, "0x" + hex digits or
// a decimal number; false (and `color` unchanged) otherwise.
bool StringToColor(const QString &text, TRptColor &color);
// The colour to paint with: system colours become black, except the window
// background, which becomes white.
QColor PaintColor(TRptColor color);

struct TRptFont
{
    QFont font;                          // family, point size, styles
    TRptColor color = clWindowText;
    int pitch = 0;                        // 0 default, 1 variable, 2 fixed
    int charset = 1;                      // the desktop's default character set

    bool operator==(const TRptFont &other) const = default;
};

// The report font that a new layout starts with (DefaultReportFont of the
// settings, in the window-text colour).
TRptFont DefaultRptFont();

// "name,size,styles,pitch,colour,charset"; styles are the letters B, I, U, S
// of the styles set, in this order.
QString FontToText(const TRptFont &font);
// Reads a font text into `font`: the fields are split at the commas and
// trimmed; a size, pitch or character set that is no number keeps its present
// value, style letters count anywhere in their field, an unknown colour keeps
// the present colour. Missing fields keep their values.
void TextToFont(const QString &text, TRptFont &font);

} // namespace rdesk
