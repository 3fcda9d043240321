// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/plaintext.h"

namespace qor {

QString PlainToolTip(const QString &text)
{
    if (text.isEmpty())
        return QString();
    // toHtmlEscaped turns <, > and & into entities, so tags inside the text display literally.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace qor
