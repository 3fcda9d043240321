// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/ui/chatpane.h"

#include "conversations/ui/chatballoon.h"
#include "conversations/ui/chatcomposer.h"
#include "conversations/ui/conversationview.h"
#include "widgets/balloonhint.h"
#include "widgets/builders.h"
#include "widgets/chatinputbox.h"
#include "widgets/msgdlg.h"
#include "widgets/theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace qor {

namespace {
constexpr int kTopBarHeight = 34;
}

TChatPane::TChatPane(TQorClient &session, QWidget *window, int height)
    : QSplitter(Qt::Vertical, window), m_window(window)
{
    setObjectName(QStringLiteral("splTalk"));
    setChildrenCollapsible(false);
    wbTalkConent = new TConversationView(this);
    wbTalkConent->setObjectName(QStringLiteral("wbTalkConent"));
    wbTalkConent->setMinimumHeight(60);
    pnlInput = new QWidget(this);
    pnlInput->setObjectName(QStringLiteral("pnlInput"));
    pnlInput->setMinimumHeight(kInputMinHeight);
    setStretchFactor(0, 1);
    setStretchFactor(1, 0);
    setSizes({height - kTopBarHeight - kInputMinHeight, kInputMinHeight});

    auto *input = new QVBoxLayout(pnlInput);
    input->setContentsMargins(0, 0, 0, 0);
    input->setSpacing(2);
    m_tools = new QHBoxLayout;
    m_tools->setSpacing(1);
    btnFont = toolButton(pnlInput, "btnFont", QStringLiteral("字体"), QStringLiteral("字体设置"));
    btnFace = toolButton(pnlInput, "btnFace", QStringLiteral("表情"), QStringLiteral("发送表情"));
    btnFace->setIcon(QIcon(QStringLiteral(":/faces/0.gif")));
    btnFace->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    btnPictrue = toolButton(pnlInput, "btnPictrue", QStringLiteral("图片"), QStringLiteral("发送图片"));
    btnCutForm = toolButton(pnlInput, "btnCutForm", QStringLiteral("截图"), QStringLiteral("截取屏幕图像"));
    btnTalkHistory = toolButton(pnlInput, "btnTalkHistory", QStringLiteral("聊天记录"), QStringLiteral("查看聊天记录"));
    btnTalkHistory->setCheckable(true);
    for (QToolButton *b : {btnFont, btnFace, btnPictrue, btnCutForm})
        m_tools->addWidget(b);
    m_ownTools = m_tools->count();
    m_tools->addStretch(1);
    m_tools->addWidget(btnTalkHistory);
    input->addLayout(m_tools);

    edtSendMsg = new TChatInputBox(pnlInput);
    edtSendMsg->setObjectName(QStringLiteral("edtSendMsg"));
    m_composer = new TChatComposer(session, edtSendMsg, window);
    m_composer->inputMenu(window);
    m_composer->attachCaptureButton(btnCutForm);
    input->addWidget(edtSendMsg, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    btnClose = pushButton(pnlInput, "btnClose", QStringLiteral("关闭(&C)"));
    btnSend = pushButton(pnlInput, "btnSend", QStringLiteral("发送(&S)"));
    btnSendType = new QToolButton(pnlInput);
    btnSendType->setObjectName(QStringLiteral("btnSendType"));
    btnSendType->setArrowType(Qt::DownArrow);
    btnSendType->setPopupMode(QToolButton::InstantPopup);
    btnSendType->setFixedWidth(18);
    btnSendType->setMenu(m_composer->sendTypeMenu(window));
    buttons->addStretch(1);
    buttons->addWidget(btnClose);
    buttons->addSpacing(6);
    buttons->addWidget(btnSend);
    buttons->addWidget(btnSendType);
    input->addLayout(buttons);

    m_balloon = MakeChatBalloon(window);

    connect(btnSend, &QPushButton::clicked, this, &TChatPane::sendRequested);
    connect(m_composer, &TChatComposer::sendRequested, this, &TChatPane::sendRequested);
    connect(btnClose, &QPushButton::clicked, window, &QWidget::close);
    connect(btnFont, &QToolButton::clicked, m_composer, &TChatComposer::chooseFont);
    connect(btnFace, &QToolButton::clicked, this,
            [this] { m_composer->showFaces(pnlInput->mapToGlobal(QPoint(0, 0)).y()); });
    connect(btnPictrue, &QToolButton::clicked, m_composer, &TChatComposer::choosePicture);
    qApp->installEventFilter(this);
}

TChatPane::~TChatPane()
{
    qApp->removeEventFilter(this);
}

void TChatPane::addTool(QToolButton *button)
{
    button->setParent(pnlInput);
    m_tools->insertWidget(m_ownTools++, button);
}

void TChatPane::showBalloon(QWidget *at, const QString &text)
{
    ShowChatBalloon(m_balloon, at, text);
}

void TChatPane::applyColours(const QString &boxes)
{
    const WindowColour w = windowColour();
    const QColor frame = (w.red || w.green || w.blue) ? QColor(w.red, w.green, w.blue) : theme::kFrame;
    QString content = QStringLiteral("TChatInputBox#edtSendMsg, QTextBrowser#wbTalkConent, QTextBrowser#wbHistory");
    if (!boxes.isEmpty())
        content += QStringLiteral(", ") + boxes;
    m_window->setAttribute(Qt::WA_StyledBackground);
    m_window->setStyleSheet(
        QStringLiteral("#%1 { background: %2; } %3 { background: %4; border: 1px solid %5; }")
            .arg(m_window->objectName(), frame.name(), content, theme::kContent.name(), theme::kBorder.name()));
}

bool TChatPane::eventFilter(QObject *watched, QEvent *event)
{
    if (m_composer->filterKey(watched, event))
        return true;
    const bool inside = watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == m_window;
    if (inside && event->type() == QEvent::MouseButtonPress)
        m_balloon->HideBalloon();
    // Esc anywhere in the window closes it, whichever control has the focus.
    if (inside && event->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        m_window->close();
        return true;
    }
    return QSplitter::eventFilter(watched, event);
}

QWidget *chatTopBar(QWidget *window, const char *captionName, QLabel **head, QLabel **caption, QWidget *advert)
{
    auto *bar = new QWidget(window);
    bar->setObjectName(QStringLiteral("pnlTop"));
    bar->setFixedHeight(kTopBarHeight);
    *head = new QLabel(bar);
    (*head)->setObjectName(QStringLiteral("imgHead"));
    (*head)->setFixedSize(35, 31);
    (*head)->setScaledContents(true);
    *caption = plainLabel(bar, captionName);
    auto *l = new QHBoxLayout(bar);
    l->setContentsMargins(2, 1, 2, 1);
    l->setSpacing(6);
    l->addWidget(*head);
    l->addWidget(*caption, 1);
    if (advert) {
        advert->setParent(bar);
        l->addWidget(advert, 0, Qt::AlignRight | Qt::AlignVCenter);
    }
    return bar;
}

} // namespace qor
