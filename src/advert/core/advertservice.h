// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "advert/core/adlist.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>

namespace qor {

class TADDownLoadThread;
class TUpdateService;

// The advertising panel's data: the advertisement list, its download (once
// per start, after the first update check when no update was started) and
// what a chat window shows. With no advertising server nothing is fetched and
// every window shows the built-in advertisement. Lives on the main thread.
class TAdvertService : public QObject {
    Q_OBJECT
public:
    struct Config {
        QString server;     // host[:port]; empty: nothing is fetched
        QString htmlFolder; // QorData/HTML/
        QUrl webSite;       // where the built-in advertisement leads; empty: nowhere
        QUrl page;          // the online advertising page; empty: none
    };

    // What a chat window's panel shows.
    struct Choice {
        QString picture; // a downloaded picture's path; empty: the built-in one
        QUrl target;     // where a click leads; empty: no link
    };

    explicit TAdvertService(QObject *parent = nullptr);
    ~TAdvertService() override;

    // Qor.INI's settings and the data root's HTML folder.
    static Config clientConfig();
    void configure(Config config);
    const Config &config() const { return m_config; }

    // "http://" + server, or empty when none is set (or it is not a host[:port]).
    QUrl serverAddress() const;

    // The download starts once the update service's next check has ended,
    // unless that check started the updater.
    void startAfterUpdateCheck(TUpdateService &update);
    // Starts the download once per start; nothing without a server.
    void startDownload();
    // Ends a running download and waits for its thread.
    void stop();
    bool downloading() const;

    TAdList &adList() { return m_list; }
    const TAdList &adList() const { return m_list; }

    // A random advertisement whose picture is present, leading to the server's
    // billing page for its picture name; else the built-in one and the web site.
    Choice choose() const;
    // "/Billing.aspx?imgname=" + the name up to its first "." on the server.
    QUrl billingAddress(const QString &fileName) const;

signals:
    // The download ended, or there was nothing to fetch.
    void downloadFinished();

private:
    Config m_config;
    TAdList m_list;
    std::unique_ptr<TADDownLoadThread> m_download;
    bool m_started = false;
};

} // namespace qor
