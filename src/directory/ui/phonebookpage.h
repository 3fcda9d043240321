// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QPersistentModelIndex>
#include <QWidget>

class QMenu;
class QTreeView;

namespace qor {

class TDirectory;
class TImportStatus;

// The "我的电话簿" page: the phone book tree with its pop-up menu, the contact
// dialog, import, export, deleting and the template.
class TPhoneBookPage : public QWidget {
    Q_OBJECT
public:
    explicit TPhoneBookPage(TDirectory &directory, QWidget *parent = nullptr);

    QTreeView *tree() const { return tvMyPhoneBook; }
    TImportStatus *importStatus() const { return m_importStatus; }
    // The menu for the node at `pos` (viewport coordinates), selecting it
    // first; null on a telephone number. For the page and for tests.
    QMenu *menuAt(const QPoint &pos);

    void AddLinkmanClick();
    void EditLinkmanClick();
    void DelLinkmanClick();
    void ImportLinkmanClick();
    void ExportLinkmanClick();
    void nDelGroupClick();
    void N41Click();
    // Selects, expands and shows the contact's node.
    void selectContact(int empId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void editContact(bool adding);

    TDirectory &m_directory;
    QTreeView *tvMyPhoneBook = nullptr;
    QMenu *pmPhoneBook = nullptr;
    TImportStatus *m_importStatus = nullptr;
    // The node under the last mouse press: what an export covers.
    QPersistentModelIndex m_pressed;
};

} // namespace qor
