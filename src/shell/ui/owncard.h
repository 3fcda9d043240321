// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QMenu;
class QActionGroup;

namespace qor {

class TElidedLabel;

class TQorClient;
class THeadImages;

// The own card at the top of the main window: head picture with the status
// overlay, status label `lbSelfStatus` with its menu `pmStatus`, and the
// signature line `lvUserSign` with its editor `edtUserSign`.
class TOwnCardHeader : public QWidget {
    Q_OBJECT
public:
    TOwnCardHeader(TQorClient &client, THeadImages &heads, QWidget *parent = nullptr);

    static QString statusWord(int status); // 在线 离开 忙碌 工作 隐身
    QMenu *statusMenu() const { return m_pmStatus; }
    // The status overlay picture for status 2..5; null for 1.
    static QPixmap statusOverlay(int status);

    bool editingSignature() const;
    void beginSignatureEdit();
    // Shows the line again and stores the edited signature.
    void endSignatureEdit();
    QWidget *signatureEditor() const;
    // Rebuilds every part from the own card (first show, card changes).
    void showOwnCard();

signals:
    // A click on the own head picture: the settings dialog opens.
    void headClicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showSignatureLine();

    TQorClient &m_client;
    THeadImages &m_heads;
    QLabel *m_head;
    TElidedLabel *lbSelfStatus;
    TElidedLabel *lvUserSign;
    QLineEdit *edtUserSign;
    QMenu *m_pmStatus;
    QActionGroup *m_statusGroup;
    bool m_editing = false;
};

} // namespace qor
