// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/groupsendwindow.h"

#include "common/datafolders.h"
#include "common/gbk.h"
#include "common/tdatetime.h"
#include "conversations/core/content.h"
#include "conversations/core/groupsend.h"
#include "conversations/ui/chatballoon.h"
#include "conversations/ui/chatcomposer.h"
#include "conversations/ui/grouplistdelegate.h"
#include "conversations/ui/sendfilelist.h"
#include "conversations/ui/talkwindow.h"
#include "session/qorclient.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "tools/ui/facepicker.h"
#include "widgets/balloonhint.h"
#include "widgets/builders.h"
#include "widgets/chatinputbox.h"
#include "widgets/headimages.h"
#include "widgets/msgdlg.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qor {

namespace {

// btnSendClick also shows kOffline when no recipient is selected.
const QString kOffline = QStringLiteral("对方已下线，不能发送消息！");
const QString kEmpty = QStringLiteral("消息内容不能为空！");
const QString kShakeLocked = QStringLiteral("你不能频繁使用闪屏振动！");

// Rows sort by the GBK bytes of the clicked column, the order names have in the friend tree.
class TGroupRow : public QTreeWidgetItem {
public:
    using QTreeWidgetItem::QTreeWidgetItem;
    // Compares the GBK bytes of both rows in the tree's current sort column, or in column 0 when
    // the row is not in a tree.
    bool operator<(const QTreeWidgetItem &other) const override
    {
        const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
        return toGbk(text(column)) < toGbk(other.text(column));
    }
};

} // namespace

// Builds the widgets, then creates the balloon and connects the roster, head and own-card signals.
// Each handler ignores updates while the window is hidden, because FormShow refills the list on
// every show.
TfrmGroupSend::TfrmGroupSend(TQorClient &session, THeadImages &heads, QWidget *parent)
    : QWidget(parent, Qt::Window), m_session(session), m_heads(heads)
{
    setObjectName(QStringLiteral("frmGroupSend"));
    setWindowTitle(QStringLiteral("群发文件信息"));
    buildWidgets();
    resize(kWidth, kHeight);

    m_balloon = MakeChatBalloon(this);

    const TRoster &roster = session.roster();
    connect(&roster, &TRoster::userOnline, this, &TfrmGroupSend::userOnline);
    // The second argument of these roster signals is not needed; only the key selects the row.
    connect(&roster, &TRoster::userChanged, this, [this](const QString &mac, const QString &) { userChanged(mac); });
    connect(&roster, &TRoster::userOffline, this, [this](const QString &mac, const QString &) { userOffline(mac); });
    connect(&session.heads(), &THeads::headChanged, this, &TfrmGroupSend::userChanged);
    // A change to the own card refreshes the row keyed by the session identity, if that row is
    // listed.
    connect(&session.ownCard(), &TOwnCard::ownCardChanged, this, [this] { userChanged(m_session.identity().macKey); });
}

TfrmGroupSend::~TfrmGroupSend()
{
    // FormShow installs the application-wide filter and hideEvent removes it. Removing it here
    // covers a window that is destroyed while still shown.
    qApp->removeEventFilter(this);
}

// ---- layout --------------------------------------------------------------------

void TfrmGroupSend::buildWidgets()
{
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(12);
    setFont(f);

    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(4, 4, 4, 4);
    root->setSpacing(4);

    // Left: the recipients, then the message.
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    root->addLayout(left, 1);
    left->addWidget(plainLabel(this, "lbSelectHint", QStringLiteral("发送信息（按Ctrl 进行多选）")));
    lvGroupList = new QTreeWidget(this);
    lvGroupList->setObjectName(QStringLiteral("lvGroupList"));
    // The fifth, unlabelled column kMacColumn holds each row's user key. It is hidden, and rowOf,
    // PreselectUsers and selectedKeys all find rows by its text.
    lvGroupList->setColumnCount(5);
    lvGroupList->setHeaderLabels({QStringLiteral("用户名"), QStringLiteral("组名"), QStringLiteral("主机名"),
                                  QStringLiteral("IP地址"), QString()});
    lvGroupList->hideColumn(kMacColumn);
    lvGroupList->setRootIsDecorated(false);
    lvGroupList->setUniformRowHeights(true);
    // Extended selection allows the Ctrl multi-select that the hint label above the list
    // describes.
    lvGroupList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvGroupList->setSelectionBehavior(QAbstractItemView::SelectRows);
    lvGroupList->setAllColumnsShowFocus(true);
    // TGroupListDelegate reads this 20x20 icon size when it draws the head images.
    lvGroupList->setIconSize(QSize(20, 20));
    lvGroupList->header()->setSectionsClickable(true);
    // No sort indicator is shown; sorting is driven by headerClicked rather than by the view's
    // built-in sorting.
    lvGroupList->header()->setSortIndicatorShown(false);
    lvGroupList->setColumnWidth(0, 110);
    lvGroupList->setColumnWidth(1, 90);
    lvGroupList->setColumnWidth(2, 90);
    m_delegate = new TGroupListDelegate(lvGroupList);
    lvGroupList->setItemDelegate(m_delegate);
    left->addWidget(lvGroupList, 3);

    auto *tools = new QHBoxLayout;
    tools->setSpacing(1);
    btnFont = toolButton(this, "btnFont", QStringLiteral("字体"), QStringLiteral("字体设置"));
    btnFace = toolButton(this, "btnFace", QStringLiteral("表情"), QStringLiteral("发送表情"));
    btnFace->setIcon(QIcon(QStringLiteral(":/faces/0.gif")));
    btnFace->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnPictrue = toolButton(this, "btnPictrue", QStringLiteral("图片"), QStringLiteral("发送图片"));
    btnCutForm = toolButton(this, "btnCutForm", QStringLiteral("截图"), QStringLiteral("截取屏幕图像"));
    btnShake = toolButton(this, "btnShake", QStringLiteral("屏幕振动"), QStringLiteral("屏幕振动"));
    for (QToolButton *b : {btnFont, btnFace, btnPictrue, btnCutForm, btnShake})
        tools->addWidget(b);
    tools->addStretch(1);
    left->addLayout(tools);

    edtSendMsg = new TChatInputBox(this);
    edtSendMsg->setObjectName(QStringLiteral("edtSendMsg"));
    // The composer wraps the editor: send keys, font, faces, pictures and the screen capture
    // button all go through it.
    m_composer = new TChatComposer(m_session, edtSendMsg, this);
    m_composer->attachCaptureButton(btnCutForm);
    left->addWidget(edtSendMsg, 2);

    auto *buttons = new QHBoxLayout;
    btnClose = new QPushButton(QStringLiteral("关闭(&C)"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnSend = new QPushButton(QStringLiteral("发送(&S)"), this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addSpacing(6);
    buttons->addWidget(btnSend);
    left->addLayout(buttons);

    // Right: the counters and the files to offer.
    auto *right = new QVBoxLayout;
    right->setSpacing(2);
    root->addLayout(right);
    // Adds a caption followed by a value label that starts at "0", and returns the value label so
    // the counts can update it later.
    auto counter = [this, right](const QString &caption, const char *name) {
        auto *line = new QHBoxLayout;
        line->addWidget(plainLabel(this, nullptr, caption));
        QLabel *value = plainLabel(this, name, QStringLiteral("0"));
        line->addWidget(value, 1);
        right->addLayout(line);
        return value;
    };
    lbAllCount = counter(QStringLiteral("在线人数："), "lbAllCount");
    lbSelCount = counter(QStringLiteral("选中人数："), "lbSelCount");
    lbFileCount = counter(QStringLiteral("文件个数："), "lbFileCount");
    lvSendFile = new TSendFileList(this);
    lvSendFile->setFixedWidth(200);
    right->addWidget(lvSendFile, 1);
    auto *fileButtons = new QHBoxLayout;
    btnSendFile = new QPushButton(QStringLiteral("发送文件"), this);
    btnSendFile->setObjectName(QStringLiteral("btnSendFile"));
    btnSendFolder = new QPushButton(QStringLiteral("发送文件夹"), this);
    btnSendFolder->setObjectName(QStringLiteral("btnSendFolder"));
    fileButtons->addWidget(btnSendFile);
    fileButtons->addWidget(btnSendFolder);
    right->addLayout(fileButtons);

    // Files dropped anywhere on the window, the editor included, are offered.
    setAcceptDrops(true);
    // Filtering the editor's viewport lets lvSendFile take file drops before the editor inserts
    // them as content.
    edtSendMsg->viewport()->installEventFilter(this);

    connect(lvGroupList, &QTreeWidget::itemSelectionChanged, this, &TfrmGroupSend::updateCounts);
    connect(lvGroupList->header(), &QHeaderView::sectionClicked, this, &TfrmGroupSend::headerClicked);
    connect(lvSendFile, &TSendFileList::rowsChanged, this,
            [this](int count) { lbFileCount->setText(QString::number(count)); });
    connect(btnSendFile, &QPushButton::clicked, lvSendFile, &TSendFileList::btnFileClick);
    connect(btnSendFolder, &QPushButton::clicked, lvSendFile, &TSendFileList::btnFolderClick);
    connect(btnSend, &QPushButton::clicked, this, &TfrmGroupSend::btnSendClick);
    connect(btnShake, &QToolButton::clicked, this, &TfrmGroupSend::btnShakeClick);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    // The composer's send keys and the Send button share the same send path.
    connect(m_composer, &TChatComposer::sendRequested, this, &TfrmGroupSend::btnSendClick);
    connect(btnFont, &QToolButton::clicked, this, &TfrmGroupSend::btnFontClick);
    connect(btnFace, &QToolButton::clicked, this, &TfrmGroupSend::btnFaceClick);
    connect(btnPictrue, &QToolButton::clicked, this, &TfrmGroupSend::btnPictrueClick);
}

void TfrmGroupSend::applyColours()
{
    const WindowColour w = windowColour();
    // When every channel of the configured window colour is zero, the theme's frame colour is used
    // instead.
    const QColor frame = (w.red || w.green || w.blue) ? QColor(w.red, w.green, w.blue) : theme::kFrame;
    // A plain QWidget paints a style-sheet background only with WA_StyledBackground set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#frmGroupSend { background: %1; }"
                                 "TChatInputBox#edtSendMsg, QTreeWidget#lvGroupList, QTreeWidget#lvSendFile"
                                 " { background: %2; border: 1px solid %3; }")
                      .arg(frame.name(), theme::kContent.name(), theme::kBorder.name()));
    // The delegate fills unselected rows itself, so it needs the same content colour that the
    // style sheet gives the list.
    m_delegate->setListColour(theme::kContent);
}

// ---- shown, closed ---------------------------------------------------------------

void TfrmGroupSend::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Only a programmatic show resets the window; a show sent by the window system, such as
    // restoring from minimised, keeps the current state.
    if (!e->spontaneous())
        FormShow();
}

void TfrmGroupSend::FormShow()
{
    // FormShow clears the editor, the files and the counters, then refills the recipients from the
    // roster. PreselectUsers only has an effect after this, because fillList discards every row
    // and its selection.
    applyColours();
    edtSendMsg->clear();
    lvSendFile->clearItems();
    for (QLabel *l : {lbAllCount, lbSelCount, lbFileCount})
        l->setText(QStringLiteral("0"));
    fillList();
    m_composer->setSendMode(SysInfo.S_SendType);
    // Sees the send keys, presses that hide the balloon and Esc on every control of the window.
    qApp->installEventFilter(this);
    edtSendMsg->setFocus();
}

void TfrmGroupSend::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // Only a programmatic hide removes the filter, so it stays installed while the window is
    // minimised.
    if (!e->spontaneous())
        qApp->removeEventFilter(this);
}

void TfrmGroupSend::closeEvent(QCloseEvent *e)
{
    m_balloon->HideBalloon();
    e->accept();
}

bool TfrmGroupSend::eventFilter(QObject *watched, QEvent *event)
{
    // A drop on the editor is taken by the file list first; TakeDrop returning true consumes the
    // event.
    if (watched == edtSendMsg->viewport() && lvSendFile->TakeDrop(event))
        return true;
    if (m_composer->filterKey(watched, event))
        return true;
    // Only events for widgets inside this window hide the balloon or close on Esc; events for
    // other windows pass through untouched.
    const bool inside = watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this;
    // A mouse press hides the balloon but is not consumed, so the click still reaches its target.
    if (inside && event->type() == QEvent::MouseButtonPress)
        m_balloon->HideBalloon();
    if (inside && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        close();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void TfrmGroupSend::dragEnterEvent(QDragEnterEvent *e)
{
    // Drag events on the window itself are handed to the file list as well.
    lvSendFile->TakeDrop(e);
}

void TfrmGroupSend::dragMoveEvent(QDragMoveEvent *e)
{
    lvSendFile->TakeDrop(e);
}

void TfrmGroupSend::dropEvent(QDropEvent *e)
{
    lvSendFile->TakeDrop(e);
}

// ---- the recipients ----------------------------------------------------------------

void TfrmGroupSend::setRow(QTreeWidgetItem *row, const QString &mac)
{
    // When the key is not in the roster the row is left as it was, so a newly created row stays
    // blank.
    const TUserObject *u = m_session.roster().user(mac);
    if (!u)
        return;
    const TUserCard &c = u->card;
    row->setText(0, c.UserName);
    row->setText(1, c.UserGroup);
    row->setText(2, c.UserPCName);
    row->setText(3, c.UserIP);
    row->setText(kMacColumn, mac);
    row->setIcon(0, m_heads.smallIcon(u->headIndex));
}

void TfrmGroupSend::fillList()
{
    lvGroupList->clear();
    // Only users marked online are listed, so the count of all users is the count of online ones.
    for (const TUserObject &u : m_session.roster().users())
        if (u.online)
            setRow(new TGroupRow(lvGroupList), u.card.UserMac);
    updateCounts();
}

QTreeWidgetItem *TfrmGroupSend::rowOf(const QString &mac) const
{
    // A linear scan over the rows that returns the first row whose key column matches, or null.
    for (int i = 0; i < lvGroupList->topLevelItemCount(); ++i)
        if (lvGroupList->topLevelItem(i)->text(kMacColumn) == mac)
            return lvGroupList->topLevelItem(i);
    return nullptr;
}

void TfrmGroupSend::userOnline(const QString &mac)
{
    if (!isVisible())
        return; // filled again when shown
    QTreeWidgetItem *row = rowOf(mac);
    // An existing row is reused, so a user who reports online twice is listed only once.
    if (!row)
        row = new TGroupRow(lvGroupList);
    setRow(row, mac);
    updateCounts();
}

void TfrmGroupSend::userChanged(const QString &mac)
{
    if (!isVisible())
        return;
    if (QTreeWidgetItem *row = rowOf(mac))
        setRow(row, mac);
}

void TfrmGroupSend::userOffline(const QString &mac)
{
    if (!isVisible())
        return;
    // Deleting a null pointer does nothing when the user is not listed. Deleting a selected row
    // also removes it from the selection, which is why the counters are refreshed afterwards.
    delete rowOf(mac); // the selection changes with it
    updateCounts();
}

// Adds to the current selection without clearing it, then scrolls to the first matching row in
// display order.
void TfrmGroupSend::PreselectUsers(const QStringList &macs)
{
    QTreeWidgetItem *first = nullptr;
    for (int i = 0; i < lvGroupList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *row = lvGroupList->topLevelItem(i);
        if (!macs.contains(row->text(kMacColumn)))
            continue;
        row->setSelected(true);
        if (!first)
            first = row;
    }
    if (first)
        lvGroupList->scrollToItem(first);
}

// Keys are returned in display order, so they follow the current sort.
QStringList TfrmGroupSend::selectedKeys() const
{
    QStringList keys;
    for (int i = 0; i < lvGroupList->topLevelItemCount(); ++i)
        if (lvGroupList->topLevelItem(i)->isSelected())
            keys << lvGroupList->topLevelItem(i)->text(kMacColumn);
    return keys;
}

void TfrmGroupSend::headerClicked(int column)
{
    // Example: clicking column 1 sorts it ascending, a second click sorts it descending and a
    // third ascending again. Clicking column 2 next starts ascending.
    m_sortOrder =
        column == m_sortColumn && m_sortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
    m_sortColumn = column;
    // The sort compares rows with TGroupRow::operator<, so names sort by their GBK bytes.
    lvGroupList->sortItems(column, m_sortOrder);
}

void TfrmGroupSend::updateCounts()
{
    lbAllCount->setText(QString::number(lvGroupList->topLevelItemCount()));
    lbSelCount->setText(QString::number(lvGroupList->selectedItems().size()));
}

// ---- sending ---------------------------------------------------------------------

void TfrmGroupSend::showBalloon(QWidget *at, const QString &text)
{
    ShowChatBalloon(m_balloon, at, text);
}

void TfrmGroupSend::btnSendClick()
{
    // Sends files and text to each selected key. The window closes only if at least one of the two
    // went out.
    const QStringList macs = selectedKeys();
    if (macs.isEmpty()) {
        showBalloon(btnSend, kOffline);
        return;
    }
    TGroupSend &group = m_session.groupSend();
    bool sent = false;
    // The offered files are cleared once sent, so a later send does not offer them again.
    if (!lvSendFile->items().isEmpty()) {
        group.SendOffers(macs, lvSendFile->items());
        lvSendFile->clearItems();
        sent = true;
    }
    // A true result from SendChat also counts as sent.
    if (group.SendChat(macs, m_composer->prepare(), m_composer->fontBlock()))
        sent = true;
    // With neither files nor text to send, the window stays open with its content and shows
    // kEmpty.
    if (!sent) {
        showBalloon(btnSend, kEmpty);
        return;
    }
    edtSendMsg->clear();
    close();
}

void TfrmGroupSend::btnShakeClick()
{
    // Only the Locked result is reported to the user; any other result gives no feedback.
    if (m_session.groupSend().SendShake(selectedKeys()) == TGroupSend::ShakeResult::Locked)
        showBalloon(btnShake, kShakeLocked);
}

// ---- font, faces, pictures -----------------------------------------------------------

void TfrmGroupSend::setChatFont(const TFontBlock &font)
{
    m_composer->setChatFont(font);
}

int TfrmGroupSend::sendMode() const
{
    return m_composer->sendMode();
}

void TfrmGroupSend::btnFontClick()
{
    m_composer->chooseFont();
}

void TfrmGroupSend::btnFaceClick()
{
    // The face picker is placed using the editor's top edge in screen coordinates.
    m_composer->showFaces(edtSendMsg->mapToGlobal(QPoint(0, 0)).y());
}

void TfrmGroupSend::btnPictrueClick()
{
    m_composer->choosePicture();
}

} // namespace qor
