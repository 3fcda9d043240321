// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>
#include <atomic>

class QIODevice;

namespace qor {

class TAdList;

// `TADDownLoadThread`: fetches the advertisement list and its pictures from
// the advertising server into the HTML folder on a thread of its own (with its
// own network access manager), and adds each line whose picture is present to
// the list on the list's thread. Everything that arrives is bounded; a line
// naming anything but a plain file name, or a picture that is too large or
// does not decode, is skipped. Errors end it quietly. The object lives on the
// main thread; the work runs on its thread.
class TADDownLoadThread : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kMaxListBytes = 64 * 1024;
    static constexpr int kMaxLines = 300;
    static constexpr qint64 kMaxPictureBytes = 1024 * 1024;
    static constexpr int kMaxPictureSide = 2048;
    static constexpr int kLinePauseMs = 10;

    struct Config {
        QUrl server;        // "http://host[:port]"
        QString htmlFolder; // QorData/HTML/
    };

    TADDownLoadThread(TAdList &list, Config config, QObject *parent = nullptr);
    // Terminates a running download first.
    ~TADDownLoadThread() override;

    // Starts the download unless it is running.
    void start();
    // Asks the download to stop (it looks between lines), drops what is in
    // flight and waits until the thread has ended.
    void terminate();
    bool isRunning() const { return m_thread.isRunning(); }

    // A picture worth showing: decodes as an image of sane dimensions.
    static bool isUsablePicture(QIODevice &device);

signals:
    // The download ended (done, failed or terminated).
    void finished();

private:
    TAdList &m_list;
    Config m_config;
    QThread m_thread;
    std::atomic_bool m_stop{false};
};

} // namespace qor
