/*
 * Finds, by a linear scan from a start index, where a node with a byte-string key belongs among
 * keyed top-level nodes (after any equal keys), and expands or collapses every top-level node.
 */
#include "shell/ui/treeorder.h"

#include <QTreeWidget>

namespace qor {

int sortedTopLevelPosition(const QTreeWidget *tree, const QByteArray &sortKey, int role, int from)
{
    for (int i = from; i < tree->topLevelItemCount(); ++i)
        if (tree->topLevelItem(i)->data(0, role).toByteArray() > sortKey)
            return i;
    return tree->topLevelItemCount();
}

void setTopLevelExpanded(QTreeWidget *tree, bool expanded)
{
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        tree->topLevelItem(i)->setExpanded(expanded);
}

} // namespace qor
