// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;

namespace qor {

// The sliding pop-up notice (148 x 80): scrolls in at the bottom-right of the
// work area, stays its time-out, scrolls out; a click on its text raises
// linkClicked with its link value. A newer notice replaces the shown one.
// Lives on the GUI thread.
class TMSNPopUp : public QWidget {
    Q_OBJECT
public:
    explicit TMSNPopUp(QWidget *parent = nullptr);

    // seconds: how long it stays once in; at least 1.
    void ShowPopUp(const QString &title, const QString &text, int seconds, const QString &linkValue, int tag);
    void ClosePopUps();
    QString title() const;
    QString text() const;
    QString linkValue() const { return m_link; }
    int tag() const { return m_tag; }
    int timeOutSeconds() const { return m_seconds; }

signals:
    void linkClicked(const QString &linkValue);

protected:
    void mousePressEvent(QMouseEvent *) override;
    void paintEvent(QPaintEvent *) override;

private:
    QLabel *m_title = nullptr;
    QLabel *m_text = nullptr;
    QTimer m_slide;
    QTimer m_stay;
    QString m_link;
    int m_tag = 0;
    int m_seconds = 2;
    int m_phase = 0; // 0 hidden, 1 sliding in, 2 staying, 3 sliding out
};

} // namespace qor
