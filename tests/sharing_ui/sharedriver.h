// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "modaldriver.h"

#include <QString>
#include <functional>

class QTreeView;
class QWidget;

// Driving the file sharing window and the modal windows it opens.
namespace qor::test {

// The view row of path (of ownerKey, when given) in a share list; -1 when none.
int shareRowOf(QTreeView *list, const QString &ownerKey, const QString &path);
// Clicks a link (TShareLinks::Link) of a row's "操作" cell.
void clickShareLink(QTreeView *list, int row, int link);

} // namespace qor::test
