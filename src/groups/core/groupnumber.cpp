// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/core/groupnumber.h"

#include "common/clock.h"

#include <QRandomGenerator>

namespace qor {

namespace {

// Clamps n into 0..998 and pads on the right, so 7 becomes "700", 42 becomes "420" and 1500
// becomes "998".
QString randomPart(int n)
{
    return QString::number(qBound(0, n, 998)).leftJustified(3, QLatin1Char('0'));
}

} // namespace

QString MakeGroupNumber(int first, int second, const QDateTime &localTime, const QString &macKey)
{
    // Three, three, twelve and two characters; a one-character key "A" ends the number in "0A".
    return randomPart(first) + randomPart(second) + localTime.toString(QStringLiteral("yyMMddHHmmss")) +
           (QStringLiteral("00") + macKey).right(2);
}

QString NewGroupNumber(const QString &macKey, const std::function<int()> &random)
{
    // Without a supplied draw, bounded(999) yields 0..998, the same range randomPart accepts.
    const auto draw = [&random] { return random ? random() : int(QRandomGenerator::global()->bounded(999)); };
    const int first = draw();
    const int second = draw();
    return MakeGroupNumber(first, second, QDateTime::fromMSecsSinceEpoch(clock().wallMs()), macKey);
}

} // namespace qor
