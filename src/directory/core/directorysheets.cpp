// SPDX-License-Identifier: GPL-3.0-or-later
// Import and export of the phone book and the extension list.
#include "directory/core/directory.h"
#include "directory/core/sheetlayouts.h"
#include "directory/core/spreadsheet.h"

#include "store/dmoperate.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QTimer>

namespace qor {

namespace {

// Spreadsheet import and export for TDirectory. An import first passes readForImport, which checks
// the name's suffix and then calls readSheet with the required headings. storeRow then writes each
// row to the store. importNow does this in one transaction. StartImport instead reads on a worker
// thread, and importRead then storeSlice store one timed slice per event-loop turn. Both paths end
// by reloading the matching model. m_import holds the single background job and is emptied before
// importFinished is emitted. Exports turn a model's rows into a TSheet, and writeExport picks
// .xlsx or .xls from the file name.
const QString kWrongFormat = QStringLiteral("您选择的文件格式不正确！");

QStringList importHeadings(TDirectoryImport kind)
{
    return kind == TDirectoryImport::Contacts ? directory::contactHeadings() : directory::extensionImportHeadings();
}

// The extension check, the read, and the headings check every import shares.
// Touches nothing but the file: it runs on the reading thread.
bool readForImport(const QString &path, TDirectoryImport kind, TSheet &sheet, TDirectoryNotice &notice)
{
    // Compared upper-cased, so "a.Xlsx" passes and "a.csv" is refused before the file is opened.
    const QString suffix = QFileInfo(path).suffix().toUpper();
    if (suffix != QLatin1StringView("XLS") && suffix != QLatin1StringView("XLSX")) {
        notice = TDirectoryNotice::error(QStringLiteral("您选择的文件类型不支持！"));
        return false;
    }
    // Only the imported columns are kept, decided by the first row.
    TSheetLimits limits;
    limits.requiredHeadings = importHeadings(kind);
    QString why;
    if (!readSheet(path, sheet, why, limits)) {
        // A missing heading becomes the wrong-format message; any other read failure shows
        // readSheet's own reason under it.
        notice = why == sheetHeadingsError()
                     ? TDirectoryNotice::error(kWrongFormat)
                     : TDirectoryNotice::error(QStringLiteral("文件无法读取，未导入任何内容。\n%1").arg(why));
        return false;
    }
    return true;
}

// How long one slice of an import stores rows: one transaction and one
// event-loop turn, so the window keeps painting.
constexpr int kSliceMs = 30;

// QStringList::value yields an empty string past the end, so a short row fills its missing fields
// with empty text.
QString cell(const QStringList &row, int column)
{
    return row.value(column);
}

bool isXlsxName(const QString &path)
{
    return path.endsWith(QLatin1StringView(".xlsx"), Qt::CaseInsensitive);
}

TDirectoryNotice writeExport(const QString &path, const TSheet &sheet, const TDirectoryNotice &noProgram)
{
    QString why;
    bool written = false;
    if (isXlsxName(path)) {
        written = writeXlsx(path, sheet, why);
    } else {
        // Without a program that writes .xls, nothing is written and the caller's notice is
        // returned as is, with rows 0.
        if (!canWriteXls())
            return noProgram;
        written = writeXls(path, sheet, why);
    }
    TDirectoryNotice n = written ? TDirectoryNotice::info(true, QStringLiteral("文件导出成功！"))
                                 : TDirectoryNotice::info(false, QStringLiteral("文件导出失败！"));
    n.rows = written ? int(sheet.rows.size()) : 0;
    return n;
}

QString withExtension(const QString &chosen, bool xlsxFilter)
{
    return chosen + (xlsxFilter ? QStringLiteral(".xlsx") : QStringLiteral(".xls"));
}

} // namespace

TDirectory::~TDirectory()
{
    // Disconnecting first keeps the queued finished signal from reaching importRead after this
    // object is gone. The wait is needed because the reader's lambda writes into the job, which
    // m_import frees after this body.
    if (m_import && m_import->reader) {
        m_import->reader->disconnect(this);
        m_import->reader->wait();
        delete m_import->reader;
    }
}

bool TDirectory::storeRow(TDirectoryImport kind, const QStringList &row)
{
    // Extension rows take department, employee and extension from columns 0, 1 and 2. A row
    // without an extension is not stored, and its state starts as the fixed text below.
    if (kind == TDirectoryImport::Extensions) {
        const QString extension = cell(row, 2).trimmed();
        return !extension.isEmpty() &&
               m_dm.SaveAgent(extension, cell(row, 1).trimmed(), QStringLiteral("空闲"), 1, cell(row, 0).trimmed());
    }
    TLinkManInfo m;
    m.name = cell(row, 0);
    m.group = cell(row, 1);
    m.subGroup = cell(row, 2);
    m.sex = cell(row, 3);
    m.birthday = cell(row, 4);
    m.phones = cell(row, 5);
    m.email = cell(row, 6);
    m.remark = cell(row, 7);
    m.flag = 1;
    // Every imported contact gets flag 1; the new key written to id is not used here.
    int id = 0;
    return m_dm.InsertLinkman(m, id);
}

void TDirectory::reloadAfterImport(TDirectoryImport kind)
{
    if (kind == TDirectoryImport::Contacts)
        LoadPhoneBook();
    else
        LoadExtensionList();
}

TDirectoryNotice TDirectory::ImportLinkmen(const QString &path)
{
    return importNow(TDirectoryImport::Contacts, path);
}

TDirectoryNotice TDirectory::ImportAgents(const QString &path)
{
    return importNow(TDirectoryImport::Extensions, path);
}

TDirectoryNotice TDirectory::importNow(TDirectoryImport kind, const QString &path)
{
    TSheet sheet;
    TDirectoryNotice notice;
    if (!readForImport(path, kind, sheet, notice))
        return notice;
    {
        // One transaction: a large sheet would otherwise pay one commit per row.
        Transaction tx(m_dm.connection());
        // Refused rows are not counted and do not stop the loop. When the commit fails, the error
        // is returned and nothing is reloaded.
        for (const QStringList &row : std::as_const(sheet.rows))
            if (storeRow(kind, row)) // a row the store refuses (or a blank one) is skipped
                ++notice.rows;
        if (!tx.commit())
            return TDirectoryNotice::error(QStringLiteral("导入失败，未导入任何内容。"));
    }
    reloadAfterImport(kind);
    return notice;
}

bool TDirectory::StartImport(TDirectoryImport kind, const QString &path)
{
    if (m_import)
        return false;
    m_import = std::make_unique<ImportJob>();
    ImportJob *job = m_import.get();
    job->kind = kind;
    job->path = path;
    // The lambda keeps a raw pointer to the job. It stays valid because m_import is released only
    // after the thread has been waited for, in importRead or in the destructor.
    job->reader = QThread::create([job] { job->read = readForImport(job->path, job->kind, job->sheet, job->notice); });
    job->reader->setObjectName(QStringLiteral("TDirectory-import"));
    // Queued, so importRead runs on this object's thread, where the store's connection lives, not
    // on the reader.
    connect(job->reader, &QThread::finished, this, &TDirectory::importRead, Qt::QueuedConnection);
    job->reader->start(QThread::LowPriority);
    emit importProgress(kind, 0, 0);
    return true;
}

void TDirectory::importRead()
{
    ImportJob *job = m_import.get();
    if (!job || !job->reader)
        return;
    // finished is emitted while the thread is still winding down, so it is waited for before
    // deletion.
    job->reader->wait();
    delete job->reader;
    job->reader = nullptr;
    if (!job->read) {
        // Moving the job out first makes importRunning false by the time importFinished arrives,
        // so a slot may start the next import.
        const std::unique_ptr<ImportJob> done = std::move(m_import);
        emit importFinished(done->kind, done->notice);
        return;
    }
    emit importProgress(job->kind, 0, int(job->sheet.rows.size()));
    storeSlice();
}

void TDirectory::storeSlice()
{
    ImportJob *job = m_import.get();
    if (!job)
        return;
    const QList<QStringList> &rows = job->sheet.rows;
    // A transaction per slice: the store stays free for everything else on
    // this thread between slices (messages arriving, the user's own edits).
    QElapsedTimer slice;
    slice.start();
    int stored = 0;
    qsizetype next = job->next;
    Transaction tx(m_dm.connection());
    // The first row of a slice is always tried, even if the clock has already run out, so each
    // slice makes progress. After it, rows are stored until 30 ms have passed. With 1000 rows and
    // about 300 fitting per slice, four turns finish the sheet.
    while (next < rows.size() && (next == job->next || !slice.hasExpired(kSliceMs)))
        if (storeRow(job->kind, rows.at(next++)))
            ++stored;
    const bool committed = tx.commit();
    // On a failed commit, job->next and the count stay at the last committed slice, so the message
    // below reports only rows already kept.
    if (committed) {
        job->next = next;
        job->notice.rows += stored;
    }
    if (committed && next < rows.size()) {
        emit importProgress(job->kind, int(next), int(rows.size()));
        // A zero-delay timer returns to the event loop, so painting and other store users run
        // before the next slice.
        QTimer::singleShot(0, this, &TDirectory::storeSlice);
        return;
    }
    const std::unique_ptr<ImportJob> done = std::move(m_import);
    // Reloads on failure too, so slices committed earlier appear in the model.
    reloadAfterImport(done->kind);
    if (!committed)
        done->notice =
            done->notice.rows == 0
                ? TDirectoryNotice::error(QStringLiteral("导入失败，未导入任何内容。"))
                : TDirectoryNotice::error(QStringLiteral("导入中断，只导入了前 %1 行。").arg(done->notice.rows));
    else
        emit importProgress(done->kind, int(rows.size()), int(rows.size()));
    emit importFinished(done->kind, done->notice);
}

TDirectoryNotice TDirectory::ExportLinkmen(const QString &path, const QModelIndex &scope)
{
    const std::optional<QList<TLinkManInfo>> contacts = m_phoneBook.exportScope(scope);
    // A contact or number index has no export scope. ok false with empty text shows no message.
    if (!contacts)
        return {false, TDirectoryNotice::Icon::None, {}, {}, 0};
    TSheet sheet{directory::contactHeadings(), {}};
    sheet.rows.reserve(contacts->size());
    for (const TLinkManInfo &m : *contacts)
        sheet.rows.append({m.name, m.group, m.subGroup, m.sex, m.birthday, m.phones, m.email, m.remark});
    return writeExport(path, sheet,
                       TDirectoryNotice::info(false, QStringLiteral("系统没有安装Microsoft Excel"),
                                              QStringLiteral("Microsoft Excel")));
}

TDirectoryNotice TDirectory::ExportAgents(const QString &path)
{
    TSheet sheet{directory::extensionExportHeadings(), {}};
    for (const TExtensionRow &r : m_extensions.rows())
        sheet.rows.append({r.department, r.employee, r.extension, r.workState});
    return writeExport(path, sheet, TDirectoryNotice::error(QStringLiteral("您选的系统没有安装Microsoft Excel！")));
}

QString TDirectory::contactExportPath(const QString &chosen, bool xlsxFilter)
{
    // "list" with the .xlsx filter gives "list.xlsx", while "list.csv" is kept unchanged.
    return QFileInfo(chosen).suffix().isEmpty() ? withExtension(chosen, xlsxFilter) : chosen;
}

QString TDirectory::extensionExportPath(const QString &chosen, bool xlsxFilter)
{
    // Appends without looking at the name, so "ext" becomes "ext.xls" and "ext.xls" becomes
    // "ext.xls.xls".
    return withExtension(chosen, xlsxFilter);
}

QString TDirectory::proposedContactExportName(const QModelIndex &scope, const QDate &today) const
{
    if (scope.isValid())
        return scope.data().toString();
    // Without a scope, the name is the date as two-digit year, month and day, followed by a fixed
    // word.
    return today.toString(QStringLiteral("yyMMdd")) + QStringLiteral("联系人");
}

} // namespace qor
