// SPDX-License-Identifier: GPL-3.0-or-later
#include "directory/ui/linkmandialog.h"

#include "widgets/builders.h"
#include "widgets/gradientheader.h"
#include "widgets/msgdlg.h"
#include "widgets/theme.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QToolButton>
#include <QTreeWidget>

namespace qor {

namespace {

// These two labels are both what the number list shows and what accept reads back as the region. A
// row's region therefore survives only through these exact strings.
const QString kLocal = QStringLiteral("本地");
const QString kOutside = QStringLiteral("外地");
// QPlainTextEdit has no length limit of its own, so the memo limit is enforced on every text
// change below.
constexpr int kMemoChars = 200;
// The picker's lowest date stands for "no birthday" and shows as blank.
const QDate kNoBirthday(1752, 9, 14);

// Builds an editable combo box with the given groups as choices. Typed names are cut to 20
// characters; the preset items are not shortened.
QComboBox *groupBox(QWidget *parent, const char *name, const QStringList &items)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1StringView(name));
    box->setEditable(true);
    box->addItems(items);
    box->lineEdit()->setMaxLength(20);
    return box;
}

} // namespace

// The constructor builds every editor, lays them out as a form, and calls load to fill them from
// Record. accept writes the edited values back into Record.
TfrmLinkman::TfrmLinkman(bool adding, const TLinkManInfo &record, const QStringList &bigGroups,
                         const QStringList &smallGroups, QWidget *parent)
    : QDialog(parent, dialogFlags()), Record(record)
{
    setObjectName(QStringLiteral("frmLinkman"));
    setWindowTitle(adding ? QStringLiteral("添加联系人") : QStringLiteral("编辑联系人"));
    setModal(true);

    edtName = new QLineEdit(this);
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setMaxLength(20);
    dedtBirthday = new QDateEdit(this);
    dedtBirthday->setObjectName(QStringLiteral("dedtBirthday"));
    dedtBirthday->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dedtBirthday->setMinimumDate(kNoBirthday);
    // The special value text is shown for the minimum date, so kNoBirthday appears as a blank.
    dedtBirthday->setSpecialValueText(QStringLiteral(" "));
    dedtBirthday->setDate(kNoBirthday);
    dedtBirthday->setCalendarPopup(true);
    // Without a birthday the calendar opens on this month, not on the blank date's.
    dedtBirthday->calendarWidget()->installEventFilter(this);

    edtAddNumber = new QLineEdit(this);
    edtAddNumber->setObjectName(QStringLiteral("edtAddNumber"));
    edtAddNumber->setMaxLength(20);
    // Digits only, whether typed or pasted.
    edtAddNumber->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    // The event filter catches Return and Enter here to add a number or finish an edit, so those
    // keys never reach the dialog.
    edtAddNumber->installEventFilter(this);
    CheckBox = new QCheckBox(QStringLiteral("外地号码"), this);
    CheckBox->setObjectName(QStringLiteral("CheckBox"));
    btnAdd = toolButton(this, "btnAdd", QStringLiteral("添加"), QStringLiteral("添加号码"));
    btnEdit = toolButton(this, "btnEdit", QStringLiteral("修改"), QStringLiteral("修改号码"));
    // Only one of the add and edit buttons shows at a time; the edit button shows only while a row
    // is being edited.
    btnEdit->hide();
    connect(btnAdd, &QToolButton::clicked, this, &TfrmLinkman::btnAddClick);
    connect(btnEdit, &QToolButton::clicked, this, &TfrmLinkman::btnEditClick);

    lvNumberList = new QTreeWidget(this);
    lvNumberList->setObjectName(QStringLiteral("lvNumberList"));
    lvNumberList->setRootIsDecorated(false);
    lvNumberList->setHeaderLabels({QStringLiteral("号码"), QStringLiteral("地域")});
    lvNumberList->setColumnWidth(0, 100);
    lvNumberList->setColumnWidth(1, 40);
    lvNumberList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvNumberList->setContextMenuPolicy(Qt::CustomContextMenu);
    // The event filter catches Delete here and removes the selected rows.
    lvNumberList->installEventFilter(this);
    PaintGradientHeader(lvNumberList);
    connect(lvNumberList, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem *row) { startEditing(row); });
    connect(lvNumberList, &QWidget::customContextMenuRequested, this, &TfrmLinkman::showNumberMenu);

    cbbSex = new QComboBox(this);
    cbbSex->setObjectName(QStringLiteral("cbbSex"));
    // The empty first item means no sex was given.
    cbbSex->addItems({QString(), QStringLiteral("女"), QStringLiteral("男")});
    cbbGroup = groupBox(this, "cbbGroup", bigGroups);
    cbbGroup2 = groupBox(this, "cbbGroup2", smallGroups);
    edtEMail = new QLineEdit(this);
    edtEMail->setObjectName(QStringLiteral("edtEMail"));
    edtEMail->setMaxLength(40);
    cxMemo = new QPlainTextEdit(this);
    cxMemo->setObjectName(QStringLiteral("cxMemo"));
    cxMemo->setFixedHeight(60);
    // Typing or pasting past the limit cuts the text to 200 characters and puts the cursor back
    // where it was, clamped to the end; a cursor at 205 after a paste ends at 200. setPlainText
    // fires textChanged again, but the text is then within the limit, so nothing more happens.
    connect(cxMemo, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = cxMemo->toPlainText();
        if (text.size() > kMemoChars) {
            QTextCursor c = cxMemo->textCursor();
            const int at = std::min<int>(c.position(), kMemoChars);
            cxMemo->setPlainText(text.left(kMemoChars));
            c.setPosition(at);
            cxMemo->setTextCursor(c);
        }
    });

    auto *numberRow = new QHBoxLayout;
    numberRow->addWidget(edtAddNumber, 1);
    numberRow->addWidget(CheckBox);
    numberRow->addWidget(btnAdd);
    numberRow->addWidget(btnEdit);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("姓名"), edtName);
    form->addRow(QStringLiteral("生日"), dedtBirthday);
    form->addRow(QStringLiteral("电话"), numberRow);
    form->addRow(QString(), lvNumberList);
    form->addRow(QStringLiteral("性别"), cbbSex);
    form->addRow(QStringLiteral("大组"), cbbGroup);
    form->addRow(QStringLiteral("小组"), cbbGroup2);
    form->addRow(QStringLiteral("邮箱"), edtEMail);
    form->addRow(QStringLiteral("备注"), cxMemo);
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *btnOK = buttons->addButton(QStringLiteral("确定"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    // With auto-default off on both buttons, Return in an editor does not press either of them.
    btnOK->setAutoDefault(false);
    QPushButton *btnCancel = buttons->addButton(QStringLiteral("取消"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    connect(buttons, &QDialogButtonBox::accepted, this, &TfrmLinkman::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TfrmLinkman::reject);
    auto *root = new QVBoxLayout(this);
    root->addLayout(form);
    root->addWidget(buttons);
    theme::applyDialogColours(this);
    load();
}

void TfrmLinkman::load()
{
    // The number editor and the list are reset before filling, so load can run again on the same
    // dialog.
    edtAddNumber->clear();
    CheckBox->setChecked(false);
    lvNumberList->clear();
    edtName->setText(Record.name);
    // findText returns -1 for a sex that is not one of the items; taking the maximum with 0
    // selects the empty item.
    cbbSex->setCurrentIndex(std::max(0, cbbSex->findText(Record.sex)));
    cbbGroup->setEditText(Record.group);
    cbbGroup2->setEditText(Record.subGroup);
    edtEMail->setText(Record.email);
    cxMemo->setPlainText(Record.remark);
    // A birthday that does not read as a date shows blank and is kept unless one is picked.
    const QDate birthday = QDate::fromString(Record.birthday, QStringLiteral("yyyy-MM-dd"));
    dedtBirthday->setDate(birthday.isValid() ? birthday : kNoBirthday);
    // A list of one element is a number without its region: it waits in the
    // edit box to be added.
    const QStringList parts = Record.phones.split(u',');
    // Splitting an empty string gives one empty element, so a record with no phones leaves both
    // the edit box and the list empty.
    if (parts.size() == 1) {
        edtAddNumber->setText(parts.first());
        return;
    }
    for (const TPhoneNumber &n : splitPhoneList(Record.phones))
        new QTreeWidgetItem(lvNumberList, {n.number, n.region != 0 ? kOutside : kLocal});
}

bool TfrmLinkman::eventFilter(QObject *watched, QEvent *event)
{
    // Three cases are handled. A calendar shown while no birthday is set jumps to the current
    // month. Return or Enter in the number box adds or commits a number. Delete in the list
    // removes rows. Every other event goes to the base class.
    if (event->type() == QEvent::Show && watched == dedtBirthday->calendarWidget() &&
        dedtBirthday->date() == kNoBirthday) {
        const QDate today = QDate::currentDate();
        dedtBirthday->calendarWidget()->setCurrentPage(today.year(), today.month());
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == edtAddNumber && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            // While a row is being edited, Return commits the edit; otherwise it adds a new
            // number.
            m_editing ? btnEditClick() : btnAddClick();
            return true;
        }
        if (watched == lvNumberList && key->key() == Qt::Key_Delete) {
            deleteRows(lvNumberList->selectedItems());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmLinkman::btnAddClick()
{
    // Blank or space-only input adds nothing, but the box and checkbox are still reset.
    const QString number = edtAddNumber->text().trimmed();
    if (!number.isEmpty())
        new QTreeWidgetItem(lvNumberList, {number, CheckBox->isChecked() ? kOutside : kLocal});
    edtAddNumber->clear();
    CheckBox->setChecked(false);
}

void TfrmLinkman::startEditing(QTreeWidgetItem *row)
{
    // The row's number and region go into the editor, and the add button is swapped for the edit
    // button until btnEditClick runs.
    if (!row)
        return;
    m_editing = row;
    edtAddNumber->setText(row->text(0));
    CheckBox->setChecked(row->text(1) == kOutside);
    btnAdd->hide();
    btnEdit->show();
    edtAddNumber->setFocus();
}

void TfrmLinkman::btnEditClick()
{
    // The edited text is trimmed and written as it stands. With no row being edited, only the
    // editor and the buttons are reset.
    if (m_editing) {
        m_editing->setText(0, edtAddNumber->text().trimmed());
        m_editing->setText(1, CheckBox->isChecked() ? kOutside : kLocal);
    }
    m_editing = nullptr;
    edtAddNumber->clear();
    CheckBox->setChecked(false);
    btnEdit->hide();
    btnAdd->show();
}

void TfrmLinkman::deleteRows(const QList<QTreeWidgetItem *> &rows)
{
    // Deletion is refused while a row is being edited, so m_editing can never point to a deleted
    // item.
    if (m_editing)
        return;
    qDeleteAll(rows);
}

void TfrmLinkman::showNumberMenu(const QPoint &pos)
{
    QMenu menu(this);
    QAction *remove = menu.addAction(QStringLiteral("删除"));
    remove->setObjectName(QStringLiteral("N1"));
    QAction *edit = menu.addAction(QStringLiteral("编辑"));
    edit->setObjectName(QStringLiteral("N2"));
    // itemAt returns null over empty space. Both actions are then disabled, so deleteRows and
    // startEditing are only reached with a real row.
    QTreeWidgetItem *row = lvNumberList->itemAt(pos);
    remove->setEnabled(row);
    edit->setEnabled(row);
    QAction *chosen = menu.exec(lvNumberList->viewport()->mapToGlobal(pos));
    if (chosen == remove)
        deleteRows({row});
    else if (chosen == edit)
        startEditing(row);
}

void TfrmLinkman::accept()
{
    // A name that is not blank and at least one listed number are required. A number still waiting
    // in the edit box does not count. On failure, focus moves to the field at fault and the dialog
    // stays open.
    if (edtName->text().trimmed().isEmpty()) {
        ShowMessageBox(QStringLiteral("联系人姓名不能为空！"), QStringLiteral("提示"), IconInformation, ButtonsOk);
        edtName->setFocus();
        return;
    }
    if (lvNumberList->topLevelItemCount() == 0) {
        ShowMessageBox(QStringLiteral("联系电话不能为空！"), QStringLiteral("提示"), IconInformation, ButtonsOk);
        edtAddNumber->setFocus();
        return;
    }
    Record.name = edtName->text();
    // A picked date is stored. A blank picker clears a stored birthday that parses as a date. A
    // stored value that does not parse, such as "1990-02-30", is kept as it is.
    if (dedtBirthday->date() != kNoBirthday)
        Record.birthday = dedtBirthday->date().toString(QStringLiteral("yyyy-MM-dd"));
    else if (QDate::fromString(Record.birthday, QStringLiteral("yyyy-MM-dd")).isValid())
        Record.birthday.clear();
    Record.sex = cbbSex->currentText();
    Record.group = cbbGroup->currentText();
    Record.subGroup = cbbGroup2->currentText();
    Record.remark = cxMemo->toPlainText();
    Record.email = edtEMail->text();
    QList<TPhoneNumber> numbers;
    for (int i = 0; i < lvNumberList->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *row = lvNumberList->topLevelItem(i);
        // Outside is stored as region 1 and local as 0, which matches load's nonzero test.
        numbers.append({row->text(0), row->text(1) == kOutside ? 1 : 0});
    }
    Record.phones = joinPhoneList(numbers);
    // Record is fully written before the dialog closes with Accepted.
    QDialog::accept();
}

} // namespace qor
