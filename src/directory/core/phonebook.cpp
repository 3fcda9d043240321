// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/core/phonebook.h"

namespace qor {

// Holds the phone book as a four-level tree under a hidden root: big group, small group, contact
// and phone number. Each Node owns its children, and the tree is exposed as a single-column Qt
// item model whose internal pointers are Nodes. Groups are found or created by their text as
// contacts are added. m_contacts maps an empId to its current contact node, and removals prune
// groups left empty. Changes made outside reset notify views through insert, remove and
// dataChanged signals; reset rebuilds everything inside one model reset.
struct TPhoneBook::Node {
    Node *parent = nullptr;
    Level level = BigGroup;
    QString text;
    int region = 0;
    TLinkManInfo record; // contacts only
    std::vector<std::unique_ptr<Node>> children;

    // Linear search among the parent's children; the root answers 0, and a node not found among
    // them answers -1.
    int row() const
    {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this)
                return int(i);
        return -1;
    }
};

QList<TPhoneNumber> splitPhoneList(const QString &text)
{
    // "88001234,0,13900000000,1," splits into five parts. i = 0 and i = 2 give the two numbers,
    // and the loop stops at i = 4. A region that does not parse as a number becomes 0.
    const QStringList parts = text.split(u',');
    QList<TPhoneNumber> out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        // A trailing comma leaves one empty element, which has no partner.
        bool ok = false;
        const int region = parts[i + 1].toInt(&ok);
        out.append({parts[i], ok ? region : 0});
    }
    return out;
}

QString joinPhoneList(const QList<TPhoneNumber> &numbers)
{
    QString out;
    for (const TPhoneNumber &n : numbers)
        out += n.number + u',' + (n.region == 1 ? u'1' : u'0') + u',';
    return out;
}

TPhoneBook::TPhoneBook(QObject *parent) : QAbstractItemModel(parent), m_root(std::make_unique<Node>()) {}

TPhoneBook::~TPhoneBook() = default;

void TPhoneBook::reset(const QList<TLinkManInfo> &contacts)
{
    beginResetModel();
    m_root = std::make_unique<Node>();
    m_contacts.clear();
    // notify is false because the surrounding model reset already tells views everything changed.
    for (const TLinkManInfo &c : contacts)
        addContact(c, false);
    endResetModel();
}

QModelIndex TPhoneBook::AddContactNode(const TLinkManInfo &record)
{
    return indexOf(addContact(record, true));
}

TPhoneBook::Node *TPhoneBook::childWithText(Node *parent, const QString &text) const
{
    for (const auto &c : parent->children)
        if (c->text == text)
            return c.get();
    return nullptr;
}

TPhoneBook::Node *TPhoneBook::append(Node *parent, std::unique_ptr<Node> child, bool notify)
{
    child->parent = parent;
    const int row = int(parent->children.size());
    if (notify)
        beginInsertRows(indexOf(parent), row, row);
    parent->children.push_back(std::move(child));
    if (notify)
        endInsertRows();
    return parent->children.back().get();
}

void TPhoneBook::fillNumbers(Node *contact, const QList<TPhoneNumber> &numbers, bool notify)
{
    // Returning early avoids an insert signal whose last row would precede its first.
    if (numbers.isEmpty())
        return;
    const int first = int(contact->children.size());
    if (notify)
        beginInsertRows(indexOf(contact), first, first + int(numbers.size()) - 1);
    for (const TPhoneNumber &n : numbers) {
        auto child = std::make_unique<Node>();
        child->parent = contact;
        child->level = Number;
        child->text = n.number;
        child->region = n.region;
        contact->children.push_back(std::move(child));
    }
    if (notify)
        endInsertRows();
}

TPhoneBook::Node *TPhoneBook::addContact(const TLinkManInfo &record, bool notify)
{
    auto make = [](Level level, const QString &text) {
        auto n = std::make_unique<Node>();
        n->level = level;
        n->text = text;
        return n;
    };
    Node *big = childWithText(m_root.get(), record.group);
    if (!big)
        big = append(m_root.get(), make(BigGroup, record.group), notify);
    Node *small = childWithText(big, record.subGroup);
    if (!small)
        small = append(big, make(SmallGroup, record.subGroup), notify);
    // An empId already under this small group is updated in place, with its fields, name and
    // numbers replaced. Under a different group a new node is added and m_contacts is pointed at
    // it, while the older node stays in the tree.
    Node *contact = m_contacts.value(record.empId);
    if (contact && contact->parent != small)
        contact = nullptr; // the same number under another group is another node
    if (contact) {
        contact->record = record;
        contact->text = record.name;
        if (!contact->children.empty()) {
            if (notify)
                beginRemoveRows(indexOf(contact), 0, int(contact->children.size()) - 1);
            contact->children.clear();
            if (notify)
                endRemoveRows();
        }
        if (notify) {
            const QModelIndex i = indexOf(contact);
            emit dataChanged(i, i);
        }
    } else {
        auto n = make(Contact, record.name);
        n->record = record;
        contact = append(small, std::move(n), notify);
        m_contacts.insert(record.empId, contact);
    }
    // Numbers go in after any old ones were cleared, so an edit ends with exactly the numbers in
    // record.phones.
    fillNumbers(contact, splitPhoneList(record.phones), notify);
    return contact;
}

bool TPhoneBook::mergeContact(const TLinkManInfo &record, const QList<TPhoneNumber> &added)
{
    Node *contact = m_contacts.value(record.empId);
    if (!contact)
        return false;
    contact->record = record;
    contact->text = record.name;
    const QModelIndex i = indexOf(contact);
    emit dataChanged(i, i);
    // Unlike addContact, existing numbers are kept and the added ones are appended after them;
    // returns false when the empId has no node.
    fillNumbers(contact, added, true);
    return true;
}

void TPhoneBook::forget(const Node *n)
{
    if (n->level == Contact) {
        // Drops the map entry only while it still points at this node, so removing an older node
        // with the same empId leaves the newer one reachable.
        if (m_contacts.value(n->record.empId) == n)
            m_contacts.remove(n->record.empId);
        return;
    }
    for (const auto &c : n->children)
        forget(c.get());
}

void TPhoneBook::removeNode(Node *n)
{
    forget(n);
    Node *parent = n->parent;
    // forget runs while the subtree still exists; the erase then frees the node and all its
    // descendants.
    const int row = n->row();
    beginRemoveRows(indexOf(parent), row, row);
    parent->children.erase(parent->children.begin() + row);
    endRemoveRows();
}

bool TPhoneBook::removeContact(int empId)
{
    Node *contact = m_contacts.value(empId);
    if (!contact)
        return false;
    Node *small = contact->parent;
    Node *big = small->parent;
    removeNode(contact);
    // Removing the last contact also removes the small group, and then a big group left empty by
    // that.
    if (small->children.empty())
        removeNode(small);
    if (big->children.empty())
        removeNode(big);
    return true;
}

bool TPhoneBook::removeGroup(const QModelIndex &group)
{
    Node *n = node(group);
    // Contact and number indexes are refused, as are indexes of other models. Removing a small
    // group may leave its big group empty, which is then removed too.
    if (!n || n->level > SmallGroup)
        return false;
    Node *big = n->level == SmallGroup ? n->parent : nullptr;
    removeNode(n);
    if (big && big->children.empty())
        removeNode(big);
    return true;
}

QModelIndex TPhoneBook::contactIndex(int empId) const
{
    const Node *n = m_contacts.value(empId);
    return n ? indexOf(n) : QModelIndex();
}

std::optional<TLinkManInfo> TPhoneBook::record(const QModelIndex &contact) const
{
    const Node *n = node(contact);
    if (!n || n->level != Contact)
        return std::nullopt;
    return n->record;
}

TPhoneBook::Level TPhoneBook::level(const QModelIndex &index) const
{
    const Node *n = node(index);
    return n ? n->level : BigGroup;
}

QModelIndex TPhoneBook::findContactByName(const QString &name) const
{
    for (const auto &big : m_root->children)
        for (const auto &small : big->children)
            for (const auto &c : small->children)
                if (c->text == name)
                    return indexOf(c.get());
    return {};
}

QStringList TPhoneBook::bigGroups() const
{
    QStringList out;
    for (const auto &big : m_root->children)
        out << big->text;
    return out;
}

QStringList TPhoneBook::smallGroups() const
{
    QStringList out;
    for (const auto &big : m_root->children)
        for (const auto &small : big->children)
            out << small->text;
    return out;
}

void TPhoneBook::collectContacts(const Node *n, QList<TLinkManInfo> &out) const
{
    // Contacts end the descent, so their number children are never visited.
    if (n->level == Contact && n->parent) {
        out.append(n->record);
        return;
    }
    for (const auto &c : n->children)
        collectContacts(c.get(), out);
}

QList<TLinkManInfo> TPhoneBook::contacts() const
{
    QList<TLinkManInfo> out;
    collectContacts(m_root.get(), out);
    return out;
}

std::optional<QList<TLinkManInfo>> TPhoneBook::exportScope(const QModelIndex &node) const
{
    // An invalid index means the whole book. A contact or number index, or one from another model,
    // yields nullopt rather than an empty list.
    const Node *n = node.isValid() ? this->node(node) : m_root.get();
    if (!n || (node.isValid() && n->level > SmallGroup))
        return std::nullopt;
    QList<TLinkManInfo> out;
    collectContacts(n, out);
    return out;
}

std::pair<QString, QString> TPhoneBook::presetGroups(const QModelIndex &selected) const
{
    const Node *n = node(selected);
    if (!n)
        return {};
    // Walks up to the enclosing big and small group names; a big group gives an empty small group
    // name.
    switch (n->level) {
    case BigGroup:
        return {n->text, {}};
    case SmallGroup:
        return {n->parent->text, n->text};
    case Contact:
        return {n->parent->parent->text, n->parent->text};
    case Number:
        return {n->parent->parent->parent->text, n->parent->parent->text};
    }
    return {};
}

TPhoneBook::Node *TPhoneBook::node(const QModelIndex &index) const
{
    // Indexes of other models give nullptr, so lookups through node treat them as missing.
    return index.isValid() && index.model() == this ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex TPhoneBook::indexOf(const Node *n) const
{
    if (!n || n == m_root.get())
        return {};
    // Every index uses column 0 and the Node as its internal pointer; the root maps to the invalid
    // index.
    return createIndex(n->row(), 0, const_cast<Node *>(n));
}

QModelIndex TPhoneBook::index(int row, int column, const QModelIndex &parent) const
{
    const Node *p = parent.isValid() ? node(parent) : m_root.get();
    if (!p || column != 0 || row < 0 || size_t(row) >= p->children.size())
        return {};
    return createIndex(row, 0, p->children[size_t(row)].get());
}

QModelIndex TPhoneBook::parent(const QModelIndex &child) const
{
    const Node *n = node(child);
    return n ? indexOf(n->parent) : QModelIndex();
}

int TPhoneBook::rowCount(const QModelIndex &parent) const
{
    const Node *p = parent.isValid() ? node(parent) : m_root.get();
    // An invalid parent has column -1, so the root passes this check; a parent in a column above 0
    // has no children.
    return p && parent.column() <= 0 ? int(p->children.size()) : 0;
}

int TPhoneBook::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TPhoneBook::data(const QModelIndex &index, int role) const
{
    const Node *n = node(index);
    if (!n)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return n->text;
    case LevelRole:
        return int(n->level);
    case EmpIdRole:
        // EmpIdRole is set only on contacts and RegionRole only on numbers; other levels get an
        // empty QVariant.
        return n->level == Contact ? QVariant(n->record.empId) : QVariant();
    case RegionRole:
        return n->level == Number ? QVariant(n->region) : QVariant();
    default:
        return {};
    }
}

} // namespace qor
