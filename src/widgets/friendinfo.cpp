// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/friendinfo.h"

#include "widgets/builders.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace qor {

namespace {

// Hobby names in bit order: item i is checked when bit i of the card's UserLike is set.
const char *const kHobbies[] = {"旅游购物", "影视音乐", "IT数码",   "读书休闲",
                                "名车鉴赏", "体育运动", "家居装饰", "其他"};

// Only genders 0 and 1 have a label; any other value leaves the field empty.
QString genderText(qint32 gender)
{
    switch (gender) {
    case 0:
        return QStringLiteral("女");
    case 1:
        return QStringLiteral("男");
    default:
        return {};
    }
}

} // namespace

TfrmFriendInfo::TfrmFriendInfo(const TUserCard &card, QWidget *parent)
    : QDialog(parent, dialogFlags(DialogFrame::OwnTaskButton)), m_card(card)
{
    setObjectName(QStringLiteral("frmFriendInfo"));
    // showFor uses this title as the key to find this friend's window again, so it must stay
    // captionFor(card.UserName).
    setWindowTitle(captionFor(card.UserName));
    setAttribute(Qt::WA_StyledBackground);
    setAutoFillBackground(true);
    QPalette framePalette = palette();
    framePalette.setColor(QPalette::Window, theme::kFrame);
    setPalette(framePalette);

    auto *form = new QFormLayout;
    // Every field is plain text from the peer's card; QLineEdit never renders markup.
    const auto field = [&](const char *name, const char *label, const QString &value) {
        auto *edit = new QLineEdit(value, this);
        edit->setObjectName(QLatin1String(name));
        edit->setReadOnly(true);
        // Shows the start of a long value rather than its end.
        edit->setCursorPosition(0);
        QPalette p = edit->palette();
        p.setColor(QPalette::Base, theme::kContent);
        edit->setPalette(p);
        form->addRow(QString::fromUtf8(label), edit);
    };
    field("edtUserName", "用户名", card.UserName);
    field("edtGroup", "组名", card.UserGroup);
    field("edtPCName", "主机名", card.UserPCName);
    field("edtMac", "计算机标识", card.UserMac);
    field("edtIP", "IP地址", card.UserIP);
    field("edtSex", "性别", genderText(card.UserGender));
    field("edtSign", "个性签名", card.UserSign);
    field("edtOfficePhone", "办公电话", card.UserOfficePhoto);
    field("edtHomePhone", "住宅电话", card.UserHomePhone);
    field("edtSim", "手机", card.UserSim);
    field("edtFax", "传真", card.UserFax);
    field("edtMail", "邮箱", card.UserMail);

    auto *hobbies = new QListWidget(this);
    hobbies->setObjectName(QStringLiteral("lstLove"));
    for (int i = 0; i < int(std::size(kHobbies)); ++i) {
        auto *item = new QListWidgetItem(QString::fromUtf8(kHobbies[i]), hobbies);
        item->setFlags(Qt::ItemIsEnabled);
        // For example, UserLike 5 (bits 0 and 2) checks the first and third hobbies. The items are
        // only enabled, so the user cannot toggle them.
        item->setCheckState((card.UserLike >> i) & 1 ? Qt::Checked : Qt::Unchecked);
    }
    // The hobby list is built and filled but stays hidden.
    hobbies->hide();

    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    close->setObjectName(QStringLiteral("btn1"));
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(hobbies);
    layout->addLayout(buttons);
}

QString TfrmFriendInfo::captionFor(const QString &name)
{
    return QStringLiteral("好友 ") + name + QStringLiteral(" 的详细信息");
}

TfrmFriendInfo *TfrmFriendInfo::showFor(const TUserCard &card)
{
    const QString caption = captionFor(card.UserName);
    TfrmFriendInfo *window = nullptr;
    // Hidden windows are still top-level widgets, so a window closed earlier is found and reused.
    // Two cards with the same name share one window, which keeps the first card's contents.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *info = qobject_cast<TfrmFriendInfo *>(w);
        if (info && info->windowTitle() == caption) {
            window = info;
            break;
        }
    }
    // Closing only hides: the window lives on for the run, one per friend name.
    if (!window)
        window = new TfrmFriendInfo(card);
    // show, raise and activateWindow together bring an existing hidden or background window
    // forward, as well as showing a new one.
    window->show();
    window->raise();
    window->activateWindow();
    return window;
}

} // namespace qor
