// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

struct TGroupCard;

// Access levels of the password dialog.
enum TGroupLevel : int {
    glCancelled = -1,
    glOwner = 0,
    glAdmin = 1,
    glMember = 2,
};

// Compares two secrets in time that depends only on their lengths, never on
// where they first differ.
bool SecretEquals(const QString &a, const QString &b);

// The password dialog's check: the owner password for level 0, the
// administrator password for level 1; level 2 needs none. Any other level fails.
bool CheckGroupPassword(const TGroupCard &card, int level, const QString &typed);

} // namespace qor
