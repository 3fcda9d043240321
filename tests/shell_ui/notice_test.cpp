// SPDX-License-Identifier: GPL-3.0-or-later
// Notices of the main window: colleagues coming online and going offline.
#include "shellui_fixture.h"

#include "common/datafolders.h"
#include "store/dbupdate.h"
#include "store/sysinfo.h"
#include "widgets/popupnotice.h"

#include <QApplication>
#include <QLabel>

using namespace qor;
using namespace qor::test;

namespace {

// The key of the one colleague every test in this file adds.
const QString kZhang = QStringLiteral("BBBB00000003");

// Looks for a visible top-level widget named "MSN", the object name of the notice popup; null
// means no notice shows, which serves as the negative check.
QWidget *shownNotice()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("MSN") && w->isVisible())
            return w;
    return nullptr;
}

// Joins the texts of all QLabel children with newlines, so a single contains() finds a phrase
// whichever label holds it.
QString noticeText(QWidget *notice)
{
    QStringList texts;
    for (const QLabel *l : notice->findChildren<QLabel *>())
        texts << l->text();
    return texts.join(QLatin1Char('\n'));
}

} // namespace

class Notices : public MainWindowFixture {
protected:
    // Writes S_LoginOutMsg straight into the database and closes it again; every test calls this
    // before createWindow, so the window starts with the setting already in place.
    void setLoginOutMsg(bool on)
    {
        ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
        TQorSysInfo s;
        ASSERT_TRUE(dm.LoadSettings(s));
        s.S_LoginOutMsg = on;
        ASSERT_TRUE(dm.SaveSystemSettings(s));
        dm.CloseDatabase();
    }
};

TEST_F(Notices, ColleagueComingOnlineShowsANotice)
{
    setLoginOutMsg(true);
    createWindow();
    ASSERT_EQ(shownNotice(), nullptr);
    addColleague(3, kZhang, QStringLiteral("张三"), QStringLiteral("研发部"));
    ASSERT_TRUE(waitUntil([] { return shownNotice() != nullptr; }));
    QWidget *notice = shownNotice();
    EXPECT_TRUE(noticeText(notice).contains(QStringLiteral("上线通知")));
    EXPECT_TRUE(noticeText(notice).contains(QStringLiteral("张三 上线了！")));
    EXPECT_TRUE(notice->windowFlags() & Qt::FramelessWindowHint);
    // The popup's link value begins with "3", the same number given as addColleague's first
    // argument.
    EXPECT_EQ(static_cast<TMSNPopUp *>(notice)->linkValue().left(1), QStringLiteral("3"));
}

TEST_F(Notices, NoNoticeWhenTheSettingIsOff)
{
    setLoginOutMsg(false);
    createWindow();
    addColleague(3, kZhang, QStringLiteral("张三"), QStringLiteral("研发部"));
    // The wait ends once the roster knows the colleague; one more processEvents pass then lets any
    // notice caused by that arrival appear before the check that none shows.
    ASSERT_TRUE(waitUntil([&] { return window->client().roster().user(kZhang) != nullptr; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownNotice(), nullptr);
}

TEST_F(Notices, NamesAreShownAsText)
{
    setLoginOutMsg(true);
    createWindow();
    addColleague(3, kZhang, QStringLiteral("<b>x</b>"), QStringLiteral("研发部"));
    ASSERT_TRUE(waitUntil([] { return shownNotice() != nullptr; }));
    bool literal = false;
    for (const QLabel *l : shownNotice()->findChildren<QLabel *>()) {
        // Each label in the notice must use Qt::PlainText, so a name such as "<b>x</b>" is shown
        // with its tags instead of in bold.
        EXPECT_EQ(l->textFormat(), Qt::PlainText) << l->objectName().toStdString();
        // literal becomes true once some label holds the name with its tags intact.
        literal = literal || l->text().contains(QStringLiteral("<b>x</b> 上线了！"));
    }
    EXPECT_TRUE(literal) << noticeText(shownNotice()).toStdString();
}
