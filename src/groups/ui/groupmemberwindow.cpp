// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/ui/groupmemberwindow.h"

#include "groups/core/groups.h"
#include "groups/ui/colleaguelist.h"
#include "groups/ui/groupwindowparts.h"
#include "session/qorclient.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

using namespace groupui;

namespace {

// The hidden marks: member before, member now.
const QString kMark = QStringLiteral("1");

} // namespace

// The dialog gets seven columns: four visible ones, two Hidden ones (4 and 5) that hold the before
// and now marks, and the hidden Mac column (6) that gives each row's key.
TfrmGroupMember::TfrmGroupMember(TQorClient &session, const TGroupCard &card, int level, QWidget *parent)
    : QDialog(parent, dialogFlags()), m_session(session), m_card(card), m_level(level)
{
    setObjectName(QStringLiteral("frmGroupMember"));
    setWindowTitle(QStringLiteral("成员列表管理"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    resize(460, 360);

    auto *root = new QVBoxLayout(this);
    using C = TColleagueList;
    lvMember = new TColleagueList({C::Name, C::Department, C::Host, C::Ip, C::Hidden, C::Hidden, C::Mac},
                                  {QStringLiteral("用户名"), QStringLiteral("组名"), QStringLiteral("主机名"),
                                   QStringLiteral("IP地址"), QString(), QString(), QString()},
                                  this);
    lvMember->setObjectName(QStringLiteral("lvMember"));
    root->addWidget(lvMember, 1);

    auto *buttons = new QHBoxLayout;
    QPushButton *all = button(this, "btnSelectAll", QStringLiteral("全选"));
    QPushButton *none = button(this, "btnSelectNone", QStringLiteral("全不选"));
    QPushButton *invert = button(this, "btnInvert", QStringLiteral("反选"));
    QPushButton *refresh = button(this, "btnRefresh", QStringLiteral("刷新"));
    for (QPushButton *b : {all, none, invert, refresh})
        buttons->addWidget(b);
    buttons->addStretch(1);
    btnOK = button(this, "btnOK", QStringLiteral("确定"));
    QPushButton *cancel = button(this, "btnCancel", QStringLiteral("取消"));
    buttons->addWidget(btnOK);
    buttons->addWidget(cancel);
    root->addLayout(buttons);
    // OK is disabled unless the level is owner or administrator; btnOKClick checks the level
    // again.
    btnOK->setEnabled(level == glOwner || level == glAdmin);

    connect(all, &QPushButton::clicked, lvMember, &TColleagueList::selectAll);
    connect(none, &QPushButton::clicked, lvMember, &TColleagueList::selectNone);
    connect(invert, &QPushButton::clicked, lvMember, &TColleagueList::invert);
    connect(refresh, &QPushButton::clicked, this, &TfrmGroupMember::fillList);
    // Every tick change writes the "member now" mark, whether it comes from a click, the three
    // buttons or fillList.
    connect(lvMember, &TColleagueList::rowTicked, this,
            [](QTreeWidgetItem *row, bool on) { row->setText(5, on ? kMark : QString()); });
    connect(btnOK, &QPushButton::clicked, this, &TfrmGroupMember::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    fillList();
    applyColours(this);
}

// Columns 4 and 5 hold the marks "member before" and "member now".
void TfrmGroupMember::fillList()
{
    // fill clears the list, so Refresh drops unsaved ticks and re-reads membership from the
    // roster.
    lvMember->fill(m_session.roster());
    for (QTreeWidgetItem *row : lvMember->rows()) {
        const bool member = m_session.roster().isMember(m_card.GroupID, lvMember->macOf(row));
        row->setText(4, member ? kMark : QString());
        // Column 5 is written directly as well. That way it holds the right mark whether or not
        // this tick produced a rowTicked.
        TColleagueList::setTicked(row, member);
        row->setText(5, member ? kMark : QString());
    }
}

void TfrmGroupMember::btnOKClick()
{
    // Levels other than owner and administrator send nothing and leave the dialog open.
    if (m_level != glOwner && m_level != glAdmin)
        return;
    QStringList added, removed;
    for (const QTreeWidgetItem *row : lvMember->rows()) {
        const bool before = row->text(4) == kMark;
        const bool now = row->text(5) == kMark;
        // Mark "1" before and "" now puts the MAC in removed. Mark "" before and "1" now puts it
        // in added. Equal marks change nothing. ChangeMembers is called even when both lists are
        // empty.
        if (before != now)
            (now ? added : removed) << lvMember->macOf(row);
    }
    m_session.groups().ChangeMembers(m_card.GroupID, added, removed);
    accept();
}

} // namespace qor
