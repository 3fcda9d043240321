// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/core/historyexport.h"

#include "conversations/core/content.h"

#include <QSaveFile>
#include <QTimer>

namespace qor {

// Each message becomes its sender name, an ideographic space (U+3000), its date text and a
// newline, then the content with every emoticon token as "[表情]" and any other non-text segment as
// "[图片]". Example: "hi" followed by an emoticon gives "hi[表情]".
QString ExportText(const TStoredMessage &m)
{
    QString text;
    for (const TContentSegment &s : ParseContent(DecodeStored(m.SendMsg))) {
        if (s.kind == TContentSegment::Kind::Text)
            text += s.text;
        else
            text += emoticonOfToken(s.text) > 0 ? QStringLiteral("[表情]") : QStringLiteral("[图片]");
    }
    // Lines of a content are separated by CR LF; the file uses the platform's line end.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The trailing pair of newlines leaves a blank line between messages.
    return m.SendName + QChar(0x3000) + m.SendDate.toText() + QLatin1Char('\n') + text + QStringLiteral("\n\n");
}

QString ExportFileName(const QString &chosen)
{
    // The suffix check ignores case: "log.TXT" is kept as it is, while "log" becomes "log.txt".
    return chosen.endsWith(QStringLiteral(".txt"), Qt::CaseInsensitive) ? chosen : chosen + QStringLiteral(".txt");
}

namespace {

bool writeRows(QSaveFile &f, const QList<TStoredMessage> &rows)
{
    QString text;
    for (const TStoredMessage &m : rows)
        text += ExportText(m);
    const QByteArray bytes = text.toUtf8();
    // A short write counts as failure, just like an error.
    return f.write(bytes) == bytes.size();
}

} // namespace

THistoryExport::THistoryExport(TDMOperate &store, QObject *parent) : QObject(parent), m_dm(store) {}

THistoryExport::~THistoryExport()
{
    // Dropping an unfinished export discards its temporary file, so the target keeps its earlier
    // contents.
    if (m_file)
        m_file->cancelWriting();
}

// Writes every row in one call; QSaveFile replaces the target only on commit, so a failure leaves
// the existing file untouched, and error, which may be null, is filled only then.
bool THistoryExport::ExportRows(const QString &file, const QList<TStoredMessage> &rows, QString *error)
{
    QSaveFile f(file);
    const bool ok = f.open(QIODevice::WriteOnly) && writeRows(f, rows) && f.commit();
    if (!ok && error)
        *error = f.errorString();
    return ok;
}

bool THistoryExport::start(const THistoryView &view, const QString &file)
{
    // A second export while one runs, or a view without a kind, is refused with no signal emitted;
    // the same holds when the file cannot be opened.
    if (m_file || view.kind == THistoryView::Kind::None)
        return false;
    auto f = std::make_unique<QSaveFile>(file);
    if (!f->open(QIODevice::WriteOnly))
        return false;
    m_view = view;
    m_fileName = file;
    m_lastId = 0;
    m_done = 0;
    m_total = 0;
    // When counting fails, progress later reports qMax(m_total, m_done), so the total grows along
    // with the rows done.
    if (!m_view.count(m_dm, m_total))
        m_total = 0; // progress then only counts up; the export itself may still succeed
    m_file = std::move(f);
    emit progress(0, m_total);
    // The rows are written a chunk at a time on the event loop, so the window keeps handling input
    // between chunks.
    queueStep();
    return true;
}

void THistoryExport::cancel()
{
    if (m_file)
        end(Result::Cancelled, QString());
}

void THistoryExport::queueStep()
{
    // The generation is captured so a step still queued when an export ends, or after a new one
    // started, returns without doing anything.
    QTimer::singleShot(0, this, [this, g = m_generation] { step(g); });
}

void THistoryExport::step(int generation)
{
    if (!m_file || generation != m_generation)
        return;
    QList<TStoredMessage> rows;
    // Reading continues from m_lastId, the ID of the last row written; a failed read discards the
    // partial file.
    if (!m_view.fetch(m_dm, m_lastId, kChunkRows, rows)) {
        end(Result::Failed, tr("the history could not be read"));
        return;
    }
    // An empty chunk marks the end. The file is reset directly rather than through end(), whose
    // cancelWriting is for uncommitted files.
    if (rows.isEmpty()) {
        if (!m_file->commit()) {
            const QString error = m_file->errorString();
            m_file.reset();
            ++m_generation;
            emit finished(Result::Failed, m_fileName, error);
            return;
        }
        m_file.reset();
        ++m_generation;
        emit finished(Result::Written, m_fileName, QString());
        return;
    }
    if (!writeRows(*m_file, rows)) {
        end(Result::Failed, m_file->errorString());
        return;
    }
    // Example: a chunk with IDs 101 to 150 sets m_lastId to 150 and adds 50 to m_done.
    m_lastId = rows.last().ID;
    m_done += int(rows.size());
    emit progress(m_done, qMax(m_total, m_done));
    queueStep();
}

void THistoryExport::end(Result r, const QString &error)
{
    // Bumping the generation stops any queued step; callers check m_file first, since this needs
    // an open file.
    ++m_generation;
    m_file->cancelWriting();
    m_file.reset();
    emit finished(r, m_fileName, error);
}

} // namespace qor
