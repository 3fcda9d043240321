// SPDX-License-Identifier: GPL-3.0-or-later
#include "conversations/core/picturefetcher.h"

#include "common/datafolders.h"
#include "conversations/core/content.h"
#include "conversations/core/conversationmodel.h"
#include "files/core/filesendclient.h"
#include "files/core/transferhead.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTemporaryFile>
#include <QTimer>

namespace qor {

// The client is made once, with the size cap and the overall time limit; a download that runs past
// either ends through the same OnEnd path as any other.
TPictureFetcher::TPictureFetcher(TConversationModel &model, quint16 peerFilePort, QObject *parent)
    : QObject(parent), m_model(model), m_port(peerFilePort)
{
    TFileSendClient::Options o;
    o.maxBytes = kMaxPictureBytes;
    o.totalTimeoutMs = kDownloadTimeoutMs;
    m_client = std::make_unique<TFileSendClient>(o);
    // Only the end code is used: the running item and its temporary file are kept here, so the
    // client's own arguments are not needed.
    connect(m_client.get(), &TFileSendClient::OnEnd, this,
            [this](const QString &, const QString &, int code, int, int) { ended(code); });
}

TPictureFetcher::~TPictureFetcher()
{
    // stop() also deletes a partly written temporary file, so no .part file is left behind in
    // Temp/.
    stop();
}

bool TPictureFetcher::busy() const
{
    return !m_runningTemp.isEmpty();
}

void TPictureFetcher::enqueue(const QString &sourceIp, const QStringList &tokens)
{
    // The address is checked once per call: if sourceIp does not parse, every new picture in this
    // call is marked missing instead of queued.
    const bool addressOk = !QHostAddress(sourceIp).isNull();
    for (const QString &token : tokens) {
        const QString name = pictureNameOfToken(token);
        if (name.isEmpty())
            continue;
        // The same picture named twice by one sender is fetched once; the
        // model swaps every placeholder of the name.
        const auto same = [&](const Item &i) { return i.name == name && i.ip == sourceIp; };
        // A duplicate needs the same name and the same ip, so a picture of the same name from
        // another sender is queued again. A skipped duplicate gets no markPictureArrived of its
        // own, because the earlier entry's result covers it.
        if ((busy() && same(m_running)) || std::any_of(m_queue.cbegin(), m_queue.cend(), same))
            continue;
        // With 256 already waiting, the 257th is reported missing at once, so every picture that
        // is not a duplicate still reaches the model.
        if (!addressOk || m_queue.size() >= kMaxQueued) {
            m_model.markPictureArrived(name, QString());
            continue;
        }
        m_queue.append({sourceIp, token, name});
    }
    // When a download is running, startNext returns at once, so enqueue during a download only
    // lengthens the queue.
    startNext();
}

void TPictureFetcher::stop()
{
    m_queue.clear();
    if (m_client) {
        // Destroying the client stops the download without an end event.
        m_client->disconnect(this);
        m_client.reset();
    }
    dropRunning();
}

void TPictureFetcher::dropRunning()
{
    if (!m_runningTemp.isEmpty())
        QFile::remove(m_runningTemp);
    m_runningTemp.clear();
}

void TPictureFetcher::startNext()
{
    // After stop() there is no client, so nothing starts again.
    if (!m_client || busy())
        return;
    const QString folder = paths::receiveFaceFolder();
    // An item that cannot be started is marked missing and the next one is tried, so one failure
    // does not stall the queue.
    while (!m_queue.isEmpty()) {
        const Item item = m_queue.takeFirst();
        // Written under a temporary name in Temp/ (emptied at every start),
        // so a cut download never stands as the picture.
        QTemporaryFile temp(paths::tempFolder() + QStringLiteral("~picXXXXXX.part"));
        // The file must outlive the QTemporaryFile object, because the client writes to it by name
        // after it is closed.
        temp.setAutoRemove(false);
        if (!QDir().mkpath(folder) || !QDir().mkpath(paths::tempFolder()) || !temp.open()) {
            m_model.markPictureArrived(item.name, QString());
            continue;
        }
        const QString target = temp.fileName();
        temp.close();
        if (m_client->Start(item.ip, m_port, item.token, target, purposeChatPicture, 0)) {
            // From here until ended() clears m_runningTemp, busy() is true and m_running is valid.
            m_running = item;
            m_runningTemp = target;
            return;
        }
        QFile::remove(target);
        m_model.markPictureArrived(item.name, QString());
    }
}

void TPictureFetcher::ended(int code)
{
    // Copies are taken before m_runningTemp is cleared, so busy() is already false when startNext
    // and the model run.
    const Item item = m_running;
    const QString temp = m_runningTemp;
    m_runningTemp.clear();
    const QString local = paths::receiveFaceFolder() + item.name;
    bool arrived = false;
    // Code 1 is the only success. The old file of the same name is removed first, because
    // QFile::rename will not overwrite.
    if (code == 1) {
        QFile::remove(local);
        arrived = QFile::rename(temp, local);
    }
    if (!arrived)
        QFile::remove(temp);
    // The next download starts after this event has been handled.
    QTimer::singleShot(0, this, &TPictureFetcher::startNext);
    // The model gets the path only when the rename worked; otherwise it gets an empty string.
    m_model.markPictureArrived(item.name, arrived ? local : QString());
}

} // namespace qor
