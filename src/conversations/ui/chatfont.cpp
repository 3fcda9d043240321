// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/chatfont.h"

namespace qor {

QFont fontOfBlock(const TFontBlock &block)
{
    QFont f(block.name.isEmpty() ? QStringLiteral("宋体") : block.name);
    f.setPointSize(block.size > 0 ? block.size : 9);
    f.setBold(block.bold);
    f.setItalic(block.italic);
    f.setUnderline(block.underline);
    f.setStrikeOut(block.strikeOut);
    return f;
}

QColor colourOfBlock(const TFontBlock &block)
{
    // A Windows colour value: red in the low byte, blue in the third.
    const quint32 c = quint32(block.colour);
    return QColor(int(c & 0xff), int((c >> 8) & 0xff), int((c >> 16) & 0xff));
}

TFontBlock blockOfFont(const QFont &font, const QColor &colour, const TFontBlock &base)
{
    TFontBlock b = base;
    b.name = font.family();
    b.size = font.pointSize() > 0 ? font.pointSize() : qMax(1, qRound(font.pointSizeF()));
    // The character height of the size at 96 dots per inch, negative as the record keeps it.
    b.height = -qRound(b.size * 96.0 / 72.0);
    b.bold = font.bold();
    b.italic = font.italic();
    b.underline = font.underline();
    b.strikeOut = font.strikeOut();
    b.colour = qint32(quint32(colour.red()) | (quint32(colour.green()) << 8) | (quint32(colour.blue()) << 16));
    return b;
}

} // namespace qor
