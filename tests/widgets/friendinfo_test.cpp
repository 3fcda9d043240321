// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/friendinfo.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace qor;

namespace {

// Fills every field with a fixed value so each line edit can be compared. UserLike 0b101 sets bits
// 0 and 2, which appear as hobby items 0 and 2 checked and item 1 unchecked. The signature holds
// markup so the test can show it arrives as text.
TUserCard cardOf(const QString &name, qint32 gender)
{
    TUserCard card;
    card.UserName = name;
    card.UserGroup = QStringLiteral("研发部");
    card.UserPCName = QStringLiteral("pc-01");
    card.UserMac = QStringLiteral("00-11-22-33-44-55");
    card.UserIP = QStringLiteral("10.0.0.7");
    card.UserGender = gender;
    card.UserSign = QStringLiteral("<i>签名</i>");
    card.UserOfficePhoto = QStringLiteral("8001");
    card.UserHomePhone = QStringLiteral("8002");
    card.UserSim = QStringLiteral("13900000000");
    card.UserFax = QStringLiteral("8003");
    card.UserMail = QStringLiteral("a@b.c");
    card.UserLike = 0b101;
    return card;
}

// Looks up a QLineEdit by object name. A missing one records a failure and yields an empty string
// instead of a null dereference, and a found one must also be read-only.
QString field(const QWidget &w, const char *name)
{
    const auto *edit = w.findChild<QLineEdit *>(QLatin1String(name));
    EXPECT_NE(edit, nullptr) << name;
    if (!edit)
        return {};
    EXPECT_TRUE(edit->isReadOnly()) << name;
    return edit->text();
}

} // namespace

TEST(FriendInfo, ShowsTheCardFieldsAsPlainText)
{
    const struct {
        qint32 gender;
        const char *shown;
    } cases[] = {{0, "女"}, {1, "男"}, {-1, ""}, {2, ""}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.gender);
        // The name contains markup, and the window title is expected to include it character for
        // character.
        const TUserCard card = cardOf(QStringLiteral("<b>张三</b>"), c.gender);
        TfrmFriendInfo w(card);
        EXPECT_EQ(w.objectName(), QStringLiteral("frmFriendInfo"));
        EXPECT_EQ(w.windowTitle(), QStringLiteral("好友 <b>张三</b> 的详细信息"));
        EXPECT_EQ(field(w, "edtSex"), QString::fromUtf8(c.shown));
        EXPECT_EQ(field(w, "edtUserName"), card.UserName);
        EXPECT_EQ(field(w, "edtGroup"), card.UserGroup);
        EXPECT_EQ(field(w, "edtPCName"), card.UserPCName);
        EXPECT_EQ(field(w, "edtMac"), card.UserMac);
        EXPECT_EQ(field(w, "edtIP"), card.UserIP);
        EXPECT_EQ(field(w, "edtSign"), card.UserSign);
        EXPECT_EQ(field(w, "edtOfficePhone"), card.UserOfficePhoto);
        EXPECT_EQ(field(w, "edtHomePhone"), card.UserHomePhone);
        EXPECT_EQ(field(w, "edtSim"), card.UserSim);
        EXPECT_EQ(field(w, "edtFax"), card.UserFax);
        EXPECT_EQ(field(w, "edtMail"), card.UserMail);
        const auto *hobbies = w.findChild<QListWidget *>(QStringLiteral("lstLove"));
        ASSERT_NE(hobbies, nullptr);
        // The hobby list is hidden but still holds the check states taken from UserLike.
        EXPECT_TRUE(hobbies->isHidden());
        EXPECT_EQ(hobbies->item(0)->checkState(), Qt::Checked);
        EXPECT_EQ(hobbies->item(1)->checkState(), Qt::Unchecked);
        EXPECT_EQ(hobbies->item(2)->checkState(), Qt::Checked);
    }
}

TEST(FriendInfo, TheSameFriendTwiceShowsTheSameWindowWithItsOldContents)
{
    // showFor hands back a window that the test then owns through unique_ptr, and the window is
    // already visible.
    const std::unique_ptr<TfrmFriendInfo> first(TfrmFriendInfo::showFor(cardOf(QStringLiteral("李四"), 1)));
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());

    // Closing only hides it.
    auto *close = first->findChild<QPushButton *>(QStringLiteral("btn1"));
    ASSERT_NE(close, nullptr);
    QTest::mouseClick(close, Qt::LeftButton);
    EXPECT_FALSE(first->isVisible());

    // The second card has the same name and MAC but a different gender and IP. showFor returns the
    // same window and shows it again, but the fields keep the first card's IP and gender.
    TUserCard changed = cardOf(QStringLiteral("李四"), 0);
    changed.UserIP = QStringLiteral("10.0.0.99");
    EXPECT_EQ(TfrmFriendInfo::showFor(changed), first.get());
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(field(*first, "edtIP"), QStringLiteral("10.0.0.7"));
    EXPECT_EQ(field(*first, "edtSex"), QStringLiteral("男"));

    // The third card has the same MAC as the first but a different name, and it gets a new window.
    // Its title is whatever captionFor builds from that name.
    const std::unique_ptr<TfrmFriendInfo> other(TfrmFriendInfo::showFor(cardOf(QStringLiteral("王五"), 1)));
    EXPECT_NE(other.get(), first.get());
    EXPECT_EQ(other->windowTitle(), TfrmFriendInfo::captionFor(QStringLiteral("王五")));
}
