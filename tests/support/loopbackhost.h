#pragma once

#include <QString>
#include <QTemporaryDir>
#include <memory>

namespace qor {
class TDMOperate;
class TQorClient;
} // namespace qor

namespace qor::test {

// One of several sessions in a test process, on its own loopback address:
// the data root's store, or a store of its own outside it.
struct LoopbackHost {
    std::unique_ptr<QTemporaryDir> dir; // holds the own store; also a scratch folder
    std::unique_ptr<TDMOperate> ownStore;
    TDMOperate *dm = nullptr;
    std::unique_ptr<TQorClient> client;
    QString ip, mac, name, peerIp;

    LoopbackHost();
    ~LoopbackHost();
    // Makes and opens an upgraded store of its own; false when that fails.
    bool makeOwnStore();
    // A new session on the store (what a restart finds) named name, engine
    // on ip:21111, file service on filePort unless 0. False when it cannot listen.
    bool start(quint16 filePort);
};

} // namespace qor::test
