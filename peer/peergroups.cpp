// SPDX-License-Identifier: GPL-3.0-or-later
// qor-peer's group commands and events. Group passwords are never printed.
#include "peerconsole.h"

#include "conversations/core/content.h"
#include "conversations/core/conversationmodel.h"
#include "groups/core/groupchat.h"
#include "groups/core/groups.h"
#include "session/qorclient.h"
#include "store/sysinfo.h"

#include <QTimer>

namespace qor {

namespace {

// How long the netgroups command keeps collecting answers before it prints the final list and ends
// the query.
constexpr int kNetGroupsWaitMs = 1000;

} // namespace

// Each roster and group-chat signal becomes one event. Network-group updates are printed only
// while a query is active, and those partial lists carry final=false.
void PeerConsole::watchGroups()
{
    TRoster &roster = m_client.roster();
    connect(&roster, &TRoster::groupAdded, this,
            [this](const QString &id) { emitEvent(QStringLiteral("groupAdded"), groupFields(id, false)); });
    connect(&roster, &TRoster::groupChanged, this,
            [this](const QString &id) { emitEvent(QStringLiteral("groupChanged"), groupFields(id, false)); });
    connect(&roster, &TRoster::groupRemoved, this, [this](const QString &id) {
        emitEvent(QStringLiteral("groupRemoved"), {{QStringLiteral("group"), id}});
    });
    connect(&m_client.groupChat(), &TGroupChat::messageReceived, this,
            [this](const QString &id, const QString &sender, const QString &ip, const QString &content) {
                emitEvent(QStringLiteral("groupChat"), {{QStringLiteral("group"), id},
                                                        {QStringLiteral("sender"), sender},
                                                        {QStringLiteral("ip"), ip},
                                                        {QStringLiteral("text"), SummariseContent(content)},
                                                        {QStringLiteral("pictures"), pictureNames(content)}});
            });
    connect(&m_client.groups(), &TGroups::networkGroupsChanged, this, [this] {
        // Changes outside an active query are ignored, so only the window opened by
        // QueryNetworkGroups and closed by EndNetworkGroups produces netgroups events.
        if (m_client.groups().networkGroups().active())
            printNetworkGroups(false);
    });
}

// The result always holds "group". An id not on the roster yields only that key. withMembers adds
// each member's key and name, and the name is empty for a key the roster does not know.
QVariantMap PeerConsole::groupFields(const QString &id, bool withMembers) const
{
    QVariantMap f{{QStringLiteral("group"), id}};
    const TGroupEntry *g = m_client.roster().group(id);
    if (!g)
        return f;
    // Everything of the card but its two passwords.
    f.insert(QStringLiteral("name"), g->card.GroupName);
    f.insert(QStringLiteral("note"), g->card.GroupNote);
    f.insert(QStringLiteral("memo"), g->card.GroupMemo);
    f.insert(QStringLiteral("creator"), g->card.CreateName);
    f.insert(QStringLiteral("createComputer"), g->card.CreateComputer);
    f.insert(QStringLiteral("createDate"), g->card.CreateDate.toText());
    f.insert(QStringLiteral("editor"), g->card.EditName);
    f.insert(QStringLiteral("editComputer"), g->card.EditComputer);
    // A zero edit date means the group was never edited, so the field is empty rather than a
    // printed zero date.
    f.insert(QStringLiteral("editDate"), g->card.EditDate.isZero() ? QString() : g->card.EditDate.toText());
    f.insert(QStringLiteral("dropped"), g->dropped);
    if (withMembers) {
        QVariantList members;
        for (const QString &mac : g->members) {
            const TUserObject *u = m_client.roster().user(mac);
            members << QVariantMap{{QStringLiteral("mac"), mac},
                                   {QStringLiteral("name"), u ? u->card.UserName : QString()}};
        }
        f.insert(QStringLiteral("members"), members);
    }
    return f;
}

// The number is tried first, then the name, and a dropped group matches neither way. When two live
// groups share a name, the first one in roster order wins.
QString PeerConsole::resolveGroup(const QString &which) const
{
    const TGroupEntry *g = m_client.roster().group(which);
    if (g && !g->dropped)
        return which;
    for (const TGroupEntry &e : m_client.roster().groups())
        if (!e.dropped && e.card.GroupName == which)
            return e.card.GroupID;
    return QString();
}

void PeerConsole::printNetworkGroups(bool final)
{
    QVariantList rows;
    for (const TNetworkGroups::Row &r : m_client.groups().networkGroups().rows())
        rows << QVariantMap{{QStringLiteral("group"), r.id},
                            {QStringLiteral("name"), r.name},
                            {QStringLiteral("creator"), r.creator},
                            {QStringLiteral("count"), r.count}};
    emitEvent(QStringLiteral("netgroups"), {{QStringLiteral("groups"), rows}, {QStringLiteral("final"), final}});
}

// creategroup NAME WHO[,WHO...], invite GROUP WHO, removemember GROUP WHO,
// leavegroup GROUP, groups, netgroups, editgroup GROUP NAME, groupchat GROUP
// TEXT, groupread GROUP. GROUP: its number or the name of a live group.
bool PeerConsole::executeGroups(const QString &cmd, const QString &arg)
{
    TGroups &groups = m_client.groups();
    // The first word and the trimmed remainder. For example, "Team alice,bob" splits into first
    // "Team" and rest "alice,bob", so a group name given this way cannot contain spaces.
    const QString first = arg.section(QLatin1Char(' '), 0, 0);
    const QString rest = arg.section(QLatin1Char(' '), 1).trimmed();
    if (cmd == QLatin1String("creategroup")) {
        // resolveUsers returns nothing if any listed colleague is unknown, so one bad name rejects
        // the whole command.
        const QStringList macs = resolveUsers(rest);
        if (first.isEmpty() || macs.isEmpty())
            return false;
        TGroups::NewGroup g;
        g.GroupID = groups.NewGroupNumber();
        g.GroupName = first;
        // The own key goes first, followed by the invitees.
        g.members = QStringList{m_client.identity().macKey} + macs;
        // This table is indexed by the CreateResult value, so its order must follow that enum's
        // order.
        static const char *const kResult[] = {
            "created",      "emptyNumber",  "emptyName", "ownerPasswordsDiffer", "adminPasswordsDiffer",
            "ownNotTicked", "nobodyTicked", "full"};
        const TGroups::CreateResult r = groups.CreateGroup(g);
        emitEvent(QStringLiteral("groupCreated"), {{QStringLiteral("group"), g.GroupID},
                                                   {QStringLiteral("name"), g.GroupName},
                                                   {QStringLiteral("invited"), macs},
                                                   {QStringLiteral("result"), QLatin1String(kResult[int(r)])}});
        // The command is well formed even if creation failed. The outcome is reported in the
        // event's result field.
        return true;
    }
    if (cmd == QLatin1String("invite") || cmd == QLatin1String("removemember")) {
        const QString id = resolveGroup(first);
        const QString mac = resolveUser(rest);
        if (id.isEmpty() || mac.isEmpty())
            return false;
        const bool invite = cmd == QLatin1String("invite");
        // ChangeMembers returns how many messages went out, and the event reports ok only when at
        // least one did.
        const int sent = invite ? groups.ChangeMembers(id, {mac}, {}) : groups.ChangeMembers(id, {}, {mac});
        emitEvent(invite ? QStringLiteral("inviteSent") : QStringLiteral("removalSent"),
                  {{QStringLiteral("group"), id}, {QStringLiteral("mac"), mac}, {QStringLiteral("ok"), sent > 0}});
        return true;
    }
    if (cmd == QLatin1String("leavegroup")) {
        // The whole argument is taken here, so a group name with spaces resolves, unlike the
        // commands that use only the first word.
        const QString id = resolveGroup(arg);
        if (id.isEmpty())
            return false;
        emitEvent(QStringLiteral("leaveSent"),
                  {{QStringLiteral("group"), id}, {QStringLiteral("ok"), groups.Leave(id)}});
        return true;
    }
    if (cmd == QLatin1String("groups")) {
        QVariantList held;
        for (const TGroupEntry &g : m_client.roster().groups())
            if (!g.dropped)
                held << groupFields(g.card.GroupID, true);
        emitEvent(QStringLiteral("groups"), {{QStringLiteral("groups"), held}});
        return true;
    }
    if (cmd == QLatin1String("netgroups")) {
        // The query opens the collection window. The timer then prints the final list and closes
        // the query, and netgroups events with final=false may come out in between.
        groups.QueryNetworkGroups();
        QTimer::singleShot(kNetGroupsWaitMs, this, [this] {
            printNetworkGroups(true);
            m_client.groups().EndNetworkGroups();
        });
        return true;
    }
    if (cmd == QLatin1String("groupchat")) {
        const QString id = resolveGroup(first);
        TPreparedContent prepared;
        if (id.isEmpty() || !prepareChat(rest, &prepared))
            return false;
        static const char *const kResult[] = {"sent", "dropped", "empty", "tooLong", "unknownGroup"};
        const TGroupChat::SendResult r = m_client.groupChat().SendChat(id, prepared, SysInfo.font);
        // The conversation is watched after sending so the sent row and later arrivals are
        // printed. watch is called on every send.
        watch(id, m_client.groupChat().conversation(id), QStringLiteral("group"));
        emitEvent(QStringLiteral("groupChatSent"),
                  {{QStringLiteral("group"), id}, {QStringLiteral("result"), QLatin1String(kResult[int(r)])}});
        return true;
    }
    if (cmd == QLatin1String("groupread")) {
        // As the group's window: the unread rows are shown (events "message") and marked read,
        // and what arrives from now on is shown at once.
        const QString id = resolveGroup(arg);
        TConversationModel *model = id.isEmpty() ? nullptr : m_client.groupChat().OpenConversation(id);
        if (!model)
            return false;
        watch(id, model, QStringLiteral("group"));
        // Rows are counted before and after ShowUnread. If 3 rows were shown and ShowUnread brings
        // the total to 7, the event reports shown=4.
        const int before = model->rowCount();
        // The view is marked ready before the unread rows are shown, just as an opening window
        // would do.
        m_client.groupChat().setViewReady(id);
        m_client.groupChat().ShowUnread(id);
        emitEvent(QStringLiteral("groupRead"),
                  {{QStringLiteral("group"), id}, {QStringLiteral("shown"), model->rowCount() - before}});
        return true;
    }
    if (cmd == QLatin1String("editgroup")) {
        const QString id = resolveGroup(first);
        if (id.isEmpty() || rest.isEmpty())
            return false;
        // Only the name changes. The resolved id is known to exist, and the card's two passwords
        // are passed back unchanged with the owner role, so they pass the comparison EditGroup
        // makes.
        TGroupCard card = m_client.roster().group(id)->card;
        card.GroupName = rest;
        static const char *const kResult[] = {
            "sent", "readOnly", "unknownGroup", "notCreator", "ownerPasswordsDiffer", "adminPasswordsDiffer"};
        const TGroups::EditResult r = groups.EditGroup(card, glOwner, card.GroupOwnPWD, card.GroupAdminPWD);
        emitEvent(QStringLiteral("groupEdited"),
                  {{QStringLiteral("group"), id}, {QStringLiteral("result"), QLatin1String(kResult[int(r)])}});
        return true;
    }
    return false;
}

} // namespace qor
