// SPDX-License-Identifier: GPL-3.0-or-later
// Choosing the reader by the file's first bytes.
#include "directory/core/spreadsheet_p.h"

#include <QFile>

namespace qor {

// Only the prefix is compared: the first signature means Xls, the zip signature means Xlsx. A head
// shorter than a signature gives Unknown.
TSheetFormat sniffSheetFormat(const QByteArray &head)
{
    if (head.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")))
        return TSheetFormat::Xls;
    if (head.startsWith(QByteArrayLiteral("PK\x03\x04")))
        return TSheetFormat::Xlsx;
    return TSheetFormat::Unknown;
}

bool readSheet(const QString &path, TSheet &out, QString &error, const TSheetLimits &limits)
{
    // `out` is cleared first, so every failure leaves it empty, including a file that cannot be
    // opened.
    out = {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    // Eight bytes is the length of the longer signature. This handle is used only to sniff the
    // format; each reader is given the path and opens the file itself.
    switch (sniffSheetFormat(f.read(8))) {
    case TSheetFormat::Xls:
        return readXls(path, out, error, limits);
    case TSheetFormat::Xlsx:
        return readXlsx(path, out, error, limits);
    case TSheetFormat::Unknown:
        break;
    }
    error = QStringLiteral("%1 is not a spreadsheet").arg(path);
    return false;
}

} // namespace qor
