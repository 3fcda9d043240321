// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/facepicker.h"

#include "common/clock.h"
#include "common/datafolders.h"
#include "conversations/core/emoticons.h"
#include "qorresources.h"
#include "widgets/chatinputbox.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QMovie>
#include <QPainter>
#include <QPushButton>
#include <QScreen>

namespace qor {

namespace {

// Cell codes of custom pages are numbered in blocks of kCellsPerPage, one block per page.
constexpr int kPageWidth = TFrmFace::kCellWidth * TFrmFace::kColumns; // 450
constexpr int kPageHeight = TFrmFace::kCellHeight * TFrmFace::kRows;  // 203
constexpr int kCellsPerPage = TFrmFace::kColumns * TFrmFace::kRows;   // 105
constexpr int kBarHeight = 26;
constexpr int kPreviewWidth = 91;
constexpr int kPreviewHeight = 89;
// The hidden preview is parked here, off the panel.
const QPoint kPreviewAway(-100, -100);
const QColor kGridColour(223, 230, 246);

// Judged by suffix only, in any case. A file's content is checked later, by loadPicture.
bool acceptedFaceFile(const QFileInfo &info)
{
    static const QStringList kExtensions{"gif", "jpg", "bmp", "jpeg", "ico", "png"};
    return kExtensions.contains(info.suffix().toLower());
}

// GIF and BMP files go into the input box as they are. Other formats are first turned into a BMP
// copy by insertShown.
bool shownDirectly(const QString &file)
{
    const QString suffix = QFileInfo(file).suffix().toLower();
    return suffix == QLatin1String("gif") || suffix == QLatin1String("bmp");
}

// The picture as a bitmap of its own size: an icon's first image, a GIF's
// first frame; transparent parts on white.
QImage loadPicture(const QString &file)
{
    QImageReader reader(file);
    const QImage picture = reader.read();
    if (picture.isNull())
        return {};
    // Drawing onto a white RGB32 bitmap flattens transparency: transparent pixels come out white.
    QImage bitmap(picture.size(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    QPainter p(&bitmap);
    p.drawImage(0, 0, picture);
    return bitmap;
}

// The picture scaled into the cell with its aspect kept and centred; the odd
// pixel goes to the right or bottom. grow = false only ever shrinks.
QRect fitRect(const QRect &cell, const QSize &picture, bool grow = true)
{
    const int cw = cell.width(), ch = cell.height();
    const int pw = qMax(1, picture.width()), ph = qMax(1, picture.height());
    int w, h;
    if (!grow && pw <= cw && ph <= ch) {
        w = pw;
        h = ph;
    } else if (qint64(cw) * ph > qint64(pw) * ch) { // the cell is relatively wider
        h = ch;
        w = qRound(double(ch) * pw / ph);
    } else {
        w = cw;
        h = qRound(double(cw) * ph / pw);
    }
    return QRect(cell.x() + (cw - w) / 2, cell.y() + (ch - h) / 2, w, h);
}

// The drawing area of cell d of a page: 2 px inside the grid lines.
QRect cellRect(int d)
{
    // Cells count row by row. The area runs from 2 to 29 across and from 2 to 28 down inside the
    // cell, which gives 27 by 26.
    const int column = d % TFrmFace::kColumns, row = d / TFrmFace::kColumns;
    const int left = column * TFrmFace::kCellWidth + 2, right = column * TFrmFace::kCellWidth + 29;
    const int top = row * TFrmFace::kCellHeight + 2, bottom = row * TFrmFace::kCellHeight + 28;
    return QRect(left, top, right - left, bottom - top);
}

QImage blankPage()
{
    QImage page(kPageWidth, kPageHeight, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter p(&page);
    p.setPen(kGridColour);
    // Lines start one cell in, so no line is drawn along the top or left edge; each line stops a
    // few pixels short of the ends.
    for (int y = TFrmFace::kCellHeight; y <= kPageHeight; y += TFrmFace::kCellHeight)
        p.drawLine(2, y, kPageWidth - 3, y);
    for (int x = TFrmFace::kCellWidth; x <= kPageWidth; x += TFrmFace::kCellWidth)
        p.drawLine(x, 2, x, kPageHeight - 1);
    return page;
}

QString builtinFaceFile(int number)
{
    const QString file = paths::defaultFaceFolder() + emoticonFileName(number);
    // The copy in the data folder is the user's to replace; the program's own picture stands in when it is missing.
    return QFileInfo::exists(file) ? file : emoticonResource(number);
}

QImage builtinPage()
{
    QImage page = blankPage();
    QPainter p(&page);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Cell d holds built-in number d+1, drawn from the program's resources and only shrunk. A
    // number whose picture cannot be read leaves its cell white.
    for (int d = 0; d < kCellsPerPage; ++d) {
        const QImage face = loadPicture(emoticonResource(d + 1));
        if (!face.isNull())
            p.drawImage(fitRect(cellRect(d), face.size(), false), face);
    }
    return page;
}

// A file in Temp named by the current time, "yyyyMMddHHmmsszzz.bmp" (a suffix keeps two in one millisecond apart).
QString newTempBitmapName()
{
    const QString dir = paths::tempFolder();
    // Creates the Temp folder when it is missing. If "stamp.bmp" exists, the loop tries
    // "stamp_1.bmp", then "stamp_2.bmp", until it finds a free name.
    QDir().mkpath(dir);
    const QString stamp =
        QDateTime::fromMSecsSinceEpoch(clock().wallMs()).toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    QString file = dir + stamp + QStringLiteral(".bmp");
    for (int n = 1; QFileInfo::exists(file); ++n)
        file = dir + stamp + QLatin1Char('_') + QString::number(n) + QStringLiteral(".bmp");
    return file;
}

// The picture saved as a BMP in Temp; empty when it cannot be read or written.
QString ConvertToBitmapFile(const QString &file)
{
    // Flattened through loadPicture before it is saved. Deleting the new file is left to the
    // caller.
    const QImage bitmap = loadPicture(file);
    if (bitmap.isNull())
        return {};
    const QString target = newTempBitmapName();
    return bitmap.save(target, "BMP") ? target : QString();
}

} // namespace

// The built-in page is set up first. Files of the defined-face folder are then queued in name
// order and added one at a time by the timer.
TFrmFace::TFrmFace(QWidget *parent) : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    initResources();
    setObjectName(QStringLiteral("FrmFace"));
    setFixedSize(kPageWidth, kPageHeight + kBarHeight);

    RzPanel1 = new QWidget(this);
    RzPanel1->setObjectName(QStringLiteral("RzPanel1"));
    RzPanel1->setGeometry(rect());
    RzPanel1->setAutoFillBackground(true);
    RzPanel1->installEventFilter(this);

    ImageDefault = new QLabel(RzPanel1);
    ImageDefault->setObjectName(QStringLiteral("ImageDefault"));
    ImageDefault->setGeometry(0, 0, kPageWidth, kPageHeight);
    // Mouse tracking lets hoverAt receive moves with no button held. The panel's filter catches
    // the mouse leaving the whole window.
    ImageDefault->setMouseTracking(true);
    ImageDefault->setCursor(Qt::PointingHandCursor);
    ImageDefault->installEventFilter(this);

    But_Up = new QPushButton(QStringLiteral("上一页"), RzPanel1);
    But_Up->setObjectName(QStringLiteral("But_Up"));
    But_Up->setGeometry(6, kPageHeight + 2, 60, kBarHeight - 4);
    But_Down = new QPushButton(QStringLiteral("下一页"), RzPanel1);
    But_Down->setObjectName(QStringLiteral("But_Down"));
    But_Down->setGeometry(70, kPageHeight + 2, 60, kBarHeight - 4);
    Lbl_Page = new QLabel(QStringLiteral("第1页"), RzPanel1);
    Lbl_Page->setObjectName(QStringLiteral("Lbl_Page"));
    Lbl_Page->setGeometry(140, kPageHeight + 2, 160, kBarHeight - 4);
    connect(But_Up, &QPushButton::clicked, this, [this] {
        if (m_pageIndex > 0)
            showPage(m_pageIndex - 1);
    });
    connect(But_Down, &QPushButton::clicked, this, [this] {
        // Out-of-range pages are refused both here and in showPage.
        if (m_pageIndex < m_pages.size() - 1)
            showPage(m_pageIndex + 1);
    });

    // Stands in for the preview web view; the mouse passes through it to the page below.
    m_preview = new QLabel(RzPanel1);
    m_preview->setObjectName(QStringLiteral("WebBrowser"));
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_preview->setAlignment(Qt::AlignCenter);
    m_preview->setStyleSheet(QStringLiteral("QLabel { background: white; border: 1px solid #0000FF; }"));
    m_preview->setGeometry(QRect(kPreviewAway, QSize(kPreviewWidth, kPreviewHeight)));
    m_preview->hide();

    // The hint is a separate top-level window, placed in screen coordinates by showHint. Being
    // transparent for input, it never takes the mouse from the page.
    m_hint = new QLabel(this, Qt::ToolTip | Qt::WindowTransparentForInput);
    m_hint->setObjectName(QStringLiteral("HintWindow"));
    m_hint->setTextFormat(Qt::PlainText);
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setAutoFillBackground(true);
    m_hint->setBackgroundRole(QPalette::ToolTipBase);
    m_hint->setForegroundRole(QPalette::ToolTipText);
    m_hint->hide();

    // The built-in page gets no free cells, so custom faces begin on the second page.
    addFacePage(builtinPage(), false);
    m_pageIndex = 0;
    renderPage();

    const QDir folder(paths::definedFaceFolder());
    for (const QFileInfo &info : folder.entryInfoList(QDir::Files, QDir::Name))
        if (acceptedFaceFile(info))
            m_pendingFaces.append(info.absoluteFilePath());
    // Custom faces load one per tick in the background of the event loop.
    m_timer.setInterval(100);
    connect(&m_timer, &QTimer::timeout, this, &TFrmFace::loadNextPendingFace);
    m_timer.start();
}

TFrmFace::~TFrmFace() = default;

TFrmFace &TFrmFace::instance()
{
    // The QPointer becomes null when the window is deleted, so a later call builds a new one.
    static QPointer<TFrmFace> picker;
    if (!picker) {
        picker = new TFrmFace;
        // A top-level window has no parent to free it; it goes when the event loop ends.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { delete picker.data(); });
    }
    return *picker;
}

void TFrmFace::showAt(int windowLeft, int bottomY)
{
    // Starts 100 px left of the given left edge and not below 0. It is then pulled back so its
    // right edge stays on the screen holding the point, and its bottom sits at bottomY.
    int left = qMax(0, windowLeft - 100);
    const QScreen *screen = QGuiApplication::screenAt(QPoint(windowLeft, bottomY));
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen) {
        const QRect area = screen->availableGeometry();
        if (left + width() > area.x() + area.width())
            left = area.x() + area.width() - width();
    }
    move(left, bottomY - height());
    show();
    raise();
    activateWindow();
}

void TFrmFace::loadNextPendingFace()
{
    // Stopped for the load and restarted afterwards, so each 100 ms wait begins after the previous
    // face is drawn. An empty queue leaves the timer stopped.
    m_timer.stop();
    if (m_pendingFaces.isEmpty())
        return;
    AddCustomFace(m_pendingFaces.takeFirst()); // unreadable files are skipped
    m_timer.start();
}

void TFrmFace::addFacePage(const QImage &image, bool withFreeCells)
{
    Page page;
    page.image = image;
    // Page 0 has base 0, so its cell d is built-in number d+1. Page n (n at least 1) starts at
    // kFirstCustomCode + (n-1)*kCellsPerPage; page 2, for example, starts at kFirstCustomCode +
    // 105.
    page.base = m_pages.isEmpty() ? 0 : kFirstCustomCode + (m_pages.size() - 1) * kCellsPerPage;
    const int index = m_pages.size();
    m_pages.append(page);
    // The new cells are queued in order, so faces fill each page row by row before a new page is
    // added.
    if (withFreeCells)
        for (int i = 0; i < kCellsPerPage; ++i)
            m_freeCells.append({index, page.base + i});
    updatePageLabel();
}

bool TFrmFace::AddCustomFace(const QString &file)
{
    // A face added by a chat window may also wait in the folder's scan: it takes one cell.
    m_pendingFaces.removeAll(file);
    // A file already on a page counts as added: it returns true and takes no new cell.
    for (const QString &loaded : std::as_const(m_customFaceFiles))
        if (QFileInfo(loaded) == QFileInfo(file))
            return true;
    const QImage picture = loadPicture(file);
    // An unreadable file returns false before a cell is taken.
    if (picture.isNull())
        return false;
    if (m_freeCells.isEmpty())
        addFacePage(blankPage(), true);
    const auto [pageIndex, code] = m_freeCells.takeFirst();
    Page &page = m_pages[pageIndex];
    {
        QPainter p(&page.image);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect cell = cellRect(code - page.base);
        // Unlike the built-in faces, custom faces are scaled up as well as down to fill the cell.
        p.drawImage(fitRect(cell, picture.size()), picture);
    }
    m_customFaceFiles.insert(code, file);
    if (pageIndex == m_pageIndex)
        renderPage();
    return true;
}

void TFrmFace::updatePageLabel()
{
    Lbl_Page->setText(QStringLiteral("第%1页/共%2页").arg(m_pageIndex + 1).arg(m_pages.size()));
}

void TFrmFace::showPage(int index)
{
    if (index < 0 || index >= m_pages.size())
        return;
    // The hover is cleared before the switch, so the old cell's frame, hint and preview do not
    // carry over to the new page.
    leave();
    m_pageIndex = index;
    renderPage();
    updatePageLabel();
}

// The page shown, with the hovered cell framed by an exclusive-or rectangle.
void TFrmFace::renderPage()
{
    // A copy of the page, so the frame never lands on the stored image. m_hoverCell is 1-based,
    // and 0 means no cell is hovered. Exclusive-or keeps the frame visible over any colour.
    QImage image = m_pages.at(m_pageIndex).image;
    if (m_hoverCell > 0) {
        const int cell = m_hoverCell - 1;
        QPainter p(&image);
        p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        p.setPen(QPen(Qt::yellow, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRect((cell % kColumns) * kCellWidth, (cell / kColumns) * kCellHeight, kCellWidth - 1, kCellHeight - 1);
    }
    ImageDefault->setPixmap(QPixmap::fromImage(image));
}

void TFrmFace::showHint(int face, int row, int column)
{
    // face is the 1-based built-in number, so it indexes the table at face - 1. The hint is placed
    // at the lower right corner of the hovered cell.
    const Emoticon &emoticon = builtinEmoticons()[face - 1];
    const QString text = QString::fromUtf8(emoticon.name) + QLatin1Char(' ') + QString::fromLatin1(emoticon.code);
    m_hint->setText(text);
    const QPoint origin = ImageDefault->mapToGlobal(QPoint(0, 0));
    m_hint->setGeometry(origin.x() + column * kCellWidth + kCellWidth, origin.y() + row * kCellHeight + kCellHeight,
                        m_hint->fontMetrics().horizontalAdvance(text) + 30, 16);
    m_hint->show();
}

void TFrmFace::showPreview(const QString &file, const QPoint &pagePoint)
{
    QImageReader reader(file);
    // Reads only the header. An invalid size hides the preview.
    const QSize natural = reader.size();
    if (!natural.isValid()) {
        hidePreview();
        return;
    }
    // Away from the mouse: the right corner when the mouse is near the left, else the left.
    const int panelWidth = RzPanel1->width();
    const int x = ImageDefault->mapTo(RzPanel1, pagePoint).x();
    // With kPreviewWidth 91, a mouse x below 182 puts the preview in the right corner. Near the
    // right edge, or when the preview is hidden, it goes to the left. In between it stays where it
    // is, so it does not jump while the mouse crosses the middle.
    if (x < 2 * kPreviewWidth)
        m_preview->move(panelWidth - kPreviewWidth, 0);
    else if (x > panelWidth - 2 * kPreviewWidth || m_preview->isHidden())
        m_preview->move(0, 0);

    // The area is 2 px smaller to leave room for the 1 px border on each side. grow false means a
    // small picture keeps its natural size.
    const QRect inner(0, 0, kPreviewWidth - 2, kPreviewHeight - 2);
    const QSize shown = fitRect(inner, natural, false).size();
    if (m_previewMovie) {
        // The label is detached from the old movie before the movie is deleted.
        m_preview->setMovie(nullptr);
        delete m_previewMovie;
        m_previewMovie = nullptr;
    }
    if (reader.supportsAnimation()) {
        m_previewMovie = new QMovie(file, QByteArray(), m_preview);
        m_previewMovie->setScaledSize(shown);
        m_preview->setMovie(m_previewMovie);
        m_previewMovie->start();
    } else {
        const QImage image = reader.read();
        // shown already keeps the aspect ratio, so ignoring it here does not distort the picture.
        m_preview->setPixmap(QPixmap::fromImage(image.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
    }
    m_preview->show();
    m_preview->raise();
}

void TFrmFace::hidePreview()
{
    if (m_previewMovie) {
        m_preview->setMovie(nullptr);
        delete m_previewMovie;
        m_previewMovie = nullptr;
    }
    m_preview->clear();
    m_preview->hide();
    m_preview->move(kPreviewAway);
}

void TFrmFace::hoverAt(const QPoint &pagePoint)
{
    const int column = pagePoint.x() / kCellWidth, row = pagePoint.y() / kCellHeight;
    if (pagePoint.x() < 0 || pagePoint.y() < 0 || column >= kColumns || row >= kRows) {
        leave();
        return;
    }
    const int cell = row * kColumns + column;
    // p is the cell plus the page base plus 1. On page 0 it equals the built-in number; on a
    // custom page it is the custom code plus 1, which is why the lookup below uses p - 1.
    const int p = cell + m_pages.at(m_pageIndex).base + 1;

    if (p >= 1 && p <= kBuiltinEmoticonCount) {
        // The hint is redrawn only when the number changes, so small moves inside one cell leave
        // it in place.
        if (p != m_lastHint)
            showHint(p, row, column);
    } else {
        m_hint->hide();
    }
    m_lastHint = p;

    QString file;
    if (p > 9999)
        file = m_customFaceFiles.value(p - 1);
    else if (p >= 1 && p <= kBuiltinEmoticonCount)
        file = builtinFaceFile(p);
    if (file.isEmpty())
        hidePreview();
    else
        showPreview(file, pagePoint);

    // The page is rendered again only when the hovered cell changes.
    if (m_hoverCell != cell + 1) {
        m_hoverCell = cell + 1;
        renderPage();
    }
}

void TFrmFace::leave()
{
    m_hint->hide();
    // Reset so that the next hover over any cell shows the hint again.
    m_lastHint = 0;
    hidePreview();
    if (m_hoverCell != 0) {
        m_hoverCell = 0;
        renderPage();
    }
}

// number is 0-based: the cell plus the page base. Built-in 0 to count-1 gives code number+1. A
// number above 9999 is itself the custom code. Anything else gives an empty name and code 0.
QString TFrmFace::fileOfNumber(int number, int *code) const
{
    *code = 0;
    if (number > 9999) {
        *code = number;
        return m_customFaceFiles.value(number);
    }
    if (number >= 0 && number < kBuiltinEmoticonCount) {
        *code = number + 1;
        return builtinFaceFile(number + 1);
    }
    return {};
}

void TFrmFace::clickAt(const QPoint &pagePoint)
{
    const int column = pagePoint.x() / kCellWidth, row = pagePoint.y() / kCellHeight;
    if (pagePoint.x() >= 0 && pagePoint.y() >= 0 && column < kColumns && row < kRows) {
        int code = 0;
        const QString file = fileOfNumber(row * kColumns + m_pages.at(m_pageIndex).base + column, &code);
        // Inserts only when the file exists and a target box is set. The window hides after any
        // click, including one on an empty cell or outside the grid.
        if (!file.isEmpty() && QFileInfo::exists(file) && m_target && insertShown(m_target, file, code))
            m_target->setFocus();
    }
    leave();
    hide();
}

bool TFrmFace::insertShown(TChatInputBox *editor, const QString &file, int code)
{
    if (shownDirectly(file))
        return editor->InsertPictureObject(file, code);
    // The temporary BMP is removed whether or not the insert succeeded.
    const QString bitmap = ConvertToBitmapFile(file);
    if (bitmap.isEmpty())
        return false;
    const bool inserted = editor->InsertPictureObject(bitmap, code);
    // The box holds the picture itself; the shown copy is not needed any more.
    QFile::remove(bitmap);
    return inserted;
}

bool TFrmFace::InsertPicture(TChatInputBox *editor, const QString &file, bool pictureFlag, int code)
{
    if (!editor || !QFileInfo::exists(file))
        return false;
    // Without pictureFlag, the file goes in as it is, under the caller's code.
    if (!pictureFlag)
        return editor->InsertPictureObject(file, code);
    if (!shownDirectly(file)) {
        // Checked before the number is taken, so a picture that cannot be shown uses none.
        if (loadPicture(file).isNull())
            return false;
    }
    // Numbers count up from kFirstPictureCode, so the third picture gets kFirstPictureCode + 2.
    // The file stays in the list even when the insert fails, and FileOfCode maps the number back
    // to it.
    const int number = kFirstPictureCode + m_insertedPictures.size();
    m_insertedPictures.append(file);
    const bool inserted = insertShown(editor, file, number);
    editor->setFocus();
    return inserted;
}

bool TFrmFace::PasteFromClipboard(TChatInputBox *editor)
{
    const QImage image = QGuiApplication::clipboard()->image();
    if (image.isNull())
        return false;
    // The file stays in Temp after the insert, because the number InsertPicture gives it maps back
    // to this file.
    const QString file = newTempBitmapName();
    if (!image.save(file, "BMP"))
        return false;
    return InsertPicture(editor, file, true);
}

QString TFrmFace::FileOfCode(int code) const
{
    // The custom range is checked first, so a code that lies in both ranges resolves as a custom
    // face. An index out of range gives an empty name.
    if (code >= kFirstCustomCode && code <= 99999)
        return m_customFaceFiles.value(code);
    if (code >= kFirstPictureCode)
        return m_insertedPictures.value(code - kFirstPictureCode);
    return {};
}

void TFrmFace::showEvent(QShowEvent *event)
{
    QPalette frame = palette();
    frame.setColor(QPalette::Window, theme::kFrame);
    setPalette(frame);
    RzPanel1->setPalette(frame);
    // The picker always opens on its first page.
    showPage(0);
    QWidget::showEvent(event);
}

void TFrmFace::changeEvent(QEvent *event)
{
    // Hides as soon as it loses activation. leave() runs first, so the hint window and preview go
    // with it.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow()) {
        leave();
        hide();
    }
    QWidget::changeEvent(event);
}

bool TFrmFace::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ImageDefault) {
        switch (event->type()) {
        case QEvent::MouseMove:
            hoverAt(static_cast<QMouseEvent *>(event)->position().toPoint());
            break;
        case QEvent::MouseButtonRelease:
            // A left-button release on the page is consumed. Every other event goes on to the base
            // filter.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                clickAt(static_cast<QMouseEvent *>(event)->position().toPoint());
                return true;
            }
            break;
        case QEvent::Leave:
            leave();
            break;
        default:
            break;
        }
    } else if (watched == RzPanel1 && event->type() == QEvent::Leave) {
        leave();
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qor
