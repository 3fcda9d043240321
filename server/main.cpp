// qor-rendezvous: the server through which Qor clients on different networks
// meet. Prints one line per event.

#include "rendezvousserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <sys/socket.h>
#include <unistd.h>

namespace {
int g_signalPipe[2] = {-1, -1};

void onSignal(int)
{
    const char c = 1;
    [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &c, 1);
}
} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qor-rendezvous"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QOR_OWN_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Rendezvous server for Qor: clients log in, learn of each other's public addresses and punch holes."));
    parser.addHelpOption();
    const QCommandLineOption versionOpt(QStringLiteral("version"), QStringLiteral("Displays version information."));
    const QCommandLineOption bindOpt(QStringLiteral("bind"), QStringLiteral("Address to listen on (default 0.0.0.0)."),
                                     QStringLiteral("ADDRESS"), QStringLiteral("0.0.0.0"));
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("UDP port (default 20988)."),
                                     QStringLiteral("PORT"), QStringLiteral("20988"));
    const QCommandLineOption timeoutOpt(
        QStringLiteral("timeout"),
        QStringLiteral("Seconds without a heartbeat after which a user is dropped; above the clients' 5 s "
                       "heartbeat (default 17: three missed, with 2 s of grace)."),
        QStringLiteral("SECONDS"), QStringLiteral("17"));
    const QCommandLineOption maxOpt(QStringLiteral("max-users"),
                                    QStringLiteral("Most users logged in at once (default 20000)."),
                                    QStringLiteral("N"), QStringLiteral("20000"));
    const QCommandLineOption verboseOpt(QStringList{QStringLiteral("v"), QStringLiteral("verbose")},
                                        QStringLiteral("Also log heartbeats and dropped datagrams."));
    const QCommandLineOption quietOpt(QStringList{QStringLiteral("q"), QStringLiteral("quiet")},
                                      QStringLiteral("Log errors only."));
    parser.addOptions({versionOpt, bindOpt, portOpt, timeoutOpt, maxOpt, verboseOpt, quietOpt});
    parser.process(app);
    if (parser.isSet(versionOpt))
        parser.showVersion(); // -v is --verbose here

    qor::TRendezvousServer::Options o;
    bool portOk = false, timeoutOk = false, maxOk = false;
    o.bindAddress = QHostAddress(parser.value(bindOpt));
    const uint port = parser.value(portOpt).toUInt(&portOk);
    const double timeout = parser.value(timeoutOpt).toDouble(&timeoutOk);
    o.maxUsers = parser.value(maxOpt).toInt(&maxOk);
    if (o.bindAddress.isNull() || o.bindAddress.protocol() != QAbstractSocket::IPv4Protocol || !portOk ||
        port > 65535 || !timeoutOk || timeout <= 5 || timeout > 3600 || !maxOk || o.maxUsers < 1) {
        std::fprintf(stderr, "qor-rendezvous: bad --bind, --port, --timeout or --max-users\n");
        return 2;
    }
    o.port = quint16(port);
    o.timeoutMs = int(timeout * 1000);
    o.sweepMs = qBound(100, o.timeoutMs / 10, 1000);
    o.verbosity = parser.isSet(quietOpt) ? 0 : parser.isSet(verboseOpt) ? 2 : 1;

    QTextStream out(stdout), err(stderr);
    o.errors = &err;
    o.timestamps = !qEnvironmentVariableIsSet("JOURNAL_STREAM");
    qor::TRendezvousServer server(o, &out);
    if (!server.start())
        return 1;

    // SIGTERM (systemd) and SIGINT end the event loop, so the process ends cleanly.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) == 0) {
        std::signal(SIGTERM, onSignal);
        std::signal(SIGINT, onSignal);
        auto *n = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
        QObject::connect(n, &QSocketNotifier::activated, &app, [] {
            char buf[16];
            [[maybe_unused]] const ssize_t r = ::read(g_signalPipe[0], buf, sizeof buf);
            QCoreApplication::quit();
        });
    }
    const int rc = app.exec();
    if (o.timestamps)
        out << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << ' ';
    out << "stopped" << Qt::endl;
    return rc;
}
