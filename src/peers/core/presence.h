// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QObject>
#include <QTimer>

namespace qor {

class TRoster;
class TPeerSender;
class TMessageRouter;
struct TIdentity;

// Announcements and answers: coming online, going offline, the cards that
// answer queries, the manual refresh and its guard, the periodic refresh.
// Lives on the main thread.
class TPresence : public QObject {
    Q_OBJECT
public:
    // Timings (tests shorten them).
    struct Timings {
        int refreshIntervalMs = 300000;
        int groupRefreshSpacingMs = 3000;
        int refreshWindowMs = 3000;
        int refreshGuardMs = 10000;
        int blinkMs = 500;
    };

    TPresence(TRoster &roster, TPeerSender &sender, const TIdentity &identity, QObject *parent = nullptr);

    // Online (3), offline (4), query (5) and card (6).
    void registerHandlers(TMessageRouter &router);
    void setTimings(const Timings &t);
    const Timings &timings() const { return m_timings; }

    // Sends a presence message to everyone: with the own card and groups, or bare.
    void BroadcastPresence(int type, bool withCard);
    // Manual refresh; false when ignored (within the guard time of the last one).
    bool Refresh();
    // The periodic refresh runs while the engine does.
    void startPeriodic();
    void stopPeriodic();
    // The last refresh counts from now (the roster was just loaded).
    void markRefreshed();

signals:
    void refreshStarted();
    void refreshFinished();
    // Pop-up notices: "上线通知" / "下线通知".
    void notice(const QString &title, const QString &text, const QString &key);

private:
    void answerPresence(const QString &sourceIp, const QString &peerKey);
    void periodicRefresh();

    TRoster &m_roster;
    TPeerSender &m_sender;
    const TIdentity &m_id;
    Timings m_timings;
    QTimer m_refreshTimer;
    QTimer m_refreshWindow;
    QList<int> m_groupRefreshQueue;
    qint64 m_lastRefreshMs = -1;
};

} // namespace qor
