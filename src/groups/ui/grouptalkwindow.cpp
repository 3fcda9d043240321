// SPDX-License-Identifier: GPL-3.0-or-later
#include "groups/ui/grouptalkwindow.h"

#include "advert/ui/advertpanel.h"

#include "conversations/ui/chatcomposer.h"
#include "conversations/ui/chatpane.h"
#include "conversations/ui/conversationview.h"
#include "conversations/ui/historypanel.h"
#include "groups/core/groupchat.h"
#include "groups/ui/groupdialogs.h"
#include "peers/core/heads.h"
#include "peers/core/owncard.h"
#include "peers/core/roster.h"
#include "session/qorclient.h"
#include "store/sysinfo.h"
#include "widgets/balloonhint.h"
#include "widgets/builders.h"
#include "widgets/chatinputbox.h"
#include "widgets/headimages.h"
#include "widgets/windowfocus.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qor {

namespace {
// Balloon texts shown next to the send button when a send is refused.
const QString kLeft = QStringLiteral("你已退出该群，不能发送消息！");
const QString kTooLong = QStringLiteral("消息内容过长，请分多次发送！");
const QString kEmpty = QStringLiteral("消息内容不能为空！");
} // namespace

TfrmGroupTalk::TfrmGroupTalk(TQorClient &session, THeadImages &heads, const QString &groupId, TConversationModel *model,
                             QWidget *parent)
    : QWidget(parent, Qt::Window), m_session(session), m_heads(heads), m_groupId(groupId), m_model(model)
{
    setObjectName(QStringLiteral("frmGroupTalk"));
    // Closing deletes the window. Holders such as TGroupChatWindows keep a QPointer, which goes
    // null when that happens.
    setAttribute(Qt::WA_DeleteOnClose);
    trackWindowOrder();

    buildWidgets();
    resize(kWidth, kHeight);
    setMinimumSize(kMinWidth, kMinHeight);
    // The model is set only after buildWidgets has created m_pane.
    m_pane->view()->setModel(model);

    const TRoster &roster = session.roster();
    connect(&roster, &TRoster::memberAdded, this, &TfrmGroupTalk::memberAdded);
    connect(&roster, &TRoster::memberUpdated, this, &TfrmGroupTalk::memberUpdated);
    connect(&roster, &TRoster::memberRemoved, this, &TfrmGroupTalk::memberRemoved);
    connect(&roster, &TRoster::groupChanged, this, [this](const QString &id) {
        if (id == m_groupId)
            RefreshDetails();
    });
    // Avatar changes and the local user's own card changes refresh that user's member row, if the
    // user is listed. The own-card signal carries no MAC, so the local key is used.
    connect(&session.heads(), &THeads::headChanged, this, &TfrmGroupTalk::userRefreshed);
    connect(&session.ownCard(), &TOwnCard::ownCardChanged, this,
            [this] { userRefreshed(m_session.identity().macKey); });

    // Title, banner and announcement come first, then the member rows. The history panel starts
    // hidden, so the group panel shows.
    RefreshDetails();
    fillMembers();
    showHistoryPanel(false);
}

TfrmGroupTalk::~TfrmGroupTalk() = default;

// ---- layout --------------------------------------------------------------------

void TfrmGroupTalk::buildWidgets()
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(4, 0, 4, 4);
    root->setSpacing(2);
    root->addWidget(
        chatTopBar(this, "lbGroupName", &imgHead, &lbGroupName, new TAdvertPanel(m_session.adverts(), this)));
    imgHead->setPixmap(m_heads.large(THeads::kGroupImage));

    auto *body = new QHBoxLayout;
    body->setSpacing(4);
    root->addLayout(body, 1);

    m_pane = new TChatPane(m_session, this, kHeight);
    body->addWidget(m_pane, 1);
    // This caps what can be typed; SendChat can still answer TooLong for what composer->prepare()
    // builds from it.
    m_pane->box()->setMaxLength(kMaxTypedChars);
    QWidget *input = m_pane->inputPanel();
    btnGroupInfo = toolButton(input, "btnGroupInfo", QStringLiteral("群资料"), QStringLiteral("修改群资料"));
    btnGroupMember = toolButton(input, "btnGroupMember", QStringLiteral("群成员"), QStringLiteral("成员列表管理"));
    btnFileShare = toolButton(input, "btnFileShare", QStringLiteral("共享"), QStringLiteral("文件共享"));
    btnFileShare->setEnabled(false); // until a file sharing window exists
    for (QToolButton *b : {btnGroupInfo, btnGroupMember, btnFileShare})
        m_pane->addTool(b);

    pnlGroup = buildGroupPanel();
    // The history panel sits beside the group panel in the same row; updateSidePanels shows only
    // one of them at a time.
    pnlHistory =
        new THistoryPanel(m_session.store(), m_session.chat().htmlContext(), m_groupId, TDayHistory::Log::Group, this);
    body->addWidget(pnlGroup);
    body->addWidget(pnlHistory);
    // The panel's request carries no group, so it is re-emitted with this window's group ID.
    connect(pnlHistory, &THistoryPanel::msgManagerRequested, this, [this] { emit msgManagerRequested(m_groupId); });
    connect(btnFileShare, &QToolButton::clicked, this, &TfrmGroupTalk::fileShareRequested);

    connect(m_pane, &TChatPane::sendRequested, this, &TfrmGroupTalk::btnSendClick);
    connect(m_pane->historyButton(), &QToolButton::clicked, this, [this] { showHistoryPanel(!m_historyShown); });
    // Both buttons open the password dialog first, then the details or member dialog, modal over
    // this window.
    connect(btnGroupInfo, &QToolButton::clicked, this, [this] { ShowGroupDetails(m_session, m_groupId, this); });
    connect(btnGroupMember, &QToolButton::clicked, this, [this] { ShowGroupMembers(m_session, m_groupId, this); });
}

QWidget *TfrmGroupTalk::buildGroupPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlGroup"));
    // The width is fixed because showHistoryPanel resizes the window by the difference between
    // this width and the history panel's width.
    panel->setFixedWidth(kSidePanelWidth);
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(2);
    l->addWidget(plainLabel(panel, "lbGroupNote", QStringLiteral("群公告")));
    memGroupNote = new QPlainTextEdit(panel);
    memGroupNote->setObjectName(QStringLiteral("memGroupNote"));
    memGroupNote->setReadOnly(true);
    memGroupNote->setFixedHeight(110);
    l->addWidget(memGroupNote);

    lvGroupList = new QTreeWidget(panel);
    lvGroupList->setObjectName(QStringLiteral("lvGroupList"));
    lvGroupList->setHeaderLabels({QStringLiteral("用户名"), QStringLiteral("IP地址"), QStringLiteral("主机名")});
    lvGroupList->setRootIsDecorated(false);
    lvGroupList->setUniformRowHeights(true);
    lvGroupList->setColumnWidth(NameColumn, 62);
    lvGroupList->setColumnWidth(IpColumn, 76);
    lvGroupList->header()->setStretchLastSection(true);
    l->addWidget(lvGroupList, 1);
    connect(lvGroupList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row) {
        // The MAC is kept in MacRole on the name column. Double-clicking the local user's own row
        // is ignored.
        const QString mac = row->data(NameColumn, MacRole).toString();
        if (mac != m_session.identity().macKey)
            emit chatRequested(mac);
    });
    return panel;
}

// ---- the group ---------------------------------------------------------------------

void TfrmGroupTalk::RefreshDetails()
{
    const TGroupEntry *g = m_session.roster().group(m_groupId);
    // With no roster entry the title, banner and announcement keep their earlier texts.
    if (!g)
        return;
    // The title reads as the group name, two spaces, then 群( with the group ID and a closing
    // bracket.
    setWindowTitle(g->card.GroupName + QStringLiteral("  群(") + m_groupId + QLatin1Char(')'));
    lbGroupName->setText(g->card.GroupName);
    memGroupNote->setPlainText(g->card.GroupNote);
}

void TfrmGroupTalk::fillMembers()
{
    // The rows are rebuilt through memberAdded, which reuses an existing row for a MAC, so a MAC
    // listed twice still gives one row.
    lvGroupList->clear();
    const TGroupEntry *g = m_session.roster().group(m_groupId);
    if (!g)
        return;
    for (const QString &mac : g->members)
        memberAdded(m_groupId, mac);
}

QTreeWidgetItem *TfrmGroupTalk::memberRow(const QString &mac) const
{
    // A linear search by the MAC stored in MacRole; null when no row has it.
    for (int i = 0; i < lvGroupList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvGroupList->topLevelItem(i);
        if (row->data(NameColumn, MacRole).toString() == mac)
            return row;
    }
    return nullptr;
}

void TfrmGroupTalk::setMemberRow(QTreeWidgetItem *row, const QString &mac)
{
    // The MAC is stored before the lookup, so a user missing from the roster still has a findable
    // row. Its texts stay as they were, which is blank for a new row.
    row->setData(NameColumn, MacRole, mac);
    const TUserObject *u = m_session.roster().user(mac);
    if (!u)
        return;
    row->setText(NameColumn, u->card.UserName);
    row->setText(IpColumn, u->card.UserIP);
    row->setText(HostColumn, u->card.UserPCName);
    row->setIcon(NameColumn, m_heads.smallIcon(u->headIndex));
}

void TfrmGroupTalk::memberAdded(const QString &groupId, const QString &mac)
{
    // Roster signals cover every group, so other groups are filtered out here.
    if (groupId != m_groupId)
        return;
    QTreeWidgetItem *row = memberRow(mac);
    if (!row)
        row = new QTreeWidgetItem(lvGroupList);
    setMemberRow(row, mac);
}

void TfrmGroupTalk::memberUpdated(const QString &groupId, const QString &mac)
{
    if (groupId != m_groupId)
        return;
    // Only rows already listed are updated; an update never adds a member.
    if (QTreeWidgetItem *row = memberRow(mac))
        setMemberRow(row, mac);
}

void TfrmGroupTalk::memberRemoved(const QString &groupId, const QString &mac)
{
    // Deleting the item takes it out of the tree. When no row matches, memberRow returns null and
    // the delete does nothing.
    if (groupId == m_groupId)
        delete memberRow(mac);
}

void TfrmGroupTalk::userRefreshed(const QString &mac)
{
    // The signal carries any user's MAC; users without a row here are ignored.
    if (QTreeWidgetItem *row = memberRow(mac))
        setMemberRow(row, mac);
}

// ---- shown, closed -----------------------------------------------------------------

void TfrmGroupTalk::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // m_viewReady limits this block to the first show, so hiding and showing the window again does
    // not repeat setViewReady or shownAt.
    if (m_viewReady)
        return;
    m_pane->applyColours(QStringLiteral("QPlainTextEdit#memGroupNote, QTreeWidget#lvGroupList"));
    // The view is ready once shown: the unread rows come now.
    m_viewReady = true;
    m_session.groupChat().setViewReady(m_groupId);
    emit shownAt(this);
}

void TfrmGroupTalk::closeEvent(QCloseEvent *e)
{
    m_pane->balloon()->HideBalloon();
    // The next window is activated before this one goes. Accepting lets WA_DeleteOnClose delete
    // the window, and closed lets TGroupChatWindows close the conversation.
    ActivateNextWindow(this);
    e->accept();
    emit closed(m_groupId);
}

// ---- sending ---------------------------------------------------------------------

void TfrmGroupTalk::btnSendClick()
{
    const TGroupEntry *g = m_session.roster().group(m_groupId);
    // A dropped or unknown group is refused before anything is composed. The same text is shown
    // when SendChat itself answers Dropped or UnknownGroup.
    if (!g || g->dropped) {
        m_pane->showBalloon(m_pane->sendButton(), kLeft);
        return;
    }
    const TChatComposer *composer = m_pane->composer();
    switch (m_session.groupChat().SendChat(m_groupId, composer->prepare(), composer->fontBlock())) {
    case TGroupChat::SendResult::Sent:
        // The input is cleared only after a send; every refusal keeps the typed text.
        m_pane->box()->clear();
        m_pane->box()->setFocus();
        break;
    case TGroupChat::SendResult::TooLong:
        m_pane->showBalloon(m_pane->sendButton(), kTooLong); // the input stays for the user to split
        break;
    case TGroupChat::SendResult::Empty:
        m_pane->showBalloon(m_pane->sendButton(), kEmpty);
        break;
    case TGroupChat::SendResult::Dropped:
    case TGroupChat::SendResult::UnknownGroup:
        m_pane->showBalloon(m_pane->sendButton(), kLeft);
        break;
    }
}

// ---- history ---------------------------------------------------------------------

void TfrmGroupTalk::showHistoryPanel(bool shown)
{
    // The window grows when the history panel appears and shrinks back when it goes, so the chat
    // pane keeps its width. If the history panel were 100 pixels wider than the group panel,
    // showing it would add 100 and hiding it would take 100 away. Repeating the same state resizes
    // nothing.
    const bool changed = shown != m_historyShown;
    m_historyShown = shown;
    updateSidePanels();
    m_pane->historyButton()->setChecked(shown);
    if (changed) {
        const int difference = THistoryPanel::kWidth - kSidePanelWidth;
        resize(width() + (shown ? difference : -difference), height());
    }
    // Today's history loads only when the panel goes from hidden to shown.
    if (shown && changed)
        pnlHistory->showToday();
}

void TfrmGroupTalk::updateSidePanels()
{
    // Exactly one side panel is visible: history when it is shown, the group panel otherwise.
    pnlHistory->setVisible(m_historyShown);
    pnlGroup->setVisible(!m_historyShown);
}

} // namespace qor
