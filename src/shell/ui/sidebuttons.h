// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAbstractButton>
#include <QCursor>
#include <QList>
#include <QMap>

namespace qor {

// The side buttons' order, by button id. A saved order names ids in slot
// order; ids that name no button, repeats and anything past nine slots are
// skipped; the remaining buttons follow in ascending id order.
QList<int> arrangeSideButtons(const QString &saved, const QList<int> &existingIds);
// Moves the button in slot `from` into slot `to`; the ones in between shift one
// slot towards the freed slot.
QList<int> moveSideButton(QList<int> order, int from, int to);
QString sideButtonOrderText(const QList<int> &order);

// One side button: its caption written top to bottom. Pressing and moving it
// 5 pixels or more drags it; releasing over another side button asks to move it there.
class TSideButton : public QAbstractButton {
    Q_OBJECT
public:
    TSideButton(int id, const QString &caption, QWidget *parent = nullptr);
    int id() const { return m_id; }
    QSize sizeHint() const override;
    void setDragCursor(const QCursor &c) { m_dragCursor = c; }

signals:
    void dropped(int id, const QPoint &globalPos);

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    int m_id;
    QPoint m_pressPos;
    bool m_pressed = false;
    bool m_dragging = false;
    QCursor m_dragCursor;
};

// The column of side buttons of the main window's body: ids 1 我的好友,
// 2 最近联系的好友, 3 我的群, 4 我的桌面, 6 分机列表, 7 我的电话簿.
class TSideButtons : public QWidget {
    Q_OBJECT
public:
    enum Id { MyFriends = 1, RecentFriends = 2, MyGroups = 3, MyDesktop = 4, Extensions = 6, PhoneBook = 7 };
    static QList<int> ids();
    static QString caption(int id);

    explicit TSideButtons(QWidget *parent = nullptr);

    // Places the buttons in the order saved as text (see arrangeSideButtons).
    void arrange(const QString &saved);
    QList<int> order() const { return m_order; }
    TSideButton *button(int id) const { return m_buttons.value(id); }
    // Presses a button as a click would.
    void press(int id);
    int current() const { return m_current; }
    // A white box with a black cross-hair, sized like the button "我的好友".
    QCursor dragCursor() const;

signals:
    void pressed(int id);
    // The order after a drag, to be saved at once.
    void orderChanged(const QString &text);

private:
    void dropped(int id, const QPoint &globalPos);
    void relayout();

    QMap<int, TSideButton *> m_buttons;
    QList<int> m_order;
    int m_current = 0;
};

} // namespace qor
