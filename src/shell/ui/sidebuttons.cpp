// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui/sidebuttons.h"

#include "widgets/theme.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace qor {

namespace {
// At most kSlots ids are taken from a saved order, and only ids from 1 to kSlots are accepted.
constexpr int kSlots = 9;
constexpr int kDragDistance = 5;
// Pixel height of one caption character; sizeHint() and paintEvent() both step by it.
constexpr int kCharHeight = 14;
} // namespace

QList<int> arrangeSideButtons(const QString &saved, const QList<int> &existingIds)
{
    QList<int> order;
    // E.g. saved "3,9,3,x,1" with ids {1,2,3,4,6,7}: 9 names no button, the second 3 repeats and x
    // is no number, so the saved part is [3,1].
    for (const QString &part : saved.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int id = part.trimmed().toInt(&ok);
        if (!ok || id < 1 || id > kSlots || !existingIds.contains(id) || order.contains(id))
            continue;
        order << id;
        if (order.size() == kSlots)
            break;
    }
    // Ids the saved text left out follow in ascending order, so every existing id appears once:
    // the example gives [3,1,2,4,6,7].
    QList<int> rest = existingIds;
    std::sort(rest.begin(), rest.end());
    for (int id : rest)
        if (!order.contains(id))
            order << id;
    return order;
}

QList<int> moveSideButton(QList<int> order, int from, int to)
{
    // A slot outside the list returns the order unchanged.
    if (from < 0 || to < 0 || from >= order.size() || to >= order.size())
        return order;
    // E.g. [1,2,3,4] with from 0 and to 2 becomes [2,3,1,4].
    order.move(from, to);
    return order;
}

QString sideButtonOrderText(const QList<int> &order)
{
    QStringList parts;
    for (int id : order)
        parts << QString::number(id);
    // Gives the comma-separated text that arrangeSideButtons() reads back, e.g. [3,1,2] gives
    // "3,1,2".
    return parts.join(QLatin1Char(','));
}

// ---- one button ------------------------------------------------------------------

TSideButton::TSideButton(int id, const QString &caption, QWidget *parent) : QAbstractButton(parent), m_id(id)
{
    setText(caption);
    setCheckable(true);
    setToolTip(caption);
    // The pages' own buttons go by their names; the others by their ids.
    switch (id) {
    case TSideButtons::MyDesktop:
        setObjectName(QStringLiteral("bmpbtnMyDesk"));
        break;
    case TSideButtons::Extensions:
        setObjectName(QStringLiteral("bmpbtnAgent"));
        break;
    case TSideButtons::PhoneBook:
        setObjectName(QStringLiteral("bmpbtnMyPhoneBook"));
        break;
    default:
        setObjectName(QStringLiteral("btnSide%1").arg(id));
        break;
    }
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TSideButton::sizeHint() const
{
    // 24 pixels wide; the height is 12 plus 14 per character, e.g. 我的好友 gives 12+4*14 = 68.
    return QSize(24, 12 + kCharHeight * int(text().size()));
}

void TSideButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect r = rect().adjusted(0, 0, -1, -1);
    p.setPen(theme::kBorder);
    // A checked button gets the content colour and a bold, darker caption; an unchecked one the
    // list colour under the mouse, else a lightened frame colour.
    p.setBrush(isChecked() ? theme::kContent : (underMouse() ? theme::kList : theme::kFrame.lighter(115)));
    p.drawRoundedRect(r, 3, 3);
    p.setPen(isChecked() ? theme::kBorder.darker(130) : QColor(Qt::black));
    QFont f = font();
    f.setBold(isChecked());
    p.setFont(f);
    // One character per 14-pixel row from y 6, leaving 6 pixels at each end for the 12 that
    // sizeHint() adds.
    int y = 6;
    for (const QChar c : text()) {
        p.drawText(QRect(0, y, width(), kCharHeight), Qt::AlignCenter, QString(c));
        y += kCharHeight;
    }
}

void TSideButton::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        // Positions are compared in screen coordinates, so the drag distance is measured in screen
        // pixels.
        m_pressPos = e->globalPosition().toPoint();
        m_pressed = true;
        m_dragging = false;
    }
    QAbstractButton::mousePressEvent(e);
}

void TSideButton::mouseMoveEvent(QMouseEvent *e)
{
    if (m_pressed && !m_dragging) {
        const QPoint d = e->globalPosition().toPoint() - m_pressPos;
        // Moving kDragDistance or more on either axis turns the press into a drag: the button is
        // released visually so the release cannot click it, and move events stop reaching the base
        // class.
        if (qAbs(d.x()) >= kDragDistance || qAbs(d.y()) >= kDragDistance) {
            m_dragging = true;
            setDown(false);
            setCursor(m_dragCursor);
        }
    }
    if (!m_dragging)
        QAbstractButton::mouseMoveEvent(e);
}

void TSideButton::mouseReleaseEvent(QMouseEvent *e)
{
    // Both flags are cleared before either return, so the next press starts fresh.
    const bool dragged = m_dragging;
    m_pressed = m_dragging = false;
    // A finished left-button drag emits dropped() with the release's screen position and skips the
    // base handler, so no click or toggle happens.
    if (dragged && e->button() == Qt::LeftButton) {
        unsetCursor();
        setDown(false);
        emit dropped(m_id, e->globalPosition().toPoint());
        return;
    }
    QAbstractButton::mouseReleaseEvent(e);
}

// ---- the column -------------------------------------------------------------------

QList<int> TSideButtons::ids()
{
    return {MyFriends, RecentFriends, MyGroups, MyDesktop, Extensions, PhoneBook};
}

QString TSideButtons::caption(int id)
{
    switch (id) {
    case MyFriends:
        return QStringLiteral("我的好友");
    case RecentFriends:
        return QStringLiteral("最近联系的好友");
    case MyGroups:
        return QStringLiteral("我的群");
    case MyDesktop:
        return QStringLiteral("我的桌面");
    case Extensions:
        return QStringLiteral("分机列表");
    case PhoneBook:
        return QStringLiteral("我的电话簿");
    default:
        return QString();
    }
}

TSideButtons::TSideButtons(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pnlSideButtons"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->setSpacing(3);
    // Each button's click goes to press() and its drops to this column's dropped().
    for (int id : ids()) {
        auto *b = new TSideButton(id, caption(id), this);
        b->setAttribute(Qt::WA_Hover);
        m_buttons.insert(id, b);
        connect(b, &QAbstractButton::clicked, this, [this, id] { press(id); });
        connect(b, &TSideButton::dropped, this, &TSideButtons::dropped);
    }
    // The cursor is built only after all buttons exist, because dragCursor() measures the 我的好友
    // button.
    const QCursor c = dragCursor();
    for (TSideButton *b : std::as_const(m_buttons))
        b->setDragCursor(c);
    // An empty saved text gives the ascending id order.
    arrange(QString());
}

QCursor TSideButtons::dragCursor() const
{
    // Bounded to 64x64: the 24x68 hint of 我的好友 gives a 24x64 box whose hotspot is its centre
    // (12,32).
    const QSize s = m_buttons.value(MyFriends)->sizeHint().boundedTo(QSize(64, 64));
    QPixmap pm(s);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.drawRect(0, 0, s.width() - 1, s.height() - 1);
    const QPoint c(s.width() / 2, s.height() / 2);
    p.drawLine(c.x() - 5, c.y(), c.x() + 5, c.y());
    p.drawLine(c.x(), c.y() - 5, c.x(), c.y() + 5);
    p.end();
    return QCursor(pm, c.x(), c.y());
}

void TSideButtons::arrange(const QString &saved)
{
    m_order = arrangeSideButtons(saved, ids());
    relayout();
}

void TSideButtons::relayout()
{
    auto *layout = static_cast<QVBoxLayout *>(this->layout());
    // Every layout item, the old stretch included, is removed; deleting a widget's layout item
    // leaves the button itself alive.
    while (layout->count())
        delete layout->takeAt(0);
    for (int id : std::as_const(m_order))
        layout->addWidget(m_buttons.value(id), 0, Qt::AlignHCenter);
    layout->addStretch(1);
}

void TSideButtons::press(int id)
{
    m_current = id;
    // A click on the checked button unchecks it first; this loop checks the pressed id again and
    // unchecks all others.
    for (TSideButton *b : std::as_const(m_buttons))
        b->setChecked(b->id() == id);
    emit pressed(id);
}

void TSideButtons::dropped(int id, const QPoint &globalPos)
{
    // The target is the side button under the release point; a drop on itself, on another widget
    // or on a button outside the order changes nothing.
    const auto *target = qobject_cast<TSideButton *>(QApplication::widgetAt(globalPos));
    if (!target || target == m_buttons.value(id) || !target->isVisible() || !m_order.contains(target->id()))
        return;
    // The dragged button takes the target's slot, e.g. dragging 1 onto 3 in [1,2,3,4] gives
    // [2,3,1,4].
    m_order = moveSideButton(m_order, int(m_order.indexOf(id)), int(m_order.indexOf(target->id())));
    relayout();
    // The new order goes out as text in the form arrange() accepts.
    emit orderChanged(sideButtonOrderText(m_order));
}

} // namespace qor
