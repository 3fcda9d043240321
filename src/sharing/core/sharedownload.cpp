// SPDX-License-Identifier: GPL-3.0-or-later
#include "sharing/core/sharedownload.h"

#include "conversations/core/transfersmodel.h"
#include "files/core/filesendclient.h"
#include "files/core/wirepaths.h"
#include "sharing/core/sharetext.h"

#include <QDir>

namespace qor {

// Maps a download's end code to the window's label and message. Code 1 gives a label but no
// message, and code 2 gives both empty, so the window keeps its label and shows no box. Any code
// other than 0, 1 or 2, such as 3 or -1, takes the default pair.
TShareDownload::EndTexts TShareDownload::endTexts(int code)
{
    switch (code) {
    case 0:
        return {QStringLiteral("下载失败："), QStringLiteral("文件下载失败！")};
    case 1:
        return {QStringLiteral("完成下载："), QString()};
    case 2:
        return {QString(), QString()};
    default:
        return {QStringLiteral("未知异常："), QStringLiteral("未知异常错误，下载失败！")};
    }
}

TShareDownload::TShareDownload(TTransfersModel &transfers, QObject *parent)
    : QObject(parent), m_transfers(transfers), m_client(std::make_unique<TFileSendClient>())
{
    // Stores the total so later progress reports can compute a percentage. The listed transfer
    // gets its size from the same value.
    connect(m_client.get(), &TFileSendClient::OnBegin, this,
            [this](const QString &, const QString &, qint64 total, int, int) {
                m_total = total;
                m_transfers.setSize(m_transferId, total);
                emit begun(m_target, total);
            });
    connect(m_client.get(), &TFileSendClient::OnProgress, this,
            [this](const QString &, const QString &, qint64 received, int, int) {
                // The transfers model is told of every amount received, even when the total is 0;
                // only the window's signal is held back.
                m_transfers.progress(m_transferId, received);
                // Without a total (an empty share) the bar stays as it is.
                if (m_total > 0)
                    emit progress(m_target, received, m_total, sharing::progressPercent(received, m_total));
            });
    connect(m_client.get(), &TFileSendClient::OnEnd, this,
            [this](const QString &, const QString &, int code, int, int) {
                // Code 1 lists the transfer as done and 2 as cancelled. Every other code, 0
                // included, lists it as failed.
                m_transfers.end(m_transferId, code == 1   ? TTransfersModel::State::Done
                                              : code == 2 ? TTransfersModel::State::Cancelled
                                                          : TTransfersModel::State::Failed);
                // Clearing the id marks that no transfer is listed for this download until the
                // next Start.
                m_transferId = -1;
                emit ended(m_target, code);
            });
}

TShareDownload::~TShareDownload() = default;

bool TShareDownload::running() const
{
    // Running follows the client's active state, so it stays true from a successful Start until
    // the client reports inactive.
    return m_client->active();
}

bool TShareDownload::Start(const QString &ownerKey, const QString &host, quint16 port, const QString &remotePath,
                           const QString &localTarget)
{
    // A refused start leaves the target, total and listed transfer of the previous download
    // untouched.
    if (running() || localTarget.isEmpty() || remotePath.isEmpty())
        return false;
    QString local = localTarget;
    // For a folder request, trailing slashes are stripped, keeping at least one character:
    // "D:/down//" becomes "D:/down" and "/" stays "/". mkpath then creates the folder with its
    // parents. A failure returns false before the client is touched.
    if (files::isFolderRequest(remotePath)) {
        while (local.size() > 1 && local.endsWith(u'/'))
            local.chop(1);
        if (!QDir().mkpath(local))
            return false;
    }
    // Only the local address is overridden; every other client option is kept as it was.
    TFileSendClient::Options o = m_client->options();
    o.localAddress = m_localAddress;
    m_client->setOptions(o);
    // Target and total are reset before the client starts, so signals of this run carry the new
    // target. Progress is not emitted until OnBegin reports a total.
    m_target = local;
    m_total = 0;
    if (!m_client->Start(host, port, remotePath, local, kPurpose, 0))
        return false;
    // The transfer is listed only after the client accepted the request, so a failed start leaves
    // no entry. Its name is the last part of the remote path.
    m_transferId = m_transfers.begin(ownerKey, sharing::shareName(remotePath), TTransfersModel::Direction::Receive);
    return true;
}

bool TShareDownload::Cancel()
{
    return m_client->Cancel();
}

} // namespace qor
