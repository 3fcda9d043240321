// SPDX-License-Identifier: GPL-3.0-or-later
// The file sharing window driven through its controls: the category bar and
// lists, adding by button path and by drop, the link cells, the category
// dialog, deleting, a download from the own catalogue and closing during one.
#include "loopbackhost.h"
#include "sharedriver.h"
#include "testsupport.h"

#include "common/plaintext.h"
#include "session/qorclient.h"
#include "sharing/core/sharecatalogue.h"
#include "sharing/ui/sharelinks.h"
#include "sharing/ui/sharewindow.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "widgets/addshortcut.h"
#include "widgets/msgdlg.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QUrl>
#include <gtest/gtest.h>

using namespace qor;
using namespace qor::test;

namespace {

// Each test gets a fresh data root and store, a loopback host with one client, and a shown
// TFrm_Share built over that client.
class ShareWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = std::make_unique<test::TempDataRoot>();
        ASSERT_TRUE(test::openFreshStore(dm));
        host.dm = &dm;
        // Every test on addresses of its own (ctest runs them side by side).
        static const QStringList tests{QStringLiteral("AddingByButtonPathAndByDropGivesOneRowInItsCategory"),
                                       QStringLiteral("LinkCellsChangeTheCategoryAndDeleteOnlyOwnRows"),
                                       QStringLiteral("DownloadingFromTheOwnCatalogueFillsThePanel"),
                                       QStringLiteral("ClosingDuringADownloadAsksFirst")};
        const int subnet =
            161 +
            int(tests.indexOf(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name())));
        host.ip = QStringLiteral("127.0.%1.1").arg(subnet);
        host.peerIp = QStringLiteral("127.0.%1.255").arg(subnet);
        host.mac = QStringLiteral("AAAA00000081");
        host.name = QStringLiteral("甲");
        ASSERT_TRUE(host.start(21112));
        // Waiting until exposed lets later mouse clicks and cursor checks reach a mapped window.
        window = std::make_unique<TFrm_Share>(*host.client);
        window->showShare();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    void TearDown() override
    {
        // The window is built over *host.client, so it is destroyed before the client; SysInfo is
        // global and is reset so the next test starts from defaults.
        window.reset();
        host.client.reset();
        SysInfo = TQorSysInfo();
    }
    // Lists and category buttons are found by objectName plus tag; the tests use 0 for all shares,
    // 1 办公共享, 2 软件共享, 4 游戏共享 and 5 其他共享.
    QTreeView *list(int tag) { return window->findChild<QTreeView *>(QStringLiteral("lvShare%1").arg(tag)); }
    QToolButton *categoryButton(int tag)
    {
        return window->findChild<QToolButton *>(QStringLiteral("btnShare%1").arg(tag));
    }
    TShareCatalogue &shares() { return host.client->shares(); }
    // The view row of the share at path in list tag, -1 when not there.
    int rowOf(int tag, const QString &path)
    {
        QAbstractItemModel *m = list(tag)->model();
        for (int r = 0; r < m->rowCount(); ++r)
            if (m->index(r, 0).data(TShareRows::PathRole).toString() == path)
                return r;
        return -1;
    }
    QPoint linkPoint(int tag, int row, TShareLinks::Link link)
    {
        QTreeView *v = list(tag);
        const QRect cell = v->visualRect(v->model()->index(row, 0));
        return TShareLinks::linkRect(cell, link, v->fontMetrics()).center();
    }
    void clickLink(int tag, int row, TShareLinks::Link link)
    {
        QTest::mouseClick(list(tag)->viewport(), Qt::LeftButton, {}, linkPoint(tag, row, link));
    }
    // The enter event must be accepted first, as in a real drag a refused enter means no drop
    // follows; both events are delivered synchronously.
    void drop(const QString &path)
    {
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(path)});
        const QPoint at = window->rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        ASSERT_TRUE(enter.isAccepted());
        QDropEvent e(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &e);
    }

    std::unique_ptr<test::TempDataRoot> root;
    TDMOperate dm;
    test::LoopbackHost host;
    std::unique_ptr<TFrm_Share> window;
    // Holds the files each test shares and is removed with the fixture.
    QTemporaryDir disk;
};

} // namespace

TEST_F(ShareWindowTest, AddingByButtonPathAndByDropGivesOneRowInItsCategory)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("文件共享"));
    // At start the All button is checked and the download panel hidden, yet new shares go to 其他共享.
    EXPECT_TRUE(categoryButton(0)->isChecked());
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("pnlDownload"))->isVisible());
    EXPECT_EQ(window->currentCategory(), QStringLiteral("其他共享"));

    const QString folder = disk.filePath(QStringLiteral("soft"));
    writeFile(folder + QStringLiteral("/setup.bin"), QByteArray(2048, 'x'));
    categoryButton(2)->click();
    EXPECT_EQ(window->currentCategory(), QStringLiteral("软件共享"));
    // The same folder once with and once without the trailing backslash must end up as a single
    // share.
    window->addPath(folder + u'\\'); // what the add-folder button does
    drop(folder);
    const QString share = folder + u'\\';
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(0, share) >= 0; }));
    // A plain 200 ms wait, so a late duplicate row would show in the count below.
    test::waitUntil([] { return false; }, 200);
    EXPECT_EQ(list(0)->model()->rowCount(), 1);
    EXPECT_GE(rowOf(2, share), 0);
    // A 软件共享 share stays out of the 其他共享 list.
    EXPECT_LT(rowOf(5, share), 0);
    const QModelIndex size = list(0)->model()->index(rowOf(0, share), TShareRows::ColSize);
    // 2048 bytes show as 2.00K.
    EXPECT_EQ(size.data().toString(), QStringLiteral("2.00K"));

    QString text;
    // The next message box is answered yes and its text captured; the root path is refused as a
    // drive.
    answerMessageBox(true, &text);
    window->addPath(QStringLiteral("/"));
    EXPECT_EQ(text, QStringLiteral("不能设置一个盘符，请重新选择！"));

    // A dropped file is a file; the All button files it as "其他共享".
    categoryButton(0)->click();
    const QString file = disk.filePath(QStringLiteral("note.txt"));
    writeFile(file, "n");
    drop(file);
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(5, file) >= 0; }));
    EXPECT_EQ(list(5)->model()->index(rowOf(5, file), TShareRows::ColType).data().toString(), QStringLiteral("文件"));
}

TEST_F(ShareWindowTest, LinkCellsChangeTheCategoryAndDeleteOnlyOwnRows)
{
    const QString file = disk.filePath(QStringLiteral("game.bin"));
    writeFile(file, "g");
    // Button 1 is selected, so the added file goes to 办公共享.
    categoryButton(1)->click();
    window->addPath(file);
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(1, file) >= 0; }));
    // A colleague's row, with the same path.
    shares().AddAnswer(QStringLiteral("乙"), QStringLiteral("BBBB00000082"), QStringLiteral("127.0.169.2"),
                       sharing::buildCatalogueText({{QStringLiteral("办公共享"), QStringLiteral("1B"), file}}));
    ASSERT_EQ(list(1)->model()->rowCount(), 2);
    categoryButton(1)->click();
    int own = -1, theirs = -1;
    // Row order is not relied on: LocalRole marks the own row and the ternary stores r in own or
    // theirs.
    for (int r = 0; r < 2; ++r)
        (list(1)->model()->index(r, 0).data(TShareRows::LocalRole).toBool() ? own : theirs) = r;

    // The hand only over active links.
    QTest::mouseMove(list(1)->viewport(), linkPoint(1, own, TShareLinks::Delete));
    EXPECT_EQ(list(1)->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(list(1)->viewport(), linkPoint(1, theirs, TShareLinks::Delete));
    // A colleague's Delete link is inactive, so no hand, while his Download link is active.
    EXPECT_NE(list(1)->viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(list(1)->viewport(), linkPoint(1, theirs, TShareLinks::Download));
    EXPECT_EQ(list(1)->viewport()->cursor().shape(), Qt::PointingHandCursor);
    clickLink(1, theirs, TShareLinks::Delete); // grey: nothing happens
    EXPECT_EQ(list(1)->model()->rowCount(), 2);

    QString caption, label;
    // Returns false for any other window, so only the category dialog is handled; it must open on
    // the row's current 办公共享 and is switched to 游戏共享.
    answerModal([&](QWidget *w) {
        auto *dlg = qobject_cast<TfrmAddShortcut *>(w);
        if (!dlg)
            return false;
        caption = dlg->windowTitle();
        label = dlg->findChild<QLabel *>(QStringLiteral("Label1"))->text();
        auto *types = dlg->findChild<QComboBox *>(QStringLiteral("cbbFileType"));
        EXPECT_EQ(types->currentText(), QStringLiteral("办公共享"));
        types->setCurrentText(QStringLiteral("游戏共享"));
        dlg->findChild<QPushButton *>(QStringLiteral("btnOK"))->click();
        return true;
    });
    clickLink(1, own, TShareLinks::Category);
    EXPECT_EQ(caption, QStringLiteral("共享类型"));
    EXPECT_EQ(label, QStringLiteral("类型选择"));
    // The row moves from list 1 to list 4 and the catalogue entry takes the new category.
    EXPECT_GE(rowOf(4, file), 0);
    EXPECT_EQ(list(1)->model()->rowCount(), 1); // the colleague's stays
    EXPECT_EQ(shares().localEntries().at(0).category, QStringLiteral("游戏共享"));

    categoryButton(4)->click();
    QString question;
    // Answering no keeps the row; only the second click, answered yes, removes the share.
    answerMessageBox(false, &question);
    clickLink(4, rowOf(4, file), TShareLinks::Delete);
    EXPECT_EQ(question, QStringLiteral("您确定要删除“game.bin”共享信息吗？"));
    EXPECT_GE(rowOf(4, file), 0);
    answerMessageBox(true);
    clickLink(4, rowOf(4, file), TShareLinks::Delete);
    EXPECT_LT(rowOf(4, file), 0);
    EXPECT_TRUE(shares().localEntries().isEmpty());
    EXPECT_TRUE(QFile::exists(file)); // the file itself stays
}

TEST_F(ShareWindowTest, DownloadingFromTheOwnCatalogueFillsThePanel)
{
    const QString file = disk.filePath(QStringLiteral("一个名字很长很长很长的共享文件名称.txt"));
    // 100000 bytes under a name long enough for the panel to elide it.
    writeFile(file, QByteArray(100000, 'd'));
    window->addPath(file);
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(0, file) >= 0; }));
    QTemporaryDir out;
    const QString target = out.filePath(QStringLiteral("copy.txt"));
    answerFileDialog(target);
    clickLink(0, rowOf(0, file), TShareLinks::Download);
    auto *panel = window->findChild<QWidget *>(QStringLiteral("pnlDownload"));
    auto *state = window->findChild<QLabel *>(QStringLiteral("lblDownState"));
    auto *name = window->findChild<QLabel *>(QStringLiteral("lblDownName"));
    auto *button = window->findChild<QPushButton *>(QStringLiteral("btnDownload"));
    EXPECT_TRUE(panel->isVisible());
    // The elided name ends in ... while the tooltip keeps the full file name.
    EXPECT_TRUE(name->text().endsWith(QStringLiteral("...")));
    EXPECT_EQ(name->toolTip(), PlainToolTip(QFileInfo(file).fileName()));
    ASSERT_TRUE(test::waitUntil([&] { return state->text() == QStringLiteral("完成下载："); }, 20000));
    EXPECT_EQ(button->text(), QStringLiteral("完成"));
    EXPECT_EQ(window->findChild<QProgressBar *>(QStringLiteral("pbDownload"))->value(), 100);
    QFile got(target);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.readAll(), QByteArray(100000, 'd'));
    // The 完成 button hides the panel again.
    button->click();
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(ShareWindowTest, ClosingDuringADownloadAsksFirst)
{
    const QString big = disk.filePath(QStringLiteral("big.img"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 4 << 30 = 4,294,967,296 bytes, sparse so it takes little disk, keeps the download
        // running while the window is closed.
        ASSERT_TRUE(f.resize(qint64(4) << 30)); // sparse
    }
    window->addPath(big);
    ASSERT_TRUE(test::waitUntil([&] { return rowOf(0, big) >= 0; }));
    QTemporaryDir out;
    answerFileDialog(out.filePath(QStringLiteral("big.img")));
    clickLink(0, rowOf(0, big), TShareLinks::Download);
    // The download must still be running for the close question to be asked.
    ASSERT_TRUE(shares().download().running());

    QString text;
    // The first close is answered no and window and download both stay; the second, answered yes,
    // closes the window and stops the download.
    answerMessageBox(false, &text);
    window->close();
    EXPECT_EQ(text, QStringLiteral("您正在接收文件，关闭将终止接收，确定关闭？"));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(shares().download().running());
    answerMessageBox(true);
    window->close();
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(shares().download().running());
}
