// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace qor::test {

// A zip archive holding these parts, as bytes (for hand-made and hostile workbooks).
QByteArray zipParts(const QList<QPair<QString, QByteArray>> &parts);

// The parts of a minimal workbook around a worksheet's <sheetData> content.
QList<QPair<QString, QByteArray>> workbookParts(const QByteArray &sheetData, const QByteArray &sharedStrings = {});
// The same around a whole worksheet part.
QList<QPair<QString, QByteArray>> workbookWithSheet(const QByteArray &sheetXml, const QByteArray &sharedStrings = {});

} // namespace qor::test
