#pragma once

#include "directory/core/extensionlist.h"
#include "directory/core/phonebook.h"

#include <QDate>
#include <QObject>
#include <functional>

namespace qor {

class TDMOperate;

// What an operation tells the user: a message box (caption, icon, text) or
// nothing when `text` is empty.
struct TDirectoryNotice {
    enum class Icon { None, Information, Error };
    bool ok = true;
    Icon icon = Icon::None;
    QString caption;
    QString text;
    int rows = 0; // rows imported or exported

    static TDirectoryNotice info(bool ok, const QString &text, const QString &caption = QStringLiteral("提示"));
    static TDirectoryNotice error(const QString &text, const QString &caption = QStringLiteral("错误"));
};

// The blank spreadsheets handed out to be filled in.
enum class TDirectoryTemplate { Linkman, Agent };

// The phone book and the extension list: office directory data kept only in
// the local store, shown as models, read from and written to spreadsheets.
// Lives on the main thread; owned by the session.
class TDirectory : public QObject {
    Q_OBJECT
public:
    explicit TDirectory(TDMOperate &store, QObject *parent = nullptr);

    TPhoneBook &phoneBook() { return m_phoneBook; }
    TExtensionList &extensionList() { return m_extensions; }

    bool LoadPhoneBook();
    bool LoadExtensionList();

    // Contacts. Each changes the tree only after the store accepted the change.
    // Adds a new contact; record.empId takes the new key.
    bool AddLinkman(TLinkManInfo &record);
    // Appends record's numbers to the contact `empId` and stores the other fields.
    bool MergeLinkman(int empId, const TLinkManInfo &record);
    bool EditLinkman(const TLinkManInfo &record);
    bool DeleteLinkman(int empId);
    // A big group or small group node with all its contacts.
    bool DeleteGroup(const QModelIndex &group);

    bool ClearAgents();

    // Spreadsheets (.xls or .xlsx by the file's content; the name must end in either).
    TDirectoryNotice ImportLinkmen(const QString &path);
    TDirectoryNotice ImportAgents(const QString &path);
    // The contacts under `scope` (see TPhoneBook::exportScope); .xlsx when the
    // name ends in it, else .xls through a spreadsheet program.
    TDirectoryNotice ExportLinkmen(const QString &path, const QModelIndex &scope = {});
    TDirectoryNotice ExportAgents(const QString &path);

    // The file an export writes, from the name chosen in the save dialog and
    // whether its second filter (.xlsx) was chosen. Contacts get an extension
    // only when the name has none; extensions always get one.
    static QString contactExportPath(const QString &chosen, bool xlsxFilter);
    static QString extensionExportPath(const QString &chosen, bool xlsxFilter);
    // The name the save dialog proposes for a contact export.
    QString proposedContactExportName(const QModelIndex &scope, const QDate &today) const;

    static QString templateFileName(TDirectoryTemplate which);
    // Writes the built-in template unchanged.
    static bool SaveTemplate(TDirectoryTemplate which, const QString &path, QString &error);

private:
    // Reads and checks the sheet, then stores each row in one transaction;
    // `store` says whether it took the row.
    TDirectoryNotice importRows(const QString &path, const QStringList &headings,
                                const std::function<bool(const QStringList &)> &store);

    TDMOperate &m_dm;
    TPhoneBook m_phoneBook;
    TExtensionList m_extensions;
};

} // namespace qor
