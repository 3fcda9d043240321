// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace qor {

class TQorClient;
class TFriendTree;

// The friend search: box `edtSeachFriend` with the grey placeholder
// "搜索好友...", its clear button, and the result list that floats under the
// box over the pages: colleagues on the tree, then phone-book contacts.
class TFriendSearch : public QWidget {
    Q_OBJECT
public:
    static const QString kPlaceholder;

    // The result list is made a child of resultParent so it can cover the pages.
    TFriendSearch(TQorClient &client, const TFriendTree &tree, QWidget *resultParent, QWidget *parent = nullptr);

    QLineEdit *box() const { return m_box; }
    QTreeWidget *results() const { return m_results; }
    bool showingPlaceholder() const { return m_placeholder; }
    // Runs the search for text and shows the rows (hidden when there are none).
    void search(const QString &text);
    void hideResults();
    // Places the result list: left 2, under the box, width of the window - 6,
    // 15 pixels a row + 40, at most the window's height - 200.
    void placeResults();

signals:
    void friendChosen(const QString &mac);
    // A phone-book contact, by EmpID.
    void contactChosen(int empId);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setPlaceholder(bool on);
    void choose(QTreeWidgetItem *row);

    TQorClient &m_client;
    const TFriendTree &m_tree;
    QLineEdit *m_box;
    QToolButton *m_clear;
    QTreeWidget *m_results;
    bool m_placeholder = true;
};

} // namespace qor
