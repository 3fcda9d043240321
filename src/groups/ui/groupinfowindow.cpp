// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/ui/groupinfowindow.h"

#include "groups/core/groups.h"
#include "groups/ui/groupwindowparts.h"
#include "session/qorclient.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

using namespace groupui;

namespace {

QString dateText(const TDateTime &d)
{
    // A zero date shows as an empty field; any other date shows as year-month-day, ten characters,
    // which fits the date fields' limit.
    return d.isZero() ? QString() : d.toDateTime().toString(QStringLiteral("yyyy-MM-dd"));
}

} // namespace

// The widgets are built first, then filled from the card copy. showCard also decides which fields
// the level may edit.
TfrmGroupInfo::TfrmGroupInfo(TQorClient &session, const TGroupCard &card, int level, QWidget *parent)
    : QDialog(parent, dialogFlags()), m_session(session), m_card(card), m_level(level)
{
    setObjectName(QStringLiteral("frmGroupInfo"));
    setWindowTitle(QStringLiteral("修改群资料"));
    buildWidgets();
    showCard();
    applyColours(this);
}

void TfrmGroupInfo::buildWidgets()
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    auto *root = new QVBoxLayout(this);
    auto *form = new QGridLayout;
    root->addLayout(form, 1);
    // The read-only fields get plain line edits whose lengths are capped: 20 for the ID,
    // kNameLength for names, and 10 for dates.
    edtGroupID = lineEdit(this, "edtGroupID", 20);
    edtGroupName = nameEdit(this, "edtGroupName");
    edtCreateName = lineEdit(this, "edtCreateName", kNameLength);
    edtCreateDate = lineEdit(this, "edtCreateDate", 10);
    edtEditName = lineEdit(this, "edtEditName", kNameLength);
    edtEditDate = lineEdit(this, "edtEditDate", 10);
    edtOwnPwd = passwordEdit(this, "edtOwnPwd");
    edtOwnPwdConfirm = passwordEdit(this, "edtOwnPwdConfirm");
    edtAdminPwd = passwordEdit(this, "edtAdminPwd");
    edtAdminPwdConfirm = passwordEdit(this, "edtAdminPwdConfirm");
    memGroupNote = gbkMemo(this, "memGroupNote", kTextLength);
    memGroupMemo = gbkMemo(this, "memGroupMemo", kTextLength);
    // Two fields a line, the texts across.
    const auto add = [&](int row, int column, const QString &caption, QWidget *w) {
        // Caption and field share one grid row. Logical column 0 uses grid columns 0 and 1, and
        // logical column 1 uses grid columns 2 and 3. The memos below start at grid column 1 and
        // span 3 columns, so they reach grid column 3.
        form->addWidget(label(this, caption), row, column * 2, Qt::AlignRight);
        form->addWidget(w, row, column * 2 + 1);
    };
    add(0, 0, QStringLiteral("群号码"), edtGroupID);
    add(0, 1, QStringLiteral("群名称"), edtGroupName);
    add(1, 0, QStringLiteral("创建者"), edtCreateName);
    add(1, 1, QStringLiteral("创建时间"), edtCreateDate);
    add(2, 0, QStringLiteral("最近修改人"), edtEditName);
    add(2, 1, QStringLiteral("最近修改时间"), edtEditDate);
    add(3, 0, QStringLiteral("群主密码"), edtOwnPwd);
    add(3, 1, QStringLiteral("密码确认"), edtOwnPwdConfirm);
    add(4, 0, QStringLiteral("管理员密码"), edtAdminPwd);
    add(4, 1, QStringLiteral("密码确认"), edtAdminPwdConfirm);
    form->addWidget(label(this, QStringLiteral("群公告")), 5, 0, Qt::AlignRight | Qt::AlignTop);
    form->addWidget(memGroupNote, 5, 1, 1, 3);
    form->addWidget(label(this, QStringLiteral("群简介")), 6, 0, Qt::AlignRight | Qt::AlignTop);
    form->addWidget(memGroupMemo, 6, 1, 1, 3);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *ok = button(this, "btnOK", QStringLiteral("确定"));
    QPushButton *cancel = button(this, "btnCancel", QStringLiteral("取消"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &TfrmGroupInfo::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmGroupInfo::showCard()
{
    edtGroupID->setText(m_card.GroupID);
    edtGroupName->setText(m_card.GroupName);
    edtCreateName->setText(m_card.CreateName);
    edtCreateDate->setText(dateText(m_card.CreateDate));
    edtEditName->setText(m_card.EditName);
    edtEditDate->setText(dateText(m_card.EditDate));
    // Each confirm field is prefilled with the stored password, so leaving a password unchanged
    // passes confirmation.
    edtOwnPwd->setText(m_card.GroupOwnPWD);
    edtOwnPwdConfirm->setText(m_card.GroupOwnPWD);
    edtAdminPwd->setText(m_card.GroupAdminPWD);
    edtAdminPwdConfirm->setText(m_card.GroupAdminPWD);
    memGroupNote->setPlainText(m_card.GroupNote);
    memGroupMemo->setPlainText(m_card.GroupMemo);

    // Owner implies admin here. Any other level, such as 2 for a member or -1, leaves every field
    // read-only.
    const bool admin = m_level == glOwner || m_level == glAdmin;
    const bool owner = m_level == glOwner;
    for (QLineEdit *e : {edtGroupID, edtCreateName, edtCreateDate, edtEditName, edtEditDate})
        e->setReadOnly(true);
    for (QLineEdit *e : {edtGroupName, edtAdminPwd, edtAdminPwdConfirm})
        e->setReadOnly(!admin);
    for (QPlainTextEdit *m : {memGroupNote, memGroupMemo})
        m->setReadOnly(!admin);
    for (QLineEdit *e : {edtOwnPwd, edtOwnPwdConfirm})
        e->setReadOnly(!owner);
}

void TfrmGroupInfo::btnOKClick()
{
    // Only the editable fields are taken from the widgets; the read-only ones keep m_card's
    // values. The confirm texts go to EditGroup on their own, and EditGroup compares them.
    TGroupCard card = m_card;
    card.GroupName = edtGroupName->text();
    card.GroupOwnPWD = edtOwnPwd->text();
    card.GroupAdminPWD = edtAdminPwd->text();
    card.GroupNote = memGroupNote->toPlainText();
    card.GroupMemo = memGroupMemo->toPlainText();
    using R = TGroups::EditResult;
    // After a mismatch the dialog stays open with focus on the first field of the pair. Every
    // other listed result closes it. A result not listed in the switch leaves the dialog open.
    switch (m_session.groups().EditGroup(card, m_level, edtOwnPwdConfirm->text(), edtAdminPwdConfirm->text())) {
    case R::OwnerPasswordsDiffer:
        showTip(QStringLiteral("群主密码确认不正确，请重新输入！"));
        edtOwnPwd->setFocus();
        return;
    case R::AdminPasswordsDiffer:
        showTip(QStringLiteral("管理员密码确认不正确，请重新输入！"));
        edtAdminPwd->setFocus();
        return;
    case R::NotCreator: // colleagues take details from the creator only
        showTip(QStringLiteral("只有群创建者才能修改群资料！"));
        accept();
        return;
    case R::Sent:
    case R::ReadOnly: // a member reads only: nothing is sent or stored
    case R::UnknownGroup:
        accept();
        return;
    }
}

} // namespace qor
