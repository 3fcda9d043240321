// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/ui/msgmanage.h"

#include "conversations/ui/conversationview.h"
#include "history/core/historyexport.h"
#include "history/core/historytree.h"
#include "history/core/messagehistory.h"
#include "peers/core/heads.h"
#include "session/qorclient.h"
#include "widgets/builders.h"
#include "widgets/headimages.h"
#include "widgets/msgdlg.h"
#include "widgets/theme.h"
#include "widgets/windowfocus.h"

#include <QAction>
#include <QCloseEvent>
#include <QDateEdit>
#include <QFileDialog>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QTimeEdit>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace qor {

namespace {

// The first window built becomes the one ShowFor reaches; the destructor clears it only if it is
// still that window.
TFrm_MsgManage *g_instance = nullptr;

// What a tree node stands for.
enum NodeKind { FolderNode = 0, SeparatorNode, FriendNode, GroupNode };
// Each tree item stores its NodeKind under this role; treePressed branches on it.
constexpr int kKindRole = Qt::UserRole;
// A conversation node's name and key: its text shows the name alone.
constexpr int kNameRole = Qt::UserRole + 1;
// The key (MAC key or group ID) that opens the conversation; selectNode searches on it.
constexpr int kKeyRole = Qt::UserRole + 2;

// Both Window and Base are set so plain panels and edit fields take the colour; autofill makes
// plain widgets paint it.
void paint(QWidget *w, const QColor &colour)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    p.setColor(QPalette::Base, colour);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

} // namespace

// m_history is the session's shared history object, not a copy; the export worker is a child of
// the window.
TFrm_MsgManage::TFrm_MsgManage(TQorClient &session, THeadImages &heads, QWidget *parent)
    : QWidget(parent, Qt::Window), m_session(session), m_heads(heads), m_history(session.history()),
      m_export(new THistoryExport(session.store(), this))
{
    setObjectName(QStringLiteral("Frm_MsgManage"));
    setWindowTitle(QStringLiteral("消息管理器"));
    setMinimumSize(885, 540);
    resize(1120, 640); // the filter bar shows whole from about this width
    buildWidgets();
    // The menu is built after the widgets because its picture action and context menu hook into
    // WebBrowser.
    buildMenu();
    trackWindowOrder();
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    connect(&m_history, &TMessageHistory::viewChanged, this, &TFrm_MsgManage::updateView);
    // The conversation view shows the history's model directly, so every ShowPage appears without
    // further wiring.
    WebBrowser->setModel(&m_history.pageModel());
    if (!g_instance)
        g_instance = this;
}

TFrm_MsgManage::~TFrm_MsgManage()
{
    if (g_instance == this)
        g_instance = nullptr;
}

TFrm_MsgManage *TFrm_MsgManage::instance()
{
    return g_instance;
}

void TFrm_MsgManage::ShowFor(const QString &key, const QString &name, bool isGroup)
{
    // Nothing happens until a window has been built.
    TFrm_MsgManage *w = instance();
    if (!w)
        return;
    if (w->isMinimized())
        w->showNormal();
    // The preset is stored before show(): when the window was hidden, show() runs showEvent, which
    // clears the view and reloads the tree, and the preset opens only after that, so it is not
    // wiped and selectNode finds the new nodes.
    w->setPreset(key, name, isGroup);
    w->show();
    w->raise();
    w->activateWindow();
    w->OpenPresetConversation();
}

void TFrm_MsgManage::showManager()
{
    if (isMinimized())
        showNormal();
    show();
    raise();
    activateWindow();
}

void TFrm_MsgManage::setPreset(const QString &key, const QString &name, bool isGroup)
{
    // Kept until OpenPresetConversation uses and clears the key and name.
    m_presetKey = key;
    m_presetName = name;
    m_presetIsGroup = isGroup;
}

void TFrm_MsgManage::buildWidgets()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(buildFilterBar());

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->setObjectName(QStringLiteral("splTree"));
    split->setChildrenCollapsible(false);
    auto *left = new QWidget(split);
    left->setObjectName(QStringLiteral("pnlTree"));
    left->setMinimumWidth(260);
    left->setMaximumWidth(460);
    auto *leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(4, 4, 0, 4);
    auto *treeTitle = new QLabel(QStringLiteral("消息分组"), left);
    treeTitle->setObjectName(QStringLiteral("lbTreeTitle"));
    leftLayout->addWidget(treeTitle);
    tvList = new QTreeWidget(left);
    tvList->setObjectName(QStringLiteral("tvList"));
    tvList->setHeaderHidden(true);
    // Without root decoration or double-click expansion, folders open and close only through
    // treePressed on a single press.
    tvList->setRootIsDecorated(false);
    tvList->setIndentation(23);
    tvList->setIconSize(QSize(20, 20));
    tvList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvList->setExpandsOnDoubleClick(false);
    leftLayout->addWidget(tvList, 1);
    // itemPressed fires on the press itself, before release, so conversations open at once.
    connect(tvList, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem *node) { treePressed(node); });
    // Folder icons follow the expanded state, whether it changes by press or by keyboard.
    connect(tvList, &QTreeWidget::itemExpanded, this,
            [](QTreeWidgetItem *node) { node->setIcon(0, THeadImages::folderIcon(true)); });
    connect(tvList, &QTreeWidget::itemCollapsed, this,
            [](QTreeWidgetItem *node) { node->setIcon(0, THeadImages::folderIcon(false)); });

    auto *right = new QWidget(split);
    auto *rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(4, 4, 4, 0);
    rightLayout->setSpacing(2);
    // Titles carry names peers chose: shown as plain text.
    lbMsgInfo = plainLabel(right, "lbMsgInfo");
    rightLayout->addWidget(lbMsgInfo);
    WebBrowser = new TConversationView(right);
    WebBrowser->setObjectName(QStringLiteral("WebBrowser"));
    // A custom context menu lets buildMenu pop up pm1 with the picture action shown or hidden.
    WebBrowser->setContextMenuPolicy(Qt::CustomContextMenu);
    rightLayout->addWidget(WebBrowser, 1);
    rightLayout->addWidget(buildPageBar());
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(1, 1);
    // The left pane starts at its minimum width; the right pane takes extra space through its
    // stretch factor.
    split->setSizes({260, 625});
    root->addWidget(split, 1);
}

QWidget *TFrm_MsgManage::buildFilterBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlFilter"));
    // Both bars are collected in m_frameBars so applyTheme paints them with the frame colour.
    m_frameBars << bar;
    auto *l = new QHBoxLayout(bar);
    l->setContentsMargins(6, 4, 6, 4);
    // Adds a caption label to the bar's layout in the order called.
    auto label = [bar, l](const QString &text) { l->addWidget(new QLabel(text, bar)); };
    label(QStringLiteral("发言人"));
    Edt_Name = new QLineEdit(bar);
    Edt_Name->setObjectName(QStringLiteral("Edt_Name"));
    Edt_Name->setFixedWidth(90);
    l->addWidget(Edt_Name);
    label(QStringLiteral("时间"));
    auto dateEdit = [bar, l](const char *name) {
        auto *d = new QDateEdit(bar);
        d->setObjectName(QLatin1String(name));
        d->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        d->setCalendarPopup(true);
        // The store's dates end in the year 7375.
        d->setDateRange(QDate(1900, 1, 1), QDate(7000, 12, 31));
        // The minimum width is fixed from the size hint so the full date is never clipped.
        d->setMinimumWidth(d->sizeHint().width());
        l->addWidget(d);
        return d;
    };
    auto timeEdit = [bar, l](const char *name) {
        auto *t = new QTimeEdit(bar);
        t->setObjectName(QLatin1String(name));
        t->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        t->setMinimumWidth(t->sizeHint().width());
        l->addWidget(t);
        return t;
    };
    Dte_BeginDate = dateEdit("Dte_BeginDate");
    Dte_BeginTime = timeEdit("Dte_BeginTime");
    label(QStringLiteral("至"));
    Dte_EndDate = dateEdit("Dte_EndDate");
    Dte_EndTime = timeEdit("Dte_EndTime");
    label(QStringLiteral("查找内容"));
    Edt_Msg = new QLineEdit(bar);
    Edt_Msg->setObjectName(QStringLiteral("Edt_Msg"));
    Edt_Msg->setMinimumWidth(100);
    l->addWidget(Edt_Msg, 1);
    btn_Select = pushButton(bar, "btn_Select", QStringLiteral("查找"));
    btn_DeletePage = pushButton(bar, "btn_DeletePage", QStringLiteral("删除当前页"));
    btn_DeleteAll = pushButton(bar, "btn_DeleteAll", QStringLiteral("删除全部页"));
    for (QPushButton *b : {btn_Select, btn_DeletePage, btn_DeleteAll})
        l->addWidget(b);
    btn4 = toolButton(bar, "btn4", QStringLiteral("×"), QStringLiteral("关闭"));
    l->addWidget(btn4);
    connect(btn_Select, &QPushButton::clicked, this, &TFrm_MsgManage::But_SelectClick);
    // The current page is deleted without a question; deleting all pages goes through
    // confirmDeleteAll.
    connect(btn_DeletePage, &QPushButton::clicked, this, [this] { m_history.DeletePage(); });
    connect(btn_DeleteAll, &QPushButton::clicked, this, &TFrm_MsgManage::confirmDeleteAll);
    // Both close buttons go through closeEvent, which only hides the window.
    connect(btn4, &QToolButton::clicked, this, &QWidget::close);
    return bar;
}

QWidget *TFrm_MsgManage::buildPageBar()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlPage"));
    m_frameBars << bar;
    auto *l = new QHBoxLayout(bar);
    l->setContentsMargins(6, 2, 6, 2);
    // Starts with the same text pageLabel gives for an empty view.
    Lbl_Page = plainLabel(bar, "Lbl_Page", QStringLiteral("第0页/共0页"));
    l->addWidget(Lbl_Page);
    btnBof = toolButton(bar, "btnBof", QStringLiteral("|<"), QStringLiteral("首页"));
    btnLast = toolButton(bar, "btnLast", QStringLiteral("<"), QStringLiteral("上一页"));
    btnNext = toolButton(bar, "btnNext", QStringLiteral(">"), QStringLiteral("下一页"));
    btnEof = toolButton(bar, "btnEof", QStringLiteral(">|"), QStringLiteral("尾页"));
    for (QToolButton *b : {btnBof, btnLast, btnNext, btnEof})
        l->addWidget(b);
    l->addStretch(1);
    But_Close = pushButton(bar, "But_Close", QStringLiteral("关闭"));
    l->addWidget(But_Close);
    connect(btnBof, &QToolButton::clicked, this, [this] { m_history.FirstPage(); });
    connect(btnLast, &QToolButton::clicked, this, [this] { m_history.PreviousPage(); });
    connect(btnNext, &QToolButton::clicked, this, [this] { m_history.NextPage(); });
    connect(btnEof, &QToolButton::clicked, this, [this] { m_history.LastPage(); });
    connect(But_Close, &QPushButton::clicked, this, &QWidget::close);
    return bar;
}

void TFrm_MsgManage::buildMenu()
{
    pm1 = new QMenu(this);
    pm1->setObjectName(QStringLiteral("pm1"));
    // Saves the picture selected in the conversation view.
    N1 = pm1->addAction(QStringLiteral("图片另存为..."), WebBrowser, &TConversationView::savePictureAs);
    N1->setObjectName(QStringLiteral("N1"));
    m_pictureSeparator = pm1->addSeparator();
    QAction *deletePage = pm1->addAction(QStringLiteral("删除当前页"), this, [this] { m_history.DeletePage(); });
    deletePage->setObjectName(QStringLiteral("nDeletePage"));
    QAction *deleteAll = pm1->addAction(QStringLiteral("删除全部页"), this, &TFrm_MsgManage::confirmDeleteAll);
    deleteAll->setObjectName(QStringLiteral("nDeleteAll"));
    pm1->addSeparator();
    QAction *N3 = pm1->addAction(QStringLiteral("导出当前页"), this, [this] { exportClick(false); });
    N3->setObjectName(QStringLiteral("N3"));
    QAction *N4 = pm1->addAction(QStringLiteral("导出全部页"), this, [this] { exportClick(true); });
    N4->setObjectName(QStringLiteral("N4"));
    // The picture action and its separator are shown only when a picture is selected, checked anew
    // on each right click.
    connect(WebBrowser, &QWidget::customContextMenuRequested, this, [this] {
        const bool picture = !WebBrowser->selectedPicture().isEmpty();
        N1->setVisible(picture);
        m_pictureSeparator->setVisible(picture);
        pm1->popup(QCursor::pos());
    });

    // Cancelling the dialog cancels the running export.
    m_progress = progressDialog("dlgExportProgress", QStringLiteral("正在导出聊天记录..."), QStringLiteral("导出"));
    connect(m_progress, &QProgressDialog::canceled, m_export, &THistoryExport::cancel);
    connect(m_export, &THistoryExport::progress, m_progress,
            [this](int done, int total) { showProgress(m_progress, done, total); });
    connect(m_export, &THistoryExport::finished, this,
            [this](THistoryExport::Result r, const QString &, const QString &error) {
                m_progress->hide();
                if (r == THistoryExport::Result::Failed)
                    ShowMessageBox(QStringLiteral("导出失败：") + error, QStringLiteral("错误"), IconError, ButtonsOk);
            });
    // Deleting every page runs in the background; the window stays live and
    // the dialog keeps other commands out until it ends.
    m_deleteProgress =
        progressDialog("dlgDeleteProgress", QStringLiteral("正在删除聊天记录..."), QStringLiteral("删除"));
    // Cancelling the dialog cancels the background deletion through the history object.
    connect(m_deleteProgress, &QProgressDialog::canceled, &m_history, &TMessageHistory::CancelDelete);
    connect(&m_history, &TMessageHistory::deleteProgress, m_deleteProgress,
            [this](int done, int total) { showProgress(m_deleteProgress, done, total); });
    // The dialog hides whether the deletion succeeded, failed or was cancelled.
    connect(&m_history, &TMessageHistory::deleteFinished, m_deleteProgress, &QWidget::hide);
}

QProgressDialog *TFrm_MsgManage::progressDialog(const char *name, const QString &text, const QString &title)
{
    // A 0..0 range shows a busy bar; autoClose and autoReset are off so the dialog stays up until
    // deleteFinished or the export's finished hides it, not when the value reaches the maximum.
    auto *d = new QProgressDialog(text, QStringLiteral("取消"), 0, 0, this);
    d->setObjectName(QLatin1String(name));
    d->setWindowTitle(title);
    d->setWindowModality(Qt::WindowModal);
    d->setAutoClose(false);
    d->setAutoReset(false);
    d->reset();
    d->hide();
    return d;
}

void TFrm_MsgManage::showProgress(QProgressDialog *d, int done, int total)
{
    // A zero total is raised to 1, so the range is 0..1 instead of the busy bar that a 0..0 range
    // shows.
    d->setMaximum(qMax(total, 1));
    d->setValue(done);
    if (!d->isVisible())
        d->show();
}

void TFrm_MsgManage::applyTheme()
{
    for (QWidget *bar : std::as_const(m_frameBars))
        paint(bar, theme::kFrame);
    // Every input field and the conversation view take the content colour.
    for (QWidget *w : std::initializer_list<QWidget *>{tvList, Edt_Name, Edt_Msg, Dte_BeginDate, Dte_BeginTime,
                                                       Dte_EndDate, Dte_EndTime, WebBrowser})
        paint(w, theme::kContent);
}

void TFrm_MsgManage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Only a show this program asks for resets the window; a show from the window system, such as
    // restoring from minimised, keeps the view and search fields.
    if (e->spontaneous())
        return;
    m_history.ClearView();
    const QDateTime now = QDateTime::currentDateTime();
    // The search fields default to today, from midnight to the current time.
    Dte_BeginDate->setDate(now.date());
    Dte_BeginTime->setTime(QTime(0, 0));
    Dte_EndDate->setDate(now.date());
    Dte_EndTime->setTime(now.time());
    // The tree is rebuilt on every show, so friends and groups added meanwhile appear.
    LoadTree();
    applyTheme();
}

void TFrm_MsgManage::keyPressEvent(QKeyEvent *e)
{
    // Keys the controls leave (every control here leaves Enter and Esc).
    switch (e->key()) {
    case Qt::Key_Escape:
        close();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter starts a search from any control, since none of them takes it.
        But_SelectClick();
        return;
    default:
        QWidget::keyPressEvent(e);
    }
}

void TFrm_MsgManage::closeEvent(QCloseEvent *e)
{
    // Closing only hides: the window lives as long as the program.
    e->accept();
    ActivateNextWindow(this);
}

void TFrm_MsgManage::LoadTree()
{
    tvList->clear();
    THistoryTree tree;
    const TRoster &roster = m_session.roster();
    // A friend known to the roster with a head index of 0 or more shows that head; others fall
    // back to the stored built-in number.
    const bool ok = THistoryTree::load(m_session.store(), tree, [&roster](const TStoredUser &u) {
        const TUserObject *o = roster.user(u.card.UserMac);
        return o && o->headIndex >= 0 ? o->headIndex : THeads::builtInHeadNumber(u.card.UserHead);
    });
    // If the store cannot be read, the tree stays empty.
    if (!ok)
        return;
    auto folder = [this](const QString &name) {
        auto *n = new QTreeWidgetItem(tvList, {name});
        n->setData(0, kKindRole, FolderNode);
        n->setIcon(0, THeadImages::folderIcon(false));
        return n;
    };
    auto leaf = [this](QTreeWidgetItem *parent, const THistoryNode &c) {
        auto *n = new QTreeWidgetItem(parent, {c.text});
        n->setData(0, kKindRole, c.isGroup ? GroupNode : FriendNode);
        n->setData(0, kNameRole, c.name);
        n->setData(0, kKeyRole, c.key);
        // The key is HTML-escaped because a tooltip may be shown as rich text.
        n->setToolTip(0, c.key.toHtmlEscaped());
        // Groups share the group image; friends use the head chosen when loading.
        n->setIcon(0, m_heads.smallIcon(c.isGroup ? THeads::kGroupImage : c.image));
    };
    for (const THistoryFolder &f : std::as_const(tree.folders)) {
        QTreeWidgetItem *n = folder(f.name);
        for (const THistoryNode &c : f.friends)
            leaf(n, c);
    }
    // The separator is enabled but not selectable, so pressing it only clears the selection.
    auto *separator = new QTreeWidgetItem(tvList, {QLatin1String(THistoryTree::kSeparator)});
    separator->setData(0, kKindRole, SeparatorNode);
    separator->setFlags(Qt::ItemIsEnabled);
    QTreeWidgetItem *live = folder(THistoryTree::liveGroups());
    for (const THistoryNode &c : std::as_const(tree.groups))
        leaf(live, c);
    QTreeWidgetItem *gone = folder(THistoryTree::deletedGroups());
    for (const THistoryNode &c : std::as_const(tree.deleted))
        leaf(gone, c);
}

void TFrm_MsgManage::treePressed(QTreeWidgetItem *node)
{
    if (!node)
        return;
    switch (node->data(0, kKindRole).toInt()) {
    case SeparatorNode:
        tvList->clearSelection();
        tvList->setCurrentItem(nullptr);
        return;
    // A press toggles a folder open or closed and opens no conversation.
    case FolderNode:
        tvList->setCurrentItem(node);
        node->setExpanded(!node->isExpanded());
        return;
    default:
        break;
    }
    tvList->setCurrentItem(node);
    const QString name = node->data(0, kNameRole).toString(), key = node->data(0, kKeyRole).toString();
    // A conversation item with no key opens nothing.
    if (key.isEmpty())
        return;
    m_history.ClearView();
    if (node->data(0, kKindRole).toInt() == GroupNode)
        m_history.OpenGroupConversation(name, key);
    else
        m_history.OpenFriendConversation(name, key);
}

void TFrm_MsgManage::OpenPresetConversation()
{
    // A preset with a blank key or name is ignored and kept.
    if (m_presetKey.trimmed().isEmpty() || m_presetName.trimmed().isEmpty())
        return;
    m_history.ClearView();
    if (m_presetIsGroup)
        m_history.OpenGroupConversation(m_presetName, m_presetKey);
    else
        m_history.OpenFriendConversation(m_presetName, m_presetKey);
    // The tree item is selected after the conversation opens; the preset is then cleared so it is
    // used once.
    selectNode(m_presetKey);
    m_presetKey.clear();
    m_presetName.clear();
}

void TFrm_MsgManage::selectNode(const QString &key)
{
    // Only children of top-level folders are searched, with a case-sensitive key match, and the
    // first match wins, so a friend listed in several folders is selected in the first one.
    for (int i = 0; i < tvList->topLevelItemCount(); ++i) {
        QTreeWidgetItem *top = tvList->topLevelItem(i);
        for (int j = 0; j < top->childCount(); ++j) {
            const QTreeWidgetItem *c = top->child(j);
            if (c->data(0, kKeyRole).toString() == key) {
                top->setExpanded(true);
                tvList->setCurrentItem(top->child(j));
                return;
            }
        }
    }
}

void TFrm_MsgManage::confirmDeleteAll()
{
    // Nothing shown, or already deleting: nothing to ask about.
    if (!m_history.canDeleteAll())
        return;
    // The question names the page count, so the user sees how much will go.
    if (ShowMessageBox(QStringLiteral("确定删除全部%1页消息记录？删除后不能恢复。").arg(m_history.pageCount()),
                       QStringLiteral("询问"), IconQuestion, ButtonsOkCancel))
        m_history.DeleteAll();
}

void TFrm_MsgManage::But_SelectClick()
{
    const QDateTime begin(Dte_BeginDate->date(), Dte_BeginTime->time());
    const QDateTime end(Dte_EndDate->date(), Dte_EndTime->time());
    // Only BeginAfterEnd is reported here; other outcomes show through the title the history sets.
    if (m_history.Search(Edt_Name->text(), Edt_Msg->text(), begin, end) ==
        TMessageHistory::SearchResult::BeginAfterEnd) {
        ShowMessageBox(QStringLiteral("开始时间不能大于结束时间，请重新输入！"), QStringLiteral("提示"),
                       IconInformation, ButtonsOk);
        Dte_BeginDate->setFocus();
    }
}

void TFrm_MsgManage::exportClick(bool allPages)
{
    // Nothing to write: no view, or no page fetched yet.
    if (m_history.viewKind() == TMessageHistory::Kind::None || (!allPages && m_history.pageRows().isEmpty()) ||
        m_export->running())
        return;
    const QString chosen = QFileDialog::getSaveFileName(this, QStringLiteral("导出"), QString(),
                                                        QStringLiteral("文本文件[*.txt] (*.txt)"));
    if (chosen.isEmpty())
        return;
    // ".txt" is appended unless the chosen name already ends in it.
    const QString file = ExportFileName(chosen);
    if (!allPages) {
        QString error;
        // One page is written at once on this thread, with no progress dialog.
        if (!THistoryExport::ExportRows(file, m_history.pageRows(), &error))
            ShowMessageBox(QStringLiteral("导出失败：") + error, QStringLiteral("错误"), IconError, ButtonsOk);
        return;
    }
    // A failed start reports the file name, because start gives no error text.
    if (!m_export->start(m_history.view(), file)) {
        ShowMessageBox(QStringLiteral("导出失败：") + file, QStringLiteral("错误"), IconError, ButtonsOk);
        return;
    }
    // The dialog appears at 0 of the total counted by start, before the first chunk runs.
    showProgress(m_progress, 0, m_export->total());
}

void TFrm_MsgManage::updateView()
{
    // Title and page label are refreshed on every viewChanged, whatever caused it.
    lbMsgInfo->setText(m_history.title());
    Lbl_Page->setText(m_history.pageLabel());
}

} // namespace qor
