// SPDX-License-Identifier: GPL-3.0-or-later
// qor-rendezvous: the server through which Qor clients on different networks
// meet. Prints one line per event.

#include "rendezvousserver.h"

#include "common/quitsignals.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDateTime>
#include <cstdio>

using qor::TQuitSignals;

// The process exits with 2 on a bad option, 1 when the socket cannot be bound, and otherwise with
// the event loop's result.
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
    const QCommandLineOption rateOpt(QStringLiteral("source-rate"),
                                     QStringLiteral("Datagrams a second one source address may send, all its ports "
                                                    "together; twice that at once (default 500)."),
                                     QStringLiteral("N"), QStringLiteral("500"));
    const QCommandLineOption bytesOpt(QStringLiteral("source-bytes"),
                                      QStringLiteral("Bytes a second one source address may send (default 262144)."),
                                      QStringLiteral("N"), QStringLiteral("262144"));
    const QCommandLineOption recordsOpt(QStringLiteral("record-mib"),
                                        QStringLiteral("Most memory the users' records may take (default 32 MiB)."),
                                        QStringLiteral("MIB"), QStringLiteral("32"));
    const QCommandLineOption verboseOpt(QStringList{QStringLiteral("v"), QStringLiteral("verbose")},
                                        QStringLiteral("Also log heartbeats and dropped datagrams."));
    const QCommandLineOption quietOpt(QStringList{QStringLiteral("q"), QStringLiteral("quiet")},
                                      QStringLiteral("Log errors only."));
    parser.addOptions(
        {versionOpt, bindOpt, portOpt, timeoutOpt, maxOpt, rateOpt, bytesOpt, recordsOpt, verboseOpt, quietOpt});
    parser.process(app);
    // showVersion() prints the version and ends the process, so nothing below runs.
    if (parser.isSet(versionOpt))
        parser.showVersion(); // -v is --verbose here

    qor::TRendezvousServer::Options o;
    // Each conversion reports success in its own flag; all are checked together below before any
    // value is used.
    bool portOk = false, timeoutOk = false, maxOk = false, rateOk = false, bytesOk = false, recordsOk = false;
    // A string that is not an address gives a null QHostAddress, and an IPv6 one is refused below,
    // since the server listens on IPv4 only.
    o.bindAddress = QHostAddress(parser.value(bindOpt));
    // The port is read as a uint and range-checked before it is narrowed to quint16, so 70000 is
    // refused rather than wrapped.
    const uint port = parser.value(portOpt).toUInt(&portOk);
    const double timeout = parser.value(timeoutOpt).toDouble(&timeoutOk);
    o.maxUsers = parser.value(maxOpt).toInt(&maxOk);
    o.sourceRates.datagramsPerSecond = parser.value(rateOpt).toDouble(&rateOk);
    o.sourceRates.bytesPerSecond = parser.value(bytesOpt).toDouble(&bytesOk);
    const double recordMib = parser.value(recordsOpt).toDouble(&recordsOk);
    // The timeout must exceed the clients' 5 s heartbeat and stay within an hour; byte rates below
    // 1024 and record budgets outside 1 to 65536 MiB are refused.
    if (o.bindAddress.isNull() || o.bindAddress.protocol() != QAbstractSocket::IPv4Protocol || !portOk ||
        port > 65535 || !timeoutOk || timeout <= 5 || timeout > 3600 || !maxOk || o.maxUsers < 1 || !rateOk ||
        o.sourceRates.datagramsPerSecond < 1 || !bytesOk || o.sourceRates.bytesPerSecond < 1024 || !recordsOk ||
        recordMib < 1 || recordMib > 65536) {
        std::fprintf(stderr, "qor-rendezvous: bad --bind, --port, --timeout, --max-users, --source-rate, "
                             "--source-bytes or --record-mib\n");
        return 2;
    }
    // Fractions are allowed: 32 gives 33554432 bytes, 1.5 gives 1572864.
    o.maxRecordBytes = qint64(recordMib * 1024 * 1024);
    o.port = quint16(port);
    // Seconds become milliseconds: 17 gives 17000, 5.5 gives 5500.
    o.timeoutMs = int(timeout * 1000);
    // A sweep runs every tenth of the timeout, bounded to 100 to 1000 ms: 17000 gives 1000, 6000
    // gives 600, so a silent user outlives the timeout by at most one interval.
    o.sweepMs = qBound(100, o.timeoutMs / 10, 1000);
    // When both are given, --quiet wins over --verbose.
    o.verbosity = parser.isSet(quietOpt) ? 0 : parser.isSet(verboseOpt) ? 2 : 1;

    // The server keeps pointers to both streams, so they are declared before it and outlive it.
    QTextStream out(stdout), err(stderr);
    o.errors = &err;
    // When JOURNAL_STREAM is set, the output goes to the systemd journal, so no timestamp is
    // written.
    o.timestamps = !qEnvironmentVariableIsSet("JOURNAL_STREAM");
    qor::TRendezvousServer server(o, &out);
    // The server has already written the reason to the error stream.
    if (!server.start())
        return 1;

    // SIGTERM (systemd), SIGINT and SIGHUP end the event loop, so the process ends cleanly.
    TQuitSignals quitSignals;
    QObject::connect(&quitSignals, &TQuitSignals::received, &app, &QCoreApplication::quit);
    const int rc = app.exec();
    // The last line is stamped like the server's own lines, so the log keeps one format.
    if (o.timestamps)
        out << QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) << ' ';
    out << "stopped" << Qt::endl;
    return rc;
}
