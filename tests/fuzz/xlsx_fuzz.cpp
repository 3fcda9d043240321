// SPDX-License-Identifier: GPL-3.0-or-later
// The .xlsx reader fed with hostile archives: whatever the bytes, it returns
// a sheet or a refusal within its limits.
#include "directory/core/spreadsheet.h"

#include <QByteArray>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    qor::TSheetLimits limits;
    limits.maxPartBytes = 4 * 1024 * 1024; // keeps each run short
    qor::TSheet sheet;
    QString error;
    const bool ok = qor::readXlsxData(QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size)),
                                      sheet, error, limits);
    if (!ok && (error.isEmpty() || !sheet.rows.isEmpty()))
        __builtin_trap(); // a refusal says why and leaves no rows behind
    return 0;
}
