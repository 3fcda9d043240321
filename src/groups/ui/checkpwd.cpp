// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/ui/checkpwd.h"

#include "groups/core/groups.h"
#include "groups/ui/groupwindowparts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace qor {

using namespace groupui;

TfrmCheckPwd::TfrmCheckPwd(const TGroupCard &card, QWidget *parent) : QDialog(parent, dialogFlags()), m_card(card)
{
    setObjectName(QStringLiteral("frmCheckPwd"));
    setWindowTitle(QStringLiteral("密码确认"));
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    auto *root = new QVBoxLayout(this);
    auto *choices = new QHBoxLayout;
    const auto radio = [this, choices](const char *name, const QString &text) {
        auto *r = new QRadioButton(text, this);
        r->setObjectName(QLatin1String(name));
        choices->addWidget(r);
        return r;
    };
    rbOwner = radio("rbOwner", QStringLiteral("群主"));
    rbAdmin = radio("rbAdmin", QStringLiteral("管理员"));
    rbMember = radio("rbMember", QStringLiteral("成员"));
    root->addLayout(choices);
    auto *line = new QHBoxLayout;
    line->addWidget(label(this, QStringLiteral("密码")));
    edtPassword = passwordEdit(this, "edtPassword");
    line->addWidget(edtPassword, 1);
    root->addLayout(line);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton *ok = button(this, "btnOK", QStringLiteral("确定"));
    ok->setDefault(true);
    QPushButton *cancel = button(this, "btnCancel", QStringLiteral("取消"));
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    root->addLayout(buttons);

    connect(rbMember, &QRadioButton::toggled, this, [this](bool member) {
        edtPassword->setEnabled(!member);
        if (!member)
            edtPassword->setFocus();
    });
    rbMember->setChecked(true);
    edtPassword->setEnabled(false);
    connect(ok, &QPushButton::clicked, this, &TfrmCheckPwd::btnOKClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(this, &QDialog::rejected, this, [this] { m_level = glCancelled; });
    applyColours(this);
}

int TfrmCheckPwd::chosenLevel() const
{
    if (rbOwner->isChecked())
        return glOwner;
    if (rbAdmin->isChecked())
        return glAdmin;
    return glMember;
}

void TfrmCheckPwd::btnOKClick()
{
    const int level = chosenLevel();
    if (!TGroups::CheckPassword(m_card, level, edtPassword->text())) {
        showTip(QStringLiteral("您输入的密码不正确！"));
        edtPassword->setFocus();
        edtPassword->selectAll();
        return;
    }
    m_level = level;
    accept();
}

int TfrmCheckPwd::Execute(const TGroupCard &card, QWidget *parent)
{
    QPointer<TfrmCheckPwd> dlg = new TfrmCheckPwd(card, parent);
    dlg->exec();
    if (!dlg)
        return glCancelled;
    const int level = dlg->level();
    delete dlg;
    return level;
}

} // namespace qor
