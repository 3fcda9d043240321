#include "loopbackhost.h"

#include "testsupport.h"

#include "session/qorclient.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"

namespace qor::test {

LoopbackHost::LoopbackHost() = default;

LoopbackHost::~LoopbackHost()
{
    client.reset(); // before the store it uses
}

bool LoopbackHost::makeOwnStore()
{
    dir = std::make_unique<QTemporaryDir>();
    ownStore = std::make_unique<TDMOperate>();
    const QString file = dir->filePath(QStringLiteral("QorInfo.qor"));
    dm = ownStore.get();
    return TDbUpdate(*ownStore).UpgradeDatabase(file) && ownStore->OpenDatabase(file, databasePassword());
}

bool LoopbackHost::start(quint16 filePort)
{
    client.reset();
    client = std::make_unique<TQorClient>(*dm);
    TQorClient::Options o;
    o.bindAddress = QHostAddress(ip);
    o.filePort = filePort;
    o.peerFilePort = filePort ? filePort : o.peerFilePort;
    client->setOptions(o);
    client->setIdentity({name + QStringLiteral("-pc"), ip, mac, peerIp});
    client->loadRoster();
    TUserCard own = client->ownCard().card();
    own.UserName = name;
    client->ownCard().UpdateOwnCard(own);
    return listen(*client, QHostAddress(ip), 21111) && (filePort == 0 || client->startFileService());
}

} // namespace qor::test
