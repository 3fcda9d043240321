// UpdateQor: waits for Qor to end, fetches and checks the signed package, runs it and starts Qor again.
#include "updaterapp.h"

#include <QApplication>
#include <cstdio>
#include <cstring>

// The version the client reads from this file (without running it) to decide whether to rewrite it.
extern "C" __attribute__((used)) const char kQorFileVersion[] = "QorFileVersion=" QOR_UPDATER_VERSION;

int main(int argc, char **argv)
{
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("%s\n", kQorFileVersion + sizeof("QorFileVersion=") - 1);
        return 0;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationDisplayName(QStringLiteral("Qor更新中......"));
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    return qor::RunUpdater(args, QCoreApplication::applicationDirPath());
}
