// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/talkwindow.h"

#include "advert/ui/advertpanel.h"

#include "common/datafolders.h"
#include "common/tdatetime.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"
#include "conversations/core/fileoffers.h"
#include "conversations/ui/chatcomposer.h"
#include "conversations/ui/chatpane.h"
#include "conversations/ui/conversationview.h"
#include "conversations/ui/filetransferpanel.h"
#include "conversations/ui/historypanel.h"
#include "conversations/ui/sendfilelist.h"
#include "peers/core/heads.h"
#include "session/qorclient.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "tools/ui/facepicker.h"
#include "widgets/balloonhint.h"
#include "widgets/builders.h"
#include "widgets/chatinputbox.h"
#include "widgets/friendinfo.h"
#include "widgets/headimages.h"
#include "widgets/msgdlg.h"
#include "widgets/theme.h"
#include "widgets/windowfocus.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {

const QString kOffline = QStringLiteral("对方已下线，不能发送消息！");
const QString kTooLong = QStringLiteral("消息内容过长，请分多次发送！");
const QString kEmpty = QStringLiteral("消息内容不能为空！");
const QString kShakeLocked = QStringLiteral("你不能频繁使用闪屏振动！");

bool isPlainName(const QString &name)
{
    // True only for a bare file name with no directory part, so joining it to the peer folder
    // names a file directly inside that folder. "a.png" passes, while "sub/a.png", "../a.png",
    // ".." and "" fail.
    return !name.isEmpty() && QFileInfo(name).fileName() == name && name != QLatin1String("..");
}

} // namespace

// The window deletes itself when closed. The history panel starts hidden, the shake timer ticks
// every 5 ms, and all three roster signals feed one refresh that is filtered by this peer's MAC.
TfrmTalk::TfrmTalk(TQorClient &session, THeadImages &heads, const QString &mac, TConversationModel *model,
                   QWidget *parent)
    : QWidget(parent, Qt::Window), m_session(session), m_heads(heads), m_mac(mac), m_model(model)
{
    setObjectName(QStringLiteral("frmTalk"));
    // With delete-on-close, closed(m_mac) from closeEvent is the last signal the window sends.
    setAttribute(Qt::WA_DeleteOnClose);
    trackWindowOrder();

    buildWidgets();

    resize(kWidth, kHeight);
    setMinimumSize(kMinWidth, kMinHeight);
    // Hides the history panel and chooses between the details and the file panels before the
    // window is first shown.
    showHistoryPanel(false);
    edtSendMsg->clear();

    tmrShake.setObjectName(QStringLiteral("tmrShake"));
    // At 5 ms per tick, a shake lasts kShakeMoves ticks times 5 ms.
    tmrShake.setInterval(5);
    connect(&tmrShake, &QTimer::timeout, this, &TfrmTalk::shakeStep);

    wbTalkConent->setModel(model);

    const TRoster &roster = session.roster();
    // Online, changed and offline all go to the same slot. That slot refreshes the header, the
    // details and the head, which is greyed while the peer is offline.
    connect(&roster, &TRoster::userOnline, this, &TfrmTalk::userChanged);
    connect(&roster, &TRoster::userChanged, this, &TfrmTalk::userChanged);
    connect(&roster, &TRoster::userOffline, this, &TfrmTalk::userChanged);
    InitChatWindow();
    updateSidePanels();

    // Sees every event of the window's controls: the send keys, the clicks on
    // the name lines, presses that hide the balloon, Esc anywhere.
    qApp->installEventFilter(this);
}

TfrmTalk::~TfrmTalk()
{
    // The filter is application-wide, so it must be removed, or the destroyed window would keep
    // being offered every event.
    qApp->removeEventFilter(this);
}

QList<TfrmTalk *> TfrmTalk::openWindows()
{
    // Collects every top-level widget that is a talk window, hidden ones included.
    QList<TfrmTalk *> list;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<TfrmTalk *>(w))
            list << t;
    return list;
}

// ---- layout --------------------------------------------------------------------

void TfrmTalk::buildWidgets()
{
    // Child widgets inherit this 12-pixel font unless they set their own.
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 0, 4, 4);
    root->setSpacing(2);
    root->addWidget(chatTopBar(this, "lvUserInfo", &imgHead, &lvUserInfo, new TAdvertPanel(m_session.adverts(), this)));
    lvUserInfo->setCursor(Qt::PointingHandCursor);

    auto *body = new QHBoxLayout;
    body->setSpacing(4);
    root->addLayout(body, 1);

    // TChatPane owns the view, input box, composer, and send and history buttons; the fields below
    // only alias them.
    m_pane = new TChatPane(m_session, this, kHeight);
    body->addWidget(m_pane, 1);
    wbTalkConent = m_pane->view();
    pnlInput = m_pane->inputPanel();
    edtSendMsg = m_pane->box();
    m_composer = m_pane->composer();
    btnSend = m_pane->sendButton();
    btnTalkHistory = m_pane->historyButton();
    btnGlint = toolButton(pnlInput, "btnGlint", QStringLiteral("振动"), QStringLiteral("屏幕振动"));
    btnSendFile = toolButton(pnlInput, "btnSendFile", QStringLiteral("文件"), QStringLiteral("发送文件"));
    btnSendFolder = toolButton(pnlInput, "btnSendFolder", QStringLiteral("文件夹"), QStringLiteral("发送文件夹"));
    // The three extra tools are appended to the pane's tool row.
    for (QToolButton *b : {btnGlint, btnSendFile, btnSendFolder})
        m_pane->addTool(b);

    pnlUserInfo = buildInfoPanel();
    // The details, file and history panels share the body row, and updateSidePanels decides which
    // of them show.
    pnlFiles = new TFileTransferPanel(m_session.offers(), m_mac, this);
    pnlHistory =
        new THistoryPanel(m_session.store(), m_session.chat().htmlContext(), m_mac, TDayHistory::Log::User, this);
    body->addWidget(pnlUserInfo);
    body->addWidget(pnlFiles);
    body->addWidget(pnlHistory);
    // Any change in the file panel's content runs the panel choice again.
    connect(pnlFiles, &TFileTransferPanel::contentChanged, this, &TfrmTalk::updateSidePanels);
    connect(btnSendFile, &QToolButton::clicked, pnlFiles->sendList(), &TSendFileList::btnFileClick);
    connect(btnSendFolder, &QToolButton::clicked, pnlFiles->sendList(), &TSendFileList::btnFolderClick);
    // Files dropped anywhere on the window, the input box included, are offered.
    setAcceptDrops(true);
    // Drops onto the text editor land on its viewport rather than the window, so the viewport is
    // filtered and eventFilter passes its drag events to the send list.
    edtSendMsg->viewport()->installEventFilter(this);

    connect(m_pane, &TChatPane::sendRequested, this, &TfrmTalk::btnSendClick);
    connect(btnGlint, &QToolButton::clicked, this, &TfrmTalk::btnGlintClick);
    // The history button toggles the panel each time it is clicked.
    connect(btnTalkHistory, &QToolButton::clicked, this, [this] { showHistoryPanel(!m_historyShown); });
}

QWidget *TfrmTalk::buildInfoPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlUserInfo"));
    // The fixed width is part of the resize in showHistoryPanel, which swaps this width for the
    // history panel's width.
    panel->setFixedWidth(kInfoPanelWidth);
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(4);
    auto *title = plainLabel(panel, "lbInfoTitle");
    title->setText(QStringLiteral("对方资料"));
    l->addWidget(title);
    lbUserName = plainLabel(panel, "lbUserName");
    lbUserName->setCursor(Qt::PointingHandCursor);
    lbUserGroup = plainLabel(panel, "lbUserGroup");
    lbPCName = plainLabel(panel, "lbPCName");
    lbUserIP = plainLabel(panel, "lbUserIP");
    lbUserMac = plainLabel(panel, "lbUserMac");
    // The MAC line is filled in but never shown.
    lbUserMac->hide();
    for (QLabel *line : {lbUserName, lbUserGroup, lbPCName, lbUserIP, lbUserMac})
        l->addWidget(line);

    pnlPhoto = new QWidget(panel);
    pnlPhoto->setObjectName(QStringLiteral("pnlPhoto"));
    auto *photo = new QVBoxLayout(pnlPhoto);
    photo->setContentsMargins(0, 6, 0, 0);
    auto *photoTitle = plainLabel(pnlPhoto, "lbPhoto");
    photoTitle->setText(QStringLiteral("个人形象照片"));
    imgPhoto = new QLabel(pnlPhoto);
    imgPhoto->setObjectName(QStringLiteral("imgPhoto"));
    imgPhoto->setAlignment(Qt::AlignCenter);
    photo->addWidget(photoTitle);
    photo->addWidget(imgPhoto);
    // The photo block stays hidden until InitChatWindow loads a photo.
    pnlPhoto->hide();
    l->addWidget(pnlPhoto);
    l->addStretch(1);
    l->addWidget(new TAdvertPage(m_session.adverts(), panel), 0, Qt::AlignHCenter);
    return panel;
}

// ---- the peer --------------------------------------------------------------------

void TfrmTalk::InitChatWindow()
{
    // Does nothing when the peer is not in the roster, which leaves whatever was shown before.
    const TUserObject *u = m_session.roster().user(m_mac);
    if (!u)
        return;
    const TUserCard &c = u->card;
    // The top bar shows the name, plus the signature in parentheses when there is one: "Li" with
    // signature "busy" gives "Li (busy) ".
    lvUserInfo->setText(c.UserSign.isEmpty() ? c.UserName
                                             : c.UserName + QStringLiteral(" (") + c.UserSign + QStringLiteral(") "));
    lbUserName->setText(QStringLiteral("用户名  ") + c.UserName);
    lbUserGroup->setText(QStringLiteral("组  名  ") + c.UserGroup);
    lbPCName->setText(QStringLiteral("主机名  ") + c.UserPCName);
    lbUserIP->setText(QStringLiteral("IP地址  ") + c.UserIP);
    lbUserMac->setText(QStringLiteral("MAC地址 ") + c.UserMac);
    setWindowTitle(QStringLiteral("与 ") + c.UserName + QStringLiteral(" 对话中"));

    QPixmap head;
    if (u->online) {
        head = m_heads.large(u->headIndex);
    } else {
        // An offline peer shows its custom head when it is here, else its built-in one, greyed.
        const QString name = c.UserInHead.trimmed();
        if (isPlainName(name))
            head = QPixmap::fromImage(THeads::loadHeadPicture(THeads::peerFolder(m_mac) + name));
        if (head.isNull())
            head = m_heads.large(THeads::builtInHeadNumber(c.UserHead));
        // Rendering the head in QIcon's Disabled mode gives it the greyed look.
        head = QIcon(head).pixmap(head.size(), QIcon::Disabled);
    }
    imgHead->setPixmap(head);

    const QString photo = c.UserPhoto.trimmed();
    // The photo file is read again only when its name changes, so repeated roster updates skip the
    // disk. m_photoShown keeps the name even when loading failed, so a failed name is not retried.
    if (photo != m_photoShown) {
        m_photoShown = photo;
        const QImage image = isPlainName(photo) ? THeads::loadHeadPicture(THeads::peerFolder(m_mac) + photo) : QImage();
        if (image.isNull()) {
            pnlPhoto->hide();
        } else {
            imgPhoto->setPixmap(QPixmap::fromImage(
                image.scaled(kInfoPanelWidth - 12, kInfoPanelWidth, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
            pnlPhoto->show();
        }
    }
}

void TfrmTalk::userChanged(const QString &mac)
{
    // Roster signals arrive for every user; only this peer's MAC triggers a refresh.
    if (mac == m_mac)
        InitChatWindow();
}

void TfrmTalk::lvUserInfoClick()
{
    if (const TUserObject *u = m_session.roster().user(m_mac))
        TfrmFriendInfo::showFor(u->card);
}

// ---- shown, closed -----------------------------------------------------------------

void TfrmTalk::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The setup below runs on the first show only; later shows only run the base handler.
    if (m_viewReady)
        return;
    m_pane->applyColours(QStringLiteral("#pnlUserInfo"));
    // The view is ready once shown: the pending notice and the unread rows come now.
    m_viewReady = true;
    // The chat service now delivers the pending notice and the unread rows to the ready view, and
    // shownAt follows.
    m_session.chat().setViewReady(m_mac);
    emit shownAt(this);
}

void TfrmTalk::closeEvent(QCloseEvent *e)
{
    // Closing during a receive asks first. Cancel ignores the close and the window stays. OK
    // interrupts this peer's transfer and then closes.
    if (pnlFiles->receiving()) {
        if (!ShowMessageBox(QStringLiteral("您正在接收文件，关闭将终止接收，确定关闭？"), QStringLiteral("询问"),
                            IconQuestion, ButtonsOkCancel)) {
            e->ignore();
            return;
        }
        m_session.offers().Interrupt(m_mac, false);
    }
    // A shake in progress is stopped and the window is put back at its position from before the
    // shake.
    tmrShake.stop();
    if (m_shakeMoves > 0)
        move(m_shakeOrigin);
    m_shakeMoves = 0;
    m_pane->balloon()->HideBalloon();
    // Another window is activated before this one goes away.
    ActivateNextWindow(this);
    e->accept();
    emit closed(m_mac);
}

void TfrmTalk::dragEnterEvent(QDragEnterEvent *e)
{
    // If TakeDrop does not take the event, it stays unaccepted and no drop is offered there.
    pnlFiles->sendList()->TakeDrop(e);
}

void TfrmTalk::dragMoveEvent(QDragMoveEvent *e)
{
    pnlFiles->sendList()->TakeDrop(e);
}

void TfrmTalk::dropEvent(QDropEvent *e)
{
    pnlFiles->sendList()->TakeDrop(e);
}

// The filter sees events of every widget in the application. Drag events on the input box are
// checked first. A left-button release on the top-bar name or the details name opens the
// colleague's card, and everything else passes on.
bool TfrmTalk::eventFilter(QObject *watched, QEvent *event)
{
    // A drag carrying local paths is taken by the send list and consumed here instead of reaching
    // the editor.
    if (watched == edtSendMsg->viewport() && pnlFiles->sendList()->TakeDrop(event))
        return true;
    if (event->type() == QEvent::MouseButtonRelease && (watched == lvUserInfo || watched == lbUserName) &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        lvUserInfoClick();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- sending ---------------------------------------------------------------------

void TfrmTalk::showBalloon(QWidget *at, const QString &text)
{
    m_pane->showBalloon(at, text);
}

void TfrmTalk::btnSendClick()
{
    const TUserObject *peer = m_session.roster().user(m_mac);
    // A peer that is missing or offline gets the offline balloon, and nothing is offered or sent.
    if (!peer || !peer->online) {
        showBalloon(btnSend, kOffline);
        return;
    }
    // Offers go before the typed message; with them an empty message is no error.
    bool offered = false;
    // items() returns a copy on each call. The list is cleared only when OfferTo reports Sent, so
    // refused offers stay in the list to be sent again.
    if (!pnlFiles->sendList()->items().isEmpty() &&
        m_session.offers().OfferTo(m_mac, pnlFiles->sendList()->items()) == TFileOffers::OfferResult::Sent) {
        pnlFiles->sendList()->clearItems();
        offered = true;
    }
    // The typed message goes out whether or not the offer succeeded; the composer supplies both
    // the prepared content and the font.
    switch (m_session.chat().SendChat(m_mac, m_composer->prepare(), m_composer->fontBlock())) {
    case TChatService::SendResult::Sent:
        // The input is cleared only on Sent; every other result keeps the text.
        edtSendMsg->clear();
        edtSendMsg->setFocus();
        break;
    case TChatService::SendResult::Offline:
        showBalloon(btnSend, kOffline);
        break;
    case TChatService::SendResult::TooLong:
        showBalloon(btnSend, kTooLong); // the input stays for the user to split
        break;
    case TChatService::SendResult::Empty:
        if (!offered)
            showBalloon(btnSend, kEmpty);
        break;
    case TChatService::SendResult::UnknownPeer:
        // An unknown peer shows nothing.
        break;
    }
}

int TfrmTalk::sendMode() const
{
    return m_composer->sendMode();
}

void TfrmTalk::SetSendMode(int mode)
{
    m_composer->chooseSendMode(mode);
}

void TfrmTalk::setChatFont(const TFontBlock &font)
{
    m_composer->setChatFont(font);
}

void TfrmTalk::btnFontClick()
{
    m_composer->chooseFont();
}

void TfrmTalk::btnFaceClick()
{
    // The face picker is placed using the input panel's top edge in screen coordinates.
    m_composer->showFaces(pnlInput->mapToGlobal(QPoint(0, 0)).y());
}

void TfrmTalk::btnPictrueClick()
{
    m_composer->choosePicture();
}

// ---- shake -----------------------------------------------------------------------

void TfrmTalk::btnGlintClick()
{
    // The chat service decides whether a shake may go. Only Sent shakes this window, and Locked
    // means shakes were sent too often.
    switch (m_session.chat().SendShake(m_mac)) {
    case TChatService::ShakeResult::Sent:
        ShakeWindow();
        break;
    case TChatService::ShakeResult::Locked:
        showBalloon(btnGlint, kShakeLocked);
        break;
    case TChatService::ShakeResult::Offline:
        showBalloon(btnGlint, kOffline);
        break;
    case TChatService::ShakeResult::UnknownPeer:
        break;
    }
}

void TfrmTalk::ShakeWindow()
{
    // Moves are paced by a timer so the shake is seen; a shake during one goes on from where it is.
    if (m_shakeMoves == 0) {
        m_shakeOrigin = pos();
        m_shakeOffset = QPoint();
    }
    m_shakeMoves = kShakeMoves;
    tmrShake.start();
}

void TfrmTalk::shakeStep()
{
    QRandomGenerator *random = QRandomGenerator::global();
    // Each axis moves by a random amount from −3 to +3 per tick, and the offset adds up. Steps (2,
    // −1) then (−3, 0) give an offset of (−1, −1).
    const auto step = [random] { return int(random->bounded(4)) * (random->bounded(2) ? 1 : -1); };
    m_shakeOffset += QPoint(step(), step());
    move(m_shakeOrigin + m_shakeOffset);
    if (--m_shakeMoves > 0)
        return;
    // After the last move the timer stops and the window snaps back to its original position.
    tmrShake.stop();
    move(m_shakeOrigin);
}

// ---- history ---------------------------------------------------------------------

void TfrmTalk::showHistoryPanel(bool shown)
{
    // Only a real change resizes the window, so repeated calls with the same value do not keep
    // growing or shrinking it. Showing the panel widens the window by the history width minus the
    // details width, and hiding it narrows the window by the same amount.
    const bool changed = shown != m_historyShown;
    m_historyShown = shown;
    pnlHistory->setVisible(shown);
    updateSidePanels();
    btnTalkHistory->setChecked(shown);
    if (changed) {
        const int difference = THistoryPanel::kWidth - kInfoPanelWidth;
        resize(width() + (shown ? difference : -difference), height());
    }
    // Each time the panel is newly opened it loads today, on the last page.
    if (shown && changed)
        pnlHistory->showToday();
}

// The file panels take the place of the colleague's details while they hold anything.
void TfrmTalk::updateSidePanels()
{
    // The history panel wins over everything; while it is hidden, the file panel wins over the
    // details whenever it holds anything.
    const bool files = !m_historyShown && pnlFiles->hasContent();
    pnlFiles->setVisible(files);
    pnlUserInfo->setVisible(!m_historyShown && !files);
}

} // namespace qor
