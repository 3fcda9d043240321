// SPDX-License-Identifier: GPL-3.0-or-later
// The .xls reader fed with hostile files. The parser runs in its reader
// program, so whatever a file does to it, the caller gets rows or a refusal
// with its reason. freexl reads only from a path, so each input goes through
// a file of this process.
#include "directory/core/spreadsheet.h"
#include "directory/core/spreadsheet_p.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const QString path = QDir::temp().filePath(QStringLiteral("qor-xls-fuzz-%1.xls").arg(::getpid()));
    // The reader of this build: a fuzzing program is not an installation.
    [[maybe_unused]] static const bool reader = [] {
        qor::detail::setXlsReaderCommand({QStringLiteral(QOR_SHEETREAD_BINARY)});
        return true;
    }();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(reinterpret_cast<const char *>(data), qint64(size));
    f.close();
    qor::TSheet sheet;
    QString error;
    if (!qor::readXls(path, sheet, error) && (error.isEmpty() || !sheet.rows.isEmpty()))
        __builtin_trap(); // a refusal says why and leaves no rows behind
    QFile::remove(path);
    return 0;
}
