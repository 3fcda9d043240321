// SPDX-License-Identifier: GPL-3.0-or-later
// .xlsx (Office Open XML) read with libzip and QXmlStreamReader. Every part
// is unpacked into a bounded buffer and parsed without document type
// declarations, so zip bombs and entity expansion stop at a limit.
#include "directory/core/spreadsheet_p.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>
#include <zip.h>

namespace qor {

namespace {

// The zip is opened over the caller's buffer without taking ownership (free flag 0), so the data
// must outlive the Archive. On failure, error receives libzip's reason.
class Archive {
public:
    Archive(const QByteArray &data, QString &error)
    {
        zip_error_t ze;
        zip_error_init(&ze);
        zip_source_t *src = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &ze);
        if (src) {
            m_zip = zip_open_from_source(src, ZIP_RDONLY, &ze);
            // The archive takes over the source only when opening succeeds; on failure the source
            // is freed here.
            if (!m_zip)
                zip_source_free(src);
        }
        if (!m_zip)
            error = QStringLiteral("the file is not a readable .xlsx workbook (%1)")
                        .arg(QString::fromUtf8(zip_error_strerror(&ze)));
        zip_error_fini(&ze);
    }
    ~Archive()
    {
        if (m_zip)
            zip_discard(m_zip);
    }
    bool isOpen() const { return m_zip; }
    // Requires an open archive.
    bool has(const QString &name) const { return zip_name_locate(m_zip, name.toUtf8().constData(), 0) >= 0; }

    zip_t *handle() const { return m_zip; }

private:
    zip_t *m_zip = nullptr;
};

// One part of the archive, unpacked a chunk at a time and refused once it
// passes `cap` bytes whatever its header claims: a large sheet is parsed
// while it unpacks instead of being held whole.
class Part {
public:
    // A failure to open is recorded in m_error, which the Xml constructor checks.
    Part(const Archive &zip, const QString &name, qint64 cap) : m_name(name), m_cap(cap)
    {
        m_file = zip_fopen(zip.handle(), name.toUtf8().constData(), 0);
        if (!m_file)
            m_error = QStringLiteral("the workbook part %1 cannot be read").arg(name);
    }
    ~Part()
    {
        if (m_file)
            zip_fclose(m_file);
    }
    Part(const Part &) = delete;
    Part &operator=(const Part &) = delete;

    // The next chunk; empty at the end or on an error (see error()).
    QByteArray next()
    {
        // Once the part has ended or failed, every further call returns empty at once.
        if (!m_file || !m_error.isEmpty() || m_done)
            return {};
        QByteArray chunk(kChunk, Qt::Uninitialized);
        const zip_int64_t n = zip_fread(m_file, chunk.data(), zip_uint64_t(chunk.size()));
        if (n < 0) {
            m_error = QStringLiteral("the workbook part %1 is damaged").arg(m_name);
            return {};
        }
        if (n == 0) {
            m_done = true;
            return {};
        }
        m_read += n;
        // The cap counts bytes actually unpacked, so a size claimed in the zip header has no
        // effect. The chunk that crosses the cap fails.
        if (m_read > m_cap) {
            m_error = QStringLiteral("the workbook part %1 unpacks to more than %2 MiB").arg(m_name).arg(m_cap >> 20);
            return {};
        }
        // The last chunk is usually shorter than 64 KiB.
        chunk.truncate(qsizetype(n));
        return chunk;
    }
    QString error() const { return m_error; }

private:
    static constexpr qsizetype kChunk = 64 * 1024;
    zip_file_t *m_file = nullptr;
    QString m_name;
    qint64 m_cap;
    qint64 m_read = 0;
    bool m_done = false;
    QString m_error;
};

// A QXmlStreamReader fed from a part as it unpacks, that refuses document
// type declarations and nesting deeper than the limit.
class Xml {
public:
    // A part that could not be opened makes the reader start out failed, so the first next()
    // returns false.
    Xml(Part &part, int maxDepth) : m_part(part), m_maxDepth(maxDepth)
    {
        if (!part.error().isEmpty())
            failInPart();
    }
    // The next token; false at the end or on an error (see ok()).
    bool next()
    {
        if (m_failed || m_r.atEnd())
            return false;
        QXmlStreamReader::TokenType token = m_r.readNext();
        // A premature end only means the buffered data ran out, so the next chunk is fed in and
        // the read retried. Once the part is exhausted, the error stands and falls to the Invalid
        // case below.
        while (token == QXmlStreamReader::Invalid && m_r.error() == QXmlStreamReader::PrematureEndOfDocumentError) {
            const QByteArray more = m_part.next();
            if (more.isEmpty())
                break;
            m_r.addData(more);
            token = m_r.readNext();
        }
        // Part errors, such as damage or passing the cap, take precedence over the parse error
        // they cause, so the message names the real cause.
        if (!m_part.error().isEmpty())
            return failInPart();
        switch (token) {
        case QXmlStreamReader::DTD:
            return fail(QStringLiteral("document type declarations are not accepted"));
        case QXmlStreamReader::StartElement:
            // Depth counts currently open elements. With maxDepth 2, <a><b><c> fails at c.
            if (++m_depth > m_maxDepth)
                return fail(QStringLiteral("the XML is nested too deeply"));
            break;
        case QXmlStreamReader::EndElement:
            --m_depth;
            break;
        case QXmlStreamReader::Invalid:
            return fail(m_r.errorString());
        // The end of the document stops iteration without marking a failure, so ok() stays true.
        case QXmlStreamReader::EndDocument:
            return false;
        default:
            break;
        }
        return true;
    }
    // Always returns false, so callers can write `return fail(...)`.
    bool fail(const QString &why)
    {
        m_failed = true;
        m_error = why;
        return false;
    }
    // The part itself could not be unpacked (rather than parsed).
    bool failInPart()
    {
        m_partFailed = true;
        return fail(m_part.error());
    }
    bool partFailed() const { return m_partFailed; }
    bool ok() const { return !m_failed; }
    QString error() const { return m_error; }
    bool isStart(QLatin1StringView name) const { return m_r.isStartElement() && m_r.name() == name; }
    bool isEnd(QLatin1StringView name) const { return m_r.isEndElement() && m_r.name() == name; }
    bool isText() const { return m_r.isCharacters(); }
    QStringView text() const { return m_r.text(); }
    // Matches the local name only, so a prefixed attribute such as r:id is found by "id".
    QString attr(QLatin1StringView name) const
    {
        for (const QXmlStreamAttribute &a : m_r.attributes())
            if (a.name() == name)
                return a.value().toString();
        return {};
    }

private:
    Part &m_part;
    QXmlStreamReader m_r;
    int m_maxDepth;
    int m_depth = 0;
    bool m_failed = false;
    bool m_partFailed = false;
    QString m_error;
};

// Unpack errors already name their part, so only parse errors get the prefix.
bool partError(const QString &part, const Xml &x, QString &error)
{
    error = x.partFailed() ? x.error() : QStringLiteral("the workbook part %1 is malformed: %2").arg(part, x.error());
    return false;
}

// The first worksheet's relationship id, from the workbook.
bool firstSheetId(Part &xml, const TSheetLimits &limits, QString &id, QString &error)
{
    // Only the first sheet element counts, and its id attribute is taken.
    Xml x(xml, limits.maxXmlDepth);
    while (x.next())
        if (x.isStart(QLatin1StringView("sheet"))) {
            id = x.attr(QLatin1StringView("id"));
            // The comma expression sets error and yields false when the id is empty.
            return !id.isEmpty() || (error = QStringLiteral("the workbook names no worksheet"), false);
        }
    if (!x.ok())
        return partError(QStringLiteral("xl/workbook.xml"), x, error);
    error = QStringLiteral("the workbook has no worksheet");
    return false;
}

// Relationship id -> part name, and the shared-strings part when there is one.
bool relationships(Part &xml, const TSheetLimits &limits, QHash<QString, QString> &targets, QString &sharedStrings,
                   QString &error)
{
    Xml x(xml, limits.maxXmlDepth);
    while (x.next()) {
        if (!x.isStart(QLatin1StringView("Relationship")))
            continue;
        QString target = x.attr(QLatin1StringView("Target"));
        // Targets are relative to xl/ unless they start with "/", and cleanPath resolves "..". For
        // example, "worksheets/../worksheets/sheet1.xml" becomes "xl/worksheets/sheet1.xml", and
        // "/xl/x.xml" becomes "xl/x.xml".
        target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
        target = QDir::cleanPath(target);
        // A duplicate Id keeps the last target seen.
        targets.insert(x.attr(QLatin1StringView("Id")), target);
        // If several relationships have a type ending in /sharedStrings, the last one wins.
        if (x.attr(QLatin1StringView("Type")).endsWith(QLatin1StringView("/sharedStrings")))
            sharedStrings = target;
        // This counts distinct ids, so repeated ids do not move the count toward the 10,000 limit.
        if (targets.size() > 10'000) {
            error = QStringLiteral("the workbook has too many parts");
            return false;
        }
    }
    return x.ok() || partError(QStringLiteral("xl/_rels/workbook.xml.rels"), x, error);
}

// Each si element becomes one entry: the text of all its t elements joined together, skipping any
// t inside rPh.
bool readSharedStrings(Part &xml, const TSheetLimits &limits, QStringList &strings, QString &error)
{
    Xml x(xml, limits.maxXmlDepth);
    bool inItem = false, inText = false;
    int phonetic = 0; // reading hints are not part of the text
    QString current;
    while (x.next()) {
        if (x.isStart(QLatin1StringView("si"))) {
            inItem = true;
            current.clear();
        } else if (x.isEnd(QLatin1StringView("si"))) {
            // The count is checked before appending, so exactly maxSharedStrings entries are
            // accepted.
            if (strings.size() >= limits.maxSharedStrings) {
                error =
                    QStringLiteral("the shared-strings table has more than %1 entries").arg(limits.maxSharedStrings);
                return false;
            }
            strings.append(current);
            inItem = false;
        } else if (x.isStart(QLatin1StringView("rPh"))) {
            ++phonetic;
        } else if (x.isEnd(QLatin1StringView("rPh"))) {
            --phonetic;
        } else if (x.isStart(QLatin1StringView("t"))) {
            inText = true;
        } else if (x.isEnd(QLatin1StringView("t"))) {
            inText = false;
        } else if (x.isText() && inItem && inText && phonetic == 0) {
            // The limit applies to the joined text, so many small runs that together pass
            // maxCellChars also fail.
            current += x.text();
            if (current.size() > limits.maxCellChars) {
                error = QStringLiteral("a shared string holds more than %1 characters").arg(limits.maxCellChars);
                return false;
            }
        }
    }
    return x.ok() || partError(QStringLiteral("shared strings"), x, error);
}

// "BC12" -> column 54 (0-based); -1 when the reference has no letters or
// names a column past the last.
qint64 referenceColumn(const QString &ref)
{
    // Letters count in base 26 with A as 1. "BC12" gives B = 2, then 2 × 26 + 3 = 55, minus 1 =
    // 54. Three letters allow up to ZZZ, which is column 18277. Lower-case letters count as no
    // letters.
    qint64 col = 0;
    int letters = 0;
    for (const QChar ch : ref) {
        if (ch >= u'A' && ch <= u'Z') {
            if (++letters > 3)
                return -1;
            col = col * 26 + (ch.unicode() - u'A' + 1);
        } else {
            break;
        }
    }
    // Only the leading letters matter, so "BC" alone also gives 54.
    return letters ? col - 1 : -1;
}

// Streams one worksheet into a SheetBuilder. The current row, column, type and value carry over
// between tokens, and each cell is emitted at its end tag.
class SheetParser {
public:
    SheetParser(const QStringList &shared, TSheet &out, const TSheetLimits &limits)
        : m_shared(shared), m_builder(out, limits), m_limits(limits)
    {
    }

    bool parse(Part &xml, QString &error)
    {
        Xml x(xml, m_limits.maxXmlDepth);
        while (x.next()) {
            if (x.isStart(QLatin1StringView("row"))) {
                const QString r = x.attr(QLatin1StringView("r"));
                bool ok = true;
                // r is 1-based, so r="5" gives row 4. A missing r continues after the previous
                // row, and a first row with no r becomes row 0.
                m_row = r.isEmpty() ? m_row + 1 : r.toLongLong(&ok) - 1;
                if (!ok || m_row < 0 || m_row >= m_limits.maxRows) {
                    error = QStringLiteral("a row number is out of range");
                    return false;
                }
                // Reset so that a first cell with no r lands in column 0.
                m_column = -1;
            } else if (x.isStart(QLatin1StringView("c"))) {
                const QString ref = x.attr(QLatin1StringView("r"));
                // A missing r continues from the previous cell's column.
                m_column = ref.isEmpty() ? m_column + 1 : referenceColumn(ref);
                if (m_column < 0) {
                    error = QStringLiteral("a cell reference is out of range");
                    return false;
                }
                m_type = x.attr(QLatin1StringView("t"));
                m_value.clear();
            } else if (x.isStart(QLatin1StringView("v")) || x.isStart(QLatin1StringView("t"))) {
                m_inValue = true;
            } else if (x.isEnd(QLatin1StringView("v")) || x.isEnd(QLatin1StringView("t"))) {
                m_inValue = false;
            } else if (x.isText() && m_inValue) {
                m_value += x.text();
                if (m_value.size() > m_limits.maxCellChars) {
                    error = QStringLiteral("a cell holds more than %1 characters").arg(m_limits.maxCellChars);
                    return false;
                }
            } else if (x.isEnd(QLatin1StringView("c"))) {
                if (m_row < 0) {
                    error = QStringLiteral("a cell lies outside any row");
                    return false;
                }
                QString text;
                // Empty cells are never handed to the builder. A row number lower than one already
                // given is refused by the builder.
                if (!cellText(text, error) || (!text.isEmpty() && !m_builder.setCell(m_row, m_column, text, error)))
                    return false;
            }
        }
        if (!x.ok())
            return partError(QStringLiteral("worksheet"), x, error);
        // finish flushes the last row and checks the headings.
        return m_builder.finish(error);
    }

private:
    bool cellText(QString &text, QString &error) const
    {
        // The value is an index into the shared strings, so "3" gives the fourth entry; an index
        // out of range refuses.
        if (m_type == QLatin1StringView("s")) {
            bool ok = false;
            const qint64 i = m_value.trimmed().toLongLong(&ok);
            if (!ok || i < 0 || i >= m_shared.size()) {
                error = QStringLiteral("a cell names a shared string that does not exist");
                return false;
            }
            text = m_shared[qsizetype(i)];
        } else if (m_type == QLatin1StringView("b")) {
            // "1" becomes TRUE; every other value becomes FALSE.
            text = m_value.trimmed() == u'1' ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        } else if (m_type.isEmpty() || m_type == QLatin1StringView("n")) {
            bool ok = false;
            const double v = m_value.trimmed().toDouble(&ok);
            // Numbers are normalised, so "4.0" gives "4" and "1.3800138E10" gives "13800138000".
            // Text that does not parse is kept as it is.
            text = ok ? detail::numberText(v) : m_value;
        } else {
            text = m_value; // inline strings, formula results, errors
        }
        return true;
    }

    // These are references, so the shared strings and limits must outlive the parser.
    const QStringList &m_shared;
    detail::SheetBuilder m_builder;
    const TSheetLimits &m_limits;
    qint64 m_row = -1;
    qint64 m_column = -1;
    QString m_type, m_value;
    bool m_inValue = false;
};

} // namespace

// The order is: the workbook gives the first sheet's id, the relationships map it to a part name,
// the shared strings are read whole, and then the sheet is streamed. Each Part sits in its own
// scope, so its file closes before the next one opens.
bool readXlsxData(const QByteArray &data, TSheet &out, QString &error, const TSheetLimits &limits)
{
    out = {};
    if (data.size() > limits.maxFileBytes) {
        error = QStringLiteral("the file is larger than %1 MiB").arg(limits.maxFileBytes >> 20);
        return false;
    }
    Archive zip(data, error);
    if (!zip.isOpen())
        return false;
    QString sheetId, sharedName;
    QHash<QString, QString> targets;
    {
        Part workbook(zip, QStringLiteral("xl/workbook.xml"), limits.maxPartBytes);
        if (!firstSheetId(workbook, limits, sheetId, error))
            return false;
    }
    {
        Part rels(zip, QStringLiteral("xl/_rels/workbook.xml.rels"), limits.maxPartBytes);
        if (!relationships(rels, limits, targets, sharedName, error))
            return false;
    }
    // An id the relationships do not map gives an empty name, which is reported as a missing
    // worksheet.
    const QString sheetName = targets.value(sheetId);
    if (sheetName.isEmpty() || !zip.has(sheetName)) {
        error = QStringLiteral("the workbook's first worksheet is missing");
        return false;
    }
    QStringList shared;
    // The shared strings are optional. Without them, any cell that refers to one fails as a
    // missing shared string.
    if (!sharedName.isEmpty() && zip.has(sharedName)) {
        Part strings(zip, sharedName, limits.maxPartBytes);
        if (!readSharedStrings(strings, limits, shared, error))
            return false;
    }
    Part sheet(zip, sheetName, limits.maxPartBytes);
    SheetParser parser(shared, out, limits);
    // The parser's own errors do not pass through the builder's refusal, so rows may already be in
    // out; they are cleared here.
    if (!parser.parse(sheet, error)) {
        out = {};
        return false;
    }
    return true;
}

bool readXlsx(const QString &path, TSheet &out, QString &error, const TSheetLimits &limits)
{
    out = {};
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    if (f.size() > limits.maxFileBytes) {
        error = QStringLiteral("the file is larger than %1 MiB").arg(limits.maxFileBytes >> 20);
        return false;
    }
    // Reading at most maxFileBytes + 1 bytes means a file that grew after the size check still
    // trips the limit in readXlsxData.
    return readXlsxData(f.read(limits.maxFileBytes + 1), out, error, limits);
}

} // namespace qor
