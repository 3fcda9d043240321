// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qor {

class TFileOffers;
class TSendFileList;

// The chat window's file panels for one colleague: what is about to be
// offered (`lvSendFile`) with the progress of what he fetches (`pbSend`),
// and what he offered (`pnlRecFile`: receive, receive all, refuse, refuse
// all, interrupt, the receive progress) with what was received from him
// (`lvReceivedFile`). Observes and commands the file offers service, which
// keeps the lists while no window is open. Lives on the GUI thread.
class TFileTransferPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 230;

    TFileTransferPanel(TFileOffers &offers, const QString &mac, QWidget *parent = nullptr);

    TSendFileList *sendList() const { return lvSendFile; }
    // Anything to show: rows to offer, a send running, offers or received files.
    bool hasContent() const;
    bool receiving() const;

    void btnReceiveClick();
    void btnReceiveAllClick();
    void btnCancelClick();
    void btnCancelAllClick();
    void btnStopRecClick();
    void btn6Click(); // open the received file
    void btn5Click(); // open the folder holding it
    void btn7Click(); // close the received panel
    void lvReceivedFileDblClick();

signals:
    void contentChanged();

private:
    QWidget *buildSendPanel();
    QWidget *buildReceivePanel();
    void refill();
    void updateButtons();
    void showReceiveButtons(bool shown);
    // The save dialog proposing caption; empty when cancelled.
    QString askTarget(const QString &caption);
    QString selectedReceivedPath() const;
    bool openWithShell(const QString &path);

    TFileOffers &m_offers;
    QString m_mac;

    QWidget *pnlSendFile = nullptr;
    TSendFileList *lvSendFile = nullptr;
    QProgressBar *pbSend = nullptr;
    QLabel *lbSendCount = nullptr;
    QLabel *lbSendRate = nullptr; // speed and time left
    qint64 m_sendTotal = 0;

    QWidget *pnlRecFile = nullptr;
    QTreeWidget *lvRecFile = nullptr;
    QPushButton *btnReceive = nullptr;
    QPushButton *btnReceiveAll = nullptr;
    QPushButton *btnCancel = nullptr;
    QPushButton *btnCancelAll = nullptr;
    QPushButton *btnStopRec = nullptr;
    QProgressBar *pbFileProgress = nullptr;
    QLabel *Label7 = nullptr;
    QLabel *lbRecRate = nullptr; // speed and time left
    QMenu *pmReceiveFile = nullptr;
    QTreeWidget *lvReceivedFile = nullptr;
    QPushButton *btn6 = nullptr;
    QPushButton *btn5 = nullptr;
    QPushButton *btn7 = nullptr;
    bool m_buttonsShown = true;
    qint64 m_recvTotal = 0;
    QString m_saveFolder;
};

} // namespace qor
