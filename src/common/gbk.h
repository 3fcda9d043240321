// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QString>

namespace qor {

// Text on the wire and in the local code page: GB18030, which equals GBK for
// every GBK character and can still carry any Unicode character.
QByteArray toGbk(const QString &text);
QString fromGbk(const QByteArray &bytes);

// The longest prefix of text whose GBK form fits in maxBytes, cut on a
// character boundary.
QByteArray toGbkCut(const QString &text, int maxBytes);
QString cutToGbkBytes(const QString &text, int maxBytes);

} // namespace qor
