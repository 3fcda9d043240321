// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QTime>
#include <QtGlobal>

class QThread;

namespace qor {

// The message id counter: every sender passes current() to the engine's Send
// and then calls advance(). Lives on the main thread (the thread that made it);
// the client owns one instance for the run.
class MessageIdCounter {
public:
    // Seeded from the time of day, so ids of a restarted client rarely repeat.
    MessageIdCounter();
    explicit MessageIdCounter(qint32 seed);

    qint32 current() const;
    void advance();

    // "HHmmsszzz" of t read as an integer.
    static qint32 seedFromTime(const QTime &t);
    // The id after id: +1 below 88888889, otherwise back to 1.
    static qint32 next(qint32 id);

private:
    void assertThread() const;

    qint32 m_id;
    QThread *m_thread;
};

} // namespace qor
