// SPDX-License-Identifier: GPL-3.0-or-later
#include "testsupport.h"

#include "common/datafolders.h"
#include "session/qorclient.h"
#include "store/dbupdate.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"

namespace qor::test {

// Helpers that make a session or store ready for a test: listen binds a session's engine to a
// given address and port, openFreshStore resets the settings and opens an upgraded store in the
// current data root, and quietSession builds a session whose sends go nowhere.
bool listen(TQorClient &session, const QHostAddress &address, quint16 port)
{
    // The whole Options is copied and written back, so the other settings stay as they were.
    TQorClient::Options o = session.options();
    o.bindAddress = address;
    o.port = port;
    session.setOptions(o);
    return session.startEngine();
}

bool openFreshStore(TDMOperate &dm)
{
    // Settings left by an earlier test in this process are replaced by defaults first.
    SysInfo = TQorSysInfo();
    return PrepareDataFolder() && TDbUpdate(dm).UpgradeDatabase(paths::databaseFile()) &&
           dm.OpenDatabase(paths::databaseFile(), databasePassword());
}

std::unique_ptr<TQorClient> quietSession(TDMOperate &dm, const QString &mac)
{
    auto session = std::make_unique<TQorClient>(dm);
    session->setIdentity({QStringLiteral("mypc"), QStringLiteral("10.0.0.1"), mac, QString()});
    session->sender().setSendFunction([](const QString &, const QString &, const QString &, const QByteArray &,
                                         const QByteArray &, const QByteArray &, const QByteArray &, qint32) {});
    return session;
}

} // namespace qor::test
