// SPDX-License-Identifier: GPL-3.0-or-later
#include "widgets/msgdlg.h"

#include "common/gbk.h"
#include "qorresources.h"
#include "widgets/builders.h"
#include "widgets/windowplacement.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>

namespace qor {

namespace {

// Shared by every box; all parts zero means Prepare uses the default blue.
WindowColour g_windowColour;
int g_openBoxes = 0; // a count, so a box opened from within another keeps the flag

// Designed layout of the form (client area 257 x 98).
constexpr int kFormWidth = 257;
constexpr int kFormHeight = 98;
constexpr QRect kTextRect(52, 5, 200, 50);
constexpr QRect kButtonPanelRect(56, 59, 160, 35);
constexpr QRect kImageRect(5, 10, 41, 41);

// Raises the open-box count for as long as the object lives and lowers it when the object goes out
// of scope.
struct OpenFlag {
    OpenFlag() { ++g_openBoxes; }
    ~OpenFlag() { --g_openBoxes; }
};

} // namespace

void setWindowColour(const WindowColour &colour)
{
    g_windowColour = colour;
}

WindowColour windowColour()
{
    return g_windowColour;
}

bool MessageBoxOpen()
{
    return g_openBoxes > 0;
}

TfrmDlg::TfrmDlg() : QDialog(nullptr, dialogFlags() | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint)
{
    // Called before the icon pixmaps below are loaded from resource paths.
    initResources();
    setObjectName(QStringLiteral("frmDlg"));
    setWindowTitle(QStringLiteral("提示"));
    setFixedSize(kFormWidth, kFormHeight);
    QFont f(QStringLiteral("宋体"));
    f.setPixelSize(15); // three lines exceed the 50-pixel text panel, as the layout expects
    setFont(f);

    // Four icon labels are stacked in the same rectangle; Prepare shows at most one, the one whose
    // index equals IconKind.
    for (int i = 0; i < 4; ++i) {
        m_images[i] = new QLabel(this);
        m_images[i]->setObjectName(QStringLiteral("img%1").arg(i + 1));
        m_images[i]->setGeometry(kImageRect);
        m_images[i]->setAlignment(Qt::AlignCenter);
        m_images[i]->setPixmap(QPixmap(QStringLiteral(":/icons/dialog/%1.png").arg(i)));
        m_images[i]->hide();
    }

    pnlText = new QLabel(this);
    pnlText->setObjectName(QStringLiteral("pnlText"));
    pnlText->setGeometry(kTextRect);
    // Plain text, so a message from a peer is shown literally and never as markup.
    pnlText->setTextFormat(Qt::PlainText);
    pnlText->setWordWrap(true);
    pnlText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    pnlText->setFrameShape(QFrame::NoFrame);

    pnlButton = new QWidget(this);
    pnlButton->setObjectName(QStringLiteral("pnlButton"));
    pnlButton->setGeometry(kButtonPanelRect);

    auto makeButton = [this](const char *name, const QString &text, QRect geometry) {
        auto *b = new QPushButton(text, pnlButton);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(geometry);
        // The form filters each button's events, so Esc released while a button has focus still
        // closes the box.
        b->installEventFilter(this);
        return b;
    };
    btnOK = makeButton("btnOK", QStringLiteral("确定"), QRect(13, 5, 62, 26));
    btnCancel = makeButton("btnCancel", QStringLiteral("取消"), QRect(85, 5, 62, 26));
    // Btn_OK sits roughly centred in the 160-pixel panel for the single-button case; btnOK and
    // btnCancel share the row otherwise.
    Btn_OK = makeButton("Btn_OK", QStringLiteral("确定"), QRect(47, 5, 62, 26));
    connect(btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(Btn_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TfrmDlg::Prepare()
{
    const WindowColour c = g_windowColour;
    // The program colour is used if any part is nonzero, otherwise RGB(113, 188, 235).
    const QColor back = (c.red || c.green || c.blue) ? QColor(c.red, c.green, c.blue) : QColor(113, 188, 235);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, back);
    setPalette(pal);
    setAutoFillBackground(true);

    // Size to the text: the longest line in bytes of the local code page times
    // the width of "1", and the height of "我" times the number of lines.
    const QStringList lines = MessageText.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    qsizetype longest = 0;
    for (const QString &line : lines)
        longest = std::max(longest, toGbk(line).size());
    const QFontMetrics fm(pnlText->font());
    const int textWidth = int(longest) * fm.horizontalAdvance(QLatin1Char('1'));
    const int textHeight = fm.height() * int(lines.size());
    int extraWidth = 0, extraHeight = 0;
    QRect text = kTextRect;
    // For example, 40 bytes with a '1' 8 pixels wide give 320 > 200, so the text panel becomes 320
    // wide and the form grows by 320 - 190 = 130 to 387. The panel never shrinks below its
    // designed 200 x 50.
    if (textWidth > kTextRect.width()) {
        text.setWidth(textWidth);
        extraWidth = textWidth - 190;
    }
    // For example, 4 lines at a line height of 17 give 68 > 50, so the panel becomes 68 high and
    // the form grows by 18 to 116.
    if (textHeight > kTextRect.height()) {
        text.setHeight(textHeight);
        extraHeight = textHeight - kTextRect.height();
    }
    setFixedSize(kFormWidth + extraWidth, kFormHeight + extraHeight);
    pnlText->setGeometry(text);
    // The button panel keeps to the bottom edge and to the middle of the form.
    pnlButton->move(kButtonPanelRect.x() + extraWidth / 2, kButtonPanelRect.y() + extraHeight);

    setWindowTitle(CaptionText);
    pnlText->setText(MessageText);

    // Only kind 1 (ButtonsOk) gets the single centred button. Every other value shows OK and
    // Cancel, with OK as the default button and holding focus.
    const bool single = ButtonKind == ButtonsOk;
    btnOK->setVisible(!single);
    btnCancel->setVisible(!single);
    Btn_OK->setVisible(single);
    (single ? Btn_OK : btnOK)->setDefault(true);
    (single ? Btn_OK : btnOK)->setFocus();

    // An IconKind outside 0..3 shows no icon.
    for (int i = 0; i < 4; ++i)
        m_images[i]->setVisible(i == IconKind);

    // Placed only after the final size is set, since the placement is computed from size().
    move(placedPosition(size(), nullptr));
}

bool TfrmDlg::handleKeyRelease(QKeyEvent *event)
{
    // Auto-repeated releases while Esc is held down are ignored. Other keys return false and pass
    // on to normal handling.
    if (event->key() != Qt::Key_Escape || event->isAutoRepeat())
        return false;
    reject();
    return true;
}

// The form sees keys before its buttons do.
bool TfrmDlg::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease && handleKeyRelease(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}

void TfrmDlg::keyPressEvent(QKeyEvent *event)
{
    // Esc closes on release, not on press as QDialog would.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmDlg::keyReleaseEvent(QKeyEvent *event)
{
    if (!handleKeyRelease(event))
        QDialog::keyReleaseEvent(event);
}

bool ShowMessageBox(const QString &text, const QString &caption, int iconKind, int buttonKind)
{
    // OpenFlag is declared after dlg, so the count drops before the dialog is destroyed; it covers
    // exec and the nested event loop it runs.
    TfrmDlg dlg;
    const OpenFlag open;
    dlg.CaptionText = caption;
    dlg.MessageText = text;
    dlg.IconKind = iconKind;
    dlg.ButtonKind = buttonKind;
    dlg.Prepare();
    // Only the OK buttons call accept; Cancel, Esc and the close box end with Rejected, so this
    // returns false.
    return dlg.exec() == QDialog::Accepted;
}

} // namespace qor
