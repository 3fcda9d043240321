// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/plainname.h"

#include <QByteArray>
#include <QString>

namespace qor {

// What the update server offers: lines of name=value, names in any letter case.
struct TUpdateList {
    QString Version;
    QString UpdateFileName;
    QString ExeFileName; // empty: restart the client's own program
    // False for a list with fewer than two lines or a blank Version or
    // UpdateFileName: such a list offers nothing.
    bool usable = false;
};

TUpdateList ParseUpdateList(const QByteArray &text);

} // namespace qor

namespace qor {
// A path a server may name below a folder: relative, no "." or ".." parts.
bool IsSafeRelativePath(const QString &path);
} // namespace qor
