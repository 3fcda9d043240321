// SPDX-License-Identifier: GPL-3.0-or-later
// The console's commands: one table gives each name its handler and its help line, so
// the dispatcher and --help cannot drift apart.
#include "peerconsole.h"

namespace qor {

// Holds the console's command table and the two lookups built on it. command finds an entry by
// name with a linear scan and returns null for an unknown name. commandHelp renders every entry as
// an indented usage line followed by its wrapped description. Several names share one handler,
// which tells them apart by the name it was called with. The table is a function-local static
// array built once, so the span and the entry pointers handed out stay valid for the rest of the
// program.
std::span<const PeerConsole::Command> PeerConsole::commands()
{
    using C = PeerConsole;
    // Handlers that serve several names branch on the name they were called by.
    static const Command kCommands[] = {
        {"roster", "", "print the colleagues online", &C::runRoster},
        {"status", "N", "1 online, 2 away, 3 busy, 4 working, 5 invisible", &C::runStatus},
        {"signature", "TEXT", "set the own signature and announce it", &C::runSignature},
        {"name", "TEXT", "set the own display name and announce it", &C::runProfile},
        {"department", "TEXT", "set the own department and announce it", &C::runProfile},
        {"refresh", "", "ask everyone again (ignored within 10 s of the last refresh)", &C::runRefresh},
        {"chat", "WHO TEXT",
         "send a chat message to a colleague (WHO: MAC key or display name); {face:K} in TEXT is built-in "
         "emoticon K (1-105), {pic:FILE} a picture; typed codes such as /se stay text",
         &C::runChat},
        {"chatpic", "WHO FILE [TEXT]", "send a picture, then TEXT", &C::runChat},
        {"shake", "WHO", "send a screen shake (at most one per colleague in 2 s)", &C::runShake},
        {"read", "WHO",
         "show the colleague's unread messages (events \"message\") and mark them read; from then on the "
         "conversation shows what arrives and fetches its pictures",
         &C::runRead},
        {"head", "FILE", "make an image the own head picture and announce it", &C::runHead},
        {"publish", "PATH", "let every colleague fetch PATH (a file or a folder)", &C::runPublish},
        {"offer", "IP PATH", "let the colleague at IP fetch PATH", &C::runPublish},
        {"fetch", "IP REMOTE LOCAL", "download REMOTE from the colleague at IP (REMOTE ending in \\ is a folder)",
         &C::runFetch},
        {"addfile", "WHO PATH", "put a file or folder on the list to offer to a colleague", &C::executeOffers},
        {"sendfiles", "WHO", "offer the list to the colleague (only that colleague may fetch it)", &C::executeOffers},
        {"offerfiles", "WHO PATH", "addfile and sendfiles at once", &C::executeOffers},
        {"offers", "WHO", "print the colleague's offers waiting here (rows numbered from 0)", &C::executeOffers},
        {"accept", "WHO N DIR", "receive offer row N into folder DIR under its own name", &C::executeOffers},
        {"acceptall", "WHO DIR", "receive every offer of the colleague into DIR, last row first", &C::executeOffers},
        {"refuse", "WHO N", "refuse offer row N", &C::executeOffers},
        {"refuseall", "WHO", "refuse every offer of the colleague", &C::executeOffers},
        {"interrupt", "WHO", "stop the running receive from the colleague", &C::executeOffers},
        {"sendmany", "WHO[,WHO...] TEXT", "send one chat message to each colleague listed (as chat)",
         &C::executeGroupSend},
        {"offermany", "WHO[,WHO...] PATH [PATH...]", "offer the files and folders to each colleague listed",
         &C::executeGroupSend},
        {"shakemany", "WHO[,WHO...]", "send a screen shake to each colleague listed (at most one group shake in 2 s)",
         &C::executeGroupSend},
        {"creategroup", "NAME WHO[,WHO...]",
         "make a chat group of oneself and the colleagues listed and invite them (prints the group's number)",
         &C::executeGroups},
        {"invite", "GROUP WHO", "invite a colleague to a group (GROUP: its number or name)", &C::executeGroups},
        {"removemember", "GROUP WHO", "tell a colleague he is removed from a group (its creator only)",
         &C::executeGroups},
        {"leavegroup", "GROUP", "leave a group", &C::executeGroups},
        {"groups", "", "print the groups held here with their members (never their passwords)", &C::executeGroups},
        {"netgroups", "", "ask every client for its groups; prints the list on each answer and after 1 s",
         &C::executeGroups},
        {"editgroup", "GROUP NAME", "rename a group as its creator and announce it", &C::executeGroups},
        {"groupchat", "GROUP TEXT", "send a message to a group (TEXT as for chat)", &C::executeGroups},
        {"groupread", "GROUP",
         "show the group's unread messages (events \"message\") and mark them read; from then on the group's "
         "conversation shows what arrives and fetches its pictures",
         &C::executeGroups},
        {"history", "WHO|GROUP", "open the message manager on a colleague's or a group's conversation",
         &C::executeHistory},
        {"search", "[name=WHO] [from=TIME] [to=TIME] [TEXT]", "search the stored messages", &C::executeHistory},
        {"historypage", "first|previous|next|last|N", "turn the message manager's page", &C::executeHistory},
        {"deletehistory", "page|all", "delete the page shown, or every page in the background", &C::executeHistory},
        {"export", "FILE [page]", "export the messages shown (or the page) to FILE", &C::executeHistory},
        {"cancelexport", "", "stop a running export", &C::executeHistory},
        {"share", "CATEGORY PATH", "add PATH to the shared catalogue under CATEGORY", &C::executeShares},
        {"unshare", "PATH", "take PATH out of the shared catalogue", &C::executeShares},
        {"catalogues", "", "ask the network; print the own and every answering colleague's entries", &C::executeShares},
        {"download", "OWNER PATH DIR",
         "fetch a shared PATH (may hold spaces; a folder's ends in \\) from OWNER's catalogue into DIR",
         &C::executeShares},
        {"quit", "", "announce going offline and end (also at the end of input, SIGINT, SIGTERM, SIGHUP)", &C::runQuit},
    };
    return kCommands;
}

const PeerConsole::Command *PeerConsole::command(const QString &name)
{
    // Matching is exact and case-sensitive, and the first matching entry wins, so a later
    // duplicate name would never be reached.
    for (const Command &c : commands())
        if (name == QLatin1String(c.name))
            return &c;
    return nullptr;
}

QString PeerConsole::commandHelp()
{
    QString text;
    for (const Command &c : commands()) {
        // Each entry begins with two spaces and its name, for example "  chat WHO TEXT".
        QString head = QStringLiteral("  ") + QLatin1String(c.name);
        // usage is empty for commands that take no arguments, and for those the name stands alone,
        // as in "  roster".
        if (*c.usage)
            head += QLatin1Char(' ') + QLatin1String(c.usage);
        text += head;
        // Wrapped for a terminal of 100 columns.
        QString line;
        // Wraps greedily: a word joins the current line unless the line plus a space plus the word
        // would pass 92 characters, in which case the line is flushed first. Six spaces of indent
        // plus 92 characters stays within 100 columns; a single word longer than 92 still gets a
        // line of its own.
        for (const QString &word : QString::fromLatin1(c.what).split(QLatin1Char(' '))) {
            if (!line.isEmpty() && line.size() + 1 + word.size() > 92) {
                text += QStringLiteral("\n      ") + line;
                line.clear();
            }
            line += (line.isEmpty() ? QString() : QStringLiteral(" ")) + word;
        }
        // The last partial line is always flushed, followed by a newline that ends the entry.
        text += QStringLiteral("\n      ") + line + QLatin1Char('\n');
    }
    return text;
}

} // namespace qor
