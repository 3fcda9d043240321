// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/ui/newgroupwindow.h"

#include "groups/core/groups.h"
#include "groups/ui/colleaguelist.h"
#include "groups/ui/groupwindowparts.h"
#include "session/qorclient.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace qor {

using namespace groupui;

// Qt::Window keeps it a separate top-level window even with a parent; the object name set next is
// the selector applyColours builds its style sheet from.
TfrmNewGroup::TfrmNewGroup(TQorClient &session, QWidget *parent) : QWidget(parent, Qt::Window), m_session(session)
{
    setObjectName(QStringLiteral("frmNewGroup"));
    setWindowTitle(QStringLiteral("新建群"));
    buildWidgets();
    resize(640, 420);
}

void TfrmNewGroup::buildWidgets()
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    auto *root = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    root->addLayout(body, 1);

    auto *form = new QGridLayout;
    body->addLayout(form);
    // Read-only because FormShow fills it from NewGroupNumber; the user never picks the number.
    edtGroupID = lineEdit(this, "edtGroupID", 20);
    edtGroupID->setReadOnly(true);
    edtGroupName = nameEdit(this, "edtGroupName");
    edtOwnPwd = passwordEdit(this, "edtOwnPwd");
    edtOwnPwdConfirm = passwordEdit(this, "edtOwnPwdConfirm");
    edtAdminPwd = passwordEdit(this, "edtAdminPwd");
    edtAdminPwdConfirm = passwordEdit(this, "edtAdminPwdConfirm");
    memGroupMemo = gbkMemo(this, "memGroupMemo", kTextLength);
    memGroupNote = gbkMemo(this, "memGroupNote", kTextLength);
    // row is shared by reference, so each add call puts its caption in column 0 and its widget in
    // column 1 of the next free row.
    int row = 0;
    const auto add = [&](const QString &caption, QWidget *w) {
        form->addWidget(label(this, caption), row, 0, Qt::AlignRight | Qt::AlignTop);
        form->addWidget(w, row++, 1);
    };
    add(QStringLiteral("群号码"), edtGroupID);
    add(QStringLiteral("群名称"), edtGroupName);
    add(QStringLiteral("群主密码"), edtOwnPwd);
    add(QStringLiteral("密码确定"), edtOwnPwdConfirm);
    add(QStringLiteral("管理员密码"), edtAdminPwd);
    add(QStringLiteral("密码确定"), edtAdminPwdConfirm);
    QLabel *note = label(this, QStringLiteral("注：群主权限大于管理员权限"));
    note->setObjectName(QStringLiteral("lbNote"));
    // The note takes a row of its own and advances row too, so the memo and note captions land
    // below it.
    form->addWidget(note, row++, 1);
    add(QStringLiteral("群简介"), memGroupMemo);
    add(QStringLiteral("群公告"), memGroupNote);

    auto *right = new QVBoxLayout;
    body->addLayout(right, 1);
    lvUserList = new TColleagueList({TColleagueList::Name, TColleagueList::Department, TColleagueList::Ip,
                                     TColleagueList::Host, TColleagueList::Mac},
                                    {QStringLiteral("用户名"), QStringLiteral("组名"), QStringLiteral("IP地址"),
                                     QStringLiteral("主机名"), QString()},
                                    this);
    lvUserList->setObjectName(QStringLiteral("lvUserList"));
    right->addWidget(lvUserList, 1);
    auto *listButtons = new QHBoxLayout;
    QPushButton *all = button(this, "btnSelectAll", QStringLiteral("全选"));
    QPushButton *none = button(this, "btnSelectNone", QStringLiteral("全不选"));
    QPushButton *invert = button(this, "btnInvert", QStringLiteral("反选"));
    QPushButton *refresh = button(this, "btnRefresh", QStringLiteral("刷新"));
    for (QPushButton *b : {all, none, invert, refresh})
        listButtons->addWidget(b);
    right->addLayout(listButtons);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    btnOK = button(this, "btnOK", QStringLiteral("确定"));
    btnCancel = button(this, "btnCancel", QStringLiteral("取消"));
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    root->addLayout(buttons);

    connect(all, &QPushButton::clicked, lvUserList, &TColleagueList::selectAll);
    connect(none, &QPushButton::clicked, lvUserList, &TColleagueList::selectNone);
    connect(invert, &QPushButton::clicked, lvUserList, &TColleagueList::invert);
    connect(refresh, &QPushButton::clicked, this, &TfrmNewGroup::fillList);
    // Only the own row's tick is kept; btnOKClick decides from this flag, not from the row itself,
    // whether the local user joins.
    connect(lvUserList, &TColleagueList::rowTicked, this, [this](QTreeWidgetItem *row, bool on) {
        if (isOwnRow(row))
            m_ownTicked = on;
    });
    connect(btnOK, &QPushButton::clicked, this, &TfrmNewGroup::btnOKClick);
    connect(btnCancel, &QPushButton::clicked, this, &QWidget::close);
}

void TfrmNewGroup::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Spontaneous shows come from the window system, e.g. restoring a minimised window, so the
    // form is reset only when the program shows it, not when it is restored.
    if (!e->spontaneous())
        FormShow();
}

void TfrmNewGroup::FormShow()
{
    applyColours(this);
    // Every field is emptied on each show, so a window shown again starts a fresh group rather
    // than keeping the last one typed.
    for (QLineEdit *e : {edtGroupID, edtGroupName, edtOwnPwd, edtOwnPwdConfirm, edtAdminPwd, edtAdminPwdConfirm})
        e->clear();
    memGroupMemo->clear();
    memGroupNote->clear();
    fillList();
    // Set after the clearing loop above, which empties edtGroupID too; a new number is asked for
    // on every show.
    edtGroupID->setText(m_session.groups().NewGroupNumber());
    edtGroupName->setFocus();
}

bool TfrmNewGroup::isOwnRow(const QTreeWidgetItem *row) const
{
    // The own row is found by its IP column matching the local address, not by key; every row
    // showing that address counts as own.
    return row->text(lvUserList->column(TColleagueList::Ip)) == m_session.identity().localIp;
}

// The list again with the local user's row ticked.
void TfrmNewGroup::fillList()
{
    // The old rows are discarded by fill, so the flag restarts at false and follows only from
    // later rowTicked signals.
    m_ownTicked = false;
    lvUserList->fill(m_session.roster());
    for (QTreeWidgetItem *row : lvUserList->rows())
        if (isOwnRow(row))
            TColleagueList::setTicked(row, true);
}

// Validation is left to CreateGroup; this method only gathers the form and turns each result into
// a message and a focus change.
void TfrmNewGroup::btnOKClick()
{
    TGroups::NewGroup g;
    g.GroupID = edtGroupID->text();
    g.GroupName = edtGroupName->text();
    g.GroupNote = memGroupNote->toPlainText();
    g.GroupMemo = memGroupMemo->toPlainText();
    g.ownPwd = edtOwnPwd->text();
    g.ownPwdConfirm = edtOwnPwdConfirm->text();
    g.adminPwd = edtAdminPwd->text();
    g.adminPwdConfirm = edtAdminPwdConfirm->text();
    // The own row decides whether the local user is in, whatever key it shows.
    const QString own = m_session.identity().macKey;
    // Rows that are own, or show the local key, are skipped so the key goes in at most once, and
    // first. Example: ticked rows A (local IP), B (key equal to the local one) and C with
    // m_ownTicked true give [own, C]; with it false, [C].
    for (const QTreeWidgetItem *row : lvUserList->rows())
        if (TColleagueList::ticked(row) && !isOwnRow(row) && lvUserList->macOf(row) != own)
            g.members << lvUserList->macOf(row);
    if (m_ownTicked)
        g.members.prepend(own);

    using R = TGroups::CreateResult;
    // A mismatched pair is emptied together, with focus on the first box, so both are typed again.
    const auto clearPair = [](QLineEdit *first, QLineEdit *second) {
        first->clear();
        second->clear();
        first->setFocus();
    };
    // Only Created closes the window; every other result leaves the entries as they are apart from
    // a cleared password pair.
    switch (m_session.groups().CreateGroup(g)) {
    case R::Created:
        close();
        break;
    case R::EmptyNumber:
        showTip(QStringLiteral("群组号码不能为空！"));
        break;
    case R::EmptyName:
        showTip(QStringLiteral("群组名称不能为空！"));
        edtGroupName->setFocus();
        break;
    case R::OwnerPasswordsDiffer:
        showTip(QStringLiteral("群主密码不一致！"));
        clearPair(edtOwnPwd, edtOwnPwdConfirm);
        break;
    case R::AdminPasswordsDiffer:
        showTip(QStringLiteral("管理员密码不一致！"));
        clearPair(edtAdminPwd, edtAdminPwdConfirm);
        break;
    case R::OwnNotTicked:
        showTip(QStringLiteral("群必须包含自己！"));
        break;
    case R::NobodyTicked:
        showTip(QStringLiteral("请选择群组成员！"));
        break;
    case R::Full:
        showTip(QStringLiteral("群的数量已达上限，不能再创建新群！"));
        break;
    }
}

} // namespace qor
