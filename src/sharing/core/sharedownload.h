// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QHostAddress>
#include <QObject>
#include <QString>
#include <memory>

namespace qor {

class TFileSendClient;
class TTransfersModel;

// One download of a shared file or folder at a time (purpose 10), with the
// texts the window shows at its end. It is listed in the transfers model.
// Lives on the main thread.
class TShareDownload : public QObject {
    Q_OBJECT
public:
    static constexpr int kPurpose = 10;

    struct EndTexts {
        QString label;   // empty: the label stays
        QString message; // empty: nothing is shown
    };
    // Code 0 failed, 1 complete, 2 cancelled, anything else unknown.
    static EndTexts endTexts(int code);

    TShareDownload(TTransfersModel &transfers, QObject *parent = nullptr);
    ~TShareDownload() override;

    // Requests go out from localAddress (null: the system's choice).
    void setLocalAddress(const QHostAddress &localAddress) { m_localAddress = localAddress; }
    // False while one runs, or when the folder target cannot be made.
    bool Start(const QString &ownerKey, const QString &host, quint16 port, const QString &remotePath,
               const QString &localTarget);
    bool Cancel();
    bool running() const;
    qint64 total() const { return m_total; }
    QString target() const { return m_target; }

signals:
    void begun(const QString &target, qint64 total);
    void progress(const QString &target, qint64 received, qint64 total, int percent);
    void ended(const QString &target, int code);

private:
    TTransfersModel &m_transfers;
    std::unique_ptr<TFileSendClient> m_client;
    QHostAddress m_localAddress;
    QString m_target;
    qint64 m_total = 0;
    int m_transferId = -1;
};

} // namespace qor
