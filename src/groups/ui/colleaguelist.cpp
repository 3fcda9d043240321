// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/ui/colleaguelist.h"

#include "common/gbk.h"
#include "peers/core/roster.h"

#include <QHeaderView>

namespace qor {

namespace {

// Rows sort by the GBK bytes of the clicked column, the order names have in the friend tree.
class TColleagueRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return toGbk(text(column)) < toGbk(other.text(column));
    }
};

} // namespace

// Columns follow fields in order, so captions must line up with them. Sorting is never switched on
// here, so rows move only when sortItems is called from fill or headerClicked.
TColleagueList::TColleagueList(const QList<Field> &fields, const QStringList &captions, QWidget *parent)
    : QTreeWidget(parent), m_fields(fields)
{
    setColumnCount(int(fields.size()));
    setHeaderLabels(captions);
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i] == Mac || fields[i] == Hidden)
            hideColumn(i);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    header()->setSectionsClickable(true);
    header()->setSortIndicatorShown(false);
    setColumnWidth(0, 110);
    connect(header(), &QHeaderView::sectionClicked, this, &TColleagueList::headerClicked);
    // itemChanged fires for a change in any column, including text set by callers. Only column 0
    // holds the check box, so only that column becomes rowTicked, whether the user or setTicked
    // changed it.
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *row, int column) {
        if (column == 0)
            emit rowTicked(row, ticked(row));
    });
}

void TColleagueList::fill(const TRoster &roster)
{
    // Rebuilds from nothing: earlier rows and their ticks are dropped. Hidden columns stay empty
    // for the caller to fill.
    clear();
    for (const TUserObject &u : roster.users()) {
        if (!u.online)
            continue;
        auto *row = new TColleagueRow;
        // The row is not in the tree yet, so setting its texts and check state here emits no
        // itemChanged and no rowTicked.
        row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
        for (int i = 0; i < m_fields.size(); ++i) {
            switch (m_fields[i]) {
            case Name:
                row->setText(i, u.card.UserName);
                break;
            case Department:
                row->setText(i, u.card.UserGroup);
                break;
            case Ip:
                row->setText(i, u.card.UserIP);
                break;
            case Host:
                row->setText(i, u.card.UserPCName);
                break;
            case Mac:
                row->setText(i, u.card.UserMac);
                break;
            case Hidden:
                break;
            }
        }
        row->setCheckState(0, Qt::Unchecked);
        addTopLevelItem(row);
    }
    // Re-applies the last order chosen by a header click; before any click the roster's order
    // stands.
    if (m_sortColumn >= 0)
        sortItems(m_sortColumn, m_sortOrder);
}

QString TColleagueList::macOf(const QTreeWidgetItem *row) const
{
    return row->text(column(Mac));
}

// A linear search that returns the first row whose Mac column matches, or null.
QTreeWidgetItem *TColleagueList::rowOf(const QString &mac) const
{
    for (QTreeWidgetItem *row : rows())
        if (macOf(row) == mac)
            return row;
    return nullptr;
}

QList<QTreeWidgetItem *> TColleagueList::rows() const
{
    // Top-level items in their current display order, which follows the last sort.
    QList<QTreeWidgetItem *> all;
    for (int i = 0; i < topLevelItemCount(); ++i)
        all << topLevelItem(i);
    return all;
}

QStringList TColleagueList::tickedKeys() const
{
    // Keys are listed in display order.
    QStringList keys;
    for (const QTreeWidgetItem *row : rows())
        if (ticked(row))
            keys << macOf(row);
    return keys;
}

void TColleagueList::selectAll()
{
    // Ticks go through setTicked, so rowTicked listeners see these changes just as they would see
    // clicks.
    for (QTreeWidgetItem *row : rows())
        setTicked(row, true);
}

void TColleagueList::selectNone()
{
    for (QTreeWidgetItem *row : rows())
        setTicked(row, false);
}

void TColleagueList::invert()
{
    for (QTreeWidgetItem *row : rows())
        setTicked(row, !ticked(row));
}

void TColleagueList::headerClicked(int column)
{
    // m_sortColumn starts at -1. A first click on column 2 sorts ascending, a second click on
    // column 2 descending, and a third ascending again. A later click on column 1 starts again at
    // ascending.
    m_sortOrder =
        column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    sortItems(column, m_sortOrder);
}

} // namespace qor
