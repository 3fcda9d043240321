// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace qor {

// A group's number: two random parts from 0 to 998, each padded on the right
// with "0" to three characters, the local time "yyMMddHHmmss", and the last
// two characters of "00" + the MAC key; 20 characters in all.
QString MakeGroupNumber(int first, int second, const QDateTime &localTime, const QString &macKey);

// A new number now (the clock seam's wall time); random draws a number from
// 0 to 998 (the default draws from the system generator).
QString NewGroupNumber(const QString &macKey, const std::function<int()> &random = {});

} // namespace qor
