// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "transport/core/udpevents.h"

#include <QHostAddress>
#include <QObject>
#include <QThread>
#include <functional>
#include <memory>

namespace qor {

namespace transport {
class UdpWorker;
class HandOver;
class OutboundQueue;
struct EngineStats;
} // namespace transport

// The delivery engine: the client's one UDP endpoint. Fragments, compresses,
// acknowledges chats and file offers, suppresses duplicates and reports
// unacknowledged messages. Lives on the thread that creates it (the owner's);
// OnReceive and OnTimeout run there, one event at a time and in order: a
// handler that runs an event loop gets the next event only after it returns.
// The socket work runs on the engine's own thread, which never waits for the
// owner's.
class TUdpObject : public QObject {
    Q_OBJECT
public:
    static constexpr quint16 kDefaultPort = 21111;
    // The longest the handlers run before the event loop gets its turn.
    static constexpr int kDrainSliceMs = 10;

    using ReceiveHandler = std::function<void(const TUdpMessage &)>;
    using TimeoutHandler = std::function<void(const QString &peerKey, const QString &text, const QByteArray &header)>;

    // ackTemplate: the message header acknowledgements are built from (type
    // and send time are filled in per acknowledgement).
    explicit TUdpObject(const QByteArray &ackTemplate, QObject *parent = nullptr);
    ~TUdpObject() override;

    // Both are ignored while the listening socket is active.
    void SetBindAddress(const QHostAddress &address);
    void SetPort(quint16 port);
    quint16 port() const { return m_port; }
    QHostAddress bindAddress() const { return m_bindAddress; }

    // Opens or closes the listening socket; false when it cannot be bound.
    bool SetActive(bool on);
    bool active() const { return m_active; }

    // Queues a message and returns at once. Types 1 and 2 wait for an
    // acknowledgement from peerKey; type 0 or above 22 sends nothing.
    void Send(const QString &targetIp, const QString &peerKey, const QString &text, const QByteArray &groupCard,
              const QByteArray &userCard, const QByteArray &fontBlock, const QByteArray &header, qint32 messageId,
              quint8 compressed = 1, quint8 transform = 0, qint32 kind = 201, quint16 port = kDefaultPort);

    // Runs a datagram through the receive path as if it had arrived from
    // sourceIp:sourcePort (how relayed messages enter the engine).
    void FeedDatagram(const QByteArray &datagram, const QString &sourceIp, quint16 sourcePort);

    // While held, received messages and time-outs wait in order instead of
    // reaching the handlers (once the hand-over is full the engine stops
    // reading its socket, so the kernel keeps the rest); releasing hands them
    // on. For a caller that must not be interrupted by handlers writing to the
    // store, such as a long deletion holding the store's write lock.
    void HoldHandOver(bool on);
    bool handOverHeld() const { return m_held; }

    // Event handlers; set to empty to detach.
    ReceiveHandler OnReceive;
    TimeoutHandler OnTimeout;

    struct Stats {
        qint64 datagramsReceived, datagramsDropped, duplicates, messagesDelivered, acknowledgementsSent, datagramsSent;
        int reassemblyEntries;
        qint64 reassemblyBytes;
        int awaitingAck;
        int duplicateKeys;
    };
    // As last published by the engine's thread.
    Stats stats() const;

signals:
    // A waiting chat or file offer was acknowledged in time.
    void acknowledged(const QString &peerKey, qint32 messageId);

private:
    Q_INVOKABLE void drainHandOver();

    QThread m_thread;
    transport::UdpWorker *m_worker = nullptr;
    std::shared_ptr<transport::HandOver> m_handOver;
    std::shared_ptr<transport::OutboundQueue> m_outbound;
    std::shared_ptr<transport::EngineStats> m_stats;
    QHostAddress m_bindAddress{QHostAddress::AnyIPv4};
    quint16 m_port = kDefaultPort;
    bool m_active = false;
    bool m_draining = false;
    bool m_held = false;
    // The batch being handed to the handlers and the next event of it: a
    // drain gives the event loop its turn every slice, so a flood does not
    // keep the window from the user's input.
    std::vector<TUdpEvent> m_batch;
    size_t m_next = 0;
};

} // namespace qor
