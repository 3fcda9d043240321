// Import and export of the phone book and the extension list.
#include "directory/core/directory.h"
#include "directory/core/sheetlayouts.h"
#include "directory/core/spreadsheet.h"

#include "store/dmoperate.h"

#include <QFileInfo>

namespace qor {

namespace {

const QString kWrongFormat = QStringLiteral("您选择的文件格式不正确！");

// The extension check, the read, and the headings check every import shares.
bool readForImport(const QString &path, const QStringList &headings, TSheet &sheet, TDirectoryNotice &notice)
{
    const QString suffix = QFileInfo(path).suffix().toUpper();
    if (suffix != QLatin1StringView("XLS") && suffix != QLatin1StringView("XLSX")) {
        notice = TDirectoryNotice::error(QStringLiteral("您选择的文件类型不支持！"));
        return false;
    }
    QString why;
    if (!readSheet(path, sheet, why)) {
        notice = TDirectoryNotice::error(QStringLiteral("文件无法读取，未导入任何内容。\n%1").arg(why));
        return false;
    }
    if (sheet.headings.mid(0, headings.size()) != headings) {
        notice = TDirectoryNotice::error(kWrongFormat);
        return false;
    }
    return true;
}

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

TDirectoryNotice TDirectory::ImportLinkmen(const QString &path)
{
    TDirectoryNotice n = importRows(path, directory::contactHeadings(), [&](const QStringList &row) {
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
        int id = 0;
        return m_dm.InsertLinkman(m, id);
    });
    if (n.ok)
        LoadPhoneBook();
    return n;
}

TDirectoryNotice TDirectory::ImportAgents(const QString &path)
{
    TDirectoryNotice n = importRows(path, directory::extensionImportHeadings(), [&](const QStringList &row) {
        const QString extension = cell(row, 2).trimmed();
        return !extension.isEmpty() &&
               m_dm.SaveAgent(extension, cell(row, 1).trimmed(), QStringLiteral("空闲"), 1, cell(row, 0).trimmed());
    });
    if (n.ok)
        LoadExtensionList();
    return n;
}

TDirectoryNotice TDirectory::importRows(const QString &path, const QStringList &headings,
                                        const std::function<bool(const QStringList &)> &store)
{
    TSheet sheet;
    TDirectoryNotice notice;
    if (!readForImport(path, headings, sheet, notice))
        return notice;
    // One transaction: a large sheet would otherwise pay one commit per row.
    Transaction tx(m_dm.connection());
    for (const QStringList &row : sheet.rows)
        if (store(row)) // a row the store refuses (or a blank one) is skipped
            ++notice.rows;
    if (!tx.commit())
        return TDirectoryNotice::error(QStringLiteral("导入失败，未导入任何内容。"));
    return notice;
}

TDirectoryNotice TDirectory::ExportLinkmen(const QString &path, const QModelIndex &scope)
{
    const std::optional<QList<TLinkManInfo>> contacts = m_phoneBook.exportScope(scope);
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
    return QFileInfo(chosen).suffix().isEmpty() ? withExtension(chosen, xlsxFilter) : chosen;
}

QString TDirectory::extensionExportPath(const QString &chosen, bool xlsxFilter)
{
    return withExtension(chosen, xlsxFilter);
}

QString TDirectory::proposedContactExportName(const QModelIndex &scope, const QDate &today) const
{
    if (scope.isValid())
        return scope.data().toString();
    return today.toString(QStringLiteral("yyMMdd")) + QStringLiteral("联系人");
}

} // namespace qor
