// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "store/storerecords.h"

#include <QAbstractItemModel>
#include <QHash>
#include <memory>
#include <optional>
#include <vector>

namespace qor {

using TLinkManInfo = TLinkman;

// One telephone number of a contact; region 0 is local, 1 outside the local area.
struct TPhoneNumber {
    QString number;
    int region = 0;
    bool operator==(const TPhoneNumber &) const = default;
};

// The telephone list text: number, region, number, region, ... separated by
// ","; a last element without a partner is dropped.
QList<TPhoneNumber> splitPhoneList(const QString &text);
// Each pair followed by a comma: "1234,0,5678,1,".
QString joinPhoneList(const QList<TPhoneNumber> &numbers);

// The phone book as a tree: big groups, small groups, contacts (each with its
// record), telephone numbers. Groups keep the order in which their first
// contact was met; nothing is sorted.
class TPhoneBook : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Level { BigGroup = 0, SmallGroup = 1, Contact = 2, Number = 3 };
    enum Role {
        LevelRole = Qt::UserRole + 1, // Level
        EmpIdRole,                    // contacts: EmpID
        RegionRole,                   // numbers: 0 local, 1 outside
    };

    explicit TPhoneBook(QObject *parent = nullptr);
    ~TPhoneBook() override;

    // Replaces the whole tree by these contacts, in this order.
    void reset(const QList<TLinkManInfo> &contacts);
    void clear() { reset({}); }
    // Finds or appends the groups and the contact node (by EmpID); an existing
    // contact takes the record and gets its numbers anew.
    QModelIndex AddContactNode(const TLinkManInfo &record);
    // Removes the contact, then its small group and big group when left empty.
    bool removeContact(int empId);
    // Removes a group node with everything under it, and a big group left empty.
    bool removeGroup(const QModelIndex &group);
    // Appends numbers under a contact and replaces its record (a merge).
    bool mergeContact(const TLinkManInfo &record, const QList<TPhoneNumber> &added);

    QModelIndex contactIndex(int empId) const;
    std::optional<TLinkManInfo> record(const QModelIndex &contact) const;
    Level level(const QModelIndex &index) const;
    // The first contact node with this name, in tree order.
    QModelIndex findContactByName(const QString &name) const;
    // Every contact, in tree order.
    QList<TLinkManInfo> contacts() const;
    QStringList bigGroups() const;
    QStringList smallGroups() const; // of every big group, in tree order
    // The contacts an export covers: none given = all; a group = those under
    // it; a contact or number = nothing (nullopt).
    std::optional<QList<TLinkManInfo>> exportScope(const QModelIndex &node) const;
    // The big group and small group a new contact starts with, from the selection.
    std::pair<QString, QString> presetGroups(const QModelIndex &selected) const;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    struct Node;
    Node *node(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *n) const;
    Node *childWithText(Node *parent, const QString &text) const;
    Node *append(Node *parent, std::unique_ptr<Node> child, bool notify);
    void fillNumbers(Node *contact, const QList<TPhoneNumber> &numbers, bool notify);
    void removeNode(Node *n);
    void collectContacts(const Node *n, QList<TLinkManInfo> &out) const;
    Node *addContact(const TLinkManInfo &record, bool notify);
    void forget(const Node *n);

    std::unique_ptr<Node> m_root;
    QHash<int, Node *> m_contacts; // EmpID -> contact node
};

} // namespace qor
