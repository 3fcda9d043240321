// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace qor {

class TFileSendServer;

// What this client lets colleagues fetch from its file server beyond its own
// pictures: paths for everyone, or offered to one colleague's address.
// Lives on the main thread.
class TPublishing {
public:
    void setServer(TFileSendServer *server) { m_server = server; }
    // False without a running file server.
    bool Publish(const QString &path);
    bool Offer(const QString &peerIp, const QString &path);

private:
    TFileSendServer *m_server = nullptr;
};

} // namespace qor
