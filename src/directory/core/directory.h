// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "directory/core/extensionlist.h"
#include "directory/core/phonebook.h"
#include "directory/core/spreadsheet.h"

#include <QDate>
#include <QObject>
#include <functional>
#include <memory>

class QThread;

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

// What a spreadsheet import fills.
enum class TDirectoryImport { Contacts, Extensions };

// The phone book and the extension list: office directory data kept only in
// the local store, shown as models, read from and written to spreadsheets.
// Lives on the main thread; owned by the session.
class TDirectory : public QObject {
    Q_OBJECT
public:
    explicit TDirectory(TDMOperate &store, QObject *parent = nullptr);
    // Waits for a spreadsheet being read; rows not yet stored are dropped.
    ~TDirectory() override;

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

    // Spreadsheets (.xls or .xlsx by the file's content; the name must end in
    // either). At most TSheetLimits::kMaxSheetRecords rows; a refused file
    // imports nothing. These run to the end before returning (one transaction).
    TDirectoryNotice ImportLinkmen(const QString &path);
    TDirectoryNotice ImportAgents(const QString &path);
    // The same for a window: the file is read on a worker thread, then its rows
    // are stored here a slice per event-loop turn (the store's connection
    // belongs to this thread), with importProgress on the way and
    // importFinished at the end. False (and nothing starts) while one runs.
    bool StartImport(TDirectoryImport kind, const QString &path);
    bool importRunning() const { return m_import != nullptr; }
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

signals:
    // total is 0 while the file is being read.
    void importProgress(TDirectoryImport kind, int stored, int total);
    void importFinished(TDirectoryImport kind, const TDirectoryNotice &notice);

private:
    // An import under way: read by `reader`, then stored from `next` on.
    struct ImportJob {
        TDirectoryImport kind;
        QString path;
        QThread *reader = nullptr;
        // Written by the reader, read here once it has ended.
        TSheet sheet;
        TDirectoryNotice notice;
        bool read = false;
        qsizetype next = 0;
    };
    // Stores one row of a checked sheet; false when the store refused it (or it is blank).
    bool storeRow(TDirectoryImport kind, const QStringList &row);
    TDirectoryNotice importNow(TDirectoryImport kind, const QString &path);
    void reloadAfterImport(TDirectoryImport kind);
    void importRead();
    void storeSlice();

    TDMOperate &m_dm;
    TPhoneBook m_phoneBook;
    TExtensionList m_extensions;
    std::unique_ptr<ImportJob> m_import;
};

} // namespace qor
