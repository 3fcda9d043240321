/*
 * Shows short notices near the bottom-right screen corner for a given number of seconds. TNotices
 * sends each notice to the system tray as a balloon message when it has a tray icon. Otherwise it
 * creates one frameless, always-on-top TfrmNotice on first use and reuses it while that window
 * stays open. The window closes on a single-shot timer and deletes itself, so the next notice
 * after that builds a new window.
 */
#include "widgets/notice.h"

#include "widgets/theme.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QVBoxLayout>

namespace qor {

namespace {

constexpr int kNoticeWidth = 200;
constexpr int kNoticeHeight = 110;
constexpr int kScreenMargin = 4;

// The texts lead with a line break for the old layout; a carriage return means nothing here.
QString shownText(const QString &text)
{
    // For example, "\r\nHello\r\n" becomes "Hello".
    return QString(text).remove(QLatin1Char('\r')).trimmed();
}

} // namespace

TfrmNotice::TfrmNotice()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("frmNotice"));
    // Shown without taking activation or focus, so typing in another window is not interrupted.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_StyledBackground);
    setFixedSize(kNoticeWidth, kNoticeHeight);
    setStyleSheet(QStringLiteral("#frmNotice { background: %1; border: 1px solid %2; }")
                      .arg(theme::kContent.name(), theme::kBorder.name()));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 8);
    lbTitle = new QLabel(this);
    lbTitle->setObjectName(QStringLiteral("lbTitle"));
    lbTitle->setTextFormat(Qt::PlainText);
    QFont bold = lbTitle->font();
    bold.setBold(true);
    lbTitle->setFont(bold);
    lbText = new QLabel(this);
    lbText->setObjectName(QStringLiteral("lbText"));
    lbText->setTextFormat(Qt::PlainText);
    lbText->setWordWrap(true);
    lbText->setAlignment(Qt::AlignCenter);
    layout->addWidget(lbTitle);
    layout->addWidget(lbText, 1);

    m_close = new QTimer(this);
    m_close->setSingleShot(true);
    connect(m_close, &QTimer::timeout, this, &QWidget::close);
}

void TfrmNotice::showNotice(const QString &title, const QString &text, int keepSeconds)
{
    setWindowTitle(title);
    lbTitle->setText(title);
    lbText->setText(shownText(text));
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Bottom-right of the primary screen's available area, kScreenMargin pixels in. With no
        // primary screen, the window keeps its last position.
        move(area.right() - width() - kScreenMargin, area.bottom() - height() - kScreenMargin);
    }
    show();
    // At least one second. Restarting the timer on each notice gives an already shown window its
    // full time again.
    m_close->start(qMax(1, keepSeconds) * 1000);
}

TNotices::TNotices(QSystemTrayIcon *tray, QObject *parent) : QObject(parent), m_tray(tray) {}

TNotices::~TNotices()
{
    // Deletes the notice window if one is still held; a closed window has already deleted itself.
    delete m_window.data();
}

void TNotices::show(const QString &title, const QString &text, int keepSeconds)
{
    if (m_tray) {
        m_tray->showMessage(title, shownText(text), QSystemTrayIcon::Information, qMax(1, keepSeconds) * 1000);
        return;
    }
    if (!m_window) {
        m_window = new TfrmNotice;
        // Deleted when its timer closes it, so m_window becomes null and the next notice creates a
        // fresh window.
        m_window->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_window->showNotice(title, text, keepSeconds);
}

} // namespace qor
