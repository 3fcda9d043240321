// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "history/core/messagehistory.h"

#include <QObject>
#include <QPointer>
#include <memory>

class QSaveFile;

namespace qor {

// One exported message: sender, an ideographic space and the time; the text
// with emoticons as "[表情]" and other objects as "[图片]"; an empty line.
QString ExportText(const TStoredMessage &m);
// The chosen name with ".txt" appended unless it ends in ".txt" (any case).
QString ExportFileName(const QString &chosen);

// Writes a view's rows as text into a file that appears whole or not at all
// (a staging file renamed into place at the end). Long exports run in chunks
// on the event loop, reporting progress and open to cancelling; the rows
// are read in ID order by the view's own page operation. Lives on the main
// thread.
class THistoryExport : public QObject {
    Q_OBJECT
public:
    static constexpr int kChunkRows = 2000;
    enum class Result { Written, Cancelled, Failed };

    explicit THistoryExport(TDMOperate &store, QObject *parent = nullptr);
    ~THistoryExport() override;

    // The rows in hand (the page shown), at once. error names the failure.
    static bool ExportRows(const QString &file, const QList<TStoredMessage> &rows, QString *error = nullptr);
    // Every row of view into file; false when one is running, the view is
    // empty of kind or the file cannot be begun (finished is not emitted then).
    bool start(const THistoryView &view, const QString &file);
    void cancel();
    bool running() const { return bool(m_file); }
    int done() const { return m_done; }
    int total() const { return m_total; }

signals:
    void progress(int done, int total);
    void finished(qor::THistoryExport::Result result, const QString &file, const QString &error);

private:
    void queueStep();
    void step(int generation);
    void end(Result r, const QString &error);

    TDMOperate &m_dm;
    THistoryView m_view;
    std::unique_ptr<QSaveFile> m_file;
    QString m_fileName;
    int m_lastId = 0;
    int m_done = 0;
    int m_total = 0;
    // Steps queued for an earlier export end when they see a newer one.
    int m_generation = 0;
};

} // namespace qor
