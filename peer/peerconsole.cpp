#include "peerconsole.h"

#include "common/datafolders.h"
#include "files/core/filesendclient.h"
#include "files/core/filesendserver.h"
#include "peers/core/qorclient.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>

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
    connect(&client, &TQorClient::userOnline, this, [this](const QString &mac) { emitEvent(QStringLiteral("online"), userFields(mac)); });
    connect(&client, &TQorClient::userChanged, this, [this](const QString &mac, const QString &oldDepartment) {
        QVariantMap f = userFields(mac);
        f.insert(QStringLiteral("oldDepartment"), oldDepartment);
        emitEvent(QStringLiteral("changed"), f);
    });
    connect(&client, &TQorClient::userOffline, this, [this](const QString &mac, const QString &department) {
        QVariantMap f = userFields(mac);
        f.insert(QStringLiteral("department"), department);
        emitEvent(QStringLiteral("offline"), f);
    });
    connect(&client, &TQorClient::onlineCountChanged, this,
            [this](int n) { emitEvent(QStringLiteral("count"), {{QStringLiteral("online"), n}}); });
    connect(&client, &TQorClient::statusChanged, this,
            [this](int s) { emitEvent(QStringLiteral("status"), {{QStringLiteral("status"), s}}); });
    connect(&client, &TQorClient::memberAdded, this, [this](const QString &g, const QString &mac) {
        emitEvent(QStringLiteral("member"), {{QStringLiteral("group"), g}, {QStringLiteral("mac"), mac}});
    });
    connect(&client, &TQorClient::memberRemoved, this, [this](const QString &g, const QString &mac) {
        emitEvent(QStringLiteral("memberGone"), {{QStringLiteral("group"), g}, {QStringLiteral("mac"), mac}});
    });
    connect(&client, &TQorClient::refreshStarted, this, [this] { emitEvent(QStringLiteral("refreshStarted"), {}); });
    connect(&client, &TQorClient::refreshFinished, this, [this] { emitEvent(QStringLiteral("refreshFinished"), {}); });
    connect(&client, &TQorClient::notice, this, [this](const QString &title, const QString &text, const QString &key) {
        emitEvent(QStringLiteral("notice"),
                  {{QStringLiteral("title"), title}, {QStringLiteral("text"), text.trimmed()}, {QStringLiteral("mac"), key}});
    });
    connect(&client, &TQorClient::headChanged, this, [this](const QString &mac) {
        QVariantMap f = userFields(mac);
        if (const TUserObject *u = m_client.user(mac))
            f.insert(QStringLiteral("file"), m_client.headImage(u->headIndex));
        emitEvent(QStringLiteral("head"), f);
    });
    m_fetch = new TFileSendClient(this);
    connect(m_fetch, &TFileSendClient::OnBegin, this, [this](const QString &local, const QString &host, qint64 total, int, int) {
        emitEvent(QStringLiteral("fetchBegin"),
                  {{QStringLiteral("local"), local}, {QStringLiteral("host"), host}, {QStringLiteral("total"), total}});
    });
    connect(m_fetch, &TFileSendClient::OnProgress, this, [this](const QString &local, const QString &, qint64 got, int, int) {
        emitEvent(QStringLiteral("fetchProgress"), {{QStringLiteral("local"), local}, {QStringLiteral("received"), got}});
    });
    connect(m_fetch, &TFileSendClient::OnEnd, this, [this](const QString &local, const QString &host, int code, int, int) {
        emitEvent(QStringLiteral("fetchEnd"),
                  {{QStringLiteral("local"), local}, {QStringLiteral("host"), host}, {QStringLiteral("code"), code}});
    });
    connect(&client, &TQorClient::chatReceived, this,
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
    if (const TUserObject *u = m_client.user(mac)) {
        f.insert(QStringLiteral("name"), u->card.UserName);
        f.insert(QStringLiteral("ip"), u->card.UserIP);
        f.insert(QStringLiteral("department"), TQorClient::departmentOf(u->card));
        f.insert(QStringLiteral("status"), u->card.status);
        f.insert(QStringLiteral("text"), TQorClient::nodeText(u->card));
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
        for (const TUserObject &u : m_client.users())
            if (u.online)
                users << userFields(u.card.UserMac);
        emitEvent(QStringLiteral("roster"), {{QStringLiteral("users"), users},
                                             {QStringLiteral("online"), m_client.onlineCount()},
                                             {QStringLiteral("self"), m_client.identity().macKey}});
        return true;
    }
    if (cmd == QLatin1String("status")) {
        bool ok = false;
        const int s = arg.toInt(&ok);
        if (!ok || s < 1 || s > 5)
            return false;
        m_client.SetStatus(s);
        return true;
    }
    if (cmd == QLatin1String("signature")) {
        m_client.SetSignature(arg);
        emitEvent(QStringLiteral("signature"), {{QStringLiteral("sign"), m_client.ownCard().UserSign}});
        return true;
    }
    if (cmd == QLatin1String("name") || cmd == QLatin1String("department")) {
        TUserCard own = m_client.ownCard();
        (cmd == QLatin1String("name") ? own.UserName : own.UserGroup) = arg;
        m_client.UpdateOwnCard(own);
        emitEvent(QStringLiteral("profile"), {{QStringLiteral("name"), m_client.ownCard().UserName},
                                              {QStringLiteral("department"), m_client.ownCard().UserGroup}});
        return true;
    }
    if (cmd == QLatin1String("refresh")) {
        emitEvent(QStringLiteral("refresh"), {{QStringLiteral("done"), m_client.Refresh()}});
        return true;
    }
    if (cmd == QLatin1String("chat")) {
        // chat MAC TEXT
        const QString mac = arg.section(QLatin1Char(' '), 0, 0);
        const QString text = arg.section(QLatin1Char(' '), 1);
        const TUserObject *u = m_client.user(mac);
        if (!u || text.isEmpty())
            return false;
        m_client.sendMessage(mtChat, u->card.UserIP, mac, text, QByteArray(), QByteArray(),
                             encodeFontBlock(TFontBlock::defaultBlock()));
        return true;
    }
    if (cmd == QLatin1String("head"))
        return setHead(arg);
    if (cmd == QLatin1String("publish") || cmd == QLatin1String("offer")) {
        TFileSendServer *server = m_client.fileServer();
        if (!server || arg.isEmpty())
            return false;
        const QString path = cmd == QLatin1String("offer") ? arg.section(QLatin1Char(' '), 1) : arg;
        if (cmd == QLatin1String("offer"))
            server->publications().offer(arg.section(QLatin1Char(' '), 0, 0), path);
        else
            server->publications().publish(path);
        emitEvent(QStringLiteral("published"), {{QStringLiteral("path"), path}});
        return true;
    }
    if (cmd == QLatin1String("fetch")) {
        // fetch IP REMOTE LOCAL: a remote path ending in "\" is a folder
        const QStringList parts = arg.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 3 || !m_client.fileServer())
            return false;
        return m_fetch->Start(parts.at(0), m_client.fileServer()->port(), parts.at(1), parts.at(2), 0, 0);
    }
    if (cmd == QLatin1String("quit")) {
        emit quitRequested();
        return true;
    }
    return false;
}

// Makes an image file the own custom head: a copy in the head folder under a
// new short name, announced with the own card.
bool PeerConsole::setHead(const QString &imageFile)
{
    const QImage image(imageFile);
    if (image.isNull())
        return false;
    QDir().mkpath(paths::userHeadFolder());
    const QString name = QStringLiteral("h%1.png").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    if (!image.scaled(40, 40, Qt::KeepAspectRatio, Qt::SmoothTransformation).save(paths::userHeadFolder() + name, "PNG"))
        return false;
    TUserCard own = m_client.ownCard();
    own.UserInHead = name;
    m_client.UpdateOwnCard(own);
    emitEvent(QStringLiteral("profile"), {{QStringLiteral("head"), name}});
    return true;
}

} // namespace qor
