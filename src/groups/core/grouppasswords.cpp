// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/core/grouppasswords.h"

#include "common/records.h"

#include <QByteArray>

namespace qor {

bool SecretEquals(const QString &a, const QString &b)
{
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    // Every byte up to the longer length is compared, the shorter side read as zero, so "ab"
    // against "abc" still runs three steps and fails through the length mismatch.
    const qsizetype n = qMax(x.size(), y.size());
    unsigned diff = x.size() == y.size() ? 0u : 1u;
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned cx = i < x.size() ? static_cast<unsigned char>(x.at(i)) : 0u;
        const unsigned cy = i < y.size() ? static_cast<unsigned char>(y.at(i)) : 0u;
        diff |= cx ^ cy;
    }
    return diff == 0;
}

bool CheckGroupPassword(const TGroupCard &card, int level, const QString &typed)
{
    // Level 2 passes with any text; glCancelled and unknown levels fail without comparing
    // anything.
    switch (level) {
    case glOwner:
        return SecretEquals(typed, card.GroupOwnPWD);
    case glAdmin:
        return SecretEquals(typed, card.GroupAdminPWD);
    case glMember:
        return true;
    default:
        return false;
    }
}

} // namespace qor
