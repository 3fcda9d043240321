// SPDX-License-Identifier: GPL-3.0-or-later
// qor-sheetread FILE LIMITS...: reads the first worksheet of an .xls file and
// writes it to standard output in the form readXls decodes. Runs with tight
// resource limits: it exists so that the parser's faults stay in here.
#include "directory/core/spreadsheet_p.h"

#include <QCoreApplication>
#include <cstdio>
#include <sys/resource.h>

namespace {

void limitResources()
{
    const rlimit cpu{20, 20};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit noFiles{0, 0}; // it reads one file and writes to a pipe
    setrlimit(RLIMIT_FSIZE, &noFiles);
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_SHEETREAD_ASAN 1
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(QOR_SHEETREAD_ASAN)
    // The sanitizer reserves far more address space than this.
    const rlimit memory{rlim_t(2) << 30, rlim_t(2) << 30};
    setrlimit(RLIMIT_AS, &memory);
#endif
}

} // namespace

int main(int argc, char **argv)
{
    limitResources();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    qor::TSheetLimits limits;
    if (args.isEmpty() || !qor::detail::parseLimitArguments(args.mid(1), limits)) {
        std::fputs("usage: qor-sheetread FILE MAXFILEBYTES MAXROWS MAXRECORDS MAXCOLUMNS KEPTCOLUMNS MAXCELLCHARS "
                   "MAXTOTALCHARS [HEADING...]\n",
                   stderr);
        return 2;
    }
    qor::TSheet sheet;
    QString error;
    const bool ok = qor::detail::readXlsInProcess(args.first(), sheet, error, limits);
    const QByteArray answer = qor::detail::encodeSheetResult(ok, sheet, error);
    return std::fwrite(answer.constData(), 1, size_t(answer.size()), stdout) == size_t(answer.size()) &&
                   std::fflush(stdout) == 0
               ? 0
               : 1;
}
