// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/ui/sharewindow.h"

#include "common/gbk.h"
#include "common/plaintext.h"
#include "session/qorclient.h"
#include "sharing/core/sharecatalogue.h"
#include "sharing/ui/sharelinks.h"
#include "widgets/addshortcut.h"
#include "widgets/browseforfolder.h"
#include "widgets/builders.h"
#include "widgets/msgdlg.h"
#include "widgets/theme.h"
#include "widgets/windowplacement.h"

#include <QButtonGroup>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

namespace qor {

namespace {
// Holds the first window constructed. The constructor sets it only when it is empty, and the
// destructor clears it only when it points to that window.
TFrm_Share *g_instance = nullptr;
const QString kHint = QStringLiteral("提示");
const QString kAsk = QStringLiteral("询问");

void inform(const QString &text)
{
    ShowMessageBox(text, kHint, IconInformation, ButtonsOk);
}

void setButtonColour(QPushButton *b, const QString &text, const QColor &colour)
{
    b->setText(text);
    b->setStyleSheet(QStringLiteral("color: %1").arg(colour.name()));
}

// The name as the download panel shows it: at most 30 bytes and "..." when longer than 34.
QString shownName(const QString &name)
{
    // Lengths are counted in GBK bytes. A 40-byte name becomes its first 30 bytes plus "...",
    // while names of up to 34 bytes are shown whole.
    return toGbk(name).size() > 34 ? cutToGbkBytes(name, 30) + QStringLiteral("...") : name;
}
} // namespace

TFrm_Share::TFrm_Share(TQorClient &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_shares(session.shares()), m_category(sharing::otherCategory())
{
    if (!g_instance)
        g_instance = this;
    setObjectName(QStringLiteral("Frm_Share"));
    setWindowTitle(QStringLiteral("文件共享"));
    setAcceptDrops(true);
    resize(720, 460);
    buildWidgets();

    TShareDownload &d = m_shares.download();
    // The reported total is ignored here. The bar only needs the percentage from progress, and a
    // share without a total leaves the bar at 0.
    connect(&d, &TShareDownload::begun, this, [this](const QString &, qint64) { pbDownload->setValue(0); });
    connect(&d, &TShareDownload::progress, this,
            [this](const QString &, qint64, qint64, int percent) { pbDownload->setValue(percent); });
    connect(&d, &TShareDownload::ended, this, [this](const QString &, int code) { downloadEnded(code); });
    // The warning about a catalogue that is too long is shown only while the window is visible. It
    // gives the number of newest shares colleagues can still see.
    connect(&m_shares, &TShareCatalogue::catalogueTooLong, this, [this](int listed, int) {
        if (isVisible())
            inform(QStringLiteral("共享条目太多，同事只能看到最新的%1条共享！").arg(listed));
    });
}

TFrm_Share::~TFrm_Share()
{
    // A download still running is cancelled and any listing in progress is ended before the window
    // goes.
    m_shares.download().Cancel();
    m_shares.EndListing();
    if (g_instance == this)
        g_instance = nullptr;
}

TFrm_Share *TFrm_Share::instance()
{
    return g_instance;
}

void TFrm_Share::buildWidgets()
{
    auto *bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("pnlCategory"));
    auto *barLayout = new QVBoxLayout(bar);
    m_categoryButtons = new QButtonGroup(this);
    // Index 0 is the "all" caption and indexes 1 onwards are the categories in tag order. The
    // button id, the stack page and the filter tag are therefore the same number.
    QStringList captions{QStringLiteral("全部共享")};
    captions << sharing::categories();
    m_stack = new QStackedWidget(this);
    for (int tag = 0; tag < kListCount; ++tag) {
        auto *b =
            toolButton(bar, qPrintable(QStringLiteral("btnShare%1").arg(tag)), captions.at(tag), captions.at(tag));
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_categoryButtons->addButton(b, tag);
        barLayout->addWidget(b);

        // Every list is a proxy on the one rows model. Tag 0 sets no filter and shows all rows.
        // The other tags match on the text of the CategoryTagRole, and since tags are the single
        // digits 1 to 5, each list gets exactly one tag.
        auto *filter = new QSortFilterProxyModel(this);
        filter->setSourceModel(&m_shares.rows());
        filter->setFilterRole(TShareRows::CategoryTagRole);
        filter->setFilterKeyColumn(0);
        if (tag > 0)
            filter->setFilterFixedString(QString::number(tag));
        m_filters[tag] = filter;

        auto *list = new QTreeView(m_stack);
        list->setObjectName(QStringLiteral("lvShare%1").arg(tag));
        list->setRootIsDecorated(false);
        list->setUniformRowHeights(true);
        list->setSelectionBehavior(QAbstractItemView::SelectRows);
        list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        list->setModel(filter);
        // The delegate paints the links in the operate column. Mouse tracking and the viewport
        // event filter let eventFilter switch the cursor over links and catch clicks on them.
        list->setItemDelegateForColumn(TShareRows::ColOperate, new TShareLinks(list));
        list->header()->resizeSection(TShareRows::ColOperate, 110);
        list->header()->resizeSection(TShareRows::ColName, 200);
        list->viewport()->setMouseTracking(true);
        list->viewport()->installEventFilter(this);
        QPalette p = list->palette();
        p.setColor(QPalette::Base, theme::kList);
        p.setColor(QPalette::Text, Qt::black);
        list->setPalette(p);
        m_lists[tag] = list;
        m_stack->addWidget(list);
    }
    barLayout->addStretch(1);
    connect(m_categoryButtons, &QButtonGroup::idClicked, this, &TFrm_Share::selectCategory);

    btnAddFolder = pushButton(this, "btnAddFolder", QStringLiteral("添加目录"));
    btnAddFile = pushButton(this, "btnAddFile", QStringLiteral("添加文件"));
    btnRefresh = pushButton(this, "btnRefresh", QStringLiteral("刷新"));
    btnClose = pushButton(this, "btnClose", QStringLiteral("关闭"));
    auto *tools = new QHBoxLayout;
    for (QPushButton *b : {btnAddFolder, btnAddFile, btnRefresh})
        tools->addWidget(b);
    tools->addStretch(1);
    tools->addWidget(btnClose);

    pnlDownload = new QWidget(this);
    pnlDownload->setObjectName(QStringLiteral("pnlDownload"));
    lblDownState = plainLabel(pnlDownload, "lblDownState", QStringLiteral("正在接收："));
    lblDownName = plainLabel(pnlDownload, "lblDownName");
    pbDownload = new QProgressBar(pnlDownload);
    pbDownload->setObjectName(QStringLiteral("pbDownload"));
    pbDownload->setRange(0, 100);
    btnDownload = pushButton(pnlDownload, "btnDownload", QStringLiteral("取消"));
    auto *down = new QHBoxLayout(pnlDownload);
    down->addWidget(lblDownState);
    down->addWidget(lblDownName);
    down->addWidget(pbDownload, 1);
    down->addWidget(btnDownload);

    auto *body = new QHBoxLayout;
    body->addWidget(bar);
    body->addWidget(m_stack, 1);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addLayout(body, 1);
    layout->addWidget(pnlDownload);

    connect(btnAddFolder, &QPushButton::clicked, this, [this] {
        QString folder;
        if (BrowseForFolder(QString(), QString(), folder, this))
            addPath(folder + u'\\');
    });
    connect(btnAddFile, &QPushButton::clicked, this, [this] {
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("All File (*)"));
        if (!file.isEmpty())
            addPath(file);
    });
    connect(btnRefresh, &QPushButton::clicked, this, &TFrm_Share::refresh);
    connect(btnClose, &QPushButton::clicked, this, &QWidget::close);
    connect(btnDownload, &QPushButton::clicked, this, &TFrm_Share::btnDownloadClick);

    QPalette frame = palette();
    frame.setColor(QPalette::Window, theme::kFrame);
    bar->setAutoFillBackground(true);
    bar->setPalette(frame);
}

void TFrm_Share::showShare()
{
    showPlaced(*this);
}

void TFrm_Share::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    // Spontaneous shows, which come from the window system, are skipped. Only an explicit show
    // resets the category, decides the download panel and starts a listing.
    if (e->spontaneous())
        return;
    selectCategory(0);
    pnlDownload->setVisible(m_shares.download().running());
    m_shares.BeginListing();
}

void TFrm_Share::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    // Only an explicit hide ends the listing, matching what showEvent starts.
    if (!e->spontaneous())
        m_shares.EndListing();
}

void TFrm_Share::closeEvent(QCloseEvent *e)
{
    if (m_shares.download().running()) {
        // Declining keeps the window open and the download running. Accepting cancels the download
        // and hides its panel before the close goes ahead.
        if (!ShowMessageBox(QStringLiteral("您正在接收文件，关闭将终止接收，确定关闭？"), kAsk, IconQuestion,
                            ButtonsOkCancel)) {
            e->ignore();
            return;
        }
        m_shares.download().Cancel();
        pnlDownload->hide();
    }
    QWidget::closeEvent(e);
}

void TFrm_Share::keyPressEvent(QKeyEvent *e)
{
    if (e->key() == Qt::Key_Escape) {
        // Escape goes through close(), so the download confirmation in closeEvent still applies.
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TFrm_Share::dragEnterEvent(QDragEnterEvent *e)
{
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
}

void TFrm_Share::dropEvent(QDropEvent *e)
{
    for (const QUrl &url : e->mimeData()->urls()) {
        if (!url.isLocalFile())
            continue;
        const QString path = url.toLocalFile();
        // Non-local URLs are skipped. Anything that is not a file gets the folder mark before
        // being added.
        addPath(QFileInfo(path).isFile() ? path : path + u'\\');
    }
    e->acceptProposedAction();
}

void TFrm_Share::selectCategory(int tag)
{
    if (tag < 0 || tag >= kListCount)
        return;
    m_categoryButtons->button(tag)->setChecked(true);
    m_stack->setCurrentIndex(tag);
    // Tag 0 ("all") and tag 5 both select the fifth category, which is the one new shares are
    // added under.
    m_category = tag >= 1 && tag <= 4 ? sharing::categories().at(tag - 1) : sharing::otherCategory();
}

void TFrm_Share::refresh()
{
    m_shares.BeginListing();
}

void TFrm_Share::addPath(const QString &path)
{
    switch (m_shares.AddShare(path, m_category)) {
    case TShareCatalogue::AddResult::WholeDisk:
        inform(QStringLiteral("不能设置一个盘符，请重新选择！"));
        break;
    case TShareCatalogue::AddResult::Missing:
        inform(QStringLiteral("“") + path + QStringLiteral("”不存在！"));
        break;
    case TShareCatalogue::AddResult::TooLong:
        inform(QStringLiteral("“") + path + QStringLiteral("”路径太长，不能共享！"));
        break;
    case TShareCatalogue::AddResult::Counting:
    // Counting and Duplicate show no message.
    case TShareCatalogue::AddResult::Duplicate:
        break;
    }
}

bool TFrm_Share::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseMove && event->type() != QEvent::MouseButtonRelease)
        return QWidget::eventFilter(watched, event);
    for (QTreeView *list : m_lists) {
        if (list->viewport() != watched)
            continue;
        auto *me = static_cast<QMouseEvent *>(event);
        const QPoint pos = me->position().toPoint();
        const QModelIndex at = list->indexAt(pos);
        TShareLinks::Link link = TShareLinks::None;
        // The hit test is told whether the row is local, so grey links neither show the hand
        // cursor nor react to clicks.
        if (at.isValid() && at.column() == TShareRows::ColOperate)
            link = TShareLinks::linkAt(list->visualRect(at), pos, list->fontMetrics(),
                                       at.data(TShareRows::LocalRole).toBool());
        if (event->type() == QEvent::MouseMove) {
            if (link == TShareLinks::None)
                list->viewport()->unsetCursor();
            else
                list->viewport()->setCursor(Qt::PointingHandCursor);
        } else if (me->button() == Qt::LeftButton && link != TShareLinks::None) {
            // The view's index belongs to the proxy and is mapped back to a row of the rows model.
            // Returning true consumes the release, so the view does not handle it as well.
            auto *filter = static_cast<QSortFilterProxyModel *>(list->model());
            linkClicked(filter->mapToSource(at).row(), link);
            return true;
        }
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TFrm_Share::linkClicked(int sourceRow, int link)
{
    // The source row is checked again, since the model can change between the event and this call.
    if (sourceRow < 0 || sourceRow >= m_shares.rows().rowCount())
        return;
    switch (link) {
    case TShareLinks::Download:
        startDownload(sourceRow);
        break;
    case TShareLinks::Category:
        changeCategory(sourceRow);
        break;
    case TShareLinks::Delete:
        deleteShare(sourceRow);
        break;
    default:
        break;
    }
}

void TFrm_Share::changeCategory(int sourceRow)
{
    // The row is copied because the dialog's event loop may change the model while it is open. The
    // change is then applied through the row's id rather than its index.
    const TShareRows::Row row = m_shares.rows().at(sourceRow);
    if (!row.local())
        return;
    TfrmAddShortcut dlg(TfrmAddShortcut::Mode::ShareCategory, this);
    dlg.setWindowTitle(QStringLiteral("共享类型"));
    dlg.setCategory(sharing::normalisedCategory(row.category));
    if (dlg.exec() != QDialog::Accepted)
        return;
    m_shares.SetShareCategory(row.id, dlg.category());
}

void TFrm_Share::deleteShare(int sourceRow)
{
    const TShareRows::Row row = m_shares.rows().at(sourceRow);
    if (!row.local())
        return;
    const QString text =
        QStringLiteral("您确定要删除“") + sharing::shareName(row.path) + QStringLiteral("”共享信息吗？");
    if (ShowMessageBox(text, kAsk, IconQuestion, ButtonsOkCancel))
        m_shares.DeleteShare(row.id);
}

void TFrm_Share::startDownload(int sourceRow)
{
    // Only one download may run at a time.
    if (m_shares.download().running()) {
        inform(QStringLiteral("当前有文件正在下载，请稍后再操作！"));
        return;
    }
    const TShareRows::Row row = m_shares.rows().at(sourceRow);
    const QString name = sharing::shareName(row.path);
    const QString chosen = QFileDialog::getSaveFileName(this, QString(), name);
    if (chosen.isEmpty())
        return;
    // The list may have changed while the dialog was open: find the row again.
    int now = -1;
    // Owner and path are unique in the model, so at most one row matches.
    for (int i = 0; i < m_shares.rows().rowCount(); ++i) {
        const TShareRows::Row &r = m_shares.rows().at(i);
        if (r.ownerKey == row.ownerKey && r.path == row.path)
            now = i;
    }
    lblDownState->setText(QStringLiteral("正在下载："));
    lblDownName->setText(shownName(name));
    lblDownName->setToolTip(PlainToolTip(name));
    pbDownload->setValue(0);
    setButtonColour(btnDownload, QStringLiteral("取消"), Qt::red);
    pnlDownload->show();
    // A row that has gone, or a download that could not start, is reported through the failure
    // texts of code 0.
    if (now < 0 || !m_shares.Download(now, chosen))
        downloadEnded(0);
}

void TFrm_Share::downloadEnded(int code)
{
    const TShareDownload::EndTexts t = TShareDownload::endTexts(code);
    // A cancelled download changes nothing here. The panel is hidden by the button click or by
    // closeEvent.
    if (code == 2)
        return;
    lblDownState->setText(t.label);
    // Once the button shows "完成" or "关闭", its text no longer equals "取消", so btnDownloadClick only
    // hides the panel.
    setButtonColour(btnDownload, code == 1 ? QStringLiteral("完成") : QStringLiteral("关闭"), Qt::blue);
    if (!t.message.isEmpty())
        inform(t.message);
}

void TFrm_Share::btnDownloadClick()
{
    // The button text tells a running download from a finished one. Only a running one is
    // cancelled before the panel is hidden.
    if (btnDownload->text() == QStringLiteral("取消"))
        m_shares.download().Cancel();
    pnlDownload->hide();
}

} // namespace qor
