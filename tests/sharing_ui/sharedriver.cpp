// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharedriver.h"

#include "sharing/core/sharerows.h"
#include "sharing/ui/sharelinks.h"
#include "widgets/msgdlg.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QTreeView>

namespace qor::test {

// Walks the model row by row comparing PathRole exactly; an empty ownerKey matches any owner, so
// the first row with that path is returned.
int shareRowOf(QTreeView *list, const QString &ownerKey, const QString &path)
{
    QAbstractItemModel *m = list->model();
    for (int r = 0; r < m->rowCount(); ++r)
        if (m->index(r, 0).data(TShareRows::PathRole).toString() == path &&
            (ownerKey.isEmpty() || m->index(r, 0).data(TShareRows::OwnerKeyRole).toString() == ownerKey))
            return r;
    return -1;
}

// The click lands at the centre of the rectangle linkRect gives for that link in the row's
// first-column cell, laid out with the view's font.
void clickShareLink(QTreeView *list, int row, int link)
{
    const QRect cell = list->visualRect(list->model()->index(row, 0));
    const QPoint at = TShareLinks::linkRect(cell, TShareLinks::Link(link), list->fontMetrics()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
}

} // namespace qor::test
