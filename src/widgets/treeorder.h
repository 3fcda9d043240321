// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>

class QString;
class QTreeWidget;
class QTreeWidgetItem;

namespace qor {

// Inserts a folder-like top-level node named `name` before the first node at
// or after index `from` whose sort key (in `role`) sorts after the name in
// plain byte order (keys are the names' GBK bytes), else at the end; the
// node keeps its key in `role`.
void insertSortedTopLevel(QTreeWidget *tree, QTreeWidgetItem *node, const QString &name, int role, int from);

// Expands or collapses every top-level node.
void setTopLevelExpanded(QTreeWidget *tree, bool expanded);

} // namespace qor
