// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui/owncard.h"

#include "common/datafolders.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "widgets/elidedlabel.h"
#include "widgets/headimages.h"
#include "widgets/textlimit.h"

#include <QActionGroup>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qor {

// Each child reports its clicks, and the editor also reports its keys and focus, to eventFilter
// through installed filters. The picture and text refresh only when the own card emits
// ownCardChanged or statusChanged, so nothing is drawn from the constructor itself.
TOwnCardHeader::TOwnCardHeader(TQorClient &client, THeadImages &heads, QWidget *parent)
    : QWidget(parent), m_client(client), m_heads(heads), m_head(new QLabel(this)), lbSelfStatus(new TElidedLabel(this)),
      lvUserSign(new TElidedLabel(this)), edtUserSign(new QLineEdit(this)), m_pmStatus(new QMenu(this)),
      m_statusGroup(new QActionGroup(this))
{
    setObjectName(QStringLiteral("pnlSelf"));
    m_head->setObjectName(QStringLiteral("imgSelfHead"));
    m_head->setFixedSize(40, 40);
    m_head->installEventFilter(this);
    lbSelfStatus->setObjectName(QStringLiteral("lbSelfStatus"));
    lbSelfStatus->setCursor(Qt::PointingHandCursor);
    lbSelfStatus->installEventFilter(this);
    lvUserSign->setObjectName(QStringLiteral("lvUserSign"));
    lvUserSign->setCursor(Qt::IBeamCursor);
    lvUserSign->installEventFilter(this);
    edtUserSign->setObjectName(QStringLiteral("edtUserSign"));
    // The signature editor is capped by the GBK byte length of its text, using kSignBytes, rather
    // than by its character count.
    limitGbkBytes(edtUserSign, kSignBytes);
    edtUserSign->hide();
    edtUserSign->installEventFilter(this);

    m_pmStatus->setObjectName(QStringLiteral("pmStatus"));
    // Statuses 1 to 5 each get a checkable action that carries its number as data. The action
    // group keeps at most one of them checked.
    for (int s = 1; s <= 5; ++s) {
        QAction *a = m_pmStatus->addAction(statusWord(s));
        a->setData(s);
        a->setCheckable(true);
        const QPixmap overlay = statusOverlay(s);
        if (!overlay.isNull())
            a->setIcon(QIcon(overlay));
        m_statusGroup->addAction(a);
    }
    // Picking an entry only asks the own card to change. The check mark moves later, in
    // showOwnCard, once statusChanged comes back.
    connect(m_pmStatus, &QMenu::triggered, this,
            [this](QAction *a) { m_client.ownCard().SetStatus(a->data().toInt()); });

    auto *text = new QVBoxLayout;
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(2);
    text->addWidget(lbSelfStatus);
    text->addWidget(lvUserSign);
    text->addWidget(edtUserSign);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(6, 4, 6, 4);
    row->setSpacing(6);
    row->addWidget(m_head, 0, Qt::AlignTop);
    row->addLayout(text, 1);

    connect(&client.ownCard(), &TOwnCard::ownCardChanged, this, &TOwnCardHeader::showOwnCard);
    connect(&client.ownCard(), &TOwnCard::statusChanged, this, &TOwnCardHeader::showOwnCard);
}

QString TOwnCardHeader::statusWord(int status)
{
    static const char *const words[] = {"在线", "离开", "忙碌", "工作", "隐身"};
    // A status outside 1..5 falls back to the first word. For example, 3 picks words[2] ("忙碌"),
    // while 0 or 7 both give "在线".
    return QString::fromUtf8(words[status >= 1 && status <= 5 ? status - 1 : 0]);
}

QPixmap TOwnCardHeader::statusOverlay(int status)
{
    // Status 1 and out-of-range values have no overlay, so the "在线" entry has no icon and its head
    // gets no mark.
    if (status < 2 || status > 5)
        return QPixmap();
    return QPixmap(QStringLiteral(":/icons/status/%1.png").arg(status));
}

void TOwnCardHeader::showOwnCard()
{
    const TUserCard &own = m_client.ownCard().card();
    const int status = m_client.ownCard().status();
    // A long name is cut, never the status mark after it.
    lbSelfStatus->setFullText(own.UserName, QLatin1Char('[') + statusWord(status) + QStringLiteral("▼]"));
    // The menu's checks are re-synced here, so a status set anywhere else is shown correctly too.
    for (QAction *a : m_statusGroup->actions())
        a->setChecked(a->data().toInt() == status);

    QPixmap head;
    const QString custom = own.UserInHead.trimmed();
    // A custom head is tried only when its name has no '/', and it is loaded from the user head
    // folder. If the name is empty or the load fails, the built-in head for UserHead is used
    // instead.
    if (!custom.isEmpty() && !custom.contains(QLatin1Char('/')))
        head.load(paths::userHeadFolder() + custom);
    if (head.isNull())
        head = m_heads.large(THeads::builtInHeadNumber(own.UserHead));
    else
        head = head.scaled(40, 40, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QPixmap overlay = statusOverlay(status);
    if (!overlay.isNull()) {
        QPainter p(&head);
        // The overlay sits in the bottom-right corner. On a 40x40 head, a w×h overlay starts at
        // (40−w, 40−h).
        p.drawPixmap(head.width() - overlay.width(), head.height() - overlay.height(), overlay);
    }
    m_head->setPixmap(head);
    // While an edit is open, the line is left alone, so a card update does not overwrite what is
    // being typed.
    if (!editingSignature())
        showSignatureLine();
}

void TOwnCardHeader::showSignatureLine()
{
    const QString sign = m_client.ownCard().card().UserSign;
    QFont f = lvUserSign->font();
    // An empty signature shows an italic prompt in place of the text.
    f.setItalic(sign.isEmpty());
    lvUserSign->setFont(f);
    lvUserSign->setFullText(sign.isEmpty() ? QStringLiteral("编辑个性签名") : sign);
    edtUserSign->hide();
    lvUserSign->show();
}

bool TOwnCardHeader::editingSignature() const
{
    return m_editing;
}

QWidget *TOwnCardHeader::signatureEditor() const
{
    return edtUserSign;
}

void TOwnCardHeader::beginSignatureEdit()
{
    m_editing = true;
    // The editor starts from the stored signature, not from the label, so the prompt text never
    // ends up in the editor.
    edtUserSign->setText(m_client.ownCard().card().UserSign);
    lvUserSign->hide();
    edtUserSign->show();
    edtUserSign->setFocus(Qt::MouseFocusReason);
    edtUserSign->selectAll();
}

void TOwnCardHeader::endSignatureEdit()
{
    if (!m_editing)
        return;
    m_editing = false; // hiding the editor moves the focus and comes back here
    edtUserSign->hide();
    // The signature is sent on every finished edit, even when the text is unchanged.
    m_client.ownCard().SetSignature(edtUserSign->text());
    showSignatureLine();
}

bool TOwnCardHeader::eventFilter(QObject *watched, QEvent *event)
{
    // Only a left-button release acts here. The status menu opens under the bottom-left corner of
    // its label.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == lbSelfStatus) {
            m_pmStatus->popup(lbSelfStatus->mapToGlobal(QPoint(0, lbSelfStatus->height())));
            return true;
        }
        if (watched == lvUserSign) {
            beginSignatureEdit();
            return true;
        }
        if (watched == m_head) {
            emit headClicked();
            return true;
        }
    }
    if (watched == edtUserSign) {
        // Focus-out both saves and lets the event through, while Return or Enter is consumed after
        // saving.
        if (event->type() == QEvent::FocusOut)
            endSignatureEdit();
        else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                endSignatureEdit();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qor
