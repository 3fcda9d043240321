#include "conversations/ui/talkwindow.h"

#include "common/datafolders.h"
#include "common/tdatetime.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"
#include "conversations/core/dayhistory.h"
#include "conversations/core/fileoffers.h"
#include "conversations/ui/chatcomposer.h"
#include "conversations/ui/conversationview.h"
#include "conversations/ui/filetransferpanel.h"
#include "conversations/ui/sendfilelist.h"
#include "conversations/ui/windowfocus.h"
#include "peers/core/heads.h"
#include "session/qorclient.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "tools/ui/facepicker.h"
#include "widgets/balloonhint.h"
#include "widgets/chatinputbox.h"
#include "widgets/friendinfo.h"
#include "widgets/headimages.h"
#include "widgets/msgdlg.h"
#include "widgets/theme.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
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

// The picture filter as the user reads it, then one per format. Qt separates
// the patterns of a filter by spaces, so the semicolons are read as spaces.
QToolButton *toolButton(QWidget *parent, const char *name, const QString &text, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

QLabel *plainLabel(QWidget *parent, const char *name)
{
    auto *l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setTextFormat(Qt::PlainText);
    return l;
}

bool isPlainName(const QString &name)
{
    return !name.isEmpty() && QFileInfo(name).fileName() == name && name != QLatin1String("..");
}

} // namespace

TfrmTalk::TfrmTalk(TQorClient &session, THeadImages &heads, const QString &mac, TConversationModel *model,
                   QWidget *parent)
    : QWidget(parent, Qt::Window), m_session(session), m_heads(heads), m_mac(mac), m_model(model)
{
    setObjectName(QStringLiteral("frmTalk"));
    setAttribute(Qt::WA_DeleteOnClose);
    trackWindowOrder();

    m_history = new TDayHistory(session.store(), mac, this);
    m_history->setHtmlContext(session.chat().htmlContext());

    buildWidgets();
    buildMenus();

    resize(kWidth, kHeight);
    setMinimumSize(kMinWidth, kMinHeight);
    showHistoryPanel(false);
    edtSendMsg->clear();
    nCEnter->setChecked(SysInfo.S_SendType != EnterSends);
    nEnter->setChecked(SysInfo.S_SendType == EnterSends);

    m_balloon = new TUserHintWindow(this);
    m_balloon->setObjectName(QStringLiteral("UserHintWindow"));
    m_balloon->setColour(QColor(255, 255, 205));
    m_balloon->setFont(font());
    m_balloon->SetBalloonTime(kBalloonMs);

    tmrShake.setObjectName(QStringLiteral("tmrShake"));
    tmrShake.setInterval(5);
    connect(&tmrShake, &QTimer::timeout, this, &TfrmTalk::shakeStep);

    wbTalkConent->setModel(model);
    wbHistory->setModel(&m_history->pageModel());

    const TRoster &roster = session.roster();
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
    qApp->removeEventFilter(this);
}

QList<TfrmTalk *> TfrmTalk::openWindows()
{
    QList<TfrmTalk *> list;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *t = qobject_cast<TfrmTalk *>(w))
            list << t;
    return list;
}

// ---- layout --------------------------------------------------------------------

void TfrmTalk::buildWidgets()
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 0, 4, 4);
    root->setSpacing(2);

    auto *pnlTop = new QWidget(this);
    pnlTop->setObjectName(QStringLiteral("pnlTop"));
    pnlTop->setFixedHeight(34);
    imgHead = new QLabel(pnlTop);
    imgHead->setObjectName(QStringLiteral("imgHead"));
    imgHead->setFixedSize(35, 31);
    imgHead->setScaledContents(true);
    lvUserInfo = plainLabel(pnlTop, "lvUserInfo");
    lvUserInfo->setCursor(Qt::PointingHandCursor);
    auto *top = new QHBoxLayout(pnlTop);
    top->setContentsMargins(2, 1, 2, 1);
    top->setSpacing(6);
    top->addWidget(imgHead);
    top->addWidget(lvUserInfo, 1);
    root->addWidget(pnlTop);

    auto *body = new QHBoxLayout;
    body->setSpacing(4);
    root->addLayout(body, 1);

    auto *split = new QSplitter(Qt::Vertical, this);
    split->setObjectName(QStringLiteral("splTalk"));
    split->setChildrenCollapsible(false);
    wbTalkConent = new TConversationView(split);
    wbTalkConent->setObjectName(QStringLiteral("wbTalkConent"));
    wbTalkConent->setMinimumHeight(60);
    pnlInput = new QWidget(split);
    pnlInput->setObjectName(QStringLiteral("pnlInput"));
    pnlInput->setMinimumHeight(kInputMinHeight);
    split->setStretchFactor(0, 1);
    split->setStretchFactor(1, 0);
    split->setSizes({kHeight - 34 - kInputMinHeight, kInputMinHeight});
    body->addWidget(split, 1);

    auto *input = new QVBoxLayout(pnlInput);
    input->setContentsMargins(0, 0, 0, 0);
    input->setSpacing(2);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(1);
    btnFont = toolButton(pnlInput, "btnFont", QStringLiteral("字体"), QStringLiteral("字体设置"));
    btnFace = toolButton(pnlInput, "btnFace", QStringLiteral("表情"), QStringLiteral("发送表情"));
    btnFace->setIcon(QIcon(QStringLiteral(":/faces/0.gif")));
    btnFace->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnGlint = toolButton(pnlInput, "btnGlint", QStringLiteral("振动"), QStringLiteral("屏幕振动"));
    btnPictrue = toolButton(pnlInput, "btnPictrue", QStringLiteral("图片"), QStringLiteral("发送图片"));
    btnCutForm = toolButton(pnlInput, "btnCutForm", QStringLiteral("截图"), QStringLiteral("截取屏幕图像"));
    btnCutForm->setEnabled(false); // the capture window comes with the screen capture tool
    btnSendFile = toolButton(pnlInput, "btnSendFile", QStringLiteral("文件"), QStringLiteral("发送文件"));
    btnSendFolder = toolButton(pnlInput, "btnSendFolder", QStringLiteral("文件夹"), QStringLiteral("发送文件夹"));
    btnTalkHistory = toolButton(pnlInput, "btnTalkHistory", QStringLiteral("聊天记录"), QStringLiteral("查看聊天记录"));
    btnTalkHistory->setCheckable(true);
    for (QToolButton *b : {btnFont, btnFace, btnGlint, btnPictrue, btnCutForm, btnSendFile, btnSendFolder})
        tools->addWidget(b);
    tools->addStretch(1);
    tools->addWidget(btnTalkHistory);
    input->addLayout(tools);

    edtSendMsg = new TChatInputBox(pnlInput);
    edtSendMsg->setObjectName(QStringLiteral("edtSendMsg"));
    m_composer = new TChatComposer(m_session, edtSendMsg, this);
    edtSendMsg->setContextMenuPolicy(Qt::CustomContextMenu);
    input->addWidget(edtSendMsg, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), pnlInput);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnSend = new QPushButton(QStringLiteral("发送(&S)"), pnlInput);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnSendType = new QToolButton(pnlInput);
    btnSendType->setObjectName(QStringLiteral("btnSendType"));
    btnSendType->setArrowType(Qt::DownArrow);
    btnSendType->setPopupMode(QToolButton::InstantPopup);
    btnSendType->setFixedWidth(18);
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addSpacing(6);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnSendType);
    input->addLayout(buttons);

    pnlUserInfo = buildInfoPanel();
    pnlFiles = new TFileTransferPanel(m_session.offers(), m_mac, this);
    pnlHistory = buildHistoryPanel();
    body->addWidget(pnlUserInfo);
    body->addWidget(pnlFiles);
    body->addWidget(pnlHistory);
    connect(pnlFiles, &TFileTransferPanel::contentChanged, this, &TfrmTalk::updateSidePanels);
    connect(btnSendFile, &QToolButton::clicked, pnlFiles->sendList(), &TSendFileList::btnFileClick);
    connect(btnSendFolder, &QToolButton::clicked, pnlFiles->sendList(), &TSendFileList::btnFolderClick);
    // Files dropped anywhere on the window, the input box included, are offered.
    setAcceptDrops(true);
    edtSendMsg->viewport()->installEventFilter(this);

    connect(btnSend, &QPushButton::clicked, this, &TfrmTalk::btnSendClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(m_composer, &TChatComposer::sendRequested, this, &TfrmTalk::btnSendClick);
    connect(btnFont, &QToolButton::clicked, this, &TfrmTalk::btnFontClick);
    connect(btnFace, &QToolButton::clicked, this, &TfrmTalk::btnFaceClick);
    connect(btnGlint, &QToolButton::clicked, this, &TfrmTalk::btnGlintClick);
    connect(btnPictrue, &QToolButton::clicked, this, &TfrmTalk::btnPictrueClick);
    connect(btnTalkHistory, &QToolButton::clicked, this, [this] { showHistoryPanel(!m_historyShown); });
    connect(edtSendMsg, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { pmInput->popup(edtSendMsg->mapToGlobal(p)); });
}

QWidget *TfrmTalk::buildInfoPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlUserInfo"));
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
    pnlPhoto->hide();
    l->addWidget(pnlPhoto);
    l->addStretch(1);
    return panel;
}

QWidget *TfrmTalk::buildHistoryPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlHistory"));
    panel->setFixedWidth(kHistoryPanelWidth);
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    wbHistory = new TConversationView(panel);
    wbHistory->setObjectName(QStringLiteral("wbHistory"));
    l->addWidget(wbHistory, 1);

    auto *bar = new QHBoxLayout;
    bar->setSpacing(1);
    dtpDate = new QDateEdit(panel);
    dtpDate->setObjectName(QStringLiteral("dtpDate"));
    dtpDate->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dtpDate->setCalendarPopup(true);
    // The whole date shows; the panel is narrow.
    dtpDate->setMinimumWidth(dtpDate->fontMetrics().horizontalAdvance(QStringLiteral("0000-00-00")) + 36);
    btn1 = toolButton(panel, "btn1", QStringLiteral("|<"), QStringLiteral("首页"));
    btn2 = toolButton(panel, "btn2", QStringLiteral("<"), QStringLiteral("上一页"));
    btn3 = toolButton(panel, "btn3", QStringLiteral(">"), QStringLiteral("下一页"));
    btn4 = toolButton(panel, "btn4", QStringLiteral(">|"), QStringLiteral("尾页"));
    lbPage = plainLabel(panel, "lbPage");
    lbPage->setText(QStringLiteral("第0页/共0页"));
    btnMsgManager = new QPushButton(QStringLiteral("消息管理器"), panel);
    btnMsgManager->setObjectName(QStringLiteral("btnMsgManager"));
    btnMsgManager->setEnabled(false); // until the message manager exists
    bar->addWidget(dtpDate);
    bar->addWidget(btn1);
    bar->addWidget(btn2);
    bar->addWidget(lbPage);
    bar->addWidget(btn3);
    bar->addWidget(btn4);
    bar->addStretch(1);
    l->addLayout(bar);
    auto *managerRow = new QHBoxLayout;
    managerRow->addStretch(1);
    managerRow->addWidget(btnMsgManager);
    l->addLayout(managerRow);

    connect(dtpDate, &QDateEdit::dateChanged, this, &TfrmTalk::dtpDateChange);
    connect(btn1, &QToolButton::clicked, this, [this] {
        if (m_history->page() != 1)
            m_history->firstPage();
        showPageLabel();
    });
    connect(btn2, &QToolButton::clicked, this, [this] {
        if (m_history->page() >= 2)
            m_history->previousPage();
        showPageLabel();
    });
    connect(btn3, &QToolButton::clicked, this, [this] {
        if (m_history->page() < m_history->pageCount())
            m_history->nextPage();
        showPageLabel();
    });
    connect(btn4, &QToolButton::clicked, this, [this] {
        if (m_history->page() != m_history->pageCount())
            m_history->lastPage();
        showPageLabel();
    });
    return panel;
}

void TfrmTalk::buildMenus()
{
    pmSendType = new QMenu(this);
    pmSendType->setObjectName(QStringLiteral("pmSendType"));
    auto *modes = new QActionGroup(this);
    nCEnter = pmSendType->addAction(QStringLiteral("按 Ctrl+回车键发送消息"));
    nCEnter->setObjectName(QStringLiteral("nCEnter"));
    nEnter = pmSendType->addAction(QStringLiteral("按回车键发送消息"));
    nEnter->setObjectName(QStringLiteral("nEnter"));
    for (QAction *a : {nCEnter, nEnter}) {
        a->setCheckable(true);
        modes->addAction(a);
    }
    connect(nCEnter, &QAction::triggered, this, [this] { SetSendMode(CtrlEnterSends); });
    connect(nEnter, &QAction::triggered, this, [this] { SetSendMode(EnterSends); });
    btnSendType->setMenu(pmSendType);

    pmInput = new QMenu(this);
    pmInput->setObjectName(QStringLiteral("pmInput"));
    pmInput->addAction(QStringLiteral("剪切"), edtSendMsg, &QTextEdit::cut)->setObjectName(QStringLiteral("nCut"));
    pmInput->addAction(QStringLiteral("复制"), edtSendMsg, &QTextEdit::copy)
        ->setObjectName(QStringLiteral("nInputCopy"));
    pmInput->addAction(QStringLiteral("粘贴"), m_composer, &TChatComposer::paste)
        ->setObjectName(QStringLiteral("nPaste"));
    pmInput->addAction(QStringLiteral("全选"), edtSendMsg, &QTextEdit::selectAll)
        ->setObjectName(QStringLiteral("nInputSelectAll"));
    pmInput->addAction(QStringLiteral("清空"), edtSendMsg, &QTextEdit::clear)
        ->setObjectName(QStringLiteral("nInputClear"));
}

void TfrmTalk::applyColours()
{
    const WindowColour w = windowColour();
    const QColor frame = (w.red || w.green || w.blue) ? QColor(w.red, w.green, w.blue) : theme::kFrame;
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#frmTalk { background: %1; }"
                                 "TChatInputBox#edtSendMsg, QTextBrowser#wbTalkConent, QTextBrowser#wbHistory"
                                 " { background: %2; border: 1px solid %3; }"
                                 "#pnlUserInfo { background: %2; border: 1px solid %3; }")
                      .arg(frame.name(), theme::kContent.name(), theme::kBorder.name()));
}

// ---- the peer --------------------------------------------------------------------

void TfrmTalk::InitChatWindow()
{
    const TUserObject *u = m_session.roster().user(m_mac);
    if (!u)
        return;
    const TUserCard &c = u->card;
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
        head = QIcon(head).pixmap(head.size(), QIcon::Disabled);
    }
    imgHead->setPixmap(head);

    const QString photo = c.UserPhoto.trimmed();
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
    if (m_viewReady)
        return;
    applyColours();
    // The view is ready once shown: the pending notice and the unread rows come now.
    m_viewReady = true;
    m_session.chat().setViewReady(m_mac);
    emit shownAt(this);
}

void TfrmTalk::closeEvent(QCloseEvent *e)
{
    if (pnlFiles->receiving()) {
        if (!ShowMessageBox(QStringLiteral("您正在接收文件，关闭将终止接收，确定关闭？"), QStringLiteral("询问"),
                            IconQuestion, ButtonsOkCancel)) {
            e->ignore();
            return;
        }
        m_session.offers().Interrupt(m_mac, false);
    }
    tmrShake.stop();
    if (m_shakeMoves > 0)
        move(m_shakeOrigin);
    m_shakeMoves = 0;
    m_balloon->HideBalloon();
    ActivateNextWindow(this);
    e->accept();
    emit closed(m_mac);
}

void TfrmTalk::dragEnterEvent(QDragEnterEvent *e)
{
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

bool TfrmTalk::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == edtSendMsg->viewport() && pnlFiles->sendList()->TakeDrop(event))
        return true;
    if (m_composer->filterKey(watched, event))
        return true;
    if (event->type() == QEvent::MouseButtonRelease && (watched == lvUserInfo || watched == lbUserName) &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        lvUserInfoClick();
        return true;
    }
    const bool inside = watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this;
    if (inside && event->type() == QEvent::MouseButtonPress)
        m_balloon->HideBalloon();
    // Esc anywhere in the window closes it, whichever control has the focus.
    if (inside && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- sending ---------------------------------------------------------------------

void TfrmTalk::showBalloon(QWidget *at, const QString &text)
{
    const QPoint point = at->mapToGlobal(QPoint(at->width() / 2, 0));
    m_balloon->ShowBalloon(point, kBalloonOffset, QIcon(QStringLiteral(":/icons/dialog/1.png")), text);
}

void TfrmTalk::btnSendClick()
{
    const TUserObject *peer = m_session.roster().user(m_mac);
    if (!peer || !peer->online) {
        showBalloon(btnSend, kOffline);
        return;
    }
    // Offers go before the typed message; with them an empty message is no error.
    bool offered = false;
    if (!pnlFiles->sendList()->items().isEmpty() &&
        m_session.offers().OfferTo(m_mac, pnlFiles->sendList()->items()) == TFileOffers::OfferResult::Sent) {
        pnlFiles->sendList()->clearItems();
        offered = true;
    }
    switch (m_session.chat().SendChat(m_mac, m_composer->prepare(), m_composer->fontBlock())) {
    case TChatService::SendResult::Sent:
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
        break;
    }
}

int TfrmTalk::sendMode() const
{
    return m_composer->sendMode();
}

void TfrmTalk::SetSendMode(int mode)
{
    mode = mode == EnterSends ? EnterSends : CtrlEnterSends;
    for (TfrmTalk *w : openWindows()) {
        w->nCEnter->setChecked(mode == CtrlEnterSends);
        w->nEnter->setChecked(mode == EnterSends);
        w->m_composer->setSendMode(mode);
    }
    nCEnter->setChecked(mode == CtrlEnterSends);
    nEnter->setChecked(mode == EnterSends);
    m_composer->setSendMode(mode);
    SysInfo.S_SendType = mode;
    m_session.store().SaveSendType(mode);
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
    m_composer->showFaces(pnlInput->mapToGlobal(QPoint(0, 0)).y());
}

void TfrmTalk::btnPictrueClick()
{
    m_composer->choosePicture();
}

// ---- shake -----------------------------------------------------------------------

void TfrmTalk::btnGlintClick()
{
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
    const auto step = [random] { return int(random->bounded(4)) * (random->bounded(2) ? 1 : -1); };
    m_shakeOffset += QPoint(step(), step());
    move(m_shakeOrigin + m_shakeOffset);
    if (--m_shakeMoves > 0)
        return;
    tmrShake.stop();
    move(m_shakeOrigin);
}

// ---- history ---------------------------------------------------------------------

void TfrmTalk::showHistoryPanel(bool shown)
{
    const bool changed = shown != m_historyShown;
    m_historyShown = shown;
    pnlHistory->setVisible(shown);
    updateSidePanels();
    btnTalkHistory->setChecked(shown);
    if (changed) {
        const int difference = kHistoryPanelWidth - kInfoPanelWidth;
        resize(width() + (shown ? difference : -difference), height());
    }
    if (shown && changed) {
        const QSignalBlocker block(dtpDate);
        dtpDate->setDate(TDateTime::now().toDateTime().date());
        dtpDateChange();
    }
}

// The file panels take the place of the colleague's details while they hold anything.
void TfrmTalk::updateSidePanels()
{
    const bool files = !m_historyShown && pnlFiles->hasContent();
    pnlFiles->setVisible(files);
    pnlUserInfo->setVisible(!m_historyShown && !files);
}

void TfrmTalk::dtpDateChange()
{
    wbHistory->clearView();
    lbPage->setText(QStringLiteral("第0页/共0页"));
    m_history->loadDay(dtpDate->date());
    showPageLabel();
}

void TfrmTalk::showPageLabel()
{
    lbPage->setText(m_history->pageLabel());
}

} // namespace qor
