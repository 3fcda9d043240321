// SPDX-License-Identifier: GPL-3.0-or-later
#include "peerconsole.h"

#include "common/clock.h"
#include "common/datafolders.h"
#include "conversations/core/content.h"
#include "conversations/core/conversationmodel.h"
#include "conversations/core/emoticons.h"
#include "conversations/core/fileoffers.h"
#include "conversations/core/groupsend.h"
#include "conversations/core/unreadqueue.h"
#include "files/core/filesendclient.h"
#include "peers/core/peerrecords.h"
#include "session/qorclient.h"
#include "store/sysinfo.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <cstdio>
#include <unistd.h>

namespace qor {

// The file names of the pictures a content names.
QStringList PeerConsole::pictureNames(const QString &content)
{
    QStringList names;
    for (const TContentSegment &s : ParseContent(content)) {
        const QString name = s.kind == TContentSegment::Kind::Object && emoticonOfToken(s.text) == 0
                                 ? pictureNameOfToken(s.text)
                                 : QString();
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

namespace {

// Maps a chat send result to the word put in the "result" field of a "sent" event; UnknownPeer
// falls out of the switch and, like any value with no case, is reported as "unknown".
QString sendResultText(TChatService::SendResult r)
{
    switch (r) {
    case TChatService::SendResult::Sent:
        return QStringLiteral("sent");
    case TChatService::SendResult::Offline:
        return QStringLiteral("offline");
    case TChatService::SendResult::Empty:
        return QStringLiteral("empty");
    case TChatService::SendResult::TooLong:
        return QStringLiteral("tooLong");
    case TChatService::SendResult::UnknownPeer:
        break;
    }
    return QStringLiteral("unknown");
}

// Maps a shake result to the word put in the "result" field of a "shakeSent" event; UnknownPeer
// and any value with no case end up as "unknown".
QString shakeResultText(TChatService::ShakeResult r)
{
    switch (r) {
    case TChatService::ShakeResult::Sent:
        return QStringLiteral("sent");
    case TChatService::ShakeResult::Locked:
        return QStringLiteral("locked");
    case TChatService::ShakeResult::Offline:
        return QStringLiteral("offline");
    case TChatService::ShakeResult::UnknownPeer:
        break;
    }
    return QStringLiteral("unknown");
}

} // namespace

// Turns client signals into JSON event lines on standard output, one connect per signal; with
// readStdin false no command is read, so the console only reports events.
PeerConsole::PeerConsole(TQorClient &client, bool readStdin, QObject *parent) : QObject(parent), m_client(client)
{
    if (readStdin) {
        // The notifier is parented to this console, so it is deleted with it; readInput runs each
        // time standard input becomes readable.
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
    // The "file" field is added only when the roster still knows the user; otherwise the event
    // carries just the mac.
    connect(&client.heads(), &THeads::headChanged, this, [this](const QString &mac) {
        QVariantMap f = userFields(mac);
        if (const TUserObject *u = m_client.roster().user(mac))
            f.insert(QStringLiteral("file"), m_client.heads().headImage(u->headIndex));
        emitEvent(QStringLiteral("head"), f);
    });
    // A separate file client serves the fetch command, and its begin, progress and end callbacks
    // become fetchBegin, fetchProgress and fetchEnd events keyed by the local path.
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
    // The raw content is never printed: the text goes through SummariseContent and the pictures it
    // names are listed beside it.
    connect(&client.chat(), &TChatService::chatReceived, this,
            [this](const QString &mac, const QString &name, const QString &ip, const QString &content) {
                emitEvent(QStringLiteral("chat"), {{QStringLiteral("mac"), mac},
                                                   {QStringLiteral("name"), name},
                                                   {QStringLiteral("ip"), ip},
                                                   {QStringLiteral("text"), SummariseContent(content)},
                                                   {QStringLiteral("pictures"), pictureNames(content)}});
            });
    connect(&client.chat(), &TChatService::shakeArrived, this,
            [this](const QString &mac) { emitEvent(QStringLiteral("shake"), userFields(mac)); });
    connect(&client.chat(), &TChatService::deliveryFailed, this, [this](const QString &mac, const QString &notice) {
        emitEvent(QStringLiteral("deliveryFailed"), {{QStringLiteral("mac"), mac}, {QStringLiteral("notice"), notice}});
    });
    watchOffers();
    watchGroups();
    watchRendezvous();
    watchShares();
    connect(&client.chat().unread(), &TUnreadQueue::popupRequested, this,
            [this](const QString &title, const QString &text, int kind, const QString &key, int seconds) {
                emitEvent(QStringLiteral("popup"), {{QStringLiteral("title"), title},
                                                    {QStringLiteral("text"), text},
                                                    {QStringLiteral("kind"), kind},
                                                    {QStringLiteral("key"), key},
                                                    {QStringLiteral("seconds"), seconds}});
            });
}

void PeerConsole::watchOffers()
{
    TFileOffers &o = m_client.offers();
    // The list is re-read from the offers object rather than built from the count, so the event
    // shows every offer now pending for that peer; acceptPending may then take them all at once.
    connect(&o, &TFileOffers::offersArrived, this, [this, &o](const QString &mac, int count) {
        QVariantList rows;
        for (const TFileOffers::Item &i : o.offers(mac))
            rows << QVariantMap{{QStringLiteral("name"), i.caption}, {QStringLiteral("type"), i.type}};
        emitEvent(QStringLiteral("offers"),
                  {{QStringLiteral("mac"), mac}, {QStringLiteral("count"), count}, {QStringLiteral("offers"), rows}});
        acceptPending(mac);
    });
    // The receive events report the local target path as "local", while "name" is the offer's own
    // name.
    connect(&o, &TFileOffers::receiveBegun, this,
            [this](const QString &mac, const QString &name, const QString &target, qint64 total) {
                emitEvent(QStringLiteral("receiveBegin"), {{QStringLiteral("mac"), mac},
                                                           {QStringLiteral("name"), name},
                                                           {QStringLiteral("local"), target},
                                                           {QStringLiteral("total"), total}});
            });
    connect(&o, &TFileOffers::receiveProgress, this,
            [this](const QString &mac, const QString &name, qint64 got, qint64 total) {
                emitEvent(QStringLiteral("receiveProgress"), {{QStringLiteral("mac"), mac},
                                                              {QStringLiteral("name"), name},
                                                              {QStringLiteral("received"), got},
                                                              {QStringLiteral("total"), total}});
            });
    connect(&o, &TFileOffers::receiveEnded, this,
            [this, &o](const QString &mac, const QString &name, const QString &target, int code) {
                emitEvent(QStringLiteral("receiveEnd"), {{QStringLiteral("mac"), mac},
                                                         {QStringLiteral("name"), name},
                                                         {QStringLiteral("local"), target},
                                                         {QStringLiteral("code"), code}});
                // Offers that arrived during a batch are taken once it is done.
                if (code == 1 && !o.receiving(mac))
                    acceptPending(mac);
            });
    // A refusal from the peer and a file notice each become a one-line event carrying the mac and
    // the text.
    connect(&o, &TFileOffers::refused, this, [this](const QString &mac, const QString &text) {
        emitEvent(QStringLiteral("refused"), {{QStringLiteral("mac"), mac}, {QStringLiteral("text"), text}});
    });
    connect(&o, &TFileOffers::notice, this, [this](const QString &mac, const QString &text) {
        emitEvent(QStringLiteral("fileNotice"), {{QStringLiteral("mac"), mac}, {QStringLiteral("text"), text}});
    });
}

// Auto-accepts only when a target folder is set, no batch from this peer is running and at least
// one offer is waiting; otherwise the offers stay listed for a manual accept.
void PeerConsole::acceptPending(const QString &mac)
{
    TFileOffers &o = m_client.offers();
    if (!m_acceptInto.isEmpty() && !o.receiving(mac) && !o.offers(mac).isEmpty())
        o.ReceiveAll(mac, m_acceptInto);
}

// addfile WHO PATH, sendfiles WHO, offerfiles WHO PATH, offers WHO, accept WHO N DIR,
// acceptall WHO DIR, refuse WHO N, refuseall WHO, interrupt WHO.
bool PeerConsole::executeOffers(const QString &cmd, const QString &arg)
{
    // The first word names the peer by mac or name; everything after it, trimmed, is the command's
    // rest, such as a path, a row number or a folder.
    const QString mac = resolveUser(arg.section(QLatin1Char(' '), 0, 0));
    const QString rest = arg.section(QLatin1Char(' '), 1).trimmed();
    if (mac.isEmpty())
        return false;
    TFileOffers &o = m_client.offers();
    // Reports an action's outcome as an event with ok true or false and always returns true, so a
    // refused action is still a handled command and does not raise an "error" event.
    auto result = [this, &mac](const QString &what, bool ok) {
        emitEvent(what, {{QStringLiteral("mac"), mac}, {QStringLiteral("ok"), ok}});
        return true;
    };
    // offerfiles first adds the path like addfile, then falls through to the send step below;
    // addfile stops after the add.
    if (cmd == QLatin1String("addfile") || cmd == QLatin1String("offerfiles")) {
        if (rest.isEmpty())
            return false;
        // The add result indexes this table, so the words must stay in the order of the AddResult
        // values.
        static const char *const kAdd[] = {"added", "duplicate", "tooLong", "unreadable", "wholeDisk"};
        const TFileOffers::AddResult r = o.AddToSendList(mac, rest);
        emitEvent(QStringLiteral("fileAdded"), {{QStringLiteral("mac"), mac},
                                                {QStringLiteral("path"), rest},
                                                {QStringLiteral("result"), QLatin1String(kAdd[int(r)])}});
        if (cmd == QLatin1String("addfile"))
            return true;
    }
    if (cmd == QLatin1String("sendfiles") || cmd == QLatin1String("offerfiles")) {
        // SendOffers' result indexes this table the same way, one word per value in enum order.
        static const char *const kOffer[] = {"sent", "nothing", "offline", "unknown"};
        emitEvent(
            QStringLiteral("offersSent"),
            {{QStringLiteral("mac"), mac}, {QStringLiteral("result"), QLatin1String(kOffer[int(o.SendOffers(mac))])}});
        return true;
    }
    if (cmd == QLatin1String("offers")) {
        QVariantList rows;
        for (const TFileOffers::Item &i : o.offers(mac))
            rows << QVariantMap{{QStringLiteral("name"), i.caption}, {QStringLiteral("type"), i.type}};
        emitEvent(
            QStringLiteral("offers"),
            {{QStringLiteral("mac"), mac}, {QStringLiteral("count"), rows.size()}, {QStringLiteral("offers"), rows}});
        return true;
    }
    bool isRow = false;
    // Row parsing is shared by accept and refuse; a non-numeric first word leaves isRow false,
    // which refuse rejects and accept turns into an empty name.
    const int row = rest.section(QLatin1Char(' '), 0, 0).toInt(&isRow);
    if (cmd == QLatin1String("accept")) {
        // Into DIR under the offer's plain name: the offer never picks the local path.
        const QString dir = rest.section(QLatin1Char(' '), 1).trimmed();
        // value(row) yields a default Item for a row past the end of the list, so a bad row number
        // ends in the empty-name check below rather than an out-of-range access.
        const QString name = isRow ? TFileOffers::PlainName(o.offers(mac).value(row).caption) : QString();
        if (dir.isEmpty() || name.isEmpty())
            return false;
        // Example: "accept bob 2 /tmp/in" receives offer 2 into /tmp/in under that offer's plain
        // name.
        return result(QStringLiteral("accepted"), o.Receive(mac, row, QDir(dir).filePath(name)));
    }
    // acceptall needs a folder; with none the command fails and an "error" event follows.
    if (cmd == QLatin1String("acceptall"))
        return !rest.isEmpty() && result(QStringLiteral("accepted"), o.ReceiveAll(mac, rest));
    if (cmd == QLatin1String("refuse"))
        return isRow && result(QStringLiteral("refusedSent"), o.Refuse(mac, row));
    if (cmd == QLatin1String("refuseall"))
        return result(QStringLiteral("refusedSent"), o.RefuseAll(mac));
    // Any other command that reaches this point is handled as interrupt of the peer's transfer.
    return result(QStringLiteral("interrupted"), o.Interrupt(mac));
}

// Always carries the mac; the card fields and the online flag are added only while the roster
// holds that user, so an unknown mac yields a one-field map.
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

// A mac match is tried first on the upper-cased text; failing that, the first user whose name
// equals who exactly is taken, skipping our own entry, and an empty string means no match.
QString PeerConsole::resolveUser(const QString &who) const
{
    if (m_client.roster().user(who.toUpper()))
        return who.toUpper();
    for (const TUserObject &u : m_client.roster().users())
        if (u.card.UserName == who && u.card.UserMac != m_client.identity().macKey)
            return u.card.UserMac;
    return QString();
}

QStringList PeerConsole::resolveUsers(const QString &list) const
{
    QStringList macs;
    // Names are split on commas and empty pieces skipped; a single name that does not resolve
    // empties the whole list, so the group command fails instead of reaching only some of the
    // peers.
    for (const QString &who : list.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString mac = resolveUser(who.trimmed());
        if (mac.isEmpty())
            return {};
        // Duplicates are dropped in first-seen order, so "bob,BOB-MAC" reaches bob once when both
        // resolve to the same mac.
        if (!macs.contains(mac))
            macs << mac;
    }
    return macs;
}

// sendmany WHO[,WHO...] TEXT, offermany WHO[,WHO...] PATH [PATH...], shakemany WHO[,WHO...]:
// one message, one set of offers or one shake to each, through the group send.
bool PeerConsole::executeGroupSend(const QString &cmd, const QString &arg)
{
    const QStringList macs = resolveUsers(arg.section(QLatin1Char(' '), 0, 0));
    const QString rest = arg.section(QLatin1Char(' '), 1).trimmed();
    if (macs.isEmpty())
        return false;
    TGroupSend &group = m_client.groupSend();
    // Every group command ends in one "groupSent" event listing the targets and the delivered
    // value the group send kept from its last send.
    auto report = [&](const QString &kind, const QString &result) {
        emitEvent(QStringLiteral("groupSent"), {{QStringLiteral("kind"), kind},
                                                {QStringLiteral("to"), macs},
                                                {QStringLiteral("result"), result},
                                                {QStringLiteral("delivered"), group.lastDelivered()}});
        return true;
    };
    // The text is prepared once and the same prepared content goes to every target; a bad {face:K}
    // escape fails the whole command.
    if (cmd == QLatin1String("sendmany")) {
        TPreparedContent prepared;
        if (!prepareChat(rest, &prepared))
            return false;
        const bool sent = group.SendChat(macs, prepared, SysInfo.font);
        return report(QStringLiteral("chat"), sent ? QStringLiteral("sent") : QStringLiteral("empty"));
    }
    if (cmd == QLatin1String("offermany")) {
        // The add rule of a send list, each refusal reported as addfile does.
        static const char *const kAdd[] = {"added", "duplicate", "tooLong", "unreadable", "wholeDisk"};
        QList<TFileOffers::Item> items;
        // Paths are split on spaces, so a path that holds a space cannot be offered here.
        for (const QString &path : rest.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            TFileOffers::Item item;
            // Each path is checked against the items already accepted in this command, so a path
            // given twice is refused the second time as a duplicate.
            const TFileOffers::AddResult r = TFileOffers::CheckAdd(items, path, &item);
            if (r == TFileOffers::AddResult::Added)
                items << item;
            emitEvent(QStringLiteral("fileAdded"),
                      {{QStringLiteral("path"), path}, {QStringLiteral("result"), QLatin1String(kAdd[int(r)])}});
        }
        // Offers are sent even when every path was refused; that case is reported as "nothing"
        // whenever SendOffers returns false.
        const bool sent = group.SendOffers(macs, items);
        return report(QStringLiteral("offers"), sent ? QStringLiteral("sent") : QStringLiteral("nothing"));
    }
    // Any command that reaches this point is a shake, and every result other than Sent is reported
    // as "locked".
    const bool sent = group.SendShake(macs) == TGroupSend::ShakeResult::Sent;
    return report(QStringLiteral("shake"), sent ? QStringLiteral("sent") : QStringLiteral("locked"));
}

void PeerConsole::watch(const QString &key, TConversationModel *model, const QString &keyField)
{
    // The dynamic property marks a model that already has its connections, so watching it again
    // would not print each message twice; a null model is skipped.
    if (!model || model->property("qorPeerWatched").toBool())
        return;
    model->setProperty("qorPeerWatched", true);
    // first and last are inclusive, so appending rows 4 to 6 emits three "message" events;
    // keyField names the JSON field that holds key.
    connect(model, &TConversationModel::appended, this, [this, key, keyField, model](int first, int last) {
        for (int i = first; i <= last; ++i) {
            const TConversationRow &r = model->at(i);
            emitEvent(QStringLiteral("message"), {{keyField, key},
                                                  {QStringLiteral("sender"), r.senderName},
                                                  {QStringLiteral("time"), TConversationRow::timeText(r.time)},
                                                  {QStringLiteral("text"), SummariseContent(r.content)},
                                                  {QStringLiteral("fromPeer"), r.fromPeer},
                                                  {QStringLiteral("notice"), r.notice},
                                                  {QStringLiteral("pictures"), pictureNames(r.content)}});
        }
    });
    connect(model, &TConversationModel::pictureArrived, this,
            [this, key, keyField](const QString &name, const QString &localFile) {
                // ok is true when a local file was given, so an empty path is reported as a failed
                // picture.
                emitEvent(QStringLiteral("picture"), {{keyField, key},
                                                      {QStringLiteral("name"), name},
                                                      {QStringLiteral("file"), localFile},
                                                      {QStringLiteral("ok"), !localFile.isEmpty()}});
            });
}

// {face:K} is built-in emoticon K (1 to 105), {pic:FILE} a picture file; the
// rest is plain text, typed emoticon codes included.
bool PeerConsole::prepareChat(const QString &text, TPreparedContent *prepared) const
{
    // Matches {face:...} and {pic:...}; text before, between and after the escapes is copied
    // unchanged.
    static const QRegularExpression escape(QStringLiteral("\\{(face|pic):([^}]*)\\}"));
    QString content;
    QStringList pictures;
    qsizetype at = 0;
    for (auto it = escape.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        content += text.mid(at, m.capturedStart() - at);
        at = m.capturedEnd();
        const QString value = m.captured(2).trimmed();
        int code = 0;
        if (m.captured(1) == QLatin1String("face")) {
            bool ok = false;
            // A face code must parse as an integer between 1 and kBuiltinEmoticonCount; any other
            // value fails the whole message and sends nothing.
            code = value.toInt(&ok);
            if (!ok || code < 1 || code > kBuiltinEmoticonCount)
                return false;
        } else {
            // Pictures get codes from 100000 upward in order of appearance, and the lambda below
            // maps each code back to its file name.
            code = 100000 + int(pictures.size());
            pictures << value;
        }
        // Each escape becomes its code between two NUL characters; "hi {pic:a.png}{face:3}"
        // becomes "hi", then NUL 100000 NUL, then NUL 3 NUL.
        content += QChar(0) + QString::number(code) + QChar(0);
    }
    content += text.mid(at);
    *prepared = PrepareForSending(
        content, [&pictures](int code) { return code >= 100000 ? pictures.value(code - 100000) : QString(); },
        m_client.identity().macKey, paths::sendFaceFolder(), QDateTime::fromMSecsSinceEpoch(clock().wallMs()));
    return true;
}

// Returns false only when the escapes are invalid; a send that the chat service refuses is still
// handled and is reported through the "result" field.
bool PeerConsole::sendChat(const QString &mac, const QString &text)
{
    TPreparedContent prepared;
    if (!prepareChat(text, &prepared))
        return false;
    const TChatService::SendResult r = m_client.chat().SendChat(mac, prepared, SysInfo.font);
    emitEvent(QStringLiteral("sent"), {{QStringLiteral("mac"), mac},
                                       {QStringLiteral("result"), sendResultText(r)},
                                       {QStringLiteral("pictures"), pictureNames(prepared.outgoing)}});
    return true;
}

void PeerConsole::emitEvent(const QString &event, const QVariantMap &fields)
{
    // The "event" key is added after the fields, so it wins over any field of the same name.
    QJsonObject o = QJsonObject::fromVariantMap(fields);
    o.insert(QStringLiteral("event"), event);
    // Compact JSON holds no newline, so each event is one line; the flush after each line lets a
    // process reading the pipe see the event at once.
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact);
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PeerConsole::readInput()
{
    char buf[4096];
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    // Zero bytes means end of input and a negative count a read error; in both cases the notifier
    // is turned off so it stops firing, and quitting is asked for.
    if (n <= 0) {
        m_stdin->setEnabled(false);
        emit quitRequested(); // standard input closed
        return;
    }
    // Bytes collect in m_pending until a newline arrives, so a command split across two reads runs
    // only when its line is complete.
    m_pending.append(buf, n);
    qsizetype nl;
    while ((nl = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(nl)).trimmed();
        // The line and its newline are taken off before the command runs, so a failing command
        // cannot be read again; any bytes after the last newline wait for the next read.
        m_pending.remove(0, nl + 1);
        if (!line.isEmpty() && !execute(line))
            emitEvent(QStringLiteral("error"), {{QStringLiteral("command"), line}});
    }
}

bool PeerConsole::execute(const QString &line)
{
    // Only the command word is lower-cased; the arguments keep their case.
    const QString cmd = line.section(QLatin1Char(' '), 0, 0).toLower();
    const QString arg = line.section(QLatin1Char(' '), 1).trimmed();
    const Command *c = command(cmd);
    // An unknown command gives a null entry and false, which readInput reports as an "error" event
    // with the whole line.
    return c && (this->*c->run)(cmd, arg);
}

bool PeerConsole::runRoster(const QString &, const QString &)
{
    QVariantList users;
    // Only online users are listed; "self" gives our own mac so the reader can pick itself out.
    for (const TUserObject &u : m_client.roster().users())
        if (u.online)
            users << userFields(u.card.UserMac);
    emitEvent(QStringLiteral("roster"), {{QStringLiteral("users"), users},
                                         {QStringLiteral("online"), m_client.roster().onlineCount()},
                                         {QStringLiteral("self"), m_client.identity().macKey}});
    return true;
}

bool PeerConsole::runStatus(const QString &, const QString &arg)
{
    bool ok = false;
    const int s = arg.toInt(&ok);
    // Only statuses 1 to 5 are accepted; any other value or non-number fails the command.
    if (!ok || s < 1 || s > 5)
        return false;
    m_client.ownCard().SetStatus(s);
    return true;
}

bool PeerConsole::runSignature(const QString &, const QString &arg)
{
    m_client.ownCard().SetSignature(arg);
    // The signature is read back from the card after setting it, so the event shows what was
    // stored rather than the raw argument.
    emitEvent(QStringLiteral("signature"), {{QStringLiteral("sign"), m_client.ownCard().card().UserSign}});
    return true;
}

// name TEXT, department TEXT
bool PeerConsole::runProfile(const QString &cmd, const QString &arg)
{
    // The card is copied, one field changed and the whole card passed to UpdateOwnCard; any
    // command other than "name" sets the department.
    TUserCard own = m_client.ownCard().card();
    (cmd == QLatin1String("name") ? own.UserName : own.UserGroup) = arg;
    m_client.ownCard().UpdateOwnCard(own);
    emitEvent(QStringLiteral("profile"), {{QStringLiteral("name"), m_client.ownCard().card().UserName},
                                          {QStringLiteral("department"), m_client.ownCard().card().UserGroup}});
    return true;
}

bool PeerConsole::runRefresh(const QString &, const QString &)
{
    emitEvent(QStringLiteral("refresh"), {{QStringLiteral("done"), m_client.presence().Refresh()}});
    return true;
}

// chat WHO TEXT, chatpic WHO FILE [TEXT]
bool PeerConsole::runChat(const QString &cmd, const QString &arg)
{
    // The text after the peer keeps its inner spacing, since only the whole argument was trimmed.
    const QString mac = resolveUser(arg.section(QLatin1Char(' '), 0, 0));
    const QString rest = arg.section(QLatin1Char(' '), 1);
    if (mac.isEmpty())
        return false;
    if (cmd == QLatin1String("chat"))
        return sendChat(mac, rest);
    const QString file = rest.section(QLatin1Char(' '), 0, 0);
    // chatpic turns its first word into a {pic:FILE} escape placed before the rest of the text, so
    // "chatpic bob a.png hi" sends "{pic:a.png}hi".
    return !file.isEmpty() &&
           sendChat(mac, QStringLiteral("{pic:") + file + QStringLiteral("}") + rest.section(QLatin1Char(' '), 1));
}

bool PeerConsole::runShake(const QString &, const QString &arg)
{
    const QString mac = resolveUser(arg);
    if (mac.isEmpty())
        return false;
    const TChatService::ShakeResult r = m_client.chat().SendShake(mac);
    // The conversation is watched so that rows the shake adds to it are reported too; when no
    // conversation exists yet, watch does nothing.
    watch(mac, m_client.chat().conversation(mac));
    emitEvent(QStringLiteral("shakeSent"),
              {{QStringLiteral("mac"), mac}, {QStringLiteral("result"), shakeResultText(r)}});
    return true;
}

// Shows the unread rows (and a waiting notice) as a window would, marking them read.
bool PeerConsole::runRead(const QString &, const QString &arg)
{
    const QString mac = resolveUser(arg);
    if (mac.isEmpty())
        return false;
    TConversationModel *model = m_client.chat().conversation(mac);
    // The model that exists before opening is watched and its row count kept, so the rows added as
    // the unread queue is shown count toward "shown".
    watch(mac, model);
    const int before = model ? model->rowCount() : 0;
    // Opening may hand back a model other than the earlier one, so the result is watched as well;
    // the property flag keeps a model from being hooked twice.
    model = m_client.chat().OpenConversation(mac);
    if (!model)
        return false;
    watch(mac, model);
    m_client.chat().setViewReady(mac);
    m_client.chat().ShowUnread(mac);
    // Example: 5 rows before and 8 after showing the unread gives shown 3; with no model before,
    // every row counts.
    emitEvent(QStringLiteral("read"),
              {{QStringLiteral("mac"), mac}, {QStringLiteral("shown"), model->rowCount() - before}});
    return true;
}

bool PeerConsole::runHead(const QString &, const QString &arg)
{
    // A head that SetOwnHead refuses makes the command fail, which reports an "error" event.
    if (!m_client.ownCard().SetOwnHead(arg))
        return false;
    emitEvent(QStringLiteral("profile"), {{QStringLiteral("head"), m_client.ownCard().card().UserInHead}});
    return true;
}

// publish PATH, offer IP PATH
bool PeerConsole::runPublish(const QString &cmd, const QString &arg)
{
    const bool offer = cmd == QLatin1String("offer");
    // For offer the first word is the IP and everything after it is the path, so that path may
    // contain spaces; publish takes the whole argument as the path.
    const QString path = offer ? arg.section(QLatin1Char(' '), 1) : arg;
    if (!(offer ? m_client.publishing().Offer(arg.section(QLatin1Char(' '), 0, 0), path)
                : m_client.publishing().Publish(path)))
        return false;
    emitEvent(QStringLiteral("published"), {{QStringLiteral("path"), path}});
    return true;
}

// fetch IP REMOTE LOCAL: a remote path ending in "\" is a folder
bool PeerConsole::runFetch(const QString &, const QString &arg)
{
    // Exactly three space-separated parts are required, so a remote or local path holding a space
    // is rejected.
    const QStringList parts = arg.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 3)
        return false;
    // The peer file port comes from the client options; the result of Start is returned, so a
    // refused start becomes an "error" event.
    return m_fetch->Start(parts.at(0), m_client.options().peerFilePort, parts.at(1), parts.at(2), 0, 0);
}

bool PeerConsole::runQuit(const QString &, const QString &)
{
    // Quitting goes through the same signal as closed input, so the owner stops the program either
    // way.
    emit quitRequested();
    return true;
}

} // namespace qor
