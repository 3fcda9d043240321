// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"

#include <QColor>
#include <QFont>

namespace qor {

// The chat font of the settings as a Qt font and colour, and back.
QFont fontOfBlock(const TFontBlock &block);
QColor colourOfBlock(const TFontBlock &block);
// charset and pitch are kept from base.
TFontBlock blockOfFont(const QFont &font, const QColor &colour, const TFontBlock &base = TFontBlock());

} // namespace qor
