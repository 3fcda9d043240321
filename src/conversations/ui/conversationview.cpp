// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/conversationview.h"

#include "qorresources.h"

#include "common/datafolders.h"
#include "conversations/core/content.h"
#include "conversations/core/conversationmodel.h"
#include "tools/ui/facepicker.h"
#include "widgets/msgdlg.h"
#include "widgets/pageresources.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qor {

namespace {

const QString kWaitScheme = QStringLiteral("qorwait");

// Pictures come from peers: decoded only when their header shows a sane size.
constexpr int kMaxPictureSide = 4096;

QImage loadPicture(const QString &file)
{
    QImageReader reader(file);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > kMaxPictureSide || size.height() > kMaxPictureSide)
        return QImage();
    QImage image;
    return reader.read(&image) ? image : QImage();
}

// A file directly in a folder the message pages take pictures from.
bool inPictureFolder(const QString &file)
{
    const QString folder = QFileInfo(QDir::cleanPath(file)).path();
    for (const QString &allowed : {paths::sendFaceFolder(), paths::receiveFaceFolder()})
        if (folder == QDir::cleanPath(allowed))
            return true;
    return false;
}

QUrl externalUrl(const QString &value)
{
    const QString v = value.trimmed();
    if (v.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) ||
        v.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return QUrl(v, QUrl::TolerantMode);
    return QUrl::fromUserInput(v);
}

} // namespace

TConversationView::TConversationView(QWidget *parent) : QTextBrowser(parent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    connect(this, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &url) { navigate(m_pressedAnchor.isEmpty() ? url.toString() : m_pressedAnchor); });

    // Follows the end while the user has not scrolled away from it, also when
    // a picture arriving later makes the page taller.
    QScrollBar *bar = verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { m_followEnd = atEnd(); });
    connect(bar, &QScrollBar::rangeChanged, this, [this] {
        if (m_followEnd)
            scrollToEnd();
    });

    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("pmView"));
    nCopy = m_menu->addAction(QStringLiteral("复制"), this, &TConversationView::copySelection);
    nCopy->setObjectName(QStringLiteral("nCopy"));
    nSelectAll = m_menu->addAction(QStringLiteral("全选"), this, &QTextEdit::selectAll);
    nSelectAll->setObjectName(QStringLiteral("nSelectAll"));
    nClear = m_menu->addAction(QStringLiteral("清空"), this, &TConversationView::clearView);
    nClear->setObjectName(QStringLiteral("nClear"));
    m_pictureSeparator = m_menu->addSeparator();
    nSavePicture = m_menu->addAction(QStringLiteral("图片另存为..."), this, &TConversationView::savePictureAs);
    nSavePicture->setObjectName(QStringLiteral("nSavePicture"));
    nAddFace = m_menu->addAction(QStringLiteral("添加自定义表情"), this, &TConversationView::addCustomFace);
    nAddFace->setObjectName(QStringLiteral("nAddFace"));
}

void TConversationView::setModel(TConversationModel *model)
{
    if (m_model)
        disconnect(m_model, nullptr, this, nullptr);
    m_model = model;
    clearPage();
    m_hiddenRows = 0;
    if (!model)
        return;
    connect(model, &TConversationModel::appended, this, &TConversationView::appendRows);
    connect(model, &QAbstractItemModel::rowsRemoved, this,
            [this](const QModelIndex &, int first, int last) { modelRowsRemoved(first, last); });
    connect(model, &QAbstractItemModel::modelReset, this, &TConversationView::clearView);
    connect(model, &TConversationModel::pictureArrived, this, &TConversationView::showArrivedPicture);
    if (model->rowCount() > 0)
        appendRows(0, model->rowCount() - 1);
}

void TConversationView::appendRows(int first, int last)
{
    if (!m_model)
        return;
    first = qMax(first, 0);
    last = qMin(last, m_model->rowCount() - 1);
    if (first > last)
        return;
    if (!m_parsed) {
        m_parsed = new QTextDocument(this);
        m_parsed->setUndoRedoEnabled(false);
    }
    // Relative sizes and default styles resolve as they would on the page.
    if (m_parsed->defaultFont() != document()->defaultFont())
        m_parsed->setDefaultFont(document()->defaultFont());
    if (m_parsed->defaultStyleSheet() != document()->defaultStyleSheet())
        m_parsed->setDefaultStyleSheet(document()->defaultStyleSheet());

    QTextCursor c(document());
    c.movePosition(QTextCursor::End);
    // One edit per batch: the page is laid out and its size reported once.
    c.beginEditBlock();
    for (int row = first; row <= last; ++row) {
        const TConversationRow &r = m_model->at(row);
        m_rows.push_back({insertRow(c, r.html), !r.pictures.isEmpty()});
    }
    c.endEditBlock();
    if (m_followEnd)
        scrollToEnd();
}

int TConversationView::insertRow(QTextCursor &c, const QString &html)
{
    // QTextCursor::insertHtml makes each picture a frame of its own, and every
    // later edit walks all frames of the page: with thousands of messages an
    // append cost milliseconds. The parsed paragraphs are copied in instead,
    // pictures as plain inline images (they lay out and paint the same).
    m_parsed->setHtml(html);
    int blocks = 0;
    for (QTextBlock b = m_parsed->begin(); b.isValid(); b = b.next(), ++blocks) {
        QTextBlockFormat blockFormat = b.blockFormat();
        blockFormat.clearProperty(QTextFormat::ObjectIndex);
        QTextCharFormat blockCharFormat = b.charFormat();
        blockCharFormat.clearProperty(QTextFormat::ObjectIndex);
        if (blocks > 0 || !m_rows.empty()) {
            c.insertBlock(blockFormat, blockCharFormat);
        } else {
            // The empty page's own paragraph takes the first message's first one.
            c.setBlockFormat(blockFormat);
            c.setBlockCharFormat(blockCharFormat);
        }
        for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            QTextCharFormat format = f.charFormat();
            format.clearProperty(QTextFormat::ObjectIndex);
            c.insertText(f.text(), format);
        }
    }
    return blocks;
}

void TConversationView::modelRowsRemoved(int first, int last)
{
    // The page holds m_droppedRows rows the model no longer has, then the
    // model's rows from m_hiddenRows on, in order.
    const int hiddenGone = qMax(0, qMin(last, m_hiddenRows - 1) - first + 1);
    const int from = m_droppedRows + qMax(first, m_hiddenRows) - m_hiddenRows;
    const int to = qMin(m_droppedRows + last - m_hiddenRows, shownRows() - 1);
    m_hiddenRows -= hiddenGone;
    if (from > to)
        return;
    if (from != m_droppedRows) {
        dropShownRows(from, to - from + 1);
        return;
    }
    // Removing rows at the top moves every paragraph below them, a pass over
    // the whole page: the oldest rows leave together once a tenth of the
    // model's cap has gathered.
    m_droppedRows = to + 1;
    if (m_droppedRows > (m_model ? m_model->maxRows() / 10 : 0)) {
        const int count = m_droppedRows;
        m_droppedRows = 0;
        dropShownRows(0, count);
    }
}

void TConversationView::dropShownRows(int first, int count)
{
    if (count >= shownRows()) {
        clearPage();
        return;
    }
    int before = 0;
    for (int i = 0; i < first; ++i)
        before += m_rows[size_t(i)].blocks;
    int blocks = 0;
    for (int i = first; i < first + count; ++i)
        blocks += m_rows[size_t(i)].blocks;

    QTextDocument *doc = document();
    const QTextBlock begin = doc->findBlockByNumber(before);
    const QTextBlock end = doc->findBlockByNumber(before + blocks);
    QTextCursor c(doc);
    if (end.isValid()) {
        c.setPosition(begin.position());
        c.setPosition(end.position(), QTextCursor::KeepAnchor);
    } else {
        // The last rows go with the paragraph break before them.
        c.setPosition(begin.position() - 1);
        c.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    }
    // Rows dropped above where the user reads back move the page up by their height.
    QScrollBar *bar = verticalScrollBar();
    const bool follow = m_followEnd;
    const int value = bar->value();
    int above = 0;
    if (!follow && end.isValid()) {
        const QAbstractTextDocumentLayout *layout = doc->documentLayout();
        const qreal top = layout->blockBoundingRect(end).top();
        if (top <= value)
            above = qRound(top - layout->blockBoundingRect(begin).top());
    }
    c.removeSelectedText();
    m_rows.erase(m_rows.begin() + first, m_rows.begin() + first + count);
    if (!follow) {
        bar->setValue(value - above);
        m_followEnd = atEnd();
    }
}

void TConversationView::clearPage()
{
    clear();
    m_rows.clear();
    m_droppedRows = 0;
    m_followEnd = true;
}

void TConversationView::showArrivedPicture(const QString &name, const QString &localFile)
{
    QImage image = localFile.isEmpty() ? QImage() : loadPicture(localFile);
    if (image.isNull())
        image = missingPicture();
    const QUrl url(kWaitScheme + QLatin1Char(':') + name);
    QTextDocument *doc = document();
    doc->addResource(QTextDocument::ImageResource, url, image);

    // Only the paragraphs showing the placeholder are laid out again (the
    // range change keeps the end in view); the page's other rows are left alone.
    int from = -1;
    int to = -1;
    int block = doc->blockCount();
    for (auto row = m_rows.rbegin(); row != m_rows.rend(); ++row) {
        block -= row->blocks;
        if (!row->waiting)
            continue;
        QTextBlock b = doc->findBlockByNumber(block);
        for (int k = 0; k < row->blocks && b.isValid(); ++k, b = b.next()) {
            for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                if (f.isImageFormat() && QUrl(f.toImageFormat().name()) == url) {
                    from = from < 0 ? b.position() : qMin(from, b.position());
                    to = qMax(to, b.position() + b.length());
                    break;
                }
            }
        }
    }
    if (from >= 0)
        doc->markContentsDirty(from, to - from);
    viewport()->update();
}

bool TConversationView::atEnd() const
{
    const QScrollBar *bar = verticalScrollBar();
    return bar->maximum() - bar->value() <= kEndSlack;
}

void TConversationView::scrollToEnd()
{
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
    m_followEnd = true;
}

void TConversationView::navigate(const QString &target)
{
    const TClickTarget t = ClickTargetOf(target, paths::dataFolder());
    switch (t.kind) {
    case TClickTarget::Kind::OpenExternally:
        QDesktopServices::openUrl(externalUrl(t.value));
        break;
    case TClickTarget::Kind::SelectPicture:
        m_selectedPicture = t.value;
        break;
    case TClickTarget::Kind::None:
        break;
    }
}

QString TConversationView::pictureAt(const QPoint &viewportPos) const
{
    const QPointF docPos = viewportPos + QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
    const int p = document()->documentLayout()->hitTest(docPos, Qt::ExactHit);
    if (p < 0)
        return QString();
    QTextCursor c(const_cast<QTextDocument *>(document()));
    c.setPosition(p);
    c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
    const QTextCharFormat f = c.charFormat();
    if (!f.isImageFormat())
        return QString();
    const QUrl url(f.toImageFormat().name());
    return url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile() ? url.toLocalFile() : QString();
}

void TConversationView::mousePressEvent(QMouseEvent *e)
{
    // A right press forgets the selected picture; the press on a picture selects it again.
    if (e->button() == Qt::RightButton)
        m_selectedPicture.clear();
    const QPoint pos = e->position().toPoint();
    m_pressedAnchor = anchorAt(pos);
    if (!m_pressedAnchor.isEmpty()) {
        const TClickTarget t = ClickTargetOf(m_pressedAnchor, paths::dataFolder());
        if (t.kind == TClickTarget::Kind::SelectPicture)
            m_selectedPicture = t.value;
    } else if (const QString picture = pictureAt(pos); !picture.isEmpty()) {
        m_selectedPicture = picture;
    }
    QTextBrowser::mousePressEvent(e);
}

void TConversationView::keyPressEvent(QKeyEvent *e)
{
    if (e->matches(QKeySequence::Copy)) {
        copySelection();
        return;
    }
    if (e->matches(QKeySequence::SelectAll)) {
        selectAll();
        return;
    }
    // Every other key is left to the window (Esc closes it).
    e->ignore();
}

void TConversationView::prepareMenu()
{
    const bool picture = !m_selectedPicture.isEmpty();
    m_pictureSeparator->setVisible(picture);
    nSavePicture->setVisible(picture);
    nAddFace->setVisible(picture);
}

void TConversationView::contextMenuEvent(QContextMenuEvent *e)
{
    prepareMenu();
    emit menuOpened();
    m_menu->popup(e->globalPos());
}

void TConversationView::copySelection()
{
    if (!m_selectedPicture.isEmpty() && !textCursor().hasSelection()) {
        const QImage image = loadPicture(m_selectedPicture);
        if (!image.isNull())
            QApplication::clipboard()->setImage(image);
        return;
    }
    copy();
}

void TConversationView::clearView()
{
    // The stored messages stay; only the page is emptied.
    clearPage();
    m_hiddenRows = m_model ? m_model->rowCount() : 0;
}

void TConversationView::savePictureAs()
{
    const QString source = m_selectedPicture;
    if (source.isEmpty())
        return;
    const QString target =
        QFileDialog::getSaveFileName(this, QStringLiteral("图片另存为"), QFileInfo(source).fileName());
    if (target.isEmpty() || QFileInfo(target) == QFileInfo(source))
        return;
    QFile::remove(target); // the dialog asked before overwriting
    QFile::copy(source, target);
}

void TConversationView::addCustomFace()
{
    const QString source = m_selectedPicture;
    if (source.isEmpty())
        return;
    const QString folder = paths::definedFaceFolder();
    QDir().mkpath(folder);
    const QString target = folder + QFileInfo(source).fileName();
    if (QFileInfo::exists(target)) {
        ShowMessageBox(QStringLiteral("此表情已存在于自定义表情中！"), QStringLiteral("提示"), IconInformation,
                       ButtonsOk);
        return;
    }
    if (!QFile::copy(source, target))
        return;
    TFrmFace::instance().AddCustomFace(target);
    ShowMessageBox(QStringLiteral("自定义表情添加成功！"), QStringLiteral("提示"), IconInformation, ButtonsOk);
}

QVariant TConversationView::loadResource(int type, const QUrl &name)
{
    // The page holds peers' text: it shows the program's own pictures and the
    // picture folders' files, and reads nothing else a name might point at.
    if (type != QTextDocument::ImageResource)
        return RefusedResource(type);
    // Arrived pictures replace this under the same address (addResource wins).
    if (name.scheme() == kWaitScheme)
        return waitingPicture();
    QImage image;
    if (name.scheme() == QLatin1String("qrc"))
        image.load(QLatin1Char(':') + name.path());
    else if (name.isLocalFile() && inPictureFolder(name.toLocalFile()))
        image = loadPicture(name.toLocalFile());
    return image.isNull() ? missingPicture() : image;
}

QImage TConversationView::waitingPicture()
{
    static const QImage image = [] {
        initResources();
        return QImage(QStringLiteral(":/icons/wait.png"));
    }();
    return image;
}

QImage TConversationView::missingPicture()
{
    static const QImage image = [] {
        QImage i(24, 24, QImage::Format_ARGB32_Premultiplied);
        i.fill(Qt::white);
        QPainter p(&i);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(150, 150, 150), 1));
        p.drawRect(QRectF(0.5, 0.5, 23, 23));
        p.setPen(QPen(QColor(220, 0, 0), 2));
        p.drawLine(QPointF(7, 7), QPointF(17, 17));
        p.drawLine(QPointF(17, 7), QPointF(7, 17));
        return i;
    }();
    return image;
}

} // namespace qor
