// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/plainname.h"

namespace qor {

bool IsPlainFileName(const QString &name)
{
    // The 255 limit counts UTF-8 bytes, not characters: 86 Chinese characters of three bytes each
    // make 258 bytes and are refused.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.toUtf8().size() > 255)
        return false;
    for (const QChar c : name)
        if (c.unicode() < 0x20 || c.category() == QChar::Other_Control)
            return false;
    return true;
}

} // namespace qor
