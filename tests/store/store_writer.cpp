// SPDX-License-Identifier: GPL-3.0-or-later
// A child process for the crash test: writes messages one per transaction
// and prints each id after its commit returned, until it is killed.
#include "store/dmoperate.h"

#include <QCoreApplication>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 3)
        return 2;
    qor::TDMOperate dm;
    if (!dm.OpenDatabase(QString::fromLocal8Bit(argv[1]), QString::fromLocal8Bit(argv[2])))
        return 3;
    const QString content(300, QLatin1Char('$'));
    for (int i = 0;; ++i) {
        const bool group = i % 2;
        const bool ok =
            group ? dm.AddGroupMessage(QStringLiteral("w"), QStringLiteral("ip"), QStringLiteral("g"),
                                       QStringLiteral("G"), content, qor::TFontBlock(), qor::TDateTime::now(), 0, 1, 1)
                  : dm.AddUserMessage(QStringLiteral("w"), QStringLiteral("ip"), QStringLiteral("u"),
                                      QStringLiteral("M"), content, qor::TFontBlock(), qor::TDateTime::now(), 0, 1, 1);
        if (!ok)
            return 4;
        // The id just written is the newest one of either log.
        std::printf("%c\n", group ? 'g' : 'u');
        std::fflush(stdout);
    }
}
