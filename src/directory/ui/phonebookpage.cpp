// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/ui/phonebookpage.h"

#include "directory/core/directory.h"
#include "directory/ui/directorydialogs.h"
#include "directory/ui/importstatus.h"
#include "directory/ui/linkmandialog.h"

#include <QContextMenuEvent>
#include <QDate>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace qor {

namespace {

// Each tree level with its picture, without wrapping the book's model.
class LevelIcons : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // Calls the base first so the model's text and state fill the option, then adds the picture
    // for the node's LevelRole value on top; a value outside 0–3 leaves the option without a
    // decoration.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // A function-local static, so the four icons are loaded once, at the first paint, and
        // shared by every LevelIcons instance.
        static const QIcon icons[] = {
            QIcon(QStringLiteral(":/icons/directory/0.png")), QIcon(QStringLiteral(":/icons/directory/1.png")),
            QIcon(QStringLiteral(":/icons/directory/2.png")), QIcon(QStringLiteral(":/icons/directory/3.png"))};
        const int level = index.data(TPhoneBook::LevelRole).toInt();
        if (level >= 0 && level < 4) {
            option->icon = icons[level];
            option->features |= QStyleOptionViewItem::HasDecoration;
            option->decorationSize = QSize(16, 16);
        }
    }
};

// The object name is how menuAt later finds the action with findChild to show or hide it, so each
// name given here must match the one used there.
QAction *menuItem(QMenu *menu, const char *name, const QString &text)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1StringView(name));
    return a;
}

} // namespace

// The tree shows the directory's phone book model directly, with no edit triggers, so the only
// changes go through the menu, the contact dialog and import.
TPhoneBookPage::TPhoneBookPage(TDirectory &directory, QWidget *parent) : QWidget(parent), m_directory(directory)
{
    setObjectName(QStringLiteral("frmPhoneBook"));
    tvMyPhoneBook = new QTreeView(this);
    tvMyPhoneBook->setObjectName(QStringLiteral("tvMyPhoneBook"));
    tvMyPhoneBook->setHeaderHidden(true);
    tvMyPhoneBook->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvMyPhoneBook->setModel(&directory.phoneBook());
    tvMyPhoneBook->setItemDelegate(new LevelIcons(tvMyPhoneBook));
    tvMyPhoneBook->setContextMenuPolicy(Qt::CustomContextMenu);
    // Mouse presses reach the viewport, not the view, so the filter sits there to record the
    // pressed node in m_pressed.
    tvMyPhoneBook->viewport()->installEventFilter(this);
    // menuAt returns null on a number node, and then no menu pops up.
    connect(tvMyPhoneBook, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        if (QMenu *menu = menuAt(pos))
            menu->popup(tvMyPhoneBook->viewport()->mapToGlobal(pos));
    });
    connect(tvMyPhoneBook, &QTreeView::doubleClicked, this, [this](const QModelIndex &index) {
        if (m_directory.phoneBook().level(index) == TPhoneBook::Contact)
            EditLinkmanClick();
    });

    // The menu is built once; menuAt shows or hides its entries for each request.
    pmPhoneBook = new QMenu(this);
    pmPhoneBook->setObjectName(QStringLiteral("pmPhoneBook"));
    connect(menuItem(pmPhoneBook, "AddLinkman", QStringLiteral("添加联系人")), &QAction::triggered, this,
            &TPhoneBookPage::AddLinkmanClick);
    connect(menuItem(pmPhoneBook, "EditLinkman", QStringLiteral("编辑联系人")), &QAction::triggered, this,
            &TPhoneBookPage::EditLinkmanClick);
    connect(menuItem(pmPhoneBook, "DelLinkman", QStringLiteral("删除联系人")), &QAction::triggered, this,
            &TPhoneBookPage::DelLinkmanClick);
    connect(menuItem(pmPhoneBook, "ImportLinkman", QStringLiteral("导入联系人")), &QAction::triggered, this,
            &TPhoneBookPage::ImportLinkmanClick);
    connect(menuItem(pmPhoneBook, "ExportLinkman", QStringLiteral("导出联系人")), &QAction::triggered, this,
            &TPhoneBookPage::ExportLinkmanClick);
    connect(menuItem(pmPhoneBook, "nDelGroup", QStringLiteral("删除组")), &QAction::triggered, this,
            &TPhoneBookPage::nDelGroupClick);
    pmPhoneBook->addSeparator()->setObjectName(QStringLiteral("N40"));
    connect(menuItem(pmPhoneBook, "N41", QStringLiteral("联系人模板")), &QAction::triggered, this,
            &TPhoneBookPage::N41Click);

    // The import status widget sits under the tree in the same layout.
    m_importStatus = new TImportStatus(directory, TDirectoryImport::Contacts, this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(tvMyPhoneBook);
    layout->addWidget(m_importStatus);
}

bool TPhoneBookPage::eventFilter(QObject *watched, QEvent *event)
{
    // A press on blank space stores an invalid index, which ExportLinkmanClick then passes on as
    // its scope.
    if (watched == tvMyPhoneBook->viewport() && event->type() == QEvent::MouseButtonPress)
        m_pressed = tvMyPhoneBook->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint());
    return QWidget::eventFilter(watched, event);
}

// Also sets m_pressed, so an export chosen from this menu covers the node it was opened on, even
// when menuAt is called with no mouse press. For example, a group shows Add, Import, Export and
// delete group; a contact shows Add, Edit and Delete; blank space shows Add, Import and Export.
QMenu *TPhoneBookPage::menuAt(const QPoint &pos)
{
    const QModelIndex index = tvMyPhoneBook->indexAt(pos);
    m_pressed = index;
    if (index.isValid())
        tvMyPhoneBook->setCurrentIndex(index);
    else
        tvMyPhoneBook->clearSelection();
    const bool blank = !index.isValid();
    // level() is also asked about an invalid index; every later test checks blank first, so its
    // answer then does not matter.
    const TPhoneBook::Level level = m_directory.phoneBook().level(index);
    if (!blank && level == TPhoneBook::Number)
        return nullptr;
    const bool group = !blank && (level == TPhoneBook::BigGroup || level == TPhoneBook::SmallGroup);
    const bool contact = !blank && level == TPhoneBook::Contact;
    const auto show = [this](const char *name, bool visible) {
        pmPhoneBook->findChild<QAction *>(QLatin1StringView(name))->setVisible(visible);
    };
    show("AddLinkman", true);
    show("EditLinkman", contact);
    show("DelLinkman", contact);
    show("ImportLinkman", blank || group);
    // Import stays visible but is greyed out while an import is running.
    pmPhoneBook->findChild<QAction *>(QStringLiteral("ImportLinkman"))->setEnabled(!m_directory.importRunning());
    show("ExportLinkman", blank || group);
    show("nDelGroup", group);
    return pmPhoneBook;
}

void TPhoneBookPage::AddLinkmanClick()
{
    editContact(true);
}

void TPhoneBookPage::EditLinkmanClick()
{
    // The menu action checks again, because the current node may not be a contact when this is
    // reached by a path other than a double-click.
    if (m_directory.phoneBook().level(tvMyPhoneBook->currentIndex()) == TPhoneBook::Contact)
        editContact(false);
}

// For an add, the group fields are filled from the selected node; for an edit, the node's record
// is copied, and nothing happens if it has none. The dialog runs modally, and on Cancel nothing
// changes.
void TPhoneBookPage::editContact(bool adding)
{
    TPhoneBook &book = m_directory.phoneBook();
    const QModelIndex selected = tvMyPhoneBook->currentIndex();
    TLinkManInfo record;
    if (adding) {
        std::tie(record.group, record.subGroup) = book.presetGroups(selected);
    } else {
        const std::optional<TLinkManInfo> current = book.record(selected);
        if (!current)
            return;
        record = *current;
    }
    TfrmLinkman dialog(adding, record, book.bigGroups(), book.smallGroups(), window());
    if (dialog.exec() != QDialog::Accepted)
        return;
    TLinkManInfo entered = dialog.Record;
    if (adding) {
        // record() gives no value when no contact has that name, and then the plain add below
        // runs.
        const std::optional<TLinkManInfo> same = book.record(book.findContactByName(entered.name));
        // Only a contact with the same name, group and subgroup counts as the same. When the
        // question returns false, the entry is merged into that existing contact instead of being
        // added.
        if (same && same->subGroup == entered.subGroup && same->group == entered.group &&
            !askDirectoryQuestion(entered.name + QStringLiteral(" 已存在于联系人列表中，添加或修改？") + QChar(u'\r') +
                                  QStringLiteral("选择“确定”为添加，“取消”为修改！"))) {
            const bool merged = m_directory.MergeLinkman(same->empId, entered);
            showDirectoryHint(merged ? QStringLiteral("联系人修改成功！") : QStringLiteral("联系人修改失败！"));
            // After a merge, the existing contact's node is expanded, not selected.
            tvMyPhoneBook->expand(book.contactIndex(same->empId));
            return;
        }
        const bool added = m_directory.AddLinkman(entered);
        showDirectoryHint(added ? QStringLiteral("联系人添加成功！") : QStringLiteral("联系人添加失败！"));
        if (!added)
            return;
    } else {
        const bool edited = m_directory.EditLinkman(entered);
        showDirectoryHint(edited ? QStringLiteral("联系人修改成功！") : QStringLiteral("联系人修改失败！"));
        if (!edited)
            return;
    }
    // Runs only after a successful add or edit; selectContact does nothing when no node has this
    // id.
    selectContact(entered.empId);
}

void TPhoneBookPage::selectContact(int empId)
{
    // An unknown id gives an invalid index, and the view is left as it is.
    const QModelIndex index = m_directory.phoneBook().contactIndex(empId);
    if (!index.isValid())
        return;
    tvMyPhoneBook->setCurrentIndex(index);
    tvMyPhoneBook->expand(index);
    tvMyPhoneBook->scrollTo(index);
}

void TPhoneBookPage::DelLinkmanClick()
{
    TPhoneBook &book = m_directory.phoneBook();
    // A node with no record (a group, a number or blank space) gives no value, and no question is
    // asked.
    const std::optional<TLinkManInfo> contact = book.record(tvMyPhoneBook->currentIndex());
    if (!contact || !askDirectoryQuestion(QStringLiteral("确定删除联系人‘%1’？").arg(contact->name)))
        return;
    showDirectoryHint(m_directory.DeleteLinkman(contact->empId)
                          ? QStringLiteral("联系人‘%1’删除成功！").arg(contact->name)
                          : QStringLiteral("联系人‘%1’删除失败！").arg(contact->name));
}

void TPhoneBookPage::nDelGroupClick()
{
    const QModelIndex group = tvMyPhoneBook->currentIndex();
    const TPhoneBook::Level level = m_directory.phoneBook().level(group);
    // Only big and small group nodes can be deleted here; the question's wording differs between
    // the two levels.
    if (!group.isValid() || (level != TPhoneBook::BigGroup && level != TPhoneBook::SmallGroup))
        return;
    const QString name = group.data().toString();
    const QString question = level == TPhoneBook::BigGroup ? QStringLiteral("确定删除‘%1’组及所有联系人？")
                                                           : QStringLiteral("确定删除‘%1’组及下属所有联系人？");
    if (!askDirectoryQuestion(question.arg(name)))
        return;
    showDirectoryHint(m_directory.DeleteGroup(group) ? QStringLiteral("‘%1’组及下属所有联系人删除成功！").arg(name)
                                                     : QStringLiteral("‘%1’组及下属所有联系人删除失败！").arg(name));
}

void TPhoneBookPage::ImportLinkmanClick()
{
    const QString path = chooseSpreadsheetToOpen(window());
    // A path that is empty or only whitespace is treated as a cancelled choice.
    if (path.trimmed().isEmpty())
        return;
    m_importStatus->start(path);
}

void TPhoneBookPage::ExportLinkmanClick()
{
    // Uses the last pressed node, not the current index; the persistent index follows the node if
    // the model changes while the file dialog is open.
    const QModelIndex scope = m_pressed;
    if (!m_directory.phoneBook().exportScope(scope))
        return; // a contact or a number: nothing to export
    const std::optional<TSpreadsheetChoice> choice =
        chooseSpreadsheetToSave(window(), m_directory.proposedContactExportName(scope, QDate::currentDate()));
    if (!choice)
        return;
    const QString path = TDirectory::contactExportPath(choice->path, choice->xlsxFilter);
    // The export runs under a busy cursor, and its result message is shown as a notice.
    showDirectoryNotice(withBusyCursor([&] { return m_directory.ExportLinkmen(path, scope); }));
}

void TPhoneBookPage::N41Click()
{
    // Saves the contact template through the shared directory template helper.
    saveDirectoryTemplate(window(), TDirectoryTemplate::Linkman);
}

} // namespace qor
