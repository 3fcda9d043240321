// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/filetransferpanel.h"

#include "common/plaintext.h"
#include "conversations/core/fileoffers.h"
#include "conversations/ui/sendfilelist.h"
#include "widgets/builders.h"
#include "widgets/msgdlg.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

namespace qor {

namespace {

// Caption shared by every message box the panel shows.
const QString kHint = QStringLiteral("提示");

// 1048576 bytes per M: done 1572864 of 10485760 gives "1.50M/10.00M".
QString megabytes(qint64 done, qint64 total)
{
    return QString::asprintf("%.2fM/%.2fM", double(done) / 1048576.0, double(total) / 1048576.0);
}

int percent(qint64 done, qint64 total)
{
    // Capped at 100 and 0 for a zero or negative total: 3000 of 12000 gives 25.
    return total > 0 ? int(std::min<qint64>(100, done * 100 / total)) : 0;
}

// A flat list with equal row heights: first column 120 px wide, the last one stretched.
QTreeWidget *list(QWidget *parent, const char *name, const QStringList &columns)
{
    auto *l = new QTreeWidget(parent);
    l->setObjectName(QLatin1String(name));
    l->setHeaderLabels(columns);
    l->setRootIsDecorated(false);
    l->setUniformRowHeights(true);
    l->header()->setStretchLastSection(true);
    l->setColumnWidth(0, 120);
    return l;
}

// Range 0 to 100 matches percent(); hidden until a transfer begins.
QProgressBar *bar(QWidget *parent, const char *name)
{
    auto *b = new QProgressBar(parent);
    b->setObjectName(QLatin1String(name));
    b->setRange(0, 100);
    b->setFixedHeight(14);
    b->setTextVisible(false);
    b->hide();
    return b;
}

} // namespace

// Every TFileOffers signal carries a key and is dropped unless it is m_mac, so a panel follows one
// colleague only. The panels are built before the connections, and refill at the end shows the
// state the service already holds.
TFileTransferPanel::TFileTransferPanel(TFileOffers &offers, const QString &mac, QWidget *parent)
    : QWidget(parent), m_offers(offers), m_mac(mac)
{
    setObjectName(QStringLiteral("pnlFiles"));
    setFixedWidth(kWidth);
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(4);
    pnlSendFile = buildSendPanel();
    pnlRecFile = buildReceivePanel();
    l->addWidget(pnlSendFile);
    l->addWidget(pnlRecFile, 1);

    connect(&m_offers, &TFileOffers::offersChanged, this, [this](const QString &m) {
        if (m == m_mac)
            refill();
    });
    // Stores the total for the progress updates, resets and shows the receive progress row, and
    // lets updateButtons swap the decision buttons for the stop button.
    connect(&m_offers, &TFileOffers::receiveBegun, this,
            [this](const QString &m, const QString &, const QString &, qint64 total) {
                if (m != m_mac)
                    return;
                m_recvTotal = total;
                pbFileProgress->setValue(0);
                pbFileProgress->show();
                Label7->clear();
                Label7->show();
                lbRecRate->clear();
                lbRecRate->show();
                updateButtons();
            });
    connect(&m_offers, &TFileOffers::receiveProgress, this,
            [this](const QString &m, const QString &, qint64 got, qint64, qint64 rate, qint64 left) {
                // Progress is ignored until a positive total has come with receiveBegun.
                if (m != m_mac || m_recvTotal <= 0)
                    return;
                pbFileProgress->setValue(percent(got, m_recvTotal));
                Label7->setText(megabytes(got, m_recvTotal));
                lbRecRate->setText(TTransfersModel::rateText(rate, left));
            });
    connect(&m_offers, &TFileOffers::receiveEnded, this,
            [this](const QString &m, const QString &, const QString &, int) {
                if (m != m_mac)
                    return;
                // reset clears the bar so the next transfer starts from empty; m_recvTotal is
                // overwritten by the next receiveBegun.
                pbFileProgress->hide();
                pbFileProgress->reset();
                Label7->hide();
                lbRecRate->hide();
                updateButtons();
            });
    // A nonzero m_sendTotal also keeps the send panel visible in updateButtons while the send
    // runs.
    connect(&m_offers, &TFileOffers::sendBegun, this, [this](const QString &m, const QString &, qint64 total) {
        if (m != m_mac)
            return;
        m_sendTotal = total;
        pbSend->setValue(0);
        pbSend->show();
        lbSendCount->clear();
        lbSendCount->show();
        lbSendRate->clear();
        lbSendRate->show();
        updateButtons();
    });
    connect(&m_offers, &TFileOffers::sendProgress, this,
            [this](const QString &m, const QString &, qint64 sent, qint64, qint64 rate, qint64 left) {
                // m_sendTotal is zero when no send is running, so stray progress is dropped.
                if (m != m_mac || m_sendTotal == 0)
                    return;
                pbSend->setValue(percent(sent, m_sendTotal));
                lbSendCount->setText(megabytes(sent, m_sendTotal));
                lbSendRate->setText(TTransfersModel::rateText(rate, left));
            });
    connect(&m_offers, &TFileOffers::sendEnded, this, [this](const QString &m, const QString &, int) {
        if (m != m_mac)
            return;
        pbSend->hide();
        pbSend->reset();
        lbSendCount->hide();
        lbSendRate->hide();
        // Without this reset updateButtons would keep the send panel shown after the send ends.
        m_sendTotal = 0;
        updateButtons();
    });
    // Fills both lists and sets the buttons and panel visibility for the current state.
    refill();
}

// Queued files; each change to the list re-runs updateButtons so the panel appears or hides with
// its rows.
QWidget *TFileTransferPanel::buildSendPanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlSendFile"));
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(2);
    l->addWidget(plainLabel(panel, "lbSendTitle", QStringLiteral("待发送的文件（随下一条消息发出）")));
    lvSendFile = new TSendFileList(panel);
    lvSendFile->setMinimumHeight(70);
    l->addWidget(lvSendFile, 1);
    pbSend = bar(panel, "pbSend");
    lbSendCount = plainLabel(panel, "lbSendCount");
    lbSendCount->hide();
    lbSendRate = plainLabel(panel, "lbSendRate");
    lbSendRate->hide();
    l->addWidget(pbSend);
    l->addWidget(lbSendCount);
    l->addWidget(lbSendRate);
    connect(lvSendFile, &TSendFileList::rowsChanged, this, &TFileTransferPanel::updateButtons);
    return panel;
}

QWidget *TFileTransferPanel::buildReceivePanel()
{
    auto *panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("pnlRecFile"));
    auto *l = new QVBoxLayout(panel);
    l->setContentsMargins(4, 4, 4, 4);
    l->setSpacing(2);
    l->addWidget(plainLabel(panel, "lbRecTitle", QStringLiteral("对方发来的文件")));
    lvRecFile = list(panel, "lvRecFile", {QStringLiteral("文件名"), QStringLiteral("类型")});
    // The menu is opened by the handler below only when the decision buttons are shown.
    lvRecFile->setContextMenuPolicy(Qt::CustomContextMenu);
    // Stretch 2 against the received list's 1 gives the pending offers twice the spare height.
    l->addWidget(lvRecFile, 2);

    auto *row1 = new QHBoxLayout;
    btnReceive = pushButton(panel, "btnReceive", QStringLiteral("接收"));
    btnReceiveAll = pushButton(panel, "btnReceiveAll", QStringLiteral("全部接收"));
    row1->addWidget(btnReceive);
    row1->addWidget(btnReceiveAll);
    auto *row2 = new QHBoxLayout;
    btnCancel = pushButton(panel, "btnCancel", QStringLiteral("拒绝"));
    btnCancelAll = pushButton(panel, "btnCancelAll", QStringLiteral("全部拒绝"));
    row2->addWidget(btnCancel);
    row2->addWidget(btnCancelAll);
    l->addLayout(row1);
    l->addLayout(row2);
    btnStopRec = pushButton(panel, "btnStopRec", QStringLiteral("中断接收"));
    // Swapped by updateButtons with the four decision buttons while a receive runs.
    btnStopRec->hide();
    l->addWidget(btnStopRec);
    pbFileProgress = bar(panel, "pbFileProgress");
    Label7 = plainLabel(panel, "Label7");
    Label7->hide();
    lbRecRate = plainLabel(panel, "lbRecRate");
    lbRecRate->hide();
    l->addWidget(pbFileProgress);
    l->addWidget(Label7);
    l->addWidget(lbRecRate);

    l->addWidget(plainLabel(panel, "lbReceivedTitle", QStringLiteral("已接收的文件")));
    lvReceivedFile =
        list(panel, "lvReceivedFile", {QStringLiteral("文件名"), QStringLiteral("类型"), QStringLiteral("路径")});
    l->addWidget(lvReceivedFile, 1);
    auto *row3 = new QHBoxLayout;
    btn6 = pushButton(panel, "btn6", QStringLiteral("文件"));
    btn5 = pushButton(panel, "btn5", QStringLiteral("目录"));
    btn7 = pushButton(panel, "btn7", QStringLiteral("关闭"));
    for (QPushButton *b : {btn6, btn5, btn7})
        row3->addWidget(b);
    l->addLayout(row3);

    // The menu items call the same handlers as the receive and refuse buttons.
    pmReceiveFile = new QMenu(this);
    pmReceiveFile->setObjectName(QStringLiteral("pmReceiveFile"));
    pmReceiveFile->addAction(QStringLiteral("接收"), this, &TFileTransferPanel::btnReceiveClick);
    pmReceiveFile->addAction(QStringLiteral("拒绝"), this, &TFileTransferPanel::btnCancelClick);

    connect(btnReceive, &QPushButton::clicked, this, &TFileTransferPanel::btnReceiveClick);
    connect(btnReceiveAll, &QPushButton::clicked, this, &TFileTransferPanel::btnReceiveAllClick);
    connect(btnCancel, &QPushButton::clicked, this, &TFileTransferPanel::btnCancelClick);
    connect(btnCancelAll, &QPushButton::clicked, this, &TFileTransferPanel::btnCancelAllClick);
    connect(btnStopRec, &QPushButton::clicked, this, &TFileTransferPanel::btnStopRecClick);
    connect(btn6, &QPushButton::clicked, this, &TFileTransferPanel::btn6Click);
    connect(btn5, &QPushButton::clicked, this, &TFileTransferPanel::btn5Click);
    connect(btn7, &QPushButton::clicked, this, &TFileTransferPanel::btn7Click);
    connect(lvRecFile, &QTreeWidget::itemSelectionChanged, this, &TFileTransferPanel::updateButtons);
    // A double-click starts a receive only when none is running.
    connect(lvRecFile, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!receiving())
            btnReceiveClick();
    });
    connect(lvRecFile, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // m_buttonsShown is the !running value from the last updateButtons.
        if (m_buttonsShown && !receiving() && lvRecFile->currentItem())
            pmReceiveFile->popup(lvRecFile->viewport()->mapToGlobal(at));
    });
    connect(lvReceivedFile, &QTreeWidget::itemDoubleClicked, this, &TFileTransferPanel::lvReceivedFileDblClick);
    return panel;
}

bool TFileTransferPanel::receiving() const
{
    return m_offers.receiving(m_mac);
}

// isVisibleTo(this) judges each child relative to the panel, so the answer holds while the panel
// itself is hidden.
bool TFileTransferPanel::hasContent() const
{
    return pnlSendFile->isVisibleTo(this) || pnlRecFile->isVisibleTo(this);
}

void TFileTransferPanel::refill()
{
    // Rows as the service holds them: a receive-all batch takes them from the end.
    const QString current = lvRecFile->currentItem() ? lvRecFile->currentItem()->text(0) : QString();
    // Clearing deletes the items, so the current caption was read first; the first new row with
    // that caption becomes current again.
    lvRecFile->clear();
    // One icon provider for every panel, created on first use.
    static const QFileIconProvider icons;
    // Row i of the list is offer i of the service, which the receive and refuse handlers rely on.
    for (const TFileOffers::Item &it : m_offers.offers(m_mac)) {
        auto *row = new QTreeWidgetItem(lvRecFile, {it.caption, it.type});
        row->setIcon(
            0, icons.icon(it.type == TFileOffers::kFolderType ? QFileIconProvider::Folder : QFileIconProvider::File));
        row->setToolTip(0, PlainToolTip(it.path));
        if (it.caption == current && !lvRecFile->currentItem())
            lvRecFile->setCurrentItem(row);
    }
    lvReceivedFile->clear();
    for (const QString &path : m_offers.receivedFiles(m_mac)) {
        const QFileInfo info(path);
        // Decided from the disk now: anything that is not a regular file, a missing path included,
        // is listed with the folder type.
        const bool file = info.isFile();
        auto *row = new QTreeWidgetItem(
            lvReceivedFile, {info.fileName(), file ? TFileOffers::kFileType : TFileOffers::kFolderType, path});
        row->setIcon(0, file ? icons.icon(info) : icons.icon(QFileIconProvider::Folder));
        row->setToolTip(0, PlainToolTip(path));
    }
    updateButtons();
}

// Besides the buttons this decides which panels are shown, and tells the window only when the
// panel as a whole gains or loses content.
void TFileTransferPanel::updateButtons()
{
    const bool running = receiving();
    // The current item can stay after its selection is cleared, so both are required.
    const bool selected = lvRecFile->currentItem() && lvRecFile->currentItem()->isSelected();
    for (QPushButton *b : {btnReceive, btnReceiveAll, btnCancel, btnCancelAll})
        b->setVisible(!running);
    btnReceive->setEnabled(selected);
    btnCancel->setEnabled(selected);
    btnReceiveAll->setEnabled(lvRecFile->topLevelItemCount() > 0);
    btnCancelAll->setEnabled(lvRecFile->topLevelItemCount() > 0);
    btnStopRec->setVisible(running);
    m_buttonsShown = !running;

    const bool receivePanel = running || lvRecFile->topLevelItemCount() > 0 || lvReceivedFile->topLevelItemCount() > 0;
    // The bar check keeps the panel while a send's progress row is still on screen.
    const bool sendPanel = lvSendFile->topLevelItemCount() > 0 || m_sendTotal > 0 || pbSend->isVisibleTo(this);
    // Read before the panels change: both hidden and one offer arriving turns false into true and
    // emits; a second offer changes nothing and emits nothing.
    const bool before = hasContent();
    pnlRecFile->setVisible(receivePanel);
    pnlSendFile->setVisible(sendPanel);
    if (before != hasContent())
        emit contentChanged();
}

QString TFileTransferPanel::askTarget(const QString &caption)
{
    // Starts in the folder of the last target, else the home folder; an empty string means
    // cancelled.
    QFileDialog dialog(window(), QStringLiteral("保存"), m_saveFolder.isEmpty() ? QDir::homePath() : m_saveFolder);
    dialog.setObjectName(QStringLiteral("dlgSaveFile"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // Proposes the offer's name as passed through TFileOffers::PlainName.
    dialog.selectFile(TFileOffers::PlainName(caption));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    const QString target = dialog.selectedFiles().constFirst();
    m_saveFolder = QFileInfo(target).absolutePath(); // the next offer is proposed beside it
    return target;
}

void TFileTransferPanel::btnReceiveClick()
{
    QTreeWidgetItem *item = lvRecFile->currentItem();
    if (!item || receiving())
        return;
    // value(row) yields a default Item when the row is out of range rather than failing.
    const int row = lvRecFile->indexOfTopLevelItem(item);
    const TFileOffers::Item offer = m_offers.offers(m_mac).value(row);
    const QString target = askTarget(offer.caption);
    // The dialog ran its own loop: the row may have gone meanwhile.
    const int now = int(m_offers.offers(m_mac).indexOf(offer));
    if (target.isEmpty() || now < 0)
        return;
    // Uses the index found after the dialog, not the row read before it.
    m_offers.Receive(m_mac, now, target);
    updateButtons();
}

void TFileTransferPanel::btnReceiveAllClick()
{
    if (receiving())
        return;
    // The service calls askTarget once for each item it takes; the panel only supplies the dialog.
    m_offers.ReceiveAll(m_mac, [this](const TFileOffers::Item &it) { return askTarget(it.caption); });
    updateButtons();
}

void TFileTransferPanel::btnCancelClick()
{
    QTreeWidgetItem *item = lvRecFile->currentItem();
    // Refuses by row index, which matches the service's order.
    if (item && !receiving())
        m_offers.Refuse(m_mac, lvRecFile->indexOfTopLevelItem(item));
}

void TFileTransferPanel::btnCancelAllClick()
{
    if (!receiving())
        m_offers.RefuseAll(m_mac);
}

void TFileTransferPanel::btnStopRecClick()
{
    // Not guarded: the stop button is only visible while a receive runs.
    m_offers.Interrupt(m_mac);
}

QString TFileTransferPanel::selectedReceivedPath() const
{
    QTreeWidgetItem *item = lvReceivedFile->currentItem();
    // Column 2 holds the full path.
    return item ? item->text(2) : QString();
}

// Shows a message and returns false when the desktop cannot open the path.
bool TFileTransferPanel::openWithShell(const QString &path)
{
    if (QDesktopServices::openUrl(QUrl::fromLocalFile(path)))
        return true;
    ShowMessageBox(QStringLiteral("您选择的文件（夹）打开失败！"), kHint, IconInformation, ButtonsOk);
    return false;
}

void TFileTransferPanel::btn6Click()
{
    const QString path = selectedReceivedPath();
    // Only an existing regular file is opened; a folder entry or a vanished file gets a message
    // instead.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        ShowMessageBox(QStringLiteral("您选择的不是文件或文件不存在！"), kHint, IconInformation, ButtonsOk);
        return;
    }
    openWithShell(path);
}

void TFileTransferPanel::btn5Click()
{
    const QString path = selectedReceivedPath();
    // Opens the folder containing the entry, so for a received folder its parent opens.
    if (!path.isEmpty())
        openWithShell(QFileInfo(path).absolutePath());
}

void TFileTransferPanel::lvReceivedFileDblClick()
{
    const QString path = selectedReceivedPath();
    // Opens files and folders alike, with no check that the path still exists.
    if (!path.isEmpty())
        openWithShell(path);
}

void TFileTransferPanel::btn7Click()
{
    // Does nothing while a receive runs.
    if (receiving())
        return;
    if (!m_offers.offers(m_mac).isEmpty()) {
        // Esc or the close box keeps everything.
        if (!ShowMessageBox(QStringLiteral("您还有文件没有接收，确定拒绝？"), kHint, IconInformation, ButtonsOk))
            return;
        // Confirmed: every pending offer is refused before the received list is cleared.
        m_offers.RefuseAll(m_mac);
    }
    m_offers.ClearReceived(m_mac);
    // Rebuilds both lists, which may hide the receive panel and emit contentChanged.
    refill();
}

} // namespace qor
