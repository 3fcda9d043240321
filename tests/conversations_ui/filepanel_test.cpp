// SPDX-License-Identifier: GPL-3.0-or-later
// The chat window's file panels: the send list's rules, offering with the
// send button, and two sessions on loopback receiving, refusing and
// interrupting through the receiver's window while the sender's shows progress.
#include "loopbackhost.h"
#include "talkfixture.h"

#include "common/gbk.h"
#include "common/messagetypes.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"
#include "conversations/core/fileoffers.h"
#include "conversations/ui/filetransferpanel.h"
#include "conversations/ui/sendfilelist.h"
#include "conversations/ui/talkwindow.h"
#include "peers/core/peerrecords.h"
#include "store/sysinfo.h"
#include "widgets/balloonhint.h"

#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

using namespace qor;
using namespace qor::test;

namespace {

// Returns one column's text for each top-level item, in list order; a null list gives an empty
// result.
QStringList column(const QTreeWidget *list, int col)
{
    QStringList out;
    for (int i = 0; list && i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(col);
    return out;
}

// Sends a drag enter and then a drop carrying the paths as file URLs, aimed at the target's
// centre. It asserts the enter was accepted before the drop is sent.
void drop(QWidget *target, const QStringList &paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &p : paths)
        urls << QUrl::fromLocalFile(p);
    data.setUrls(urls);
    const QPoint at = target->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    ASSERT_TRUE(enter.isAccepted());
    QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
}

// A path of exactly n GBK bytes below folder (a file made there).
QString pathOfBytes(const QString &folder, int n)
{
    const QString base = folder + QStringLiteral("/文");
    // room is n minus the GBK bytes of base, minus 4 for ".txt". Each 'x' is one GBK byte, so the
    // path totals n. For example, a 40-byte base with n = 250 gives room = 206.
    const int room = n - int(toGbk(base).size()) - 4; // ".txt"
    return base + QString(room, u'x') + QStringLiteral(".txt");
}

// Fixture: a chat window open on peer kB, its send list, and a temporary folder for files.
class FilePanelRules : public TalkFixture {
protected:
    void SetUp() override
    {
        TalkFixture::SetUp();
        addPeer(kB, QStringLiteral("乙"), QStringLiteral("10.0.0.2"));
        w = openWindow(kB);
        ASSERT_NE(w, nullptr);
        list = child<TSendFileList>(w, "lvSendFile");
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(dir.isValid());
    }
    TfrmTalk *w = nullptr;
    TSendFileList *list = nullptr;
    QTemporaryDir dir;
};

TEST_F(FilePanelRules, ProgressShowsSpeedAndTimeLeftOnBothSides)
{
    TFileOffers &offers = client->offers();
    // One offer from kB, so kB's window is the one that shows receive progress.
    offers.ReceiveOffers(buildMsgHeader(mtFileOffer, QStringLiteral("乙"), kB),
                         QStringLiteral("*Name*:a.bin*Type*:文件*Path*:/srv/a.bin*/*"));
    constexpr qint64 MiB = 1 << 20;
    auto *recRate = child<QLabel>(w, "lbRecRate");
    auto *sendRate = child<QLabel>(w, "lbSendRate");
    ASSERT_NE(recRate, nullptr);
    ASSERT_NE(sendRate, nullptr);
    EXPECT_FALSE(recRate->isVisible());
    EXPECT_FALSE(sendRate->isVisible());

    // What the service reports is what the labels show, beside the byte counts.
    emit offers.receiveBegun(kB, QStringLiteral("a.bin"), dir.filePath(QStringLiteral("a.bin")), 4 * MiB);
    emit offers.receiveProgress(kB, QStringLiteral("a.bin"), MiB, 4 * MiB, 2 * MiB, 2);
    EXPECT_TRUE(recRate->isVisible());
    EXPECT_EQ(recRate->text(), QStringLiteral("2.00M/s 剩余 00:02"));
    EXPECT_EQ(child<QLabel>(w, "Label7")->text(), QStringLiteral("1.00M/4.00M"));
    emit offers.sendBegun(kB, QStringLiteral("/home/me/b.bin"), 100 * MiB);
    // 300*1024 bytes per second shows as 300K/s, and 307 seconds shows as 05:07.
    emit offers.sendProgress(kB, QStringLiteral("/home/me/b.bin"), 10 * MiB, 100 * MiB, 300 * 1024, 307);
    EXPECT_TRUE(sendRate->isVisible());
    EXPECT_EQ(sendRate->text(), QStringLiteral("300K/s 剩余 05:07"));
    EXPECT_EQ(child<QLabel>(w, "lbSendCount")->text(), QStringLiteral("10.00M/100.00M"));

    // Ending each transfer, here with results 0 and 1, hides its rate label.
    emit offers.receiveEnded(kB, QStringLiteral("a.bin"), dir.filePath(QStringLiteral("a.bin")), 0);
    emit offers.sendEnded(kB, QStringLiteral("/home/me/b.bin"), 1);
    EXPECT_FALSE(recRate->isVisible());
    EXPECT_FALSE(sendRate->isVisible());
}

TEST_F(FilePanelRules, TheAddRuleWithItsMessages)
{
    // 250 GBK bytes is accepted; 251 is refused with a message that names the path.
    const QString ok250 = pathOfBytes(dir.path(), 250);
    const QString long251 = pathOfBytes(dir.path(), 251);
    ASSERT_EQ(toGbk(ok250).size(), 250);
    ASSERT_TRUE(writeFile(ok250, "x"));
    ASSERT_TRUE(writeFile(long251, "x"));
    const QString folder = dir.filePath(QStringLiteral("目录A"));
    QDir().mkpath(folder);

    EXPECT_FALSE(child<QWidget>(w, "pnlFiles")->isVisible()) << "nothing to show yet";
    // The first accepted path shows the files panel in place of the user details.
    EXPECT_TRUE(list->AddPath(ok250));
    EXPECT_TRUE(child<QWidget>(w, "pnlFiles")->isVisible());
    EXPECT_FALSE(child<QWidget>(w, "pnlUserInfo")->isVisible()) << "the files take the details' place";
    EXPECT_FALSE(list->AddPath(ok250)) << "the same file twice";
    QString text;
    // Accepts the next message box and captures its text.
    answerMessageBox(true, &text);
    EXPECT_FALSE(list->AddPath(long251));
    EXPECT_TRUE(text.contains(QStringLiteral("文件名称过长！")) && text.contains(long251)) << qPrintable(text);

    // Drops on the window and on the input box go through the same rule.
    drop(w, {folder});
    drop(child<QWidget>(w, "edtSendMsg")->findChild<QWidget *>(QStringLiteral("qt_scrollarea_viewport")),
         {folder + u'/'});
    text.clear();
    answerMessageBox(true, &text);
    // Dropping the root is refused with the whole-disk message.
    drop(w, {QStringLiteral("/")});
    EXPECT_EQ(text, QStringLiteral("不能发送整个硬盘！"));
    EXPECT_EQ(column(list, 1), QStringList({QStringLiteral("文件"), QStringLiteral("目录")}));
    // Folders are listed with a trailing backslash.
    EXPECT_EQ(column(list, 2).value(1), folder + u'\\');

    list->setCurrentItem(list->topLevelItem(0));
    // Delete removes the current row, the file, and leaves only the folder.
    QTest::keyClick(list, Qt::Key_Delete);
    EXPECT_EQ(column(list, 0), QStringList({QStringLiteral("目录A")}));
}

TEST_F(FilePanelRules, TheFolderButtonRefusesAWholeDiskAndAddsAFolder)
{
    const QString folder = dir.filePath(QStringLiteral("选中"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QString title, text;
    // Steers the first file dialog to "/" and accepts it, to reach the whole-disk refusal. It
    // returns false for any modal that is not a file dialog.
    answerModal([&](QWidget *m) {
        auto *d = qobject_cast<QFileDialog *>(m);
        if (!d)
            return false;
        title = d->windowTitle();
        d->setDirectory(QStringLiteral("/"));
        static_cast<QDialog *>(d)->accept();
        return true;
    });
    answerMessageBox(true, &text);
    child<QToolButton>(w, "btnSendFolder")->click();
    EXPECT_EQ(title, QStringLiteral("选择操作目录"));
    EXPECT_EQ(text, QStringLiteral("不能发送整个硬盘，请重新选择！"));
    EXPECT_EQ(list->topLevelItemCount(), 0);

    // A real folder is added, shown with a trailing backslash.
    answerFileDialog(folder);
    child<QToolButton>(w, "btnSendFolder")->click();
    EXPECT_EQ(column(list, 2), QStringList({folder + u'\\'}));
    // The chooser opens on the folder chosen last.
    QString preselected;
    answerModal([&](QWidget *m) {
        auto *d = qobject_cast<QFileDialog *>(m);
        if (!d)
            return false;
        // Rebuilds the dialog's preselection from its directory plus the last part of its first
        // selected file.
        preselected = d->directory().absolutePath() + u'/' + d->selectedFiles().value(0).section(u'/', -1);
        d->reject();
        return true;
    });
    child<QToolButton>(w, "btnSendFolder")->click();
    EXPECT_EQ(preselected, folder);
}

TEST_F(FilePanelRules, OffersGoBeforeTheMessageAndAloneAreNoEmptyMessage)
{
    const QString a = dir.filePath(QStringLiteral("a.txt"));
    const QString b = dir.filePath(QStringLiteral("b.txt"));
    ASSERT_TRUE(writeFile(a, "a") && writeFile(b, "b"));
    ASSERT_TRUE(list->AddPath(a));
    ASSERT_TRUE(list->AddPath(b));
    child<QPushButton>(w, "btnSend")->click();
    ASSERT_EQ(sentTexts(mtFileOffer).size(), 1);
    EXPECT_EQ(sentTexts(mtFileOffer).constFirst(), QStringLiteral("*Name*:b.txt*Type*:文件*Path*:") + b +
                                                       QStringLiteral("*/**Name*:a.txt*Type*:文件*Path*:") + a +
                                                       QStringLiteral("*/*"));
    EXPECT_TRUE(sentTexts(mtChat).isEmpty());
    EXPECT_EQ(list->topLevelItemCount(), 0);
    auto *balloon = w->findChild<TUserHintWindow *>();
    // The balloon may not exist at all, and either way it must not be showing.
    EXPECT_TRUE(!balloon || !balloon->isVisible()) << "no empty-message hint after offers";
    EXPECT_FALSE(child<QWidget>(w, "pnlFiles")->isVisible());

    // Offered files are published for the peer only; the next send carries a message too.
    ASSERT_TRUE(list->AddPath(a));
    child<QTextEdit>(w, "edtSendMsg")->insertPlainText(QStringLiteral("看看"));
    child<QPushButton>(w, "btnSend")->click();
    EXPECT_EQ(sentTexts(mtFileOffer).size(), 2);
    EXPECT_EQ(sentTexts(mtChat).size(), 1);
}

// ---- two sessions

struct WindowHost : LoopbackHost {
    // Head images and windows are created on the first open and reused after that.
    std::unique_ptr<THeadImages> heads;
    std::unique_ptr<TChatWindows> windows;
    TfrmTalk *open(const QString &mac)
    {
        if (!windows) {
            heads = std::make_unique<THeadImages>(client->heads());
            windows = std::make_unique<TChatWindows>(*client, *heads);
        }
        TfrmTalk *w = windows->OpenChatWindow(mac);
        TChatWindows::present(w, false);
        return w;
    }
    void close()
    {
        // Reset in order: the windows, which refer to the head images and client, go first, then
        // the head images, then the client.
        windows.reset();
        heads.reset();
        client.reset();
    }
};

// Two loopback hosts: a has a store of its own, and b uses the fixture's dm. a's window on b is
// open after SetUp.
class FileTransfersInWindows : public ::testing::Test {
protected:
    static inline const QString kA = QStringLiteral("AAAA00000001");
    static inline const QString kB = QStringLiteral("BBBB00000002");

    void SetUp() override
    {
        root = std::make_unique<TempDataRoot>();
        ASSERT_TRUE(openFreshStore(dm));
        ASSERT_TRUE(out.isValid());
        ASSERT_TRUE(a.makeOwnStore());
        b.dm = &dm;
        // Addresses of this test alone: ctest runs tests side by side.
        const QString test = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Tests whose names start with "Receive" use 127.0.131.x and the others 127.0.132.x. Both
        // hosts use port 21112, so parallel tests need separate addresses.
        const QString net = QStringLiteral("127.0.%1.").arg(test.startsWith(QLatin1String("Receive")) ? 131 : 132);
        // a is .2 and b is .1, and each has the other's address as peerIp.
        a.ip = b.peerIp = net + u'2';
        b.ip = a.peerIp = net + u'1';
        a.mac = kA;
        b.mac = kB;
        a.name = QStringLiteral("甲");
        b.name = QStringLiteral("乙");
        ASSERT_TRUE(a.start(21112));
        ASSERT_TRUE(b.start(21112));
        // a announces itself; the wait lasts until each roster shows the other online.
        a.client->presence().BroadcastPresence(mtOnline, true);
        ASSERT_TRUE(waitUntil([&] {
            const TUserObject *ua = b.client->roster().user(kA);
            const TUserObject *ub = a.client->roster().user(kB);
            return ua && ua->online && ub && ub->online;
        }));
        wa = a.open(kB);
        ASSERT_NE(wa, nullptr);
    }
    void TearDown() override
    {
        a.close();
        b.close();
        SysInfo = TQorSysInfo();
    }
    // a offers paths from its window; b's window opens on them.
    void offer(const QStringList &paths)
    {
        auto *list = wa->findChild<TSendFileList *>(QStringLiteral("lvSendFile"));
        for (const QString &p : paths)
            ASSERT_TRUE(list->AddPath(p));
        wa->findChild<QPushButton *>(QStringLiteral("btnSend"))->click();
        ASSERT_TRUE(waitUntil([&] { return b.client->offers().offers(kA).size() == paths.size(); }));
        wb = b.open(kA);
        ASSERT_NE(wb, nullptr);
    }
    // Finds a child of b's window by object name.
    template <typename T> T *inB(const char *name) { return wb->findChild<T *>(QLatin1String(name)); }
    void select(int row)
    {
        auto *l = inB<QTreeWidget>("lvRecFile");
        l->setCurrentItem(l->topLevelItem(row));
    }

    std::unique_ptr<TempDataRoot> root;
    TDMOperate dm;
    QTemporaryDir out;
    WindowHost a, b;
    TfrmTalk *wa = nullptr;
    TfrmTalk *wb = nullptr;
};

TEST_F(FileTransfersInWindows, ReceiveOneAndAllWithProgressOnBothSides)
{
    // A 3 MiB file (3 << 20 bytes), a folder with a nested file, and a small file.
    const QString src = a.dir->filePath(QStringLiteral("src"));
    ASSERT_TRUE(writeFile(src + QStringLiteral("/一.bin"), QByteArray(3 << 20, 'x')));
    ASSERT_TRUE(writeFile(src + QStringLiteral("/tree/sub/深.txt"), "deep"));
    ASSERT_TRUE(writeFile(src + QStringLiteral("/tree/top.txt"), "top"));
    ASSERT_TRUE(writeFile(src + QStringLiteral("/三.txt"), "three"));
    offer({src + QStringLiteral("/一.bin"), src + QStringLiteral("/tree"), src + QStringLiteral("/三.txt")});

    auto *recList = inB<QTreeWidget>("lvRecFile");
    // b lists the offers in reverse order of offering.
    EXPECT_EQ(column(recList, 0),
              QStringList({QStringLiteral("三.txt"), QStringLiteral("tree"), QStringLiteral("一.bin")}));
    EXPECT_TRUE(inB<QWidget>("pnlRecFile")->isVisible());
    EXPECT_FALSE(inB<QPushButton>("btnReceive")->isEnabled()) << "nothing selected";

    // One: the folder, saved under a new name, arrives whole; the sender's bar shows.
    QSignalSpy sendBegun(&a.client->offers(), &TFileOffers::sendBegun);
    // Row 1 is "tree"; selecting it enables the receive button.
    select(1);
    EXPECT_TRUE(inB<QPushButton>("btnReceive")->isEnabled());
    // The folder is saved under a new name, and its contents land beneath it, for example
    // sub/深.txt.
    answerFileDialog(out.filePath(QStringLiteral("收到的树")));
    inB<QPushButton>("btnReceive")->click();
    EXPECT_FALSE(inB<QPushButton>("btnReceive")->isVisible()) << "hidden while receiving";
    EXPECT_TRUE(inB<QPushButton>("btnStopRec")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return inB<QTreeWidget>("lvReceivedFile")->topLevelItemCount() == 1; }));
    // The received folder leaves the offer list.
    EXPECT_EQ(column(recList, 0), QStringList({QStringLiteral("三.txt"), QStringLiteral("一.bin")}));
    EXPECT_TRUE(inB<QPushButton>("btnReceive")->isVisible());
    EXPECT_FALSE(inB<QPushButton>("btnStopRec")->isVisible());
    QFile deep(out.filePath(QStringLiteral("收到的树/sub/深.txt")));
    ASSERT_TRUE(deep.open(QIODevice::ReadOnly));
    EXPECT_EQ(deep.readAll(), "deep");
    // The sender learns of it from its file server, which may tell it after the receiver is done.
    EXPECT_TRUE(waitUntil([&] { return sendBegun.size() >= 1; }));

    // All: walks from the last row up, a save dialog each, the received list grows;
    // whenever a receive runs, only the interrupt button is offered.
    int runningStates = 0, wrongButtons = 0;
    // For every offers change while b is receiving from a, checks that stop is shown and
    // receive-all is hidden.
    QObject::connect(&b.client->offers(), &TFileOffers::offersChanged, wb, [&] {
        if (!b.client->offers().receiving(kA))
            return;
        ++runningStates;
        wrongButtons +=
            inB<QPushButton>("btnStopRec")->isVisible() && !inB<QPushButton>("btnReceiveAll")->isVisible() ? 0 : 1;
    });
    // Receive-all walks from the last row up, so 一.bin is answered before 三.txt.
    answerFileDialogs({out.filePath(QStringLiteral("1.bin")), out.filePath(QStringLiteral("3.txt"))});
    inB<QPushButton>("btnReceiveAll")->click();
    ASSERT_TRUE(waitUntil([&] { return inB<QTreeWidget>("lvReceivedFile")->topLevelItemCount() == 3; }));
    EXPECT_EQ(QFileInfo(out.filePath(QStringLiteral("1.bin"))).size(), 3 << 20);
    EXPECT_EQ(column(inB<QTreeWidget>("lvReceivedFile"), 1),
              QStringList({QStringLiteral("目录"), QStringLiteral("文件"), QStringLiteral("文件")}));
    EXPECT_FALSE(inB<QProgressBar>("pbFileProgress")->isVisible());
    // Exactly two running states are seen during the two-file batch, and each had the right
    // buttons.
    EXPECT_EQ(runningStates, 2);
    EXPECT_EQ(wrongButtons, 0);

    // Closing the panel with nothing waiting clears it and brings the details back.
    inB<QPushButton>("btn7")->click();
    EXPECT_FALSE(inB<QWidget>("pnlFiles")->isVisible());
    EXPECT_TRUE(inB<QWidget>("pnlUserInfo")->isVisible());
    EXPECT_TRUE(b.client->offers().receivedFiles(kA).isEmpty());
}

TEST_F(FileTransfersInWindows, CancelledDialogInterruptCloseQuestionAndRefusals)
{
    const QString big = a.dir->filePath(QStringLiteral("big.bin"));
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 512 MiB, so the receive is still running when it is interrupted.
        ASSERT_TRUE(f.resize(qint64(512) << 20)); // sparse: slow to write out, quick to make
    }
    const QString small = a.dir->filePath(QStringLiteral("small.txt"));
    ASSERT_TRUE(writeFile(small, "small"));
    offer({small, big});

    // A cancelled save dialog ends a receive-all batch at once.
    answerFileDialog(QString());
    inB<QPushButton>("btnReceiveAll")->click();
    EXPECT_FALSE(b.client->offers().receiving(kA));
    EXPECT_TRUE(inB<QPushButton>("btnReceiveAll")->isVisible());
    EXPECT_EQ(b.client->offers().offers(kA).size(), 2);

    // Interrupt: the offer stays to be received again.
    select(0);
    answerFileDialog(out.filePath(QStringLiteral("big.bin")));
    inB<QPushButton>("btnReceive")->click();
    ASSERT_TRUE(b.client->offers().receiving(kA));
    QSignalSpy ended(&b.client->offers(), &TFileOffers::receiveEnded);
    inB<QPushButton>("btnStopRec")->click();
    ASSERT_TRUE(waitUntil([&] { return ended.size() == 1; }));
    // Argument 3 of receiveEnded is the result, which is 2 for this interrupt.
    EXPECT_EQ(ended.at(0).at(3).toInt(), 2);
    EXPECT_EQ(column(inB<QTreeWidget>("lvRecFile"), 0),
              QStringList({QStringLiteral("big.bin"), QStringLiteral("small.txt")}));

    // Closing while receiving asks; no keeps the window and the receive.
    select(0);
    answerFileDialog(out.filePath(QStringLiteral("big2.bin")));
    inB<QPushButton>("btnReceive")->click();
    ASSERT_TRUE(b.client->offers().receiving(kA));
    QString question;
    // Answers no: close returns false and the receive keeps going. The later yes closes the window
    // and the receive ends.
    answerMessageBox(false, &question);
    EXPECT_FALSE(wb->close());
    EXPECT_EQ(question, QStringLiteral("您正在接收文件，关闭将终止接收，确定关闭？"));
    EXPECT_TRUE(b.client->offers().receiving(kA));
    answerMessageBox(true);
    EXPECT_TRUE(wb->close());
    ASSERT_TRUE(waitUntil([&] { return !b.client->offers().receiving(kA); }));

    // The offers outlive the window; the panel's close refuses them after asking.
    wb = b.open(kA);
    EXPECT_EQ(column(inB<QTreeWidget>("lvRecFile"), 0).size(), 2);
    QSignalSpy refused(&a.client->offers(), &TFileOffers::refused);
    // The first no keeps everything. The yes refuses both, and a gets their names joined with "、"
    // in list order.
    answerMessageBox(false);
    inB<QPushButton>("btn7")->click();
    EXPECT_EQ(b.client->offers().offers(kA).size(), 2) << "Esc keeps everything";
    answerMessageBox(true, &question);
    inB<QPushButton>("btn7")->click();
    EXPECT_EQ(question, QStringLiteral("您还有文件没有接收，确定拒绝？"));
    ASSERT_TRUE(waitUntil([&] { return refused.size() == 1; }));
    EXPECT_EQ(refused.at(0).at(1).toString(), QStringLiteral("big.bin、small.txt"));
    EXPECT_FALSE(inB<QWidget>("pnlFiles")->isVisible());
}

} // namespace
