// SPDX-License-Identifier: GPL-3.0-or-later
// Build step: writes the blank directory spreadsheets handed out as templates
// and the resource list that carries them. Usage: maketemplates OUTDIR
#include "directory/core/sheetlayouts.h"
#include "directory/core/spreadsheet.h"

#include <QDir>
#include <QFile>
#include <cstdio>

using namespace qor;

// Build tool that writes two blank import templates, Linkman.xlsx and Agent.xlsx, into OUTDIR,
// each with the import headings and two sample rows. It then writes a Qt resource list that places
// both files under the /directory prefix. It exits with 2 on a wrong argument count, and with 1
// when the folder, a spreadsheet or the resource list cannot be written.
int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTDIR\n", argv[0]);
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    if (!out.mkpath(QStringLiteral(".")))
        return 1;

    TSheet linkman{directory::contactHeadings(), {}};
    // The note sits one column beside the table, so an import never reads it.
    linkman.headings << QString()
                     << QStringLiteral("电话的填写格式：号码,地域,号码,地域,……  地域 0 为本地号码，1 为外地号码；"
                                       "例如 88001234,0,13900000000,1,");
    linkman.rows = {
        {QStringLiteral("张三"), QStringLiteral("销售部"), QStringLiteral("华东组"), QStringLiteral("男"),
         QStringLiteral("1980-05-12"), QStringLiteral("88001234,0,13900000000,1,"),
         QStringLiteral("zhangsan@example.com"), QStringLiteral("示例")},
        {QStringLiteral("李四"), QStringLiteral("技术部"), QStringLiteral("平台组"), QStringLiteral("女"),
         QStringLiteral("1985-10-03"), QStringLiteral("88005678,0,"), QStringLiteral("lisi@example.com"), QString()},
    };
    TSheet agent{directory::extensionImportHeadings(),
                 {{QStringLiteral("销售部"), QStringLiteral("张三"), QStringLiteral("8001")},
                  {QStringLiteral("技术部"), QStringLiteral("李四"), QStringLiteral("8002")}}};

    QString error;
    // Short-circuit: Agent.xlsx is not attempted once Linkman.xlsx fails, and error then holds
    // that failure.
    if (!writeXlsx(out.filePath(QStringLiteral("Linkman.xlsx")), linkman, error) ||
        !writeXlsx(out.filePath(QStringLiteral("Agent.xlsx")), agent, error)) {
        std::fprintf(stderr, "maketemplates: %s\n", qPrintable(error));
        return 1;
    }
    QFile qrc(out.filePath(QStringLiteral("qor_directory_templates.qrc")));
    if (!qrc.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    // File entries are relative to the .qrc, so it must sit beside the two spreadsheets.
    qrc.write("<RCC><qresource prefix=\"/directory\">"
              "<file>Linkman.xlsx</file><file>Agent.xlsx</file>"
              "</qresource></RCC>\n");
    return 0;
}
