#pragma once

#include <QByteArray>

class QTreeWidget;

namespace qor {

// Where a folder-like top-level node with sortKey goes: before the first node
// at or after index `from` whose key (in `role`) sorts after it in plain byte
// order, else at the end. Keys are the names' GBK bytes.
int sortedTopLevelPosition(const QTreeWidget *tree, const QByteArray &sortKey, int role, int from);

// Expands or collapses every top-level node.
void setTopLevelExpanded(QTreeWidget *tree, bool expanded);

} // namespace qor
