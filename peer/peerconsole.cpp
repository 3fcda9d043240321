#include "peerconsole.h"

#include "files/core/filesendclient.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <unistd.h>

namespace qor {

PeerConsole::PeerConsole(TQorClient &client, bool readStdin, QObject *parent) : QObject(parent), m_client(client)
{
    if (readStdin) {
        m_stdin = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
        connect(m_stdin, &QSocketNotifier::activated, this, &PeerConsole::readInput);
    }
    connect(&client.roster(), &TRoster::userOnline, this,
            [this](const QString &mac) { emitEvent(QStringLiteral("online"), userFields(mac)); });
    connect(&client.roster(), &TRoster::userChanged, this, [this](const QString &mac, const QString &oldDepartment) {
        QVariantMap f = userFields(mac);
        f.insert(QStringLiteral("oldDepartment"), oldDepartment);
        emitEvent(QStringLiteral("changed"), f);
    });
    connect(&client.roster(), &TRoster::userOffline, this, [this](const QString &mac, const QString &department) {
        QVariantMap f = userFields(mac);
        f.insert(QStringLiteral("department"), department);
        emitEvent(QStringLiteral("offline"), f);
    });
    connect(&client.roster(), &TRoster::onlineCountChanged, this, [this](int n) {
        emitEvent(QStringLiteral("count"), {{QStringLiteral("online"), n}});
    });
    connect(&client.ownCard(), &TOwnCard::statusChanged, this, [this](int s) {
        emitEvent(QStringLiteral("status"), {{QStringLiteral("status"), s}});
    });
    connect(&client.roster(), &TRoster::memberAdded, this, [this](const QString &g, const QString &mac) {
        emitEvent(QStringLiteral("member"), {{QStringLiteral("group"), g}, {QStringLiteral("mac"), mac}});
    });
    connect(&client.roster(), &TRoster::memberRemoved, this, [this](const QString &g, const QString &mac) {
        emitEvent(QStringLiteral("memberGone"), {{QStringLiteral("group"), g}, {QStringLiteral("mac"), mac}});
    });
    connect(&client.presence(), &TPresence::refreshStarted, this,
            [this] { emitEvent(QStringLiteral("refreshStarted"), {}); });
    connect(&client.presence(), &TPresence::refreshFinished, this,
            [this] { emitEvent(QStringLiteral("refreshFinished"), {}); });
    connect(&client.presence(), &TPresence::notice, this,
            [this](const QString &title, const QString &text, const QString &key) {
                emitEvent(QStringLiteral("notice"), {{QStringLiteral("title"), title},
                                                     {QStringLiteral("text"), text.trimmed()},
                                                     {QStringLiteral("mac"), key}});
            });
    connect(&client.heads(), &THeads::headChanged, this, [this](const QString &mac) {
        QVariantMap f = userFields(mac);
        if (const TUserObject *u = m_client.roster().user(mac))
            f.insert(QStringLiteral("file"), m_client.heads().headImage(u->headIndex));
        emitEvent(QStringLiteral("head"), f);
    });
    m_fetch = new TFileSendClient(this);
    connect(m_fetch, &TFileSendClient::OnBegin, this,
            [this](const QString &local, const QString &host, qint64 total, int, int) {
                emitEvent(QStringLiteral("fetchBegin"), {{QStringLiteral("local"), local},
                                                         {QStringLiteral("host"), host},
                                                         {QStringLiteral("total"), total}});
            });
    connect(m_fetch, &TFileSendClient::OnProgress, this,
            [this](const QString &local, const QString &, qint64 got, int, int) {
                emitEvent(QStringLiteral("fetchProgress"),
                          {{QStringLiteral("local"), local}, {QStringLiteral("received"), got}});
            });
    connect(m_fetch, &TFileSendClient::OnEnd, this,
            [this](const QString &local, const QString &host, int code, int, int) {
                emitEvent(
                    QStringLiteral("fetchEnd"),
                    {{QStringLiteral("local"), local}, {QStringLiteral("host"), host}, {QStringLiteral("code"), code}});
            });
    connect(&client.inbox(), &TInbox::chatReceived, this,
            [this](const TMsgHeader &h, const TFontBlock &, const QString &ip, const QString &text) {
                emitEvent(QStringLiteral("chat"), {{QStringLiteral("mac"), h.senderKey},
                                                   {QStringLiteral("name"), h.senderName},
                                                   {QStringLiteral("ip"), ip},
                                                   {QStringLiteral("text"), text}});
            });
}

QVariantMap PeerConsole::userFields(const QString &mac) const
{
    QVariantMap f{{QStringLiteral("mac"), mac}};
    if (const TUserObject *u = m_client.roster().user(mac)) {
        f.insert(QStringLiteral("name"), u->card.UserName);
        f.insert(QStringLiteral("ip"), u->card.UserIP);
        f.insert(QStringLiteral("department"), TRoster::departmentOf(u->card));
        f.insert(QStringLiteral("status"), u->card.status);
        f.insert(QStringLiteral("text"), TRoster::nodeText(u->card));
        f.insert(QStringLiteral("sign"), u->card.UserSign);
        f.insert(QStringLiteral("online"), u->online);
    }
    return f;
}

void PeerConsole::emitEvent(const QString &event, const QVariantMap &fields)
{
    QJsonObject o = QJsonObject::fromVariantMap(fields);
    o.insert(QStringLiteral("event"), event);
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PeerConsole::readInput()
{
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n <= 0) {
        m_stdin->setEnabled(false);
        emit quitRequested(); // standard input closed
        return;
    }
    m_pending.append(buf, n);
    qsizetype nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(nl)).trimmed();
        m_pending.remove(0, nl + 1);
        if (!line.isEmpty() && !execute(line))
            emitEvent(QStringLiteral("error"), {{QStringLiteral("command"), line}});
    }
}

bool PeerConsole::execute(const QString &line)
{
    const QString cmd = line.section(QLatin1Char(' '), 0, 0).toLower();
    const QString arg = line.section(QLatin1Char(' '), 1).trimmed();
    if (cmd == QLatin1String("roster")) {
        QVariantList users;
        for (const TUserObject &u : m_client.roster().users())
            if (u.online)
                users << userFields(u.card.UserMac);
        emitEvent(QStringLiteral("roster"), {{QStringLiteral("users"), users},
                                             {QStringLiteral("online"), m_client.roster().onlineCount()},
                                             {QStringLiteral("self"), m_client.identity().macKey}});
        return true;
    }
    if (cmd == QLatin1String("status")) {
        bool ok = false;
        const int s = arg.toInt(&ok);
        if (!ok || s < 1 || s > 5)
            return false;
        m_client.ownCard().SetStatus(s);
        return true;
    }
    if (cmd == QLatin1String("signature")) {
        m_client.ownCard().SetSignature(arg);
        emitEvent(QStringLiteral("signature"), {{QStringLiteral("sign"), m_client.ownCard().card().UserSign}});
        return true;
    }
    if (cmd == QLatin1String("name") || cmd == QLatin1String("department")) {
        TUserCard own = m_client.ownCard().card();
        (cmd == QLatin1String("name") ? own.UserName : own.UserGroup) = arg;
        m_client.ownCard().UpdateOwnCard(own);
        emitEvent(QStringLiteral("profile"), {{QStringLiteral("name"), m_client.ownCard().card().UserName},
                                              {QStringLiteral("department"), m_client.ownCard().card().UserGroup}});
        return true;
    }
    if (cmd == QLatin1String("refresh")) {
        emitEvent(QStringLiteral("refresh"), {{QStringLiteral("done"), m_client.presence().Refresh()}});
        return true;
    }
    if (cmd == QLatin1String("chat")) // chat MAC TEXT
        return m_client.inbox().SendChat(arg.section(QLatin1Char(' '), 0, 0), arg.section(QLatin1Char(' '), 1));
    if (cmd == QLatin1String("head")) {
        if (!m_client.ownCard().SetOwnHead(arg))
            return false;
        emitEvent(QStringLiteral("profile"), {{QStringLiteral("head"), m_client.ownCard().card().UserInHead}});
        return true;
    }
    if (cmd == QLatin1String("publish") || cmd == QLatin1String("offer")) {
        const bool offer = cmd == QLatin1String("offer");
        const QString path = offer ? arg.section(QLatin1Char(' '), 1) : arg;
        if (!(offer ? m_client.publishing().Offer(arg.section(QLatin1Char(' '), 0, 0), path)
                    : m_client.publishing().Publish(path)))
            return false;
        emitEvent(QStringLiteral("published"), {{QStringLiteral("path"), path}});
        return true;
    }
    if (cmd == QLatin1String("fetch")) {
        // fetch IP REMOTE LOCAL: a remote path ending in "\" is a folder
        const QStringList parts = arg.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 3)
            return false;
        return m_fetch->Start(parts.at(0), m_client.options().peerFilePort, parts.at(1), parts.at(2), 0, 0);
    }
    if (cmd == QLatin1String("quit")) {
        emit quitRequested();
        return true;
    }
    return false;
}

} // namespace qor
