// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/ui/showgroupinfo.h"

#include "groups/core/groups.h"
#include "groups/ui/groupwindowparts.h"
#include "session/qorclient.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTreeView>
#include <QVBoxLayout>

namespace qor {

using namespace groupui;

TfrmShowGroupInfo::TfrmShowGroupInfo(TQorClient &session, QWidget *parent)
    : QWidget(parent, Qt::Window), m_session(session)
{
    setObjectName(QStringLiteral("frmShowGroupInfo"));
    setWindowTitle(QStringLiteral("群信息查看"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    resize(420, 320);

    auto *root = new QVBoxLayout(this);
    lvGroupInfo = new QTreeView(this);
    lvGroupInfo->setObjectName(QStringLiteral("lvGroupInfo"));
    lvGroupInfo->setRootIsDecorated(false);
    lvGroupInfo->setUniformRowHeights(true);
    lvGroupInfo->setAllColumnsShowFocus(true);
    // With sorting off, rows stay in the order the model gives them.
    lvGroupInfo->setSortingEnabled(false);
    // The view shows the groups object's network groups model without owning it;
    // QueryNetworkGroups refills that model, which is how refresh and show update the list.
    lvGroupInfo->setModel(&session.groups().networkGroups());
    // Only these three columns get fixed widths; the rest keep the view's default.
    lvGroupInfo->setColumnWidth(TNetworkGroups::ColNumber, 50);
    lvGroupInfo->setColumnWidth(TNetworkGroups::ColName, 150);
    lvGroupInfo->setColumnWidth(TNetworkGroups::ColCreator, 110);
    root->addWidget(lvGroupInfo, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *refresh = button(this, "btnRefresh", QStringLiteral("刷新"));
    QPushButton *close = button(this, "btnClose", QStringLiteral("关闭"));
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    root->addLayout(buttons);

    // Refresh asks the network again without ending the current query first.
    connect(refresh, &QPushButton::clicked, this, [this] { m_session.groups().QueryNetworkGroups(); });
    connect(close, &QPushButton::clicked, this, &QWidget::close);
}

TfrmShowGroupInfo::~TfrmShowGroupInfo()
{
    // A destroyed window's own hideEvent can no longer run after this destructor, so a window
    // still visible ends the query here; taking answers must not outlive the window.
    if (isVisible())
        m_session.groups().EndNetworkGroups();
}

void TfrmShowGroupInfo::keyPressEvent(QKeyEvent *e)
{
    // Escape closes the same way as "关闭", which leads to the hideEvent below.
    if (e->key() == Qt::Key_Escape)
        close();
    else
        QWidget::keyPressEvent(e);
}

void TfrmShowGroupInfo::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // A spontaneous show, e.g. restoring from minimised, neither recolours nor queries again.
    if (e->spontaneous())
        return;
    applyColours(this);
    m_session.groups().QueryNetworkGroups();
}

void TfrmShowGroupInfo::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // Minimising is a spontaneous hide, so answers keep being taken while minimised; only a real
    // hide or close ends them.
    if (!e->spontaneous())
        m_session.groups().EndNetworkGroups();
}

} // namespace qor
