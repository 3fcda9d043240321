// SPDX-License-Identifier: GPL-3.0-or-later
#include "xlsxparts.h"

#include <zip.h>

namespace qor::test {

QByteArray zipParts(const QList<QPair<QString, QByteArray>> &parts)
{
    zip_error_t ze;
    zip_error_init(&ze);
    // The archive is built in an empty in-memory buffer source; zip_source_keep adds a reference
    // so the source survives zip_close, whose finished bytes are read back from it below.
    zip_source_t *src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_source_keep(src);
    zip_t *z = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    for (const auto &[name, data] : parts) {
        // With freep 0 the buffer is not copied or freed by libzip, so each part's bytes must live
        // until zip_close; they do, because parts is held by the caller for the whole call.
        zip_source_t *s = zip_source_buffer(z, data.constData(), zip_uint64_t(data.size()), 0);
        // ZIP_FL_OVERWRITE makes a later part with the same name replace an earlier one, so a
        // repeated name does not fail the add.
        zip_file_add(z, name.toUtf8().constData(), s, ZIP_FL_OVERWRITE);
    }
    zip_close(z);
    QByteArray out;
    zip_stat_t st;
    // The written archive is stat-ed for its size and read whole; if the stat or the open fails,
    // out stays empty.
    if (zip_source_stat(src, &st) == 0 && zip_source_open(src) == 0) {
        out.resize(qsizetype(st.size));
        out.resize(qsizetype(zip_source_read(src, out.data(), st.size)));
        zip_source_close(src);
    }
    zip_source_free(src);
    zip_error_fini(&ze);
    return out;
}

QList<QPair<QString, QByteArray>> workbookParts(const QByteArray &sheetData, const QByteArray &sharedStrings)
{
    return workbookWithSheet("<worksheet><sheetData>" + sheetData + "</sheetData></worksheet>", sharedStrings);
}

QList<QPair<QString, QByteArray>> workbookWithSheet(const QByteArray &sheetXml, const QByteArray &sharedStrings)
{
    QList<QPair<QString, QByteArray>> parts{
        {QStringLiteral("xl/workbook.xml"),
         "<workbook xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
         "<sheet name=\"sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<Relationships><Relationship Id=\"rId1\" Type=\"x/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" Type=\"x/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"), sheetXml},
    };
    // Only a null array skips the part: the default {} adds no sharedStrings.xml, while a non-null
    // empty array still adds "<sst></sst>".
    if (!sharedStrings.isNull())
        parts.append({QStringLiteral("xl/sharedStrings.xml"), "<sst>" + sharedStrings + "</sst>"});
    return parts;
}

} // namespace qor::test
