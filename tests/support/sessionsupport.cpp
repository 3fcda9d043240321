#include "testsupport.h"

#include "session/qorclient.h"

namespace qor::test {

bool listen(TQorClient &session, const QHostAddress &address, quint16 port)
{
    TQorClient::Options o = session.options();
    o.bindAddress = address;
    o.port = port;
    session.setOptions(o);
    return session.startEngine();
}

} // namespace qor::test
