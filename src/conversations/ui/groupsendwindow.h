// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"

#include <QStringList>
#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qor {

class TQorClient;
class THeadImages;
class TChatInputBox;
class TChatComposer;
class TSendFileList;
class TUserHintWindow;
class TGroupListDelegate;

// `TfrmGroupSend`: one message, one set of file and folder offers, or a
// shake sent to several colleagues at once through the group send service.
// The recipient list follows the roster while shown. One window for the
// whole run, hidden when closed. Lives on the GUI thread.
class TfrmGroupSend : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 620, kHeight = 480;
    static constexpr int kMacColumn = 4; // the hidden fourth sub-item
    enum SendMode { EnterSends = 0, CtrlEnterSends = 1 };

    TfrmGroupSend(TQorClient &session, THeadImages &heads, QWidget *parent = nullptr);
    ~TfrmGroupSend() override;

    // Selects the rows of these MAC keys (in addition to any selected): the
    // main window's pre-selection, from a user, a department or a group.
    void PreselectUsers(const QStringList &macs);
    // MAC keys of the selected rows, in list order.
    QStringList selectedKeys() const;
    QTreeWidgetItem *rowOf(const QString &mac) const;
    int sendMode() const;
    // The editor shows the chat font.
    void setChatFont(const TFontBlock &font);

    // The buttons' commands.
    void btnSendClick();
    void btnShakeClick();
    void btnFontClick();
    void btnFaceClick();
    void btnPictrueClick();

protected:
    void showEvent(QShowEvent *e) override;
    void hideEvent(QHideEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragMoveEvent(QDragMoveEvent *e) override;
    void dropEvent(QDropEvent *e) override;

private:
    void buildWidgets();
    void applyColours();
    void FormShow();
    void fillList();
    void setRow(QTreeWidgetItem *row, const QString &mac);
    void userOnline(const QString &mac);
    void userChanged(const QString &mac);
    void userOffline(const QString &mac);
    void headerClicked(int column);
    void updateCounts();
    void showBalloon(QWidget *at, const QString &text);

    TQorClient &m_session;
    THeadImages &m_heads;
    TUserHintWindow *m_balloon = nullptr;
    TGroupListDelegate *m_delegate = nullptr;

    QTreeWidget *lvGroupList = nullptr;
    QLabel *lbAllCount = nullptr;
    QLabel *lbSelCount = nullptr;
    QLabel *lbFileCount = nullptr;
    TSendFileList *lvSendFile = nullptr;
    QPushButton *btnSendFile = nullptr;
    QPushButton *btnSendFolder = nullptr;
    QToolButton *btnFont = nullptr;
    QToolButton *btnFace = nullptr;
    QToolButton *btnPictrue = nullptr;
    QToolButton *btnCutForm = nullptr;
    QToolButton *btnShake = nullptr;
    TChatInputBox *edtSendMsg = nullptr;
    QPushButton *btnClose = nullptr;
    QPushButton *btnSend = nullptr;

    int m_sortColumn = -1;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    TChatComposer *m_composer = nullptr;
};

} // namespace qor
