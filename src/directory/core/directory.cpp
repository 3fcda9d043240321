// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/core/directory.h"
#include "directory/core/directorylog.h"

#include "store/dmoperate.h"

#include <QFile>

// Resources of a static library are registered by name, outside any namespace.
static void initTemplates()
{
    // Runs on each call to SaveTemplate.
    Q_INIT_RESOURCE(qor_directory_templates);
}

Q_LOGGING_CATEGORY(lcDirectory, "qor.directory")

namespace qor {

// Notices built here carry a row count of zero.
TDirectoryNotice TDirectoryNotice::info(bool ok, const QString &text, const QString &caption)
{
    return {ok, Icon::Information, caption, text, 0};
}

TDirectoryNotice TDirectoryNotice::error(const QString &text, const QString &caption)
{
    return {false, Icon::Error, caption, text, 0};
}

TDirectory::TDirectory(TDMOperate &store, QObject *parent) : QObject(parent), m_dm(store) {}

// The phone book is reset with whatever the read filled in, even when the read fails; the store's
// result is only reported back.
bool TDirectory::LoadPhoneBook()
{
    QList<TLinkManInfo> contacts;
    const bool ok = m_dm.GetLinkmen(contacts);
    m_phoneBook.reset(contacts);
    return ok;
}

// Unlike LoadPhoneBook, a failed read leaves the current extension list untouched.
bool TDirectory::LoadExtensionList()
{
    QList<TStoredAgent> agents;
    if (!m_dm.GetAgents(agents))
        return false;
    m_extensions.load(agents);
    return true;
}

// Sets flag to 1 and writes the new id back into the caller's record. The tree node is added only
// after the store accepts the record.
bool TDirectory::AddLinkman(TLinkManInfo &record)
{
    record.flag = 1;
    int id = 0;
    if (!m_dm.InsertLinkman(record, id))
        return false;
    record.empId = id;
    m_phoneBook.AddContactNode(record);
    return true;
}

// Keeps the fields of record but appends its phones to the stored ones. Example: existing "111"
// with new "222" gives "111,222", and existing "111," also gives "111,222". Only the new phones
// are passed on to the tree.
bool TDirectory::MergeLinkman(int empId, const TLinkManInfo &record)
{
    const std::optional<TLinkManInfo> existing = m_phoneBook.record(m_phoneBook.contactIndex(empId));
    if (!existing)
        return false;
    TLinkManInfo merged = record;
    merged.empId = empId;
    merged.phones = existing->phones;
    if (!merged.phones.isEmpty() && !merged.phones.endsWith(u','))
        merged.phones += u',';
    merged.phones += record.phones;
    if (!m_dm.UpdateLinkman(empId, merged))
        return false;
    return m_phoneBook.mergeContact(merged, splitPhoneList(record.phones));
}

// When the group or subgroup changes, the old node is removed first so that the contact does not
// appear in both places. A contact that was not found before is simply added, and flag is forced
// to 1.
bool TDirectory::EditLinkman(const TLinkManInfo &record)
{
    const std::optional<TLinkManInfo> before = m_phoneBook.record(m_phoneBook.contactIndex(record.empId));
    TLinkManInfo stored = record;
    stored.flag = 1;
    if (!m_dm.UpdateLinkman(record.empId, stored))
        return false;
    if (before && (before->group != stored.group || before->subGroup != stored.subGroup))
        m_phoneBook.removeContact(stored.empId);
    m_phoneBook.AddContactNode(stored);
    return true;
}

// The store is changed first, and the tree is changed only after the store succeeds.
bool TDirectory::DeleteLinkman(int empId)
{
    if (!m_dm.DeleteLinkman(empId))
        return false;
    m_phoneBook.removeContact(empId);
    return true;
}

// The node's level picks the store call, and any other level returns false without touching the
// store. A big group needs a valid index. The tree is updated only after the store delete, and the
// result is false if the tree removal fails.
bool TDirectory::DeleteGroup(const QModelIndex &group)
{
    const auto [big, small] = m_phoneBook.presetGroups(group);
    bool ok = false;
    switch (m_phoneBook.level(group)) {
    case TPhoneBook::BigGroup:
        ok = group.isValid() && m_dm.DeleteLinkmanGroup(big);
        break;
    case TPhoneBook::SmallGroup:
        ok = m_dm.DeleteLinkmanSubgroup(big, small);
        break;
    default:
        return false;
    }
    return ok && m_phoneBook.removeGroup(group);
}

// The store is cleared first, and the list is cleared only after that succeeds.
bool TDirectory::ClearAgents()
{
    if (!m_dm.ClearAgents())
        return false;
    m_extensions.clear();
    return true;
}

QString TDirectory::templateFileName(TDirectoryTemplate which)
{
    return which == TDirectoryTemplate::Agent ? QStringLiteral("分机模板.xlsx") : QStringLiteral("联系人模板.xlsx");
}

// Copies the embedded template byte for byte, truncating any existing file at path. An open
// failure, a short write or a failed flush each set error and return false.
bool TDirectory::SaveTemplate(TDirectoryTemplate which, const QString &path, QString &error)
{
    initTemplates();
    const QString resource = which == TDirectoryTemplate::Agent ? QStringLiteral(":/directory/Agent.xlsx")
                                                                : QStringLiteral(":/directory/Linkman.xlsx");
    QFile in(resource);
    QFile out(path);
    if (!in.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("the built-in template is missing");
        return false;
    }
    const QByteArray data = in.readAll();
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size() || !out.flush()) {
        error = QStringLiteral("cannot write %1").arg(path);
        return false;
    }
    return true;
}

} // namespace qor
