// SPDX-License-Identifier: GPL-3.0-or-later
#include "peers/core/publishing.h"

#include "files/core/filesendserver.h"

namespace qor {

bool TPublishing::Publish(const QString &path)
{
    if (!m_server || path.isEmpty())
        return false;
    m_server->publications().publish(path);
    return true;
}

// Offers the path only to one address; without a running server, or with an empty path or address,
// it returns false.
bool TPublishing::Offer(const QString &peerIp, const QString &path)
{
    if (!m_server || path.isEmpty() || peerIp.isEmpty())
        return false;
    m_server->publications().offer(peerIp, path);
    return true;
}

} // namespace qor
