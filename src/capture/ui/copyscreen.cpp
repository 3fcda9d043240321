// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/ui/copyscreen.h"

#include "common/datafolders.h"
#include "widgets/builders.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace qor {

namespace {
// Offset for the backdrop: each colour channel drops by 50, clamped at 0.
constexpr int kDimAmount = -50;
constexpr QSize kPanelSize(249, 99);
constexpr int kPanelMargin = 8;
// The open overlay, if any. start() refuses a second one while it is set; closeEvent and the
// destructor both clear it.
TCopyScreenForm *g_current = nullptr;

TCopyScreenForm::Grabber &grabber()
{
    // Starts as grabDesktop on first use; setGrabber replaces it for later calls to start().
    static TCopyScreenForm::Grabber grab = TCopyScreenForm::grabDesktop;
    return grab;
}
} // namespace

QImage AdjustBrightness(const QImage &picture, int amount)
{
    // The conversion gives four bytes per pixel, so each scan line can be read as QRgb; with
    // amount 0 the converted copy comes back unchanged.
    QImage out = picture.convertToFormat(picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (amount == 0)
        return out;
    // One table for the three colours: a full screen is millions of pixels.
    quint8 table[256];
    for (int v = 0; v < 256; ++v)
        table[v] = quint8(qBound(0, v + amount, 255));
    for (int y = 0; y < out.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb p = line[x];
            // The alpha byte is kept as it is; only red, green and blue go through the table.
            line[x] = (p & 0xFF000000u) | (quint32(table[qRed(p)]) << 16) | (quint32(table[qGreen(p)]) << 8) |
                      table[qBlue(p)];
        }
    }
    return out;
}

QImage TCopyScreenForm::grabDesktop()
{
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return {};
    // Window 0 is the root window: every screen of the desktop at once.
    const QRect all = primary->virtualGeometry();
    // The rectangle starts at the virtual desktop's origin, which can be negative when a screen
    // lies left of or above the primary one.
    return primary->grabWindow(0, all.x(), all.y(), all.width(), all.height()).toImage();
}

TCopyScreenForm *TCopyScreenForm::current()
{
    return g_current;
}

void TCopyScreenForm::setGrabber(Grabber grab)
{
    // An empty function could not be called, so it restores grabDesktop instead.
    grabber() = grab ? std::move(grab) : Grabber(grabDesktop);
}

TCopyScreenForm *TCopyScreenForm::start(QWidget *owner, const QString &ownMac,
                                        std::function<void(const QString &)> done)
{
    // A null return means no overlay was made, either because one is open or because the grab
    // failed; done is then never called.
    if (g_current)
        return nullptr;
    const QImage screen = grabber()();
    if (screen.isNull())
        return nullptr;
    auto *form = new TCopyScreenForm(owner, ownMac, std::move(done), screen);
    QScreen *primary = QGuiApplication::primaryScreen();
    // The window goes to the virtual desktop's top-left, so pixel (0,0) of the picture covers the
    // desktop's corner.
    const QPoint origin = primary ? primary->virtualGeometry().topLeft() : QPoint();
    form->setGeometry(QRect(origin, screen.size()));
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

TCopyScreenForm::TCopyScreenForm(QWidget *owner, const QString &ownMac, std::function<void(const QString &)> done,
                                 const QImage &screen)
    : QWidget(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Tool), m_owner(owner), m_mac(ownMac),
      m_done(std::move(done)), m_screen(screen.convertToFormat(QImage::Format_RGB32)),
      m_dimmed(AdjustBrightness(screen, kDimAmount))
{
    // Registered before any event can arrive, so start() cannot open a second overlay meanwhile.
    g_current = this;
    setObjectName(QStringLiteral("CopyScreenForm"));
    // close() then deletes the form.
    setAttribute(Qt::WA_DeleteOnClose);
    // Every paint covers the whole widget with the dimmed picture, so Qt need not clear it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Mouse tracking delivers moves without a pressed button, so the RGB readout and the panel's
    // dodge follow the pointer.
    setMouseTracking(true);
    setCursor(Qt::CrossCursor);
    setFocusPolicy(Qt::StrongFocus);

    PnlInfo = new QWidget(this);
    PnlInfo->setObjectName(QStringLiteral("PnlInfo"));
    PnlInfo->setGeometry(QRect(QPoint(kPanelMargin, kPanelMargin), kPanelSize));
    PnlInfo->setAutoFillBackground(true);
    QPalette pal = PnlInfo->palette();
    pal.setColor(QPalette::Window, theme::kContent);
    PnlInfo->setPalette(pal);
    // Clicks pass through the panel, so a selection can start beneath it.
    PnlInfo->setAttribute(Qt::WA_TransparentForMouseEvents);
    LblRGB = plainLabel(PnlInfo, "LblRGB", QStringLiteral("当前像素RGB值（255、255、255）"));
    LblSizeInfo = plainLabel(PnlInfo, "LblSizeInfo");
    LblActionInfo = plainLabel(PnlInfo, "LblActionInfo");
    LblCancelInfo = plainLabel(PnlInfo, "LblCancelInfo");
    auto *layout = new QVBoxLayout(PnlInfo);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(1);
    for (QLabel *l : {LblRGB, LblSizeInfo, LblActionInfo, LblCancelInfo})
        layout->addWidget(l);
    layout->addWidget(plainLabel(PnlInfo, nullptr, QStringLiteral("按ESC键退出")));
    setHints();
}

TCopyScreenForm::~TCopyScreenForm()
{
    if (g_current == this)
        g_current = nullptr;
}

QRect TCopyScreenForm::selection() const
{
    // A negative left edge marks "no selection". While dragging, the corners can be in any order,
    // so min and abs order them: left 300 and right 100 give x 100 and width 200.
    if (m_left < 0)
        return {};
    return QRect(QPoint(qMin(m_left, m_right), qMin(m_top, m_bottom)),
                 QSize(qAbs(m_right - m_left), qAbs(m_bottom - m_top)));
}

QString TCopyScreenForm::infoText() const
{
    return LblActionInfo->text() + QLatin1Char('\n') + LblCancelInfo->text();
}

void TCopyScreenForm::setHints()
{
    // Indexed by m_phase, so the order must match the Phase values 0, 1 and 2.
    static const char *const action[] = {"按住鼠标左键不放选择截取范围", "松开鼠标左键以确定最终截取范围",
                                         "按空格/回车/双击左键发送当前选区的图像"};
    LblActionInfo->setText(QString::fromUtf8(action[m_phase]));
    LblCancelInfo->setText(m_phase == NoSelection ? QStringLiteral("按鼠标右键退出")
                                                  : QStringLiteral("按鼠标右键取消当前选区"));
    const QRect s = selection();
    // The size line is blank only with no selection; a 0 × 0 selection still shows.
    LblSizeInfo->setText(s.isNull() && m_phase == NoSelection
                             ? QString()
                             : QStringLiteral("选区大小：%1 × %2").arg(s.width()).arg(s.height()));
}

bool TCopyScreenForm::insideSelection(const QPoint &p) const
{
    const QRect s = selection();
    // The comparisons are strict, so a press on the border pixels themselves does not start a
    // move.
    return m_phase == Selected && p.x() > s.left() && p.x() < s.left() + s.width() && p.y() > s.top() &&
           p.y() < s.top() + s.height();
}

void TCopyScreenForm::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, m_dimmed);
    if (m_phase == Selected || (m_phase == Selecting && m_buttonDown)) {
        const QRect s = selection();
        // The selected part is drawn from the undimmed picture at the same place; the frame is
        // inset by one pixel so it stays inside the rectangle.
        painter.drawImage(s.topLeft(), m_screen, s);
        painter.setPen(QPen(QColor(0, 120, 215), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(s.adjusted(0, 0, -1, -1));
    }
}

void TCopyScreenForm::mousePressEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        CancelOrClose();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    // A left press inside a finished selection starts a move; in NoSelection it anchors a new
    // rectangle at the point. Any other left press only repaints.
    if (m_phase == Selected && insideSelection(p)) {
        m_buttonDown = true;
        m_dragAnchor = p;
    } else if (m_phase == NoSelection) {
        m_buttonDown = true;
        m_phase = Selecting;
        m_left = m_right = p.x();
        m_top = m_bottom = p.y();
        setHints();
    }
    update();
}

void TCopyScreenForm::mouseMoveEvent(QMouseEvent *e)
{
    const QPoint p = e->position().toPoint();
    if (PnlInfo->geometry().contains(p)) {
        // When the pointer enters the info panel, the panel jumps to the other top corner, so it
        // never covers the spot being pointed at.
        const int left = PnlInfo->x() == kPanelMargin ? width() - PnlInfo->width() - kPanelMargin : kPanelMargin;
        PnlInfo->move(left, PnlInfo->y());
    }
    if (m_phase == Selected) {
        const bool inside = insideSelection(p);
        setCursor(inside ? Qt::SizeAllCursor : Qt::ArrowCursor);
        if (m_buttonDown && inside) {
            // Each step moves both edges of an axis by the pointer's motion since the last event;
            // the anchor is reset afterwards so steps do not add up twice.
            const QPoint d = p - m_dragAnchor;
            // A move stops at the edges; left and top never reach 0 by a move.
            if (qMin(m_left, m_right) + d.x() > 0 && qMax(m_left, m_right) + d.x() < width()) {
                m_left += d.x();
                m_right += d.x();
            }
            if (qMin(m_top, m_bottom) + d.y() > 0 && qMax(m_top, m_bottom) + d.y() < height()) {
                m_top += d.y();
                m_bottom += d.y();
            }
            m_dragAnchor = p;
        }
    } else {
        setCursor(Qt::CrossCursor);
        if (m_phase == Selecting && m_buttonDown) {
            // The free corner is clamped to 0..width and 0..height, so a selection can reach the
            // far edges.
            m_right = qBound(0, p.x(), width());
            m_bottom = qBound(0, p.y(), height());
            setHints();
        }
    }
    // The readout shows the pixel as displayed: bright inside the selection, dimmed elsewhere;
    // points off the picture keep the last value.
    if (QRect(QPoint(), m_screen.size()).contains(p)) {
        const bool bright = (m_phase == Selected || (m_phase == Selecting && m_buttonDown)) && selection().contains(p);
        const QRgb c = (bright ? m_screen : m_dimmed).pixel(p);
        LblRGB->setText(QStringLiteral("当前像素RGB值（%1、%2、%3）").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)));
    }
    update();
}

void TCopyScreenForm::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton)
        return;
    m_buttonDown = false;
    // A click without a drag also ends here, as a 0 × 0 selection.
    if (m_phase == Selecting) {
        m_phase = Selected;
        setHints();
    }
    update();
}

void TCopyScreenForm::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The first press of the double click has already been handled by mousePressEvent; only a
    // finished selection is sent.
    if (e->button() == Qt::LeftButton && m_phase == Selected)
        SendSelection();
}

void TCopyScreenForm::keyPressEvent(QKeyEvent *e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        CancelOrClose();
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (m_phase == Selected)
            SendSelection();
        break;
    default:
        QWidget::keyPressEvent(e);
    }
}

void TCopyScreenForm::CancelOrClose()
{
    // Cancelling takes two steps: the first drops the selection and resets the corners to -1 so
    // selection() is null; the next one closes the overlay.
    if (m_phase != NoSelection) {
        m_phase = NoSelection;
        m_buttonDown = false;
        m_left = m_top = m_right = m_bottom = -1;
        setHints();
        update();
        return;
    }
    close();
}

void TCopyScreenForm::SendSelection()
{
    if (m_phase != Selected)
        return;
    const QRect s = selection();
    // The copy comes from the undimmed picture, so the sent image matches the desktop.
    const QImage picture = m_screen.copy(s);
    if (auto *clipboard = QGuiApplication::clipboard())
        clipboard->setImage(picture);
    QDir().mkpath(paths::tempFolder());
    // The name is the temp folder plus the own MAC and the local time to the millisecond (15
    // digits from yyMMddHHmmsszzz), so sends within one run do not collide.
    const QString file = paths::tempFolder() + m_mac +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyMMddHHmmsszzz")) +
                         QStringLiteral(".bmp");
    // done is called only when the file was actually written; the clipboard gets the image
    // regardless.
    const bool saved = !picture.isNull() && picture.save(file, "BMP");
    m_phase = NoSelection;
    // The overlay is hidden first, so it is gone before the owner reappears and receives the path.
    hide();
    // The owner shows itself again before it takes the picture.
    if (m_owner)
        m_owner->show();
    if (saved && m_done)
        m_done(file);
    close();
}

void TCopyScreenForm::closeEvent(QCloseEvent *e)
{
    // Closing by Esc or the right button also brings back a hidden owner.
    if (m_owner && !m_owner->isVisible())
        m_owner->show();
    // It is cleared here as well as in the destructor, so start() can open a new overlay before
    // the deferred delete runs.
    if (g_current == this)
        g_current = nullptr;
    QWidget::closeEvent(e);
}

} // namespace qor
