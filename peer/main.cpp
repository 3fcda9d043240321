// SPDX-License-Identifier: GPL-3.0-or-later
// qor-peer: the Qor client without windows. Runs the same core as Qor on a
// data root, prints every event as one JSON object per line and takes
// commands on standard input.
#include "peerconsole.h"

#include "common/quitsignals.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTimer>
#include <cstdio>

using namespace qor;

namespace {

// Parses the command-line options into TQorClient::Options, opens and starts the client, and
// attaches a PeerConsole for JSON events and standard-input commands. kDescription forms the start
// of the --help text, with the command table's help appended. Bad options end the process with
// code 2, and a client that fails to open or start ends it with code 1. A quit request, from a
// command or from a signal through TQuitSignals, broadcasts offline presence, then stops the
// client and the event loop 300 ms later.
const char *kDescription =
    "The Qor client without windows: finds colleagues on the network, keeps the roster and the local\n"
    "store, answers presence queries. Data root: $QOR_HOME (else the program's folder when it holds\n"
    "Qor.portable, else $XDG_DATA_HOME/qor).\n"
    "\n"
    "Standard output: one JSON object per line, with \"event\" one of online, changed, offline, count,\n"
    "status, member, memberGone, profile, head, published, fetchBegin,\n"
    "fetchProgress, fetchEnd, refresh, refreshStarted, refreshFinished, notice, chat, shake,\n"
    "deliveryFailed, popup, sent, shakeSent, read, message, picture, roster, signature, fileAdded,\n"
    "offersSent, offers, accepted, receiveBegin, receiveProgress, receiveEnd, refused, refusedSent,\n"
    "interrupted, fileNotice, groupSent, groupAdded, groupChanged, groupRemoved, groupCreated,\n"
    "inviteSent, removalSent, leaveSent, groups, netgroups, groupEdited, groupChat, groupChatSent,\n"
    "groupRead, remoteUser, remoteGone, hole, publicAddress, openChat, serverLost, error, started.\n"
    "\n"
    "Commands on standard input, one per line:\n";

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qor-peer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QOR_OWN_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription) + PeerConsole::commandHelp());
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption bindOpt(QStringLiteral("bind"), QStringLiteral("Address to listen on (default 0.0.0.0)."),
                                     QStringLiteral("address"), QStringLiteral("0.0.0.0"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("UDP port (default 21111)."),
                                     QStringLiteral("port"), QStringLiteral("21111"));
    const QCommandLineOption ipOpt(QStringLiteral("ip"),
                                   QStringLiteral("Own IPv4 address to announce (default: the first interface's)."),
                                   QStringLiteral("address"));
    const QCommandLineOption macOpt(QStringLiteral("mac"),
                                    QStringLiteral("Own MAC key (default: the first network card's)."),
                                    QStringLiteral("key"));
    const QCommandLineOption broadcastOpt(
        QStringLiteral("broadcast"), QStringLiteral("Broadcast address (default: own address with last part 255)."),
        QStringLiteral("address"));
    const QCommandLineOption nameOpt(QStringLiteral("name"),
                                     QStringLiteral("Display name for a new data root (default: host name)."),
                                     QStringLiteral("name"));
    const QCommandLineOption departmentOpt(QStringLiteral("department"),
                                           QStringLiteral("Department for a new data root."), QStringLiteral("name"));
    const QCommandLineOption filePortOpt(
        QStringLiteral("file-port"), QStringLiteral("TCP port of the file server, here and at peers (default 21112)."),
        QStringLiteral("port"), QStringLiteral("21112"));
    const QCommandLineOption noInputOpt(QStringLiteral("no-input"),
                                        QStringLiteral("Do not read commands; run until a signal."));
    const QCommandLineOption acceptOpt(QStringLiteral("accept-into"),
                                       QStringLiteral("Receive every file offer into this folder."),
                                       QStringLiteral("dir"));
    const QCommandLineOption serverOpt(
        QStringLiteral("server"), QStringLiteral("Rendezvous server's IPv4 address (default: ServerIP of Qor.INI)."),
        QStringLiteral("address"));
    const QCommandLineOption serverPortOpt(QStringLiteral("server-port"),
                                           QStringLiteral("Rendezvous server's UDP port (default 20988)."),
                                           QStringLiteral("port"), QStringLiteral("20988"));
    parser.addOptions({bindOpt, portOpt, filePortOpt, ipOpt, macOpt, broadcastOpt, nameOpt, departmentOpt, noInputOpt,
                       acceptOpt, serverOpt, serverPortOpt});
    parser.process(app);

    TQorClient::Options options;
    bool portOk = false, filePortOk = false;
    // An unparsable --bind gives a null address, which the check below catches along with
    // non-numeric ports.
    options.bindAddress = QHostAddress(parser.value(bindOpt));
    options.port = quint16(parser.value(portOpt).toUInt(&portOk));
    // One --file-port value sets both the local file server's port and the port expected at peers.
    options.filePort = options.peerFilePort = quint16(parser.value(filePortOpt).toUInt(&filePortOk));
    if (parser.isSet(ipOpt))
        options.identity.localIp = parser.value(ipOpt);
    if (parser.isSet(macOpt))
        options.identity.macKey = parser.value(macOpt).trimmed().toUpper();
    if (parser.isSet(broadcastOpt))
        options.identity.broadcast = parser.value(broadcastOpt);
    if (parser.isSet(nameOpt))
        options.name = parser.value(nameOpt);
    if (parser.isSet(departmentOpt))
        options.department = parser.value(departmentOpt);
    // Exits with code 2 before any client is created.
    if (options.bindAddress.isNull() || !portOk || !filePortOk) {
        std::fprintf(stderr, "qor-peer: bad --bind, --port or --file-port\n");
        return 2;
    }
    // --server-port is read only when --server is given. It must parse and lie between 1 and
    // 65535, and the server must be an IPv4 address.
    if (parser.isSet(serverOpt)) {
        bool serverPortOk = false;
        const uint serverPort = parser.value(serverPortOpt).toUInt(&serverPortOk);
        const QHostAddress server(parser.value(serverOpt));
        if (server.protocol() != QAbstractSocket::IPv4Protocol || !serverPortOk || serverPort == 0 ||
            serverPort > 65535) {
            std::fprintf(stderr, "qor-peer: bad --server or --server-port\n");
            return 2;
        }
        options.rendezvous = TRendezvous::Config{server.toString(), quint16(serverPort)};
    }

    TQorClient client;
    // The console reads standard input unless --no-input is set.
    PeerConsole console(client, !parser.isSet(noInputOpt));
    if (parser.isSet(acceptOpt)) {
        // The folder is made absolute against the starting directory and created, with any missing
        // parents, before the console is told about it.
        const QString dir = QDir(parser.value(acceptOpt)).absolutePath();
        if (!QDir().mkpath(dir)) {
            std::fprintf(stderr, "qor-peer: cannot make --accept-into folder\n");
            return 2;
        }
        console.setAcceptInto(dir);
    }
    // When the client announces itself online, emits the started event with the client's MAC key,
    // IP and user name.
    QObject::connect(&client, &TQorClient::announcedOnline, &console, [&] {
        console.emitEvent(QStringLiteral("started"), {{QStringLiteral("mac"), client.identity().macKey},
                                                      {QStringLiteral("ip"), client.identity().localIp},
                                                      {QStringLiteral("name"), client.ownCard().card().UserName}});
    });
    options.requireListening = true;
    client.setOptions(options);
    // start runs only if open succeeded. Either failure is reported together with the bind address
    // and both ports.
    TQorClient::Failure failure = client.open();
    if (failure == TQorClient::Failure::None)
        failure = client.start();
    if (failure != TQorClient::Failure::None) {
        std::fprintf(stderr, "qor-peer: %s (%s:%u, files %u)\n", qPrintable(TQorClient::failureText(failure)),
                     qPrintable(options.bindAddress.toString()), options.port, options.filePort);
        return 1;
    }

    auto *quitSignals = new TQuitSignals(&app);
    QObject::connect(quitSignals, &TQuitSignals::received, &console, &PeerConsole::quitRequested);
    bool quitting = false;
    // quitting turns any second request, such as a signal during the 300 ms wait, into a no-op.
    QObject::connect(&console, &PeerConsole::quitRequested, &app, [&] {
        if (quitting)
            return;
        quitting = true;
        client.presence().BroadcastPresence(mtOffline, false);
        // Let the engine put the last datagram on the wire.
        QTimer::singleShot(300, &app, [&] {
            client.stop(false);
            app.quit();
        });
    });
    return app.exec();
}
