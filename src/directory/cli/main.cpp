// SPDX-License-Identifier: GPL-3.0-or-later
// qor-directory: imports and exports the phone book and the extension list of
// a Qor data root from the command line, for administrators who fill many
// machines. Runs no network.
#include "directory/core/directory.h"
#include "session/qorclient.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

using namespace qor;

namespace {

const char *kDescription =
    "Imports and exports the phone book and the extension list of a Qor data root ($QOR_HOME, else the\n"
    "program's folder when it holds Qor.portable, else $XDG_DATA_HOME/qor). Close Qor on that data root\n"
    "first.\n"
    "\n"
    "Commands:\n"
    "  import-contacts FILE      add every contact of an .xls or .xlsx file (headings 姓名 大组 小组 性别 生日\n"
    "                            电话 邮箱 备注)\n"
    "  export-contacts FILE [GROUP [SMALLGROUP]]  write all contacts, or those of a group, to FILE\n"
    "                            (.xlsx; any other name is written as .xls through a spreadsheet program)\n"
    "  import-extensions FILE    add or update the extensions of a file (headings 部门 员工 分机)\n"
    "  export-extensions FILE    write the extension list (部门 员工 分机 状态)\n"
    "  template contacts|extensions FILE  write a blank template\n"
    "  list-contacts             print the contacts, one per line, tab-separated\n"
    "  list-extensions           print the extension list, one per line, tab-separated";

// Writes the line as UTF-8 followed by a newline, to stdout unless another stream is given.
void print(const QString &line, FILE *to = stdout)
{
    std::fprintf(to, "%s\n", line.toUtf8().constData());
}

// Turns a notice into an exit code. A failure prints its text, or a fallback when the text is
// empty, to stderr and returns 1. A success prints the row count (12 rows prints "12 rows") and
// returns 0.
int report(const TDirectoryNotice &n)
{
    if (!n.ok) {
        print(QStringLiteral("qor-directory: ") + (n.text.isEmpty() ? QStringLiteral("nothing to do") : n.text),
              stderr);
        return 1;
    }
    print(QStringLiteral("%1 rows").arg(n.rows));
    return 0;
}

// Walks down the phone book tree one level per name, starting at the root and taking the first
// child whose text matches exactly. Example: ["Sales", "East"] finds top-level Sales, then its
// child East, and returns invalid if either is missing. An empty list returns the invalid root
// index, which stands for the whole book.
QModelIndex groupNode(TPhoneBook &book, const QStringList &names)
{
    QModelIndex node;
    for (const QString &name : names) {
        QModelIndex found;
        for (int r = 0; r < book.rowCount(node) && !found.isValid(); ++r)
            if (book.index(r, 0, node).data().toString() == name)
                found = book.index(r, 0, node);
        if (!found.isValid())
            return {};
        node = found;
    }
    return node;
}

} // namespace

// Exit codes: 2 for a bad command line, 1 for an open, store or command failure, and 0 for
// success.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("qor-directory"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QOR_OWN_VERSION));
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(kDescription));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do (see above)."));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    const QString command = args.value(0);
    auto usage = [&] {
        print(QStringLiteral("qor-directory: bad command line; see --help"), stderr);
        return 2;
    };
    // A run with no command is refused before the data root is opened.
    if (args.isEmpty())
        return usage();

    // The data root and both lists are loaded before dispatch, so every command, including
    // template and an unknown command, needs a readable store.
    TQorClient client;
    if (const TQorClient::Failure f = client.open(); f != TQorClient::Failure::None) {
        print(QStringLiteral("qor-directory: ") + TQorClient::failureText(f), stderr);
        return 1;
    }
    TDirectory &dir = client.directory();
    if (!dir.LoadPhoneBook() || !dir.LoadExtensionList()) {
        print(QStringLiteral("qor-directory: cannot read the local store"), stderr);
        return 1;
    }

    // Each command checks its exact argument count. A known command with the wrong count falls
    // through to usage.
    if (command == QLatin1StringView("import-contacts") && args.size() == 2)
        return report(dir.ImportLinkmen(args[1]));
    if (command == QLatin1StringView("import-extensions") && args.size() == 2)
        return report(dir.ImportAgents(args[1]));
    if (command == QLatin1StringView("export-extensions") && args.size() == 2)
        return report(dir.ExportAgents(args[1]));
    // Up to two group names may follow FILE. With no names the scope is invalid, meaning the whole
    // book; with names, an invalid scope means they were not found.
    if (command == QLatin1StringView("export-contacts") && args.size() >= 2 && args.size() <= 4) {
        const QStringList groups = args.mid(2);
        const QModelIndex scope = groupNode(dir.phoneBook(), groups);
        if (!groups.isEmpty() && !scope.isValid()) {
            print(QStringLiteral("qor-directory: no such group"), stderr);
            return 1;
        }
        return report(dir.ExportLinkmen(args[1], scope));
    }
    if (command == QLatin1StringView("template") && args.size() == 3 &&
        (args[1] == QLatin1StringView("contacts") || args[1] == QLatin1StringView("extensions"))) {
        QString error;
        const TDirectoryTemplate which =
            args[1] == QLatin1StringView("contacts") ? TDirectoryTemplate::Linkman : TDirectoryTemplate::Agent;
        if (!TDirectory::SaveTemplate(which, args[2], error)) {
            print(QStringLiteral("qor-directory: ") + error, stderr);
            return 1;
        }
        return 0;
    }
    if (command == QLatin1StringView("list-contacts") && args.size() == 1) {
        // When exportScope returns no value, nothing is printed and the exit code is still 0.
        if (const auto all = dir.phoneBook().exportScope({}))
            for (const TLinkManInfo &m : *all)
                print(QStringList{m.name, m.group, m.subGroup, m.sex, m.birthday, m.phones, m.email, m.remark}.join(
                    u'\t'));
        return 0;
    }
    if (command == QLatin1StringView("list-extensions") && args.size() == 1) {
        for (const TExtensionRow &r : dir.extensionList().rows())
            print(QStringList{r.department, r.employee, r.extension, r.workState}.join(u'\t'));
        return 0;
    }
    return usage();
}
