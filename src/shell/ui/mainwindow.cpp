// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui/mainwindow.h"

#include "about/ui/aboutbox.h"
#include "capture/ui/copyscreen.h"
#include "common/datafolders.h"
#include "conversations/core/fileoffers.h"
#include "conversations/core/preparedatafolders.h"
#include "conversations/core/unreadqueue.h"
#include "conversations/ui/chatcomposer.h"
#include "conversations/ui/groupsendwindow.h"
#include "conversations/ui/talkwindow.h"
#include "desktop/ui/mydesk.h"
#include "directory/ui/agentpage.h"
#include "directory/ui/phonebookpage.h"
#include "history/ui/msgmanage.h"
#include "peers/core/peerrecords.h"
#include "platform/hotkeys.h"
#include "platform/networkidentity.h"
#include "settings/ui/autostart.h"
#include "settings/ui/systemsetup.h"
#include "sharing/ui/sharewindow.h"
#include "shell/ui/chatwiring.h"
#include "shell/ui/framebehaviour.h"
#include "shell/ui/friendtree.h"
#include "shell/ui/groupcommands.h"
#include "shell/ui/grouptree.h"
#include "shell/ui/owncard.h"
#include "shell/ui/recentcontacts.h"
#include "shell/ui/searchbox.h"
#include "shell/ui/sidebuttons.h"
#include "shell/ui/trayicon.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "tools/ui/facepicker.h"
#include "update/core/updateservice.h"
#include "widgets/friendinfo.h"
#include "widgets/headimages.h"
#include "widgets/msgdlg.h"
#include "widgets/popupnotice.h"
#include "widgets/theme.h"
#include "widgets/windowplacement.h"

#include "qorresources.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

// Messages below warning level are off by default, so the qCInfo lines in this file appear only
// when the qor.app category is enabled.
Q_LOGGING_CATEGORY(lcMainWindow, "qor.app", QtWarningMsg)

namespace qor {

// The same title is used for the window, the tray hint, the head label, the chat wiring and the
// quit questions.
const QString kApplicationTitle = QStringLiteral("Orvane");

// A frameless top-level window. All widgets, menus and helper windows are built during
// construction through FormCreate.
TfrmAO::TfrmAO(TQorClient &session, const TfrmAOOptions &options, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_session(session), m_dm(session.store()),
      m_options(options)
{
    setObjectName(QStringLiteral("frmAO"));
    FormCreate();
}

// FormDestroy is guarded by m_destroyed, so after EndSession this call does nothing.
TfrmAO::~TfrmAO()
{
    FormDestroy();
}

bool TfrmAO::engineRunning() const
{
    // The engine result is converted to bool.
    return m_session.engine();
}

// ---- creation ------------------------------------------------------------------

void TfrmAO::FormCreate()
{
    initResources();
    m_firstShowDone = false;
    m_endingSession = false;
    // The tray icon exists from the start, but its handlers stay detached until SessionStarted
    // succeeds.
    m_tray = new TTrayIcon(this);
    m_tray->setHandlersAttached(false);

    // The store is open and the settings are loaded: the session did that before the window.
    PrepareDataFolders();
    // The emoticon picker scans the custom faces now, before any chat window adds one.
    TFrmFace::instance();

    setWindowTitle(kApplicationTitle);
    m_tray->setHint(kApplicationTitle);
    setWindowFlag(Qt::WindowStaysOnTopHint, SysInfo.S_IsOnTop);
    setWindowColour({theme::kFrame.red(), theme::kFrame.green(), theme::kFrame.blue()});

    // The autostart entry is written only when a program path was passed in the options.
    if (SysInfo.S_AutoRun && !m_options.program.isEmpty())
        writeAutostartEntry(m_options.program); // a failure is ignored

    // The head images must exist before buildWidgets, because the trees, the own card and the chat
    // wiring all take *m_heads.
    m_heads = std::make_unique<THeadImages>(m_session.heads());

    // Widgets (trees, own card) before the roster, so they see it being loaded.
    buildWidgets();
    buildMenus();
    // Before the session starts, so the unread conversations found at start reach the tray.
    m_chat = new TChatWiring(m_session, *m_heads, *m_tray, kApplicationTitle, this);
    connect(this, &TfrmAO::chatRequested, m_chat, [this](const QString &mac) { m_chat->OpenChat(mac); });
    connect(this, &TfrmAO::groupChatRequested, m_chat, [this](const QString &id) { m_chat->OpenGroupChat(id); });
    m_groupSend = std::make_unique<TfrmGroupSend>(m_session, *m_heads);
    m_msgManage = std::make_unique<TFrm_MsgManage>(m_session, *m_heads);
    m_share = std::make_unique<TFrm_Share>(m_session);
    m_about = std::make_unique<TAboutBox>();
    // The side-button order saved in the store is applied here; changes are written back through
    // orderChanged in buildWidgets.
    QString layout;
    m_dm.GetWindowLayout(layout);
    m_side->arrange(layout);
}

void TfrmAO::SessionStarted(TQorClient::Failure failure)
{
    // On an identity failure the user is told, m_terminate is set, and nothing below runs: no tray
    // handlers, no hot keys, no label updates and no event filter.
    if (failure == TQorClient::Failure::Identity) {
        ShowMessageBox(TQorClient::failureText(TQorClient::Failure::Identity), QStringLiteral("提示"), IconInformation,
                       ButtonsOk);
        m_terminate = true;
        return;
    }
    attachUpdatePrompts();
    m_tray->setHandlersAttached(true);
    connect(m_tray, &TTrayIcon::doubleClicked, this, [this] {
        // While a message box is open the double click is ignored; otherwise the first pending
        // conversation is opened if there is one.
        if (MessageBoxOpen() || m_chat->openFirstPending())
            return;
        // Without pending conversations: back to the screen, at its docked edge.
        nShowFrmClick();
        if (m_frame->docked())
            m_frame->place(dockedPosition(m_frame->docked(), true, geometry(), m_frame->screenRect()));
    });
    connect(m_tray, &TTrayIcon::rightClicked, this, [this] {
        if (!MessageBoxOpen())
            prepareMainMenu(MenuUse::Tray)->popup(QCursor::pos());
    });

    // RegisterHotKeys: once, with the settings of this start; a key that cannot
    // be registered simply does nothing.
    enum { MsgHotKey = 1, ScreenShotHotKey = 2 };
    // Hot key ids 1 and 2 are only compared in the activated handler below; a zero setting
    // registers nothing.
    m_hotKeys = new platform::THotKeys(this);
    if (SysInfo.S_MsgHotKey)
        m_hotKeys->RegisterHotKey(MsgHotKey, SysInfo.S_MsgHotKey);
    if (SysInfo.S_ScreenShot)
        m_hotKeys->RegisterHotKey(ScreenShotHotKey, SysInfo.S_ScreenShot);
    connect(m_hotKeys, &platform::THotKeys::activated, this, [this](int id) {
        if (id == MsgHotKey)
            emit m_tray->doubleClicked(); // acts exactly as the tray icon's double click
        else
            emit screenshotRequested();
    });
    // The screenshot hot key: the picture goes to the program's window active at
    // that moment when it is a chat window; always to the clipboard and Temp.
    connect(this, &TfrmAO::screenshotRequested, this, [this] {
        // The window active at the moment of the key press is captured before the delay. Because
        // it is a QPointer, it becomes null if that window closes during the 200 ms wait.
        const QPointer<QWidget> active = QApplication::activeWindow();
        QTimer::singleShot(200, this, [this, active] {
            // The composer is also held as a QPointer, so the finished capture is inserted only if
            // that chat composer still exists.
            const QPointer<TChatComposer> composer = active ? active->findChild<TChatComposer *>() : nullptr;
            TCopyScreenForm::start(active, m_session.identity().macKey, [composer](const QString &file) {
                if (composer)
                    composer->insertCapturedPicture(file);
            });
        });
    });

    // Label updates stay off until here, so onlineCountChanged signals during startup do not
    // change the label.
    m_labelUpdates = true;
    updateFriendLabel(m_session.roster().onlineCount());
    m_ownCard->showOwnCard();
    m_tray->setStatus(m_session.ownCard().status());
    // The application-wide filter feeds eventFilter with every mouse press; FormDestroy removes
    // it.
    qApp->installEventFilter(this);
}

void TfrmAO::attachUpdatePrompts()
{
    TUpdateService &update = m_session.update();
    TUpdateService::Hooks hooks;
    // The update service asks and informs through the program's message boxes; ask returns the
    // OK/Cancel answer.
    hooks.ask = [](const QString &text) {
        return ShowMessageBox(text, QStringLiteral("询问"), IconQuestion, ButtonsOkCancel);
    };
    hooks.inform = [](const QString &text) {
        ShowMessageBox(text, QStringLiteral("提示"), IconInformation, ButtonsOk);
    };
    hooks.bringToFront = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                w->raise();
    };
    update.setHooks(hooks);
    connect(&update, &TUpdateService::quitRequested, this, [this] {
        // m_updating makes FormCloseQuery accept without any questions, so the close for an update
        // is never held up.
        m_updating = true;
        close();
    });
}

void TfrmAO::buildWidgets()
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);
    resize(270, 632);
    setMinimumSize(278, 600);
    resize(278, 632); // the designed client width is below the minimum; the minimum wins
    setAttribute(Qt::WA_StyledBackground);

    // The frame behaviour object is used below for placing, docking, resize zones, dragging and
    // the auto-hide timer.
    m_frame = new TFrameBehaviour(this);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    pnlHead = new QWidget(this);
    pnlHead->setObjectName(QStringLiteral("pnlHead"));
    pnlHead->setFixedHeight(30);
    pnlHead->setAttribute(Qt::WA_StyledBackground);
    m_title = new QLabel(pnlHead);
    m_title->setObjectName(QStringLiteral("lbTitle"));
    m_title->setText(kApplicationTitle);
    auto *logo = new QLabel(pnlHead);
    logo->setPixmap(
        QPixmap(QStringLiteral(":/icons/qor.png")).scaled(18, 18, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    logo->setAttribute(Qt::WA_TransparentForMouseEvents);
    bmpbtnMini = new QToolButton(pnlHead);
    bmpbtnMini->setObjectName(QStringLiteral("bmpbtnMini"));
    bmpbtnMini->setText(QStringLiteral("–"));
    bmpbtnMini->setToolTip(QStringLiteral("最小化"));
    bmpbtnClose = new QToolButton(pnlHead);
    bmpbtnClose->setObjectName(QStringLiteral("bmpbtnClose"));
    bmpbtnClose->setText(QStringLiteral("×"));
    bmpbtnClose->setToolTip(QStringLiteral("关闭"));
    for (QToolButton *b : {bmpbtnMini, bmpbtnClose}) {
        b->setAutoRaise(true);
        b->setFixedSize(24, 22);
    }
    auto *head = new QHBoxLayout(pnlHead);
    head->setContentsMargins(8, 0, 4, 0);
    head->setSpacing(4);
    head->addWidget(logo);
    head->addWidget(m_title);
    head->addStretch(1);
    head->addWidget(bmpbtnMini);
    head->addWidget(bmpbtnClose);
    connect(bmpbtnMini, &QToolButton::clicked, this, &TfrmAO::hideToTray);
    connect(bmpbtnClose, &QToolButton::clicked, this, [this] {
        // With S_IsCloseMin on, the close button quits through close(), which asks first; with it
        // off, the button only hides the window to the tray.
        if (SysInfo.S_IsCloseMin)
            close();
        else
            hideToTray();
    });
    root->addWidget(pnlHead);

    m_ownCard = new TOwnCardHeader(m_session, *m_heads, this);
    root->addWidget(m_ownCard);
    // A click on the own head opens the system setup window.
    connect(m_ownCard, &TOwnCardHeader::headClicked, this, [this] { systemSetup().open(); });

    pnlBody = new QWidget(this);
    pnlBody->setObjectName(QStringLiteral("pnlBody"));
    pnlBody->setAttribute(Qt::WA_StyledBackground);

    // The friend tree is created without a parent because the search box needs it now; it is
    // reparented when added to m_friendViews further down.
    tvMyFriend = new TFriendTree(m_session, *m_heads);
    m_search = new TFriendSearch(m_session, *tvMyFriend, this, this);
    m_search->setObjectName(QStringLiteral("pnlSearch"));
    m_search->setAttribute(Qt::WA_StyledBackground);
    m_search->box()->setFixedHeight(17);
    root->addWidget(m_search);

    auto *body = new QHBoxLayout(pnlBody);
    body->setContentsMargins(2, 2, 0, 2);
    body->setSpacing(2);
    m_side = new TSideButtons(pnlBody);
    body->addWidget(m_side);
    m_pages = new QStackedWidget(pnlBody);
    m_pages->setObjectName(QStringLiteral("pcPages"));
    body->addWidget(m_pages, 1);
    // A 4-pixel zone on the right edge of the body, used for resizing.
    auto *rightZone = new TResizeZone(*m_frame, QStringLiteral("imgBodyRight"), pnlBody);
    rightZone->setFixedWidth(4);
    body->addWidget(rightZone);
    root->addWidget(pnlBody, 1);

    // Pages are appended in creation order, giving indices 0 friends, 1 groups, 2 desk, 3 agent
    // and 4 phone book; pressSideButton switches by those indices.
    auto makePage = [this](const QString &name) {
        auto *page = new QWidget;
        page->setObjectName(name);
        page->setAttribute(Qt::WA_StyledBackground);
        auto *l = new QVBoxLayout(page);
        l->setContentsMargins(1, 1, 1, 1);
        l->setSpacing(0);
        m_pages->addWidget(page);
        return page;
    };
    pnlFriend = makePage(QStringLiteral("pnlFriend"));
    lbMyFriend = new QLabel(pnlFriend);
    lbMyFriend->setObjectName(QStringLiteral("lbMyFriend"));
    lbMyFriend->setTextFormat(Qt::PlainText);
    lbMyFriend->setContentsMargins(4, 3, 4, 3);
    m_friendViews = new QStackedWidget(pnlFriend);
    tvMyHotFriend = new TRecentContacts(m_session, *m_heads);
    m_friendViews->addWidget(tvMyFriend);
    m_friendViews->addWidget(tvMyHotFriend);
    pnlFriend->layout()->addWidget(lbMyFriend);
    pnlFriend->layout()->addWidget(m_friendViews);
    QWidget *pnlGroup = makePage(QStringLiteral("pnlGroup"));
    tvMyGroup = new TGroupTree(m_session, *m_heads, pnlGroup);
    pnlGroup->layout()->addWidget(tvMyGroup);
    // The group commands insert their create button at the top of pnlGroup's vertical layout,
    // above the group tree.
    m_groupCommands = new TGroupCommands(m_session, *tvMyGroup, pnlGroup, this,
                                         [this](const QStringList &macs) { nGroupSendClick(macs); });
    makePage(QStringLiteral("pnlDesk"))->layout()->addWidget(new TMyDesk(m_session.shortcuts()));
    makePage(QStringLiteral("pnlAgent"))->layout()->addWidget(new TAgentPage(m_session.directory()));
    m_phoneBook = new TPhoneBookPage(m_session.directory());
    makePage(QStringLiteral("pnlPhoneBook"))->layout()->addWidget(m_phoneBook);

    pnlStatus = new QWidget(this);
    pnlStatus->setObjectName(QStringLiteral("pnlStatus"));
    pnlStatus->setFixedHeight(30);
    pnlStatus->setAttribute(Qt::WA_StyledBackground);
    lbIP = new QLabel(pnlStatus);
    lbIP->setObjectName(QStringLiteral("lbIP"));
    lbIP->setTextFormat(Qt::PlainText);
    btn7 = new QToolButton(pnlStatus);
    btn7->setObjectName(QStringLiteral("btn7"));
    btn7->setIcon(QIcon(QStringLiteral(":/icons/qor.png")));
    btn7->setText(QStringLiteral("菜单"));
    btn7->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btn7->setAutoRaise(true);
    // An 8×8 grip in the bottom-right corner of the status bar, used for resizing.
    auto *grip = new TResizeZone(*m_frame, QStringLiteral("Image14"), pnlStatus);
    grip->setFixedSize(8, 8);
    auto *status = new QHBoxLayout(pnlStatus);
    status->setContentsMargins(4, 0, 0, 0);
    status->setSpacing(4);
    status->addWidget(btn7);
    status->addWidget(lbIP, 1);
    status->addWidget(grip, 0, Qt::AlignBottom | Qt::AlignRight);
    root->addWidget(pnlStatus);
    connect(btn7, &QToolButton::clicked, this, [this] {
        // The menu opens above the button: its top edge is the button's top edge moved up by the
        // menu's height. pmSetMenu comes from buildMenus, which runs before any click can reach
        // this handler.
        prepareMainMenu(MenuUse::MainButton)
            ->popup(btn7->mapToGlobal(QPoint(0, 0)) - QPoint(0, pmSetMenu->sizeHint().height()));
    });

    connect(m_side, &TSideButtons::pressed, this, &TfrmAO::pressSideButton);
    connect(m_side, &TSideButtons::orderChanged, this, [this](const QString &text) { m_dm.SaveWindowLayout(text); });
    connect(&m_session.roster(), &TRoster::onlineCountChanged, this, &TfrmAO::updateFriendLabel);
    connect(&m_session.presence(), &TPresence::refreshStarted, this, [this] {
        // During a refresh the label is frozen at one online user (oneself); refreshFinished turns
        // updates back on and shows the final count.
        m_labelUpdates = false;
        m_onlineCount = 1;
        if (m_side->current() == TSideButtons::MyFriends)
            lbMyFriend->setText(QStringLiteral("我的好友(在线人数: 1)"));
    });
    connect(&m_session.presence(), &TPresence::refreshFinished, this, [this] {
        m_labelUpdates = true;
        updateFriendLabel(m_session.roster().onlineCount());
    });
    // The presence service only emits these with S_LoginOutMsg on.
    connect(&m_session.presence(), &TPresence::notice, this, [this](const QString &title, const QString &text) {
        // A presence notice's click only closes it.
        m_chat->popup().ShowPopUp(title, text, TUnreadQueue::popupSeconds(), QStringLiteral("3"), 3);
    });
    connect(&m_session.ownCard(), &TOwnCard::statusChanged, this, [this](int s) { m_tray->setStatus(s); });
    // A friend picked in the search switches to the friend page, selects the friend's node if the
    // friend is in the tree, and opens the chat.
    connect(m_search, &TFriendSearch::friendChosen, this, [this](const QString &mac) {
        m_side->press(TSideButtons::MyFriends);
        if (QTreeWidgetItem *node = tvMyFriend->userNode(mac))
            tvMyFriend->setCurrentItem(node);
        emit chatRequested(mac);
    });
    connect(m_search, &TFriendSearch::contactChosen, this, [this](int empId) {
        m_side->press(TSideButtons::PhoneBook);
        m_phoneBook->selectContact(empId);
        m_phoneBook->tree()->setFocus();
    });
    // Right-clicks on all three trees go to treeMenu, which also receives the tree to tell them
    // apart.
    for (auto *tree : std::initializer_list<QTreeWidget *>{tvMyFriend, tvMyGroup, tvMyHotFriend})
        connect(tree, &QWidget::customContextMenuRequested, this, [this, tree](const QPoint &p) { treeMenu(tree, p); });
    connect(tvMyFriend, &TFriendTree::chatRequested, this, &TfrmAO::chatRequested);
    connect(tvMyHotFriend, &TRecentContacts::chatRequested, this, &TfrmAO::chatRequested);
    connect(tvMyHotFriend, &TRecentContacts::groupChatRequested, this, &TfrmAO::groupChatRequested);
    connect(tvMyGroup, &TGroupTree::groupChatRequested, this, &TfrmAO::groupChatRequested);
    connect(tvMyGroup, &TGroupTree::chatRequested, this, &TfrmAO::chatRequested);
}

void TfrmAO::buildMenus()
{
    pmSetMenu = new QMenu(this);
    pmSetMenu->setObjectName(QStringLiteral("pmSetMenu"));
    nShowFrm = pmSetMenu->addAction(QStringLiteral("打开窗口"), this, &TfrmAO::nShowFrmClick);
    nShowFrm->setObjectName(QStringLiteral("nShowFrm"));
    // m_separators holds, in order, the separator after "open window", the one after the
    // recent-contacts submenu, and the one before exit; prepareMainMenu uses entries 0 and 2.
    m_separators << pmSetMenu->addSeparator();
    pmSetMenu->addMenu(tvMyHotFriend->menu());
    m_separators << pmSetMenu->addSeparator();
    nRefresh = pmSetMenu->addAction(QStringLiteral("刷新"), this, &TfrmAO::refreshCommand);
    nRefresh->setObjectName(QStringLiteral("nRefresh"));
    nExpandAll = pmSetMenu->addAction(QStringLiteral("全部展开"), this, [this] {
        tvMyFriend->setAllExpanded(true);
        tvMyGroup->setAllExpanded(true);
    });
    nCollapseAll = pmSetMenu->addAction(QStringLiteral("全部收起"), this, [this] {
        tvMyFriend->setAllExpanded(false);
        tvMyGroup->setAllExpanded(false);
    });
    nMsgManage = pmSetMenu->addAction(QStringLiteral("消息管理器"), this, [this] { m_msgManage->showManager(); });
    nMsgManage->setObjectName(QStringLiteral("nMsgManage"));
    nFileShare = pmSetMenu->addAction(QStringLiteral("文件共享"), this, [this] { m_share->showShare(); });
    nFileShare->setObjectName(QStringLiteral("nFileShare"));
    nSetup = pmSetMenu->addAction(QStringLiteral("系统设置"), this, [this] { systemSetup().open(); });
    nSetup->setObjectName(QStringLiteral("nSetup"));
    N1 = pmSetMenu->addAction(QStringLiteral("更新"), this, [this] { m_session.update().checkFromMenu(); });
    N1->setObjectName(QStringLiteral("N1"));
    nHelp = pmSetMenu->addAction(QStringLiteral("在线帮助"), this, [] { QDesktopServices::openUrl(onlineHelpPage()); });
    nHelp->setObjectName(QStringLiteral("nHelp"));
    nAbout = pmSetMenu->addAction(QStringLiteral("关于我们"), this, [this] {
        m_about->show();
        m_about->raise();
        m_about->activateWindow();
    });
    nAbout->setObjectName(QStringLiteral("nAbout"));
    m_separators << pmSetMenu->addSeparator();
    // Exit goes through close(), so it takes the same questions and shutdown path as a close
    // event.
    nExit = pmSetMenu->addAction(QStringLiteral("退出"), this, &QWidget::close);
    nExit->setObjectName(QStringLiteral("nExit"));

    // The group items belong to the group windows.
    pmFriendMenu = new QMenu(this);
    pmFriendMenu->setObjectName(QStringLiteral("pmFriendMenu"));
    // The friend-menu actions use m_menuUser and m_menuGroupKeys, which treeMenu fills just before
    // the menu pops up.
    nChat = pmFriendMenu->addAction(QStringLiteral("聊天"), this, [this] { emit chatRequested(m_menuUser); });
    nChat->setObjectName(QStringLiteral("nChat"));
    nFriendInfo = pmFriendMenu->addAction(QStringLiteral("好友信息"), this, [this] {
        if (const TUserObject *u = m_session.roster().user(m_menuUser))
            TfrmFriendInfo::showFor(u->card);
    });
    nFriendInfo->setObjectName(QStringLiteral("nFriendInfo"));
    nTalkHistory =
        pmFriendMenu->addAction(QStringLiteral("聊天记录"), this, [this] { m_chat->OpenChatHistory(m_menuUser); });
    nTalkHistory->setObjectName(QStringLiteral("nTalkHistory"));
    nGroupSend =
        pmFriendMenu->addAction(QStringLiteral("群发文件"), this, [this] { nGroupSendClick(m_menuGroupKeys); });
    nGroupSend->setObjectName(QStringLiteral("nGroupSend"));

    tmrPopUp.setObjectName(QStringLiteral("tmrPopUp"));
    // The menu is shown from this 10 ms single-shot timer after the right-click handling has
    // returned, and only if at least one of its actions is visible, so an all-hidden menu never
    // appears as an empty box.
    tmrPopUp.setInterval(10);
    tmrPopUp.setSingleShot(true);
    connect(&tmrPopUp, &QTimer::timeout, this, [this] {
        if (!m_popUpMenu)
            return;
        const QList<QAction *> actions = m_popUpMenu->actions();
        if (std::any_of(actions.begin(), actions.end(), [](const QAction *a) { return a->isVisible(); }))
            m_popUpMenu->popup(m_popUpPos);
    });
}

// Tray use shows "open window" and its separator and hides refresh, expand all and collapse all;
// the main button reverses that; tree empty space is like the main button but also hides exit and
// its separator.
QMenu *TfrmAO::prepareMainMenu(MenuUse use)
{
    const bool tray = use == MenuUse::Tray;
    nShowFrm->setVisible(tray);
    m_separators.at(0)->setVisible(tray);
    nRefresh->setVisible(!tray);
    nExpandAll->setVisible(!tray);
    nCollapseAll->setVisible(!tray);
    nExit->setVisible(use != MenuUse::TreeSpace);
    nHelp->setVisible(!onlineHelpPage().isEmpty()); // no page configured: nothing to open
    m_separators.at(2)->setVisible(use != MenuUse::TreeSpace);
    return pmSetMenu;
}

void TfrmAO::popUpLater(QMenu *menu)
{
    m_popUpMenu = menu;
    // The cursor position is taken now, not when the timer fires.
    m_popUpPos = QCursor::pos();
    tmrPopUp.start();
}

void TfrmAO::treeMenu(QWidget *tree, const QPoint &pos)
{
    auto *view = static_cast<QTreeWidget *>(tree);
    const QTreeWidgetItem *node = view->itemAt(pos);
    // The group tree always gets the group menu, even for empty space, where only the create and
    // browse items remain visible.
    if (tree == tvMyGroup) {
        popUpLater(m_groupCommands->prepareMenu(node));
        return;
    }
    // Empty space on the friend or recent tree shows the main menu without exit.
    if (!node) {
        popUpLater(prepareMainMenu(MenuUse::TreeSpace));
        return;
    }
    m_menuUser.clear();
    // Only a user node of the friend tree or a non-group row of the recent list sets m_menuUser;
    // folders and group rows leave it empty.
    if (tree == tvMyFriend && node->data(0, TFriendTree::KindRole).toInt() == TFriendTree::UserNode)
        m_menuUser = node->data(0, TFriendTree::KeyRole).toString();
    else if (tree == tvMyHotFriend && !node->data(0, TRecentContacts::IsGroupRole).toBool())
        m_menuUser = node->data(0, TRecentContacts::KeyRole).toString();
    // The user items only over a colleague other than oneself.
    const bool user = !m_menuUser.isEmpty() && m_menuUser != m_session.identity().macKey;
    for (QAction *a : {nChat, nFriendInfo, nTalkHistory})
        a->setVisible(user);
    // On the friend page: the user of a node, or every user of a department
    // folder. The group page pre-selects a group's members when groups come.
    m_menuGroupKeys.clear();
    // Example: a department folder with 3 online colleagues yields 3 keys. On the recent list the
    // keys stay empty and group send is hidden, so a right-click on a group row there shows no
    // visible action and the timer does not pop the menu up.
    if (tree == tvMyFriend) {
        if (node->data(0, TFriendTree::KindRole).toInt() == TFriendTree::UserNode)
            m_menuGroupKeys << node->data(0, TFriendTree::KeyRole).toString();
        else
            for (int i = 0; i < node->childCount(); ++i)
                m_menuGroupKeys << node->child(i)->data(0, TFriendTree::KeyRole).toString();
    }
    nGroupSend->setVisible(tree == tvMyFriend);
    popUpLater(pmFriendMenu);
}

TfrmSystemSetup &TfrmAO::systemSetup()
{
    // Created on first use and reused afterwards; it takes the program path, as the autostart
    // entry does.
    if (!m_setup)
        m_setup = std::make_unique<TfrmSystemSetup>(m_session, *m_heads, m_options.program);
    return *m_setup;
}

void TfrmAO::nGroupSendClick(const QStringList &macs)
{
    // The window is shown first and then preselects the given users.
    showPlaced(*m_groupSend);
    m_groupSend->PreselectUsers(macs);
}

void TfrmAO::refreshCommand()
{
    const int page = m_side->current();
    // The friend, recent and group pages refresh presence, the desk page reloads its shortcuts,
    // and the other pages do nothing.
    if (page == TSideButtons::MyFriends || page == TSideButtons::RecentFriends || page == TSideButtons::MyGroups)
        m_session.presence().Refresh();
    else if (page == TSideButtons::MyDesktop)
        m_session.shortcuts().LoadShortcuts();
}

void TfrmAO::updateFriendLabel(int count)
{
    // While frozen by a refresh or before the session has started, a new count is dropped and not
    // even stored.
    if (!m_labelUpdates)
        return;
    m_onlineCount = count;
    // The count is stored on every page, but the label is left alone on the recent page, where it
    // shows a different caption.
    if (m_side->current() != TSideButtons::RecentFriends)
        lbMyFriend->setText(QStringLiteral("我的好友(在线人数: %1)").arg(count));
}

void TfrmAO::pressSideButton(int id)
{
    if (m_side->current() != id) {
        // The second entry does the switching only if press() has already made id the current
        // button when it emits pressed.
        m_side->press(id); // comes back here through the pressed signal
        return;
    }
    switch (id) {
    case TSideButtons::MyFriends:
        m_pages->setCurrentWidget(pnlFriend);
        m_friendViews->setCurrentWidget(tvMyFriend);
        // The stored count is used, because the label showed the recent caption while that page
        // was open.
        lbMyFriend->setText(QStringLiteral("我的好友(在线人数: %1)").arg(m_onlineCount));
        break;
    case TSideButtons::RecentFriends:
        m_pages->setCurrentWidget(pnlFriend);
        m_friendViews->setCurrentWidget(tvMyHotFriend);
        lbMyFriend->setText(QStringLiteral("最近联系的好友"));
        break;
    case TSideButtons::MyGroups:
        // These indices follow the order in which makePage added the pages.
        m_pages->setCurrentIndex(1);
        break;
    case TSideButtons::MyDesktop:
        m_pages->setCurrentIndex(2);
        break;
    case TSideButtons::Extensions:
        m_pages->setCurrentIndex(3);
        break;
    case TSideButtons::PhoneBook:
        m_pages->setCurrentIndex(4);
        break;
    default:
        break;
    }
}

void TfrmAO::applyColours()
{
    const QString list = theme::kList.name();
    const QString border = theme::kBorder.name();
    // %1 is the frame colour, %2 the content colour, %3 the list colour and %4 the border colour.
    setStyleSheet(
        QStringLiteral(
            "#frmAO { background: %1; }"
            "#pnlHead, #pnlStatus, #pnlBody { background: %1; }"
            "#pnlSelf, #pnlSearch { background: %2; }"
            "#pnlFriend, #pnlGroup, #pnlDesk, #pnlAgent, #pnlPhoneBook { background: %3; border: 1px solid %4; }"
            "#lbMyFriend { background: %2; }"
            "QTreeWidget#tvMyFriend, QTreeWidget#tvMyGroup, QTreeWidget#tvMyHotFriend, QLineEdit#edtUserSign"
            " { background: %3; border: none; }"
            "QTreeWidget#lvSearchResult { background: %3; border: 1px solid %4; }"
            "#lbTitle { color: white; font-weight: bold; }"
            "#bmpbtnMini, #bmpbtnClose { color: white; font-weight: bold; }")
            .arg(theme::kFrame.name(), theme::kContent.name(), list, border));
}

// ---- shown, announced ------------------------------------------------------------

void TfrmAO::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // The placement and setup in FormShow run only on the first show.
    if (!m_firstShowDone)
        FormShow();
}

void TfrmAO::FormShow()
{
    m_firstShowDone = true;
    // The rounded mask is made from the window size at the first show.
    setMask(roundedRegion(size()));
    m_search->box()->setFixedHeight(17);
    const QRect screen = m_frame->screenRect();
    // With S_IsMinRun the window starts off-screen at x = -1000; otherwise it sits 50 px from the
    // right edge, centred vertically. Example: a screen 1920 px wide at left 0 with width 278
    // gives x = 1592.
    const int left = SysInfo.S_IsMinRun ? -1000 : screen.left() + screen.width() - width() - 50;
    m_frame->place(QPoint(left, screen.top() + (screen.height() - height()) / 2));
    lbIP->setText(QStringLiteral("IP:") + m_session.identity().localIp);
    m_frame->setResizeAllowed(true);
    // Pressing the friends button shows the friend page through pressSideButton.
    m_side->press(TSideButtons::MyFriends);
    applyColours();
    m_ownCard->showOwnCard();
}

void TfrmAO::paintEvent(QPaintEvent *e)
{
    QWidget::paintEvent(e);
    if (!m_painted) {
        m_painted = true;
        qCInfo(lcMainWindow) << "painted";
        // Emitted once, on the first paint only.
        emit firstPainted();
    }
}

void TfrmAO::nShowFrmClick()
{
    const QRect screen = m_frame->screenRect();
    showNormal();
    QPoint p = pos();
    // An x of -1000 means the window is still at its hidden start position, so it gets the default
    // right-edge position.
    if (p.x() == -1000)
        p.setX(screen.left() + screen.width() - width() - 50);
    // The x is clamped onto the screen. Example: left 0, width 1920 and a window 278 wide give x
    // in [1, 1643]; y is kept at least one pixel below the top.
    p.setX(qBound(screen.left() + 1, p.x(), screen.left() + screen.width() + 1 - width()));
    p.setY(qMax(p.y(), screen.top() + 1));
    m_frame->place(p);
    // The frame's auto-hide timer is stopped when the window is shown this way.
    m_frame->autoHideTimer()->stop();
    raise();
    activateWindow();
    qCInfo(lcMainWindow).nospace() << "shown " << geometry().x() << ',' << geometry().y() << " visible=" << isVisible();
}

void TfrmAO::hideToTray()
{
    // Without an available tray icon the window is minimised, not hidden, so it can still be
    // reached.
    if (m_tray->available())
        hide();
    else
        showMinimized();
}

// ---- closing ---------------------------------------------------------------------

bool TfrmAO::FormCloseQuery()
{
    // A session end or an update quit closes without asking.
    if (m_endingSession || m_updating)
        return true;
    // Each chat window with files still to receive asks; any no keeps the program.
    bool asked = false;
    // Each chat window that is still receiving, or that has pending offers, asks once; a cancel
    // keeps the program. If at least one asked and all answered OK, the general question is
    // skipped.
    for (TfrmTalk *w : TfrmTalk::openWindows()) {
        const TFileOffers &offers = m_session.offers();
        if (!offers.receiving(w->mac()) && offers.offers(w->mac()).isEmpty())
            continue;
        asked = true;
        if (!ShowMessageBox(QStringLiteral("你还有文件未接收完成，确定退出“") + kApplicationTitle +
                                QStringLiteral("”?"),
                            QStringLiteral("询问"), IconQuestion, ButtonsOkCancel))
            return false;
    }
    return asked || ShowMessageBox(QStringLiteral("确定退出“") + kApplicationTitle + QStringLiteral("”?"),
                                   QStringLiteral("询问"), IconQuestion, ButtonsOkCancel);
}

void TfrmAO::FormClose()
{
    // Offline is broadcast only on a user close with the engine running, never during a session
    // end.
    if (!m_endingSession && m_session.engine())
        m_session.presence().BroadcastPresence(mtOffline, false);
}

void TfrmAO::closeEvent(QCloseEvent *e)
{
    // After a close has been accepted, further close events are accepted without asking; a refused
    // query rejects the event.
    if (m_closed || !FormCloseQuery()) {
        e->setAccepted(m_closed);
        return;
    }
    e->accept();
    acceptClose();
}

void TfrmAO::QuitWithoutAsking()
{
    // This skips every question; a second call, or a call after an accepted close, does nothing.
    if (!m_closed)
        acceptClose();
}

void TfrmAO::acceptClose()
{
    // m_closed is set first, so a close() re-entered from quitRequested is accepted without asking
    // again.
    m_closed = true;
    FormClose();
    emit quitRequested();
}

void TfrmAO::EndSession()
{
    // m_endingSession makes the close query accept and FormClose skip the offline broadcast;
    // teardown happens now, and the destructor's later call does nothing.
    m_endingSession = true;
    FormDestroy();
}

void TfrmAO::FormDestroy()
{
    if (m_destroyed)
        return;
    m_destroyed = true;
    // The filter is removed first, so no mouse presses reach mouseHook during teardown.
    qApp->removeEventFilter(this);
    m_chat->shutDown();
    m_groupSend->close();
    m_msgManage->close();
    m_share->hide();
    m_frame->autoHideTimer()->stop();
    tmrPopUp.stop();
    m_tray->setHandlersAttached(false);
    m_session.stop(false); // in reverse order; the store closes last
}

// ---- the mouse hook ----------------------------------------------------------------

bool TfrmAO::eventFilter(QObject *watched, QEvent *event)
{
    // Only mouse presses on widgets inside this window are handled.
    if (event->type() == QEvent::MouseButtonPress && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        if (w->window() == this)
            mouseHook(w, static_cast<QMouseEvent *>(event));
    }
    // The press is never consumed; the base class result is returned, so the target still gets it.
    return QWidget::eventFilter(watched, event);
}

void TfrmAO::mouseHook(QWidget *target, QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton && e->button() != Qt::RightButton)
        return;
    // A widget counts as hit when it is the target itself or an ancestor of it; a null widget
    // never does.
    const auto inside = [target](const QWidget *w) { return w && (target == w || w->isAncestorOf(target)); };
    // A press outside the search box and its result list hides the results.
    if (!inside(m_search) && !inside(m_search->results()))
        m_search->hideResults();
    if (m_ownCard->editingSignature() && !inside(m_ownCard->signatureEditor()))
        m_ownCard->endSignatureEdit();
    // Only a left press on the head panel or the title label starts a drag; the logo ignores mouse
    // events, so a press on it lands on pnlHead and drags too.
    if (e->button() == Qt::LeftButton && (target == pnlHead || target == m_title))
        m_frame->startDrag(e->globalPosition().toPoint());
}

} // namespace qor
