// SPDX-License-Identifier: GPL-3.0-or-later
// The chat window driven through its controls, on a session whose sends are recorded.
#include "modaldriver.h"
#include "talkfixture.h"

#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"
#include "conversations/core/dayhistory.h"
#include "conversations/core/unreadqueue.h"
#include "conversations/ui/chatwindows.h"
#include "conversations/ui/conversationview.h"
#include "conversations/ui/historypanel.h"
#include "conversations/ui/talkwindow.h"
#include "store/sysinfo.h"
#include "widgets/balloonhint.h"
#include "widgets/chatinputbox.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QDesktopServices>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QToolButton>

using namespace qor;
using namespace qor::test;

namespace {

// kB's source address; it also appears in the info label and is needed to send kB offline.
const QString kBIp = QStringLiteral("10.0.0.2");

class TalkWindowTest : public TalkFixture {
protected:
    void SetUp() override
    {
        TalkFixture::SetUp();
        addPeer(kB, QStringLiteral("乙"), kBIp);
    }
    // Uses EXPECT rather than ASSERT, because gtest's ASSERT macros only work in functions that
    // return void.
    TfrmTalk *open()
    {
        TfrmTalk *w = openWindow(kB);
        EXPECT_NE(w, nullptr);
        return w;
    }
    static TChatInputBox *input(TfrmTalk *w) { return child<TChatInputBox>(w, "edtSendMsg"); }
    static TConversationView *view(TfrmTalk *w, const char *name = "wbTalkConent")
    {
        return child<TConversationView>(w, name);
    }
    static TUserHintWindow *balloon(TfrmTalk *w) { return w->findChild<TUserHintWindow *>(); }
    // Returns empty when there is no hint window or it is hidden, so an empty result means no
    // refusal was shown.
    static QString shownBalloon(TfrmTalk *w)
    {
        TUserHintWindow *b = balloon(w);
        return b && b->isVisible() ? b->text() : QString();
    }
};

TEST_F(TalkWindowTest, CreatedForTheRosterEntry)
{
    TfrmTalk *w = open();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("与 乙 对话中"));
    EXPECT_EQ(w->size(), QSize(600, 520));
    EXPECT_EQ(w->minimumSize(), QSize(600, 513));
    EXPECT_EQ(child<QLabel>(w, "lvUserInfo")->text(), QStringLiteral("乙"));
    EXPECT_EQ(child<QLabel>(w, "lbUserIP")->text(), QStringLiteral("IP地址  ") + kBIp);
    EXPECT_EQ(child<QLabel>(w, "lbPage")->text(), QStringLiteral("第0页/共0页"));
    EXPECT_TRUE(w->viewReady());
    EXPECT_TRUE(client->chat().isViewReady(kB));
    // One window per colleague; none for a key the roster does not hold.
    EXPECT_EQ(windows->OpenChatWindow(kB), w);
    // kC was never added, so no window is made for it.
    EXPECT_EQ(windows->OpenChatWindow(kC), nullptr);
}

struct SendCase {
    const char *name;
    QString content;
    QString balloon; // empty: sent
};

// Makes gtest print only the case name instead of the struct's bytes.
void PrintTo(const SendCase &c, std::ostream *os)
{
    *os << c.name;
}

class SendLimitTest : public TalkWindowTest, public ::testing::WithParamInterface<SendCase> {};

// When sent, the test expects exactly one chat with the same text, a cleared input and one row.
// When refused, it expects nothing sent, the balloon shown, the text kept and no row.
TEST_P(SendLimitTest, SendOrRefuse)
{
    const SendCase &c = GetParam();
    TfrmTalk *w = open();
    input(w)->setPlainText(c.content);
    child<QPushButton>(w, "btnSend")->click();
    const QStringList chats = sentTexts(mtChat);
    if (c.balloon.isEmpty()) {
        ASSERT_EQ(chats.size(), 1);
        EXPECT_EQ(chats.first(), c.content);
        EXPECT_TRUE(input(w)->toPlainText().isEmpty());
        EXPECT_EQ(view(w)->shownRows(), 1);
        EXPECT_TRUE(shownBalloon(w).isEmpty());
    } else {
        EXPECT_TRUE(chats.isEmpty());
        EXPECT_EQ(shownBalloon(w), c.balloon);
        EXPECT_EQ(input(w)->toPlainText(), c.content); // kept for the user
        EXPECT_EQ(view(w)->shownRows(), 0);
    }
}

const QString kTooLong = QStringLiteral("消息内容过长，请分多次发送！");

// The limit is 1000 bytes: 1000 ASCII letters pass and 1001 are refused. Blank input counts as
// empty. The last lambda names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Contents, SendLimitTest,
                         ::testing::Values(SendCase{"Empty", QString(), QStringLiteral("消息内容不能为空！")},
                                           SendCase{"Blank", QStringLiteral("   "),
                                                    QStringLiteral("消息内容不能为空！")},
                                           SendCase{"Bytes1000", QString(1000, QLatin1Char('a')), QString()},
                                           SendCase{"Bytes1001", QString(1001, QLatin1Char('a')), kTooLong},
                                           // Counted in GBK bytes: 500 characters of two bytes fit, 501 do not.
                                           SendCase{"Chinese1000", QString(500, QChar(0x6d4b)), QString()},
                                           SendCase{"Chinese1002", QString(501, QChar(0x6d4b)), kTooLong}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TalkWindowTest, OfflinePeerIsRefusedAndTheInputStays)
{
    TfrmTalk *w = open();
    // The peer goes offline after the window is open, so the check happens at send time, not when
    // the window is created.
    peerOffline(kB, kBIp);
    input(w)->setPlainText(QStringLiteral("你好"));
    child<QPushButton>(w, "btnSend")->click();
    EXPECT_EQ(shownBalloon(w), QStringLiteral("对方已下线，不能发送消息！"));
    EXPECT_EQ(input(w)->toPlainText(), QStringLiteral("你好"));
    EXPECT_TRUE(sentTexts(mtChat).isEmpty());
}

struct KeyCase {
    const char *name;
    const char *modeItem; // nEnter or nCEnter
    Qt::KeyboardModifiers modifiers;
    bool sends;
};

void PrintTo(const KeyCase &k, std::ostream *os)
{
    *os << k.name;
}

class SendKeyTest : public TalkWindowTest, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(SendKeyTest, EnterAndCtrlEnter)
{
    const KeyCase &k = GetParam();
    // A second window is opened to show that the chosen mode reaches every open window, not only
    // the one whose menu was used.
    addPeer(kC, QStringLiteral("丙"), QStringLiteral("10.0.0.3"));
    TfrmTalk *w = open();
    TfrmTalk *other = openWindow(kC);
    ASSERT_NE(other, nullptr);
    child<QAction>(w, k.modeItem)->trigger();
    // nEnter maps to mode 0 and nCEnter to mode 1.
    const int mode = QLatin1String(k.modeItem) == QLatin1String("nEnter") ? 0 : 1;
    // Every open window ticks the mode, and it is kept.
    EXPECT_EQ(w->sendMode(), mode);
    EXPECT_EQ(other->sendMode(), mode);
    EXPECT_TRUE(child<QAction>(other, k.modeItem)->isChecked());
    // Reads the settings back from the store to show the mode was persisted, not only set in the
    // global.
    TQorSysInfo stored;
    ASSERT_TRUE(dm.LoadSettings(stored));
    EXPECT_EQ(stored.S_SendType, mode);
    EXPECT_EQ(SysInfo.S_SendType, mode);

    TChatInputBox *box = input(w);
    QTest::keyClicks(box, QStringLiteral("abc"));
    QTest::keyClick(box, Qt::Key_Return, k.modifiers);
    if (k.sends) {
        EXPECT_EQ(sentTexts(mtChat), QStringList{QStringLiteral("abc")});
        EXPECT_TRUE(box->toPlainText().isEmpty());
    } else {
        EXPECT_TRUE(sentTexts(mtChat).isEmpty());
        // A Return that does not send is typed into the box as a line break.
        EXPECT_EQ(box->toPlainText(), QStringLiteral("abc\n"));
    }
}

// Return alone sends in Enter mode, and Ctrl+Return sends in the Ctrl mode; the other key in each
// mode only adds a newline.
INSTANTIATE_TEST_SUITE_P(Modes, SendKeyTest,
                         ::testing::Values(KeyCase{"CtrlModeEnter", "nCEnter", Qt::NoModifier, false},
                                           KeyCase{"CtrlModeCtrlEnter", "nCEnter", Qt::ControlModifier, true},
                                           KeyCase{"EnterModeEnter", "nEnter", Qt::NoModifier, true},
                                           KeyCase{"EnterModeCtrlEnter", "nEnter", Qt::ControlModifier, false}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(TalkWindowTest, ShakeIsLockedForTwoSeconds)
{
    // The fake clock lets the test move past the lock without waiting: the second click within
    // kShakeLockMs is refused, and the third click after the advance sends.
    FakeClock fake;
    TfrmTalk *w = open();
    const QPoint home = w->pos();
    auto *glint = child<QToolButton>(w, "btnGlint");
    glint->click();
    EXPECT_TRUE(w->shaking());
    glint->click();
    EXPECT_EQ(sentTexts(mtShake).size(), 1);
    EXPECT_EQ(shownBalloon(w), QStringLiteral("你不能频繁使用闪屏振动！"));
    fake.advance(TChatService::kShakeLockMs);
    glint->click();
    EXPECT_EQ(sentTexts(mtShake).size(), 2);
    // Both shakes left their notice in the conversation; the window comes back to its place.
    EXPECT_EQ(w->findChild<TConversationView *>("wbTalkConent")->shownRows(), 2);
    // The shake animation runs on real events, so the test polls until it ends before comparing
    // positions.
    ASSERT_TRUE(waitUntil([&] { return !w->shaking(); }));
    EXPECT_EQ(w->pos(), home);
}

TEST_F(TalkWindowTest, HistoryOpensOnTheLastPageOfTheDay)
{
    const QDateTime noon(QDate::currentDate(), QTime(12, 0));
    // Stores 61 messages at noon plus 1..61 seconds today. The numbers are zero-padded to three
    // digits, so that msg-001 cannot match inside msg-010.
    for (int i = 1; i <= 61; ++i)
        ASSERT_TRUE(dm.AddUserMessage(QStringLiteral("乙"), kBIp, QStringLiteral("mypc"), kB,
                                      EncodeStored(QStringLiteral("msg-%1").arg(i, 3, 10, QLatin1Char('0'))),
                                      TFontBlock::defaultBlock(), TDateTime::fromDateTime(noon.addSecs(i)), 0, 1, 0));
    TfrmTalk *w = open();
    const int width = w->width();
    child<QToolButton>(w, "btnTalkHistory")->click();
    EXPECT_TRUE(w->historyPanelShown());
    // Opening the panel widens the window by the history panel's width minus the info panel's
    // width.
    EXPECT_EQ(w->width(), width + THistoryPanel::kWidth - TfrmTalk::kInfoPanelWidth);
    auto *label = child<QLabel>(w, "lbPage");
    TConversationView *history = view(w, "wbHistory");
    // 61 rows at 30 per page make pages of 30, 30 and 1, so the view opens on page 3 of 3 with
    // only msg-061.
    EXPECT_EQ(label->text(), QStringLiteral("第3页/共3页"));
    EXPECT_EQ(history->shownRows(), 1);
    EXPECT_TRUE(history->toPlainText().contains(QStringLiteral("msg-061")));

    // btn1 jumps to the first page; btn2 then acts as previous and btn3 as next.
    child<QToolButton>(w, "btn1")->click();
    EXPECT_EQ(label->text(), QStringLiteral("第1页/共3页"));
    EXPECT_EQ(history->shownRows(), 30);
    EXPECT_TRUE(history->toPlainText().contains(QStringLiteral("msg-001")));
    EXPECT_TRUE(history->toPlainText().contains(QStringLiteral("msg-030")));
    EXPECT_FALSE(history->toPlainText().contains(QStringLiteral("msg-031")));
    child<QToolButton>(w, "btn2")->click(); // already on the first page
    EXPECT_EQ(label->text(), QStringLiteral("第1页/共3页"));
    child<QToolButton>(w, "btn3")->click();
    EXPECT_EQ(label->text(), QStringLiteral("第2页/共3页"));
    EXPECT_TRUE(history->toPlainText().contains(QStringLiteral("msg-031")));

    // A second click on the same button hides the panel and restores the original width.
    child<QToolButton>(w, "btnTalkHistory")->click();
    EXPECT_FALSE(w->historyPanelShown());
    EXPECT_EQ(w->width(), width);
}

TEST_F(TalkWindowTest, ChatsAppearInTheOpenWindowAndAreRead)
{
    // A chat that arrives before any window waits in the unread queue; opening the window takes it
    // from there.
    receiveChat(kB, QStringLiteral("乙"), kBIp, QStringLiteral("before the window"));
    ASSERT_FALSE(client->chat().unread().isEmpty());
    TfrmTalk *w = open();
    EXPECT_TRUE(client->chat().unread().isEmpty());
    receiveChat(kB, QStringLiteral("乙"), kBIp, QStringLiteral("<b>while open</b>"));
    TConversationView *v = view(w);
    EXPECT_EQ(v->shownRows(), 2);
    const QString text = v->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("before the window")));
    // A peer's text is shown as text, never as markup.
    EXPECT_TRUE(text.contains(QStringLiteral("<b>while open</b>")));
    EXPECT_TRUE(client->chat().unread().isEmpty());
    // Chats shown in an open window are also marked read in the store, not only removed from the
    // in-memory queue.
    QList<TStoredMessage> unread;
    ASSERT_TRUE(dm.GetUnreadUserMessages(kB, unread));
    EXPECT_TRUE(unread.isEmpty());
    // After new rows arrive, the view is scrolled to the end.
    EXPECT_TRUE(v->atEnd());
}

TEST_F(TalkWindowTest, LinkClickOpensTheBrowserAndDoesNotNavigate)
{
    UrlRecorder recorder;
    // Routes http URLs to the recorder, so the click is captured instead of opening a browser.
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &recorder, "open");
    TfrmTalk *w = open();
    receiveChat(kB, QStringLiteral("乙"), kBIp, QStringLiteral("see http://example.com/page now"));
    TConversationView *v = view(w);
    QTextCursor at = v->document()->find(QStringLiteral("http://example.com/page"));
    ASSERT_FALSE(at.isNull());
    // Moves three characters into the link, so the click point falls on the link text and not on
    // its edge.
    at.setPosition(at.selectionStart() + 3);
    const QPoint point = v->cursorRect(at).center();
    QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, point);
    // The handler is removed before the ASSERTs, so an early return does not leave the local
    // recorder registered.
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_TRUE(recorder.urls.first().toString().startsWith(QStringLiteral("http://example.com/page")));
    // An empty source shows that the view did not follow the link itself.
    EXPECT_TRUE(v->source().isEmpty());
    EXPECT_EQ(v->shownRows(), 1);
    EXPECT_TRUE(v->toPlainText().contains(QStringLiteral("see")));
}

TEST_F(TalkWindowTest, ClosingClosesTheConversation)
{
    TfrmTalk *w = open();
    QPointer<TfrmTalk> alive(w);
    // Escape in the input box closes the window; the registry entry and the conversation are gone
    // at once.
    QTest::keyClick(input(w), Qt::Key_Escape);
    EXPECT_EQ(windows->window(kB), nullptr);
    EXPECT_EQ(client->chat().conversation(kB), nullptr);
    // The widget is deleted later through deferred delete, so the posted events are flushed before
    // the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(alive.isNull());
    // A chat now waits in the pending list again.
    receiveChat(kB, QStringLiteral("乙"), kBIp, QStringLiteral("later"));
    EXPECT_FALSE(client->chat().unread().isEmpty());
}

} // namespace

TEST_F(TalkWindowTest, TheFontDialogsColourReachesThePreviewTheInputAndTheFontBlock)
{
    TfrmTalk *w = open();
    // The font dialog and its colour dialog are children of the window, so they are found by name.
    child<QToolButton>(w, "btnFont")->click();
    auto *dialog = child<QDialog>(w, "frmChatFont");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    child<QCheckBox>(dialog, "cbBold")->setChecked(true);
    child<QPushButton>(dialog, "btnFontColor")->click();
    auto *colours = child<QColorDialog>(dialog, "dlgFontColor");
    ASSERT_NE(colours, nullptr);
    const QColor chosen(200, 30, 10);
    colours->setCurrentColor(chosen);
    colours->accept();
    auto *preview = child<QLabel>(dialog, "lblPreview");
    EXPECT_EQ(preview->palette().color(QPalette::WindowText), chosen);
    EXPECT_TRUE(preview->font().bold());
    child<QPushButton>(dialog, "btnOK")->click();

    // A Windows colour value: red in the low byte.
    const qint32 value = 200 | (30 << 8) | (10 << 16);
    // Worked out: 200 + 30·256 + 10·65536 = 200 + 7680 + 655360 = 663240.
    EXPECT_EQ(SysInfo.font.colour, value);
    EXPECT_EQ(input(w)->palette().color(QPalette::Text), chosen);
    input(w)->setPlainText(QStringLiteral("红字"));
    child<QPushButton>(w, "btnSend")->click();
    // sent.back() is the chat that was just sent, and its font block carries the chosen font.
    ASSERT_FALSE(sent.empty());
    const std::optional<TFontBlock> block = decodeFontBlock(sent.back().fontBlock);
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->colour, value);
    EXPECT_TRUE(block->bold);
    // Stored for the next start.
    TQorSysInfo stored;
    ASSERT_TRUE(dm.LoadSettings(stored));
    EXPECT_EQ(stored.font.colour, value);
}
