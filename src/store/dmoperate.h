// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "common/records.h"
#include "store/sqlconnection.h"
#include "store/storerecords.h"
#include "store/sysinfo.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace qor {

// Filters of the conversation queries. A filter that is not set is not
// applied; `key` is the MAC key (one-to-one) or the GroupID (groups).
struct THistoryFilter {
    std::optional<QString> name;
    std::optional<QString> key;
    std::optional<std::pair<TDateTime, TDateTime>> range;
    std::optional<QString> content; // compared with the stored form, literally

    // The message manager's rule: a text applies when it is not empty, the
    // range when both ends are above zero.
    static THistoryFilter fromTexts(const QString &name, const QString &key, TDateTime start, TDateTime end,
                                    const QString &content);
    bool operator==(const THistoryFilter &) const = default;
};

// Deletes rows of both logs by identifier in one transaction on c, in
// ascending order. keepGoing (when set) is asked with the rows done every
// slice rows; false from it rolls everything back, as any failure does.
bool DeleteMessageRows(SqlConnection &c, const QList<int> &userIds, const QList<int> &groupIds,
                       const std::function<bool(int done)> &keepGoing = {}, int slice = 2000);

// The data module: owns the one connection to the local store and every
// statement run against it. Every operation returns true on success and false
// on any failure, and never throws. Lives on the main thread.
class TDMOperate {
public:
    TDMOperate() = default;
    ~TDMOperate();
    TDMOperate(const TDMOperate &) = delete;
    TDMOperate &operator=(const TDMOperate &) = delete;

    // Connection
    bool OpenDatabase(const QString &path, const QString &password);
    bool CloseDatabase();
    // Compacts the closed file in place when enough of it is free space to pay
    // off; true when the file is compact afterwards.
    bool CompactDatabaseFile(const QString &path, const QString &password);
    // The same on the open store, through its own connection (no second key
    // derivation). Outside any transaction.
    bool CompactOpenDatabase();
    bool isOpen() const { return m_conn.isOpen(); }
    SqlConnection &connection() { return m_conn; }

    // Identifiers
    int NextMessageId();
    int NextKey(const QString &table, const QString &column);

    // Single settings rows
    bool GetDbVersion(int &version);
    bool SetDbVersion(int version);
    bool SaveSendType(int sendType);
    bool GetWindowLayout(QString &text);
    bool SaveWindowLayout(const QString &text);

    // Settings record
    bool LoadSettings(TQorSysInfo &info);
    bool SaveFontSettings(const TFontBlock &font);
    bool SaveSystemSettings(const TQorSysInfo &info);

    // Users and groups
    bool SaveUser(const TUserCard &card, const QString &remark, bool isSelf);
    bool GetUsers(QList<TStoredUser> &users);
    bool SaveGroup(const TGroupCard &card);
    bool MarkGroupDeleted(const QString &groupId);
    bool GetGroups(int selector, QList<TStoredGroup> &groups);
    // The creator's key of a group, kept beside the group's row (the group
    // table has no column for it) and read back by GetGroups.
    bool SaveGroupCreator(const QString &groupId, const QString &mac);

    // Message log
    bool AddUserMessage(const QString &senderName, const QString &senderIp, const QString &addresseeName,
                        const QString &mac, const QString &storedContent, const TFontBlock &font, TDateTime time,
                        int isPicture, int isRead, int isSend);
    bool AddGroupMessage(const QString &senderName, const QString &senderIp, const QString &groupName,
                         const QString &groupId, const QString &storedContent, const TFontBlock &font, TDateTime time,
                         int isPicture, int isRead, int isSend);
    bool MarkUserMessagesRead(const QString &mac);
    bool MarkGroupMessagesRead(const QString &groupId);
    bool GetUnreadUserMessages(const QString &mac, QList<TStoredMessage> &rows);
    bool GetUnreadGroupMessages(const QString &groupId, QList<TStoredMessage> &rows);
    bool GetUserHistory(const THistoryFilter &f, QList<TStoredMessage> &rows);
    bool GetGroupHistory(const THistoryFilter &f, QList<TStoredMessage> &rows);
    bool GetRecentContacts(int count, QList<TRecentContactRow> &rows);

    // Message manager: paging by identifier
    bool CountUserHistory(const THistoryFilter &f, int &count);
    bool UserHistoryPageStart(const THistoryFilter &f, int firstRows, int &id);
    bool GetUserHistoryPage(const THistoryFilter &f, int pageSize, int startId, QList<TStoredMessage> &rows);
    bool DeleteUserHistory(const THistoryFilter &f);
    bool CountGroupHistory(const THistoryFilter &f, int &count);
    bool GroupHistoryPageStart(const THistoryFilter &f, int firstRows, int &id);
    bool GetGroupHistoryPage(const THistoryFilter &f, int pageSize, int startId, QList<TStoredMessage> &rows);
    bool DeleteGroupHistory(const THistoryFilter &f);
    bool CountSearchResults(const THistoryFilter &f, int &count);
    bool SearchPageStart(const THistoryFilter &f, int firstRows, int &id);
    // Rows of both logs; isGroup tells which.
    bool GetSearchPage(const THistoryFilter &f, int pageSize, int startId, QList<TStoredMessage> &rows);
    bool DeleteSearchResults(const THistoryFilter &f);
    bool DeleteMessagesById(const QList<int> &userIds, const QList<int> &groupIds);
    // The identifiers of the rows a view shows, ascending, per log: what a
    // deletion of every page fixes when it is asked for.
    bool GetUserHistoryIds(const THistoryFilter &f, QList<int> &ids);
    bool GetGroupHistoryIds(const THistoryFilter &f, QList<int> &ids);
    bool GetSearchResultIds(const THistoryFilter &f, QList<int> &userIds, QList<int> &groupIds);
    // The open store's file and password, for a connection of another
    // thread; an empty path when no store is open.
    std::pair<QString, QString> connectionTarget() const { return {m_path, m_password}; }

    // Updates
    bool DeleteUpdate(const QString &version);
    bool GetUpdates(TDateTime before, QList<TStoredUpdate> &rows);
    bool SaveUpdate(const QString &version, const QString &fileName, TDateTime time, int isUpdate, int isDelete);
    bool SetUpdateInstalled(const QString &version, int value);

    // Desktop shortcuts
    bool AddShortcut(const QString &path, const QString &caption, int &id);
    bool RenameShortcut(int id, const QString &caption);
    bool DeleteShortcut(int id);
    bool GetShortcuts(QList<TStoredShortcut> &rows);

    // Telephone extensions
    bool SaveAgent(const QString &extension, const QString &employee, const QString &workState, int flag,
                   const QString &department);
    bool ClearAgents();
    bool GetAgents(QList<TStoredAgent> &rows);

    // Phone book
    using Linkman = TLinkman;
    bool InsertLinkman(const Linkman &m, int &empId);
    bool UpdateLinkman(int empId, const Linkman &m);
    bool DeleteLinkman(int empId);
    bool GetLinkmen(QList<TLinkman> &rows);
    bool DeleteLinkmanGroup(const QString &group);
    bool DeleteLinkmanSubgroup(const QString &group, const QString &subGroup);

    // Shared catalogue
    bool AddSharedEntry(const QString &category, const QString &sizeText, const QString &path, int &id);
    bool DeleteSharedEntry(int id);
    bool SetSharedEntryType(int id, const QString &category);
    bool GetSharedEntries(QList<TStoredSharedEntry> &rows);

private:
    bool setSingleSetting(const QString &type, const QString &name, const QVariant &value);
    bool saveSettingGroups(const QStringList &groups, const QList<std::pair<QString, QString>> &keys,
                           const QStringList &values);
    bool addMessage(bool group, const QString &senderName, const QString &senderIp, const QString &name,
                    const QString &key, const QString &storedContent, const TFontBlock &font, TDateTime time,
                    int isPicture, int isRead, int isSend);

    // Identifiers of the matches of the last content search, so paging through
    // it reads the logs once instead of once per statement. Valid while the
    // store is unchanged.
    struct SearchMatches {
        THistoryFilter filter; // the exact filter, its key cleared (a search has none)
        qint64 stamp = -1;
        QList<int> ids;               // ascending
        QList<int> userIds, groupIds; // the same per log
    };
    const SearchMatches *searchMatches(const THistoryFilter &f);
    qint64 dataStamp();

    SqlConnection m_conn;
    qint32 m_nextMessageId = 0;
    SearchMatches m_search;
    // A second connection that scans the group log while the main one scans
    // the one-to-one log: a content search reads every message, and the two
    // halves decrypt on two cores. Opened at the first search.
    SqlConnection m_scanConn;
    QString m_path, m_password;
};

} // namespace qor
