// SPDX-License-Identifier: GPL-3.0-or-later
#include "shell/ui/searchbox.h"

#include "session/contactsearch.h"
#include "session/qorclient.h"
#include "shell/ui/friendtree.h"
#include "widgets/theme.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

namespace qor {

const QString TFriendSearch::kPlaceholder = QStringLiteral("搜索好友...");

namespace {
// ColKey and ColType are hidden columns; they carry the row's key and its type as a decimal string
// that choose() compares.
enum Column { ColName, ColGroup, ColKind, ColPc, ColKey, ColType };
// A phone-book row's EmpID is kept under this role on the name column.
constexpr int kEmpIdRole = Qt::UserRole;
} // namespace

TFriendSearch::TFriendSearch(TQorClient &client, const TFriendTree &tree, QWidget *resultParent, QWidget *parent)
    : QWidget(parent), m_client(client), m_tree(tree), m_box(new QLineEdit(this)), m_clear(new QToolButton(this)),
      m_results(new QTreeWidget(resultParent))
{
    m_box->setObjectName(QStringLiteral("edtSeachFriend"));
    m_box->setFrame(false);
    // The box and the result list both send their events through this widget's eventFilter().
    m_box->installEventFilter(this);
    m_clear->setObjectName(QStringLiteral("btnClearSearch"));
    m_clear->setText(QStringLiteral("×"));
    m_clear->setAutoRaise(true);
    m_clear->setFixedSize(17, 17);
    m_clear->hide();
    // The clear button empties the box, closes the list, hides itself and gives focus back to the
    // box; the placeholder returns only when focus leaves the empty box.
    connect(m_clear, &QToolButton::clicked, this, [this] {
        m_box->clear();
        hideResults();
        m_clear->hide();
        m_box->setFocus();
    });
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(4, 2, 4, 2);
    row->setSpacing(0);
    row->addWidget(m_box, 1);
    row->addWidget(m_clear);

    m_results->setObjectName(QStringLiteral("lvSearchResult"));
    m_results->setColumnCount(6);
    m_results->setHeaderHidden(true);
    m_results->setRootIsDecorated(false);
    m_results->setUniformRowHeights(true);
    m_results->setColumnHidden(ColKey, true);
    m_results->setColumnHidden(ColType, true);
    m_results->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_results->setStyleSheet(QStringLiteral("QTreeWidget#lvSearchResult { border: 1px solid %1; background: %2; }")
                                 .arg(theme::kBorder.name(), theme::kList.name()));
    m_results->hide();
    m_results->installEventFilter(this);
    connect(m_results, &QTreeWidget::itemDoubleClicked, this, &TFriendSearch::choose);
    // The grey placeholder is real text in the box; m_placeholder is what tells it apart from
    // typed text.
    setPlaceholder(true);
}

void TFriendSearch::setPlaceholder(bool on)
{
    m_placeholder = on;
    QPalette p = m_box->palette();
    p.setColor(QPalette::Text, on ? QColor(Qt::gray) : QColor(Qt::black));
    m_box->setPalette(p);
    m_box->setText(on ? kPlaceholder : QString());
}

void TFriendSearch::search(const QString &text)
{
    m_results->clear();
    // Empty text, and the placeholder text while it is showing, add no rows, so the list is hidden
    // below.
    if (!text.isEmpty() && !(m_placeholder && text == kPlaceholder)) {
        QList<TUserCard> friends;
        // Colleagues go to the search in the tree's display order, and only those the roster still
        // knows.
        for (const QString &mac : m_tree.userKeysInOrder())
            if (const TUserObject *u = m_client.roster().user(mac))
                friends.append(u->card);
        const QList<TSearchRow> rows =
            SearchFriendsAndContacts(friends, m_client.directory().phoneBook().contacts(), text);
        for (const TSearchRow &r : rows) {
            auto *item = new QTreeWidgetItem(m_results,
                                             {r.name, r.group, r.kind, r.detail, r.mac, QString::number(int(r.type))});
            item->setData(ColName, kEmpIdRole, r.empId);
            // Separator rows get no flags, so they cannot be selected or chosen.
            if (r.type == TSearchRow::Separator)
                item->setFlags(Qt::NoItemFlags);
        }
    }
    if (m_results->topLevelItemCount() == 0) {
        m_results->hide();
        return;
    }
    placeResults();
    m_results->show();
    m_results->raise();
}

void TFriendSearch::placeResults()
{
    QWidget *top = m_results->parentWidget();
    if (!top)
        return;
    // The list's top is 2 pixels below the box's bottom edge, mapped into the result parent's
    // coordinates.
    const QPoint under = m_box->mapTo(top, QPoint(0, m_box->height() + 2));
    const int rows = m_results->topLevelItemCount();
    // E.g. 3 rows ask for 15*3+40 = 85; in a 250-pixel-high window the cap is 50, so 50 is used;
    // the height never goes below 40.
    const int height = qMin(15 * rows + 40, top->height() - 200);
    m_results->setGeometry(2, under.y(), top->width() - 6, qMax(height, 40));
}

void TFriendSearch::hideResults()
{
    m_results->hide();
}

void TFriendSearch::choose(QTreeWidgetItem *row)
{
    if (!row)
        return;
    // Type "1" rows emit their hidden key as a friend and type "2" rows their EmpID; any other
    // type string emits nothing and leaves the list open.
    if (row->text(ColType) == QLatin1String("1")) {
        hideResults();
        emit friendChosen(row->text(ColKey));
    } else if (row->text(ColType) == QLatin1String("2")) {
        hideResults();
        emit contactChosen(row->data(ColName, kEmpIdRole).toInt());
    }
}

bool TFriendSearch::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_box) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            // A click into the box removes the placeholder so typing starts on an empty box.
            if (m_placeholder)
                setPlaceholder(false);
            break;
        case QEvent::FocusOut:
            // Leaving an empty box brings the placeholder back and hides the clear button.
            if (!m_placeholder && m_box->text().isEmpty()) {
                setPlaceholder(true);
                m_clear->hide();
            }
            break;
        case QEvent::KeyPress: {
            auto *k = static_cast<QKeyEvent *>(event);
            if (k->key() == Qt::Key_Space || k->text() == QLatin1String(" "))
                return true; // names are searched without spaces
            // The filter sees the key before the box does, so the placeholder is gone before the
            // typed character is inserted; keys without text keep it.
            if (m_placeholder && !k->text().isEmpty())
                setPlaceholder(false);
            // Enter chooses only when exactly one row is shown; with more rows it falls through to
            // the box.
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && m_results->isVisible() &&
                m_results->topLevelItemCount() == 1) {
                choose(m_results->topLevelItem(0));
                return true;
            }
            if (k->key() == Qt::Key_Down && m_results->isVisible()) {
                // Down moves focus into the list on its first row, where Enter is handled by the
                // result-list branch below.
                m_results->setFocus();
                m_results->setCurrentItem(m_results->topLevelItem(0));
                return true;
            }
            break;
        }
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Down)
                break; // they act on the rows; searching again would bring a chosen list back
            // On release the box already holds the new text, so each other key runs the search
            // again; with the placeholder showing, the empty search hides the list.
            const QString text = m_box->text();
            m_clear->setVisible(!m_placeholder && !text.isEmpty());
            search(m_placeholder ? QString() : text);
            break;
        }
        default:
            break;
        }
    } else if (watched == m_results && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        // Enter inside the list chooses the current row and is consumed.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            choose(m_results->currentItem());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace qor
