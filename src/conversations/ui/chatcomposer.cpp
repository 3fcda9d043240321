// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/chatcomposer.h"

#include "capture/ui/copyscreen.h"

#include "common/datafolders.h"
#include "common/tdatetime.h"
#include "conversations/ui/chatfont.h"
#include "conversations/ui/chatfontdialog.h"
#include "session/qorclient.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "tools/ui/facepicker.h"
#include "widgets/chatinputbox.h"

#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QTimer>
#include <QToolButton>

namespace qor {

namespace {

// Every live composer: a chosen font applies to all of them.
QList<TChatComposer *> &composers()
{
    static QList<TChatComposer *> all;
    return all;
}

QString pictureFilters()
{
    QStringList filters{QStringLiteral("All (*.gif;*.png;*.jpg;*.jpeg;*.bmp;*.ico)")};
    for (const char *f : {"gif", "png", "jpg", "jpeg", "bmp", "ico"})
        filters << QStringLiteral("%1 (*.%2)").arg(QString::fromLatin1(f).toUpper(), QLatin1String(f));
    for (QString &f : filters)
        f.replace(QLatin1Char(';'), QLatin1Char(' ')); // Qt separates patterns by spaces
    return filters.join(QStringLiteral(";;"));
}

bool isEnter(const QKeyEvent *k)
{
    return k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
}

} // namespace

TChatComposer::TChatComposer(TQorClient &session, TChatInputBox *box, QWidget *window)
    : QObject(window), m_session(session), m_box(box), m_window(window)
{
    m_mode = SysInfo.S_SendType == EnterSends ? EnterSends : CtrlEnterSends;
    composers().append(this);
    setChatFont(SysInfo.font);
    connect(box, &TChatInputBox::bitmapPasted, this, [this] { TFrmFace::instance().PasteFromClipboard(m_box); });
}

TChatComposer::~TChatComposer()
{
    composers().removeOne(this);
}

void TChatComposer::setSendMode(int mode)
{
    m_mode = mode == EnterSends ? EnterSends : CtrlEnterSends;
    m_keyboardSend = false;
    emit sendModeChanged(m_mode);
}

void TChatComposer::chooseSendMode(int mode)
{
    mode = mode == EnterSends ? EnterSends : CtrlEnterSends;
    for (TChatComposer *c : composers())
        c->setSendMode(mode);
    SysInfo.S_SendType = mode;
    m_session.store().SaveSendType(mode);
}

QMenu *TChatComposer::sendTypeMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("pmSendType"));
    auto *modes = new QActionGroup(menu);
    QAction *ctrlEnter = menu->addAction(QStringLiteral("按 Ctrl+回车键发送消息"));
    ctrlEnter->setObjectName(QStringLiteral("nCEnter"));
    QAction *enter = menu->addAction(QStringLiteral("按回车键发送消息"));
    enter->setObjectName(QStringLiteral("nEnter"));
    for (QAction *a : {ctrlEnter, enter}) {
        a->setCheckable(true);
        modes->addAction(a);
    }
    const auto tick = [ctrlEnter, enter](int mode) {
        ctrlEnter->setChecked(mode == CtrlEnterSends);
        enter->setChecked(mode == EnterSends);
    };
    tick(m_mode);
    connect(this, &TChatComposer::sendModeChanged, menu, tick);
    connect(ctrlEnter, &QAction::triggered, this, [this] { chooseSendMode(CtrlEnterSends); });
    connect(enter, &QAction::triggered, this, [this] { chooseSendMode(EnterSends); });
    return menu;
}

QMenu *TChatComposer::inputMenu(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("pmInput"));
    menu->addAction(QStringLiteral("剪切"), m_box, &QTextEdit::cut)->setObjectName(QStringLiteral("nCut"));
    menu->addAction(QStringLiteral("复制"), m_box, &QTextEdit::copy)->setObjectName(QStringLiteral("nInputCopy"));
    menu->addAction(QStringLiteral("粘贴"), this, &TChatComposer::paste)->setObjectName(QStringLiteral("nPaste"));
    menu->addAction(QStringLiteral("全选"), m_box, &QTextEdit::selectAll)
        ->setObjectName(QStringLiteral("nInputSelectAll"));
    menu->addAction(QStringLiteral("清空"), m_box, &QTextEdit::clear)->setObjectName(QStringLiteral("nInputClear"));
    m_box->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_box, &QWidget::customContextMenuRequested, menu,
            [this, menu](const QPoint &p) { menu->popup(m_box->mapToGlobal(p)); });
    return menu;
}

bool TChatComposer::filterKey(QObject *watched, QEvent *event)
{
    if (watched != m_box)
        return false;
    if (event->type() == QEvent::KeyRelease) {
        auto *k = static_cast<QKeyEvent *>(event);
        if (!k->isAutoRepeat() && isEnter(k))
            m_keyboardSend = false;
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *e = static_cast<QKeyEvent *>(event);
    if (!isEnter(e)) {
        m_keyboardSend = false;
        return false;
    }
    if (m_keyboardSend && e->isAutoRepeat()) {
        m_box->clear();
        return true;
    }
    const bool ctrl = e->modifiers() & Qt::ControlModifier;
    const bool sends = m_mode == CtrlEnterSends ? ctrl : !ctrl;
    if (!sends) {
        if (!ctrl)
            return false; // the box starts a new line itself
        m_box->textCursor().insertBlock();
        m_box->ensureCursorVisible();
        return true;
    }
    m_keyboardSend = true;
    emit sendRequested();
    return true;
}

TFontBlock TChatComposer::fontBlock() const
{
    return blockOfFont(m_box->font(), m_box->palette().color(QPalette::Text), SysInfo.font);
}

void TChatComposer::setChatFont(const TFontBlock &font)
{
    m_box->setFont(fontOfBlock(font));
    QPalette p = m_box->palette();
    p.setColor(QPalette::Text, colourOfBlock(font));
    m_box->setPalette(p);
    m_box->setTextColor(colourOfBlock(font));
    m_box->setCurrentFont(fontOfBlock(font));
}

void TChatComposer::chooseFont()
{
    // Not blocking: the chat window keeps receiving while the user chooses.
    auto *dialog = new TfrmChatFont(m_box->font(), m_box->palette().color(QPalette::Text), m_window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::accepted, this, [this, dialog] {
        const TFontBlock block = blockOfFont(dialog->chosenFont(), dialog->chosenColour(), SysInfo.font);
        m_session.store().SaveFontSettings(block);
        SysInfo.font = block;
        for (TChatComposer *c : composers())
            c->setChatFont(block);
    });
    dialog->show();
}

void TChatComposer::showFaces(int y)
{
    TFrmFace &picker = TFrmFace::instance();
    picker.setTargetEdit(m_box);
    picker.showAt(m_window->frameGeometry().left(), y);
}

void TChatComposer::choosePicture()
{
    const QString file =
        QFileDialog::getOpenFileName(m_window, QStringLiteral("发送图片"), QString(), pictureFilters());
    if (file.isEmpty())
        return;
    TFrmFace::instance().InsertPicture(m_box, file, true);
    m_box->setFocus();
}

void TChatComposer::captureScreen(bool hideWindow)
{
    m_box->setFocus();
    if (hideWindow)
        m_window->hide();
    if (!tmrCutForm) {
        tmrCutForm = new QTimer(this);
        tmrCutForm->setObjectName(QStringLiteral("tmrCutForm"));
        tmrCutForm->setSingleShot(true);
        tmrCutForm->setInterval(200);
        connect(tmrCutForm, &QTimer::timeout, this, [this] {
            const QPointer<TChatComposer> self = this;
            const auto done = [self](const QString &file) {
                if (self) // else the picture stays on the clipboard and in Temp
                    self->insertCapturedPicture(file);
            };
            if (!TCopyScreenForm::start(m_window, m_session.identity().macKey, done))
                m_window->show(); // another capture is open, or nothing could be grabbed
        });
    }
    tmrCutForm->start();
}

void TChatComposer::insertCapturedPicture(const QString &file)
{
    TFrmFace::instance().InsertPicture(m_box, file, true);
    m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    m_box->setFocus();
}

void TChatComposer::attachCaptureButton(QToolButton *button)
{
    auto *menu = new QMenu(button);
    menu->setObjectName(QStringLiteral("pmCutForm"));
    menu->addAction(QStringLiteral("截取当前屏幕"), this, [this] { captureScreen(false); })
        ->setObjectName(QStringLiteral("nCutScreen"));
    menu->addAction(QStringLiteral("隐藏当前窗体"), this, [this] { captureScreen(true); })
        ->setObjectName(QStringLiteral("nHideAndCut"));
    button->setPopupMode(QToolButton::MenuButtonPopup);
    button->setMenu(menu);
    connect(button, &QToolButton::clicked, this, [this] { captureScreen(false); });
}

void TChatComposer::paste()
{
    const QMimeData *data = QApplication::clipboard()->mimeData();
    if (data && data->hasImage() && TFrmFace::instance().PasteFromClipboard(m_box))
        return;
    m_box->paste();
}

TPreparedContent TChatComposer::prepare() const
{
    return PrepareForSending(
        m_box->ContentFromInputBox(), [](int code) { return TFrmFace::instance().FileOfCode(code); },
        m_session.identity().macKey, paths::sendFaceFolder(), TDateTime::now().toDateTime());
}

} // namespace qor
