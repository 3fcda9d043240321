// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/treeorder.h"

#include "common/gbk.h"

#include <QTreeWidget>

namespace qor {

// Scans from `from` onward for the first node with a larger key. Keys equal to the name do not
// stop the scan, so a duplicate name goes after its namesakes. Nodes before `from` are never
// compared, and a `from` past the end appends the node.
void insertSortedTopLevel(QTreeWidget *tree, QTreeWidgetItem *node, const QString &name, int role, int from)
{
    const QByteArray key = toGbk(name);
    int at = tree->topLevelItemCount();
    for (int i = from; i < tree->topLevelItemCount(); ++i) {
        if (tree->topLevelItem(i)->data(0, role).toByteArray() > key) {
            at = i;
            break;
        }
    }
    node->setData(0, role, key);
    tree->insertTopLevelItem(at, node);
}

void setTopLevelExpanded(QTreeWidget *tree, bool expanded)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(expanded);
}

} // namespace qor
