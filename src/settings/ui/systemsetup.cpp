// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ui/systemsetup.h"

#include "common/datafolders.h"
#include "peers/core/owncard.h"
#include "peers/core/peerrecords.h"
#include "peers/core/roster.h"
#include "session/qorclient.h"
#include "settings/ui/autostart.h"
#include "settings/ui/hotkeycode.h"
#include "store/dmoperate.h"
#include "store/sysinfo.h"
#include "widgets/builders.h"
#include "widgets/headimages.h"
#include "widgets/msgdlg.h"
#include "widgets/textlimit.h"
#include "widgets/theme.h"
#include "widgets/windowfocus.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <set>

namespace qor {

namespace {

// The order sets the bit of each hobby in UserLike: item i is bit 1 << i. Reordering the list
// would change the meaning of stored cards.
const QStringList &hobbies()
{
    static const QStringList h{QStringLiteral("旅游购物"), QStringLiteral("影视音乐"), QStringLiteral("IT数码"),
                               QStringLiteral("读书休闲"), QStringLiteral("名车鉴赏"), QStringLiteral("体育运动"),
                               QStringLiteral("家居装饰"), QStringLiteral("其他")};
    return h;
}

const QString kPictureFilter =
    QStringLiteral("All (*.jpg *.bmp *.png);;JPEG Image File (*.jpg);;Bitmaps (*.bmp);;PNG graphics (*.png)");

// QLabel has no clicked signal, so these labels act as links through the dialog's eventFilter.
QLabel *link(QWidget *parent, const char *name, const QString &text)
{
    QLabel *l = plainLabel(parent, name, text);
    l->setCursor(Qt::PointingHandCursor);
    QFont f = l->font();
    f.setUnderline(true);
    l->setFont(f);
    l->setStyleSheet(QStringLiteral("color: blue;"));
    return l;
}

// The aspect ratio is ignored, so a picture that is not square is stretched to a square.
QImage scaledTo(const QImage &image, int size)
{
    return image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

} // namespace

// The fields stay empty here; FormShow fills them each time the dialog is shown by the program.
TfrmSystemSetup::TfrmSystemSetup(TQorClient &client, THeadImages &heads, const QString &program, QWidget *parent)
    : QDialog(parent, dialogFlags(DialogFrame::OwnTaskButton)), m_client(client), m_heads(heads), m_program(program)
{
    setObjectName(QStringLiteral("frmSystemSetup"));
    trackWindowOrder();
    setWindowTitle(QStringLiteral("系统设置"));

    // Page buttons on the left, one down at a time.
    auto *side = new QVBoxLayout;
    btn4 = toolButton(this, "btn4", QStringLiteral("个人资料"), QStringLiteral("个人资料"));
    btn5 = toolButton(this, "btn5", QStringLiteral("个人形象照片"), QStringLiteral("个人形象照片"));
    btn1 = toolButton(this, "btn1", QStringLiteral("系统设置"), QStringLiteral("系统设置"));
    // With auto-exclusive buttons, checking one unchecks the others; showPage checks the button
    // that matches its page.
    for (QToolButton *b : {btn4, btn5, btn1}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setFixedWidth(96);
        side->addWidget(b);
    }
    side->addStretch(1);
    m_pages = new QStackedWidget(this);
    m_pages->setObjectName(QStringLiteral("pcSetup"));

    // Own card.
    auto *self = new QWidget;
    self->setObjectName(QStringLiteral("nbSelfBasic"));
    edtName = gbkLineEdit(self, "edtName", kNameBytes);
    cbbSex = new QComboBox(self);
    cbbSex->setObjectName(QStringLiteral("cbbSex"));
    // The item index is UserGender + 1, so the empty item stands for -1, 女 for 0 and 男 for 1.
    cbbSex->addItems({QString(), QStringLiteral("女"), QStringLiteral("男")});
    dedtBrith = new QDateEdit(QDate::currentDate(), self);
    dedtBrith->setObjectName(QStringLiteral("dedtBrith"));
    dedtBrith->setCalendarPopup(true);
    dedtBrith->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    cbbDepartment = new QComboBox(self);
    cbbDepartment->setObjectName(QStringLiteral("cbbDepartment"));
    cbbDepartment->setEditable(true);
    limitGbkBytes(cbbDepartment->lineEdit(), kNameBytes);
    cbbHead = new QComboBox(self);
    cbbHead->setObjectName(QStringLiteral("cbbHead"));
    cbbHead->setIconSize(QSize(40, 40));
    // Built-in heads sit at index n - kFirstHead. A custom head is added after them at
    // kCustomItem.
    for (int n = kFirstHead; n <= kLastHead; ++n)
        cbbHead->addItem(QIcon(m_heads.large(n)), QString());
    Label11 = link(self, "Label11", QStringLiteral("上传头像"));
    mmDepict = gbkMemo(self, "mmDepict", kSignBytes);
    mmDepict->setFixedHeight(48);
    edtHomePhone = gbkLineEdit(self, "edtHomePhone", kNameBytes);
    edtOfficePhoto = gbkLineEdit(self, "edtOfficePhoto", kNameBytes);
    edtSim = gbkLineEdit(self, "edtSim", kNameBytes);
    edtFax = gbkLineEdit(self, "edtFax", kNameBytes);
    edtMail = gbkLineEdit(self, "edtMail", kPCNameBytes);
    mmMemo = memo(self, "mmMemo", 100);
    mmMemo->setFixedHeight(48);
    lstLove = new QListWidget(self);
    lstLove->setObjectName(QStringLiteral("lstLove"));
    for (const QString &h : hobbies()) {
        auto *item = new QListWidgetItem(h, lstLove);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // The list is hidden but still loaded and saved, so the UserLike bits of the card are kept.
    lstLove->hide();
    auto *headRow = new QHBoxLayout;
    headRow->addWidget(cbbHead);
    headRow->addWidget(Label11);
    headRow->addStretch(1);
    auto *card = new QFormLayout(self);
    card->addRow(QStringLiteral("姓名"), edtName);
    card->addRow(QStringLiteral("性别"), cbbSex);
    card->addRow(QStringLiteral("出生年月"), dedtBrith);
    card->addRow(QStringLiteral("部门"), cbbDepartment);
    card->addRow(QStringLiteral("头像"), headRow);
    card->addRow(QStringLiteral("个性签名"), mmDepict);
    card->addRow(QStringLiteral("家庭电话"), edtHomePhone);
    card->addRow(QStringLiteral("办公电话"), edtOfficePhoto);
    card->addRow(QStringLiteral("手机"), edtSim);
    card->addRow(QStringLiteral("传真"), edtFax);
    card->addRow(QStringLiteral("邮箱地址"), edtMail);
    card->addRow(QStringLiteral("备注"), mmMemo);

    // Photo.
    auto *photo = new QWidget;
    photo->setObjectName(QStringLiteral("nbSelfPhoto"));
    auto *frame = new QGroupBox(QStringLiteral("个人形象照片"), photo);
    Image1 = plainLabel(frame, "Image1");
    Image1->setFixedSize(128, 128);
    Image1->setFrameShape(QFrame::Box);
    Label8 = link(photo, "Label8", QStringLiteral("上传照片"));
    Label12 = link(photo, "Label12", QStringLiteral("清除照片"));
    (new QVBoxLayout(frame))->addWidget(Image1);
    auto *photoLayout = new QVBoxLayout(photo);
    photoLayout->addWidget(plainLabel(photo, nullptr, QStringLiteral("个人形象照片选择")));
    photoLayout->addWidget(frame, 0, Qt::AlignLeft);
    auto *photoLinks = new QHBoxLayout;
    photoLinks->addWidget(Label8);
    photoLinks->addWidget(Label12);
    photoLinks->addStretch(1);
    photoLayout->addLayout(photoLinks);
    photoLayout->addStretch(1);

    // System settings.
    auto *sys = new QWidget;
    sys->setObjectName(QStringLiteral("nbSysBasic"));
    auto check = [sys](const char *name, const QString &text) {
        auto *c = new QCheckBox(text, sys);
        c->setObjectName(QLatin1String(name));
        return c;
    };
    cbAutoRun = check("cbAutoRun", QStringLiteral("开机自动运行此程序"));
    cbRunMin = check("cbRunMin", QStringLiteral("启动时自动最小化"));
    cbAllUp = check("cbAllUp", QStringLiteral("主面板总是位于最上方（下次运行有效）"));
    cbCloseMin = check("cbCloseMin", QStringLiteral("关闭按钮退出程序"));
    // This box is hidden, but its value is still loaded and saved.
    cbCloseMin->hide();
    cbGlint = check("cbGlint", QStringLiteral("允许闪屏振动"));
    cbPopuMsg = check("cbPopuMsg", QStringLiteral("消息冒屏提醒"));
    cbNoteOnline = check("cbNoteOnline", QStringLiteral("上下线通知"));
    edtShowTime = lineEdit(sys, "edtShowTime", 2);
    edtShowTime->setFixedWidth(40);
    edtMsgHotKey = new QKeySequenceEdit(sys);
    edtMsgHotKey->setObjectName(QStringLiteral("edtMsgHotKey"));
    edtCopyfrmHotKey = new QKeySequenceEdit(sys);
    edtCopyfrmHotKey->setObjectName(QStringLiteral("edtCopyfrmHotKey"));
    auto section = [sys](const QString &title) {
        auto *box = new QGroupBox(title, sys);
        return std::pair{box, new QVBoxLayout(box)};
    };
    auto [basic, basicLayout] = section(QStringLiteral("基础设置"));
    for (QCheckBox *c : {cbAutoRun, cbRunMin, cbAllUp, cbCloseMin})
        basicLayout->addWidget(c);
    auto [notices, noticeLayout] = section(QStringLiteral("消息设置"));
    noticeLayout->addWidget(cbGlint);
    noticeLayout->addWidget(cbPopuMsg);
    noticeLayout->addWidget(cbNoteOnline);
    auto *timeRow = new QHBoxLayout;
    timeRow->addWidget(plainLabel(sys, nullptr, QStringLiteral("提示显示时间(S)")));
    timeRow->addWidget(edtShowTime);
    timeRow->addStretch(1);
    noticeLayout->addLayout(timeRow);
    auto [keys, keyLayout] = section(QStringLiteral("热键设置"));
    keyLayout->addWidget(plainLabel(sys, nullptr, QStringLiteral("消息提取，打开窗口热键(下次运行有效)")));
    keyLayout->addWidget(edtMsgHotKey);
    keyLayout->addWidget(plainLabel(sys, nullptr, QStringLiteral("截屏热键(下次运行有效)")));
    keyLayout->addWidget(edtCopyfrmHotKey);
    auto *sysLayout = new QVBoxLayout(sys);
    sysLayout->addWidget(basic);
    sysLayout->addWidget(notices);
    sysLayout->addWidget(keys);
    sysLayout->addStretch(1);

    // These indices must match showPage, which maps 0 to btn1, 1 to btn4 and any other index to
    // btn5.
    m_pages->addWidget(sys);   // 0: btn1
    m_pages->addWidget(self);  // 1: btn4
    m_pages->addWidget(photo); // 2: btn5

    btnOK = pushButton(this, "btnOK", QStringLiteral("确定"));
    btnCancel = pushButton(this, "btnCancel", QStringLiteral("取消"));
    btnOK->setDefault(true);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    auto *body = new QHBoxLayout;
    body->addLayout(side);
    body->addWidget(m_pages, 1);
    auto *root = new QVBoxLayout(this);
    root->addLayout(body, 1);
    root->addLayout(bottom);
    resize(480, 520);

    connect(btn1, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(btn4, &QToolButton::clicked, this, [this] { showPage(1); });
    connect(btn5, &QToolButton::clicked, this, [this] { showPage(2); });
    connect(btnOK, &QPushButton::clicked, this, [this] { btnOKClick(); });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // AddCustomHead blocks this signal, so only a user's choice or a real index change reaches
    // cbbHeadChange.
    connect(cbbHead, &QComboBox::currentIndexChanged, this, &TfrmSystemSetup::cbbHeadChange);
    for (QLabel *l : {Label11, Label8, Label12})
        l->installEventFilter(this);
    showPage(1);
}

// Restores the dialog if it is minimized and brings it to the front, instead of QDialog's
// window-modal open.
void TfrmSystemSetup::open()
{
    showNormal();
    raise();
    activateWindow();
}

void TfrmSystemSetup::showPage(int index)
{
    m_pages->setCurrentIndex(index);
    QToolButton *down = index == 0 ? btn1 : index == 1 ? btn4 : btn5;
    down->setChecked(true);
}

void TfrmSystemSetup::done(int result)
{
    QDialog::done(result);
    // Runs after the dialog has closed, so focus passes on to the next window.
    ActivateNextWindow(this);
}

void TfrmSystemSetup::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    // Only shows started by the program reload the fields. Spontaneous shows, such as a restore by
    // the window system, keep any edits not yet saved.
    if (!e->spontaneous())
        FormShow();
}

bool TfrmSystemSetup::eventFilter(QObject *watched, QEvent *event)
{
    // A left-button release on one of the link labels acts as its click. The event is still passed
    // on.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        if (watched == Label11)
            Label11Click();
        else if (watched == Label8)
            Label8Click();
        else if (watched == Label12)
            Label12Click();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmSystemSetup::keyPressEvent(QKeyEvent *e)
{
    // Enter confirms from any field but the memos (they take new lines).
    if ((e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) && !qobject_cast<QPlainTextEdit *>(focusWidget())) {
        btnOKClick();
        return;
    }
    QDialog::keyPressEvent(e);
}

void TfrmSystemSetup::applyColours()
{
    setStyleSheet(
        QStringLiteral("#frmSystemSetup { background: %1; } #pcSetup { background: %2; }"
                       "QLineEdit, QComboBox, QPlainTextEdit, QDateEdit, QKeySequenceEdit { background: %2; }")
            .arg(theme::kFrame.name(), theme::kContent.name()));
}

void TfrmSystemSetup::FormShow()
{
    applyColours();
    // std::set sorts the departments and drops duplicates; blank ones are skipped. The list is
    // rebuilt on every show, so it follows the current roster.
    std::set<QString> departments;
    for (const TUserObject &u : m_client.roster().users())
        if (!u.card.UserGroup.trimmed().isEmpty())
            departments.insert(u.card.UserGroup);
    cbbDepartment->clear();
    for (const QString &d : departments)
        cbbDepartment->addItem(d);
    // Without an own card, the page fields keep their old contents, and btnOKClick saves only the
    // system settings.
    if (!m_client.roster().hasOwnCard())
        return;
    showPage(1);
    LoadOwnCard();
    LoadSettingsPage();
}

void TfrmSystemSetup::LoadOwnCard()
{
    const TUserCard &own = m_client.roster().ownCard();
    m_customHead = false;
    edtName->setText(own.UserName);
    cbbDepartment->setEditText(own.UserGroup);
    // An invalid birthday leaves the date edit as it was (today on the first show).
    if (own.UserBirthday.toDateTime().isValid())
        dedtBrith->setDate(own.UserBirthday.toDateTime().date());
    // Out-of-range genders are clamped. For example, -1 gives the empty item and 1 gives 男.
    cbbSex->setCurrentIndex(qBound(0, own.UserGender + 1, 2));
    bool number = false;
    const int head = own.UserHead.toInt(&number);
    // A non-numeric head falls back to the first item. qBound keeps the index among the built-in
    // heads, so a card with head kFirstHead + 2 selects item 2.
    const int item = number ? head - kFirstHead : 0;
    cbbHead->setCurrentIndex(qBound(0, item, kCustomItem - 1));
    // setCurrentIndex emits no signal when the index does not change, so this call makes sure the
    // custom state is reset and m_headIndex is set. The reset clears m_customHeadBase, which is
    // why it is set again on the next line.
    cbbHeadChange(cbbHead->currentIndex());
    m_customHeadBase = own.UserInHead;
    // A custom head whose file cannot be read leaves m_customHead false. Saving then clears
    // UserInHead and removes that name's files.
    if (!own.UserInHead.isEmpty()) {
        const QImage custom(paths::userHeadFolder() + own.UserInHead);
        if (!custom.isNull()) {
            AddCustomHead(custom);
            m_customHeadBase = own.UserInHead;
            m_customHead = true;
        }
    }
    mmDepict->setPlainText(own.UserSign);
    for (int i = 0; i < lstLove->count(); ++i)
        lstLove->item(i)->setCheckState(own.UserLike & (1 << i) ? Qt::Checked : Qt::Unchecked);
    mmMemo->setPlainText(m_client.roster().remark());
    m_photoFile = own.UserPhoto;
    // A photo file that cannot be read shows no picture, but m_photoFile keeps its name.
    m_photo = own.UserPhoto.isEmpty() ? QImage() : QImage(paths::userHeadFolder() + own.UserPhoto);
    Image1->setPixmap(m_photo.isNull() ? QPixmap() : QPixmap::fromImage(scaledTo(m_photo, 128)));
    edtHomePhone->setText(own.UserHomePhone);
    edtOfficePhoto->setText(own.UserOfficePhoto);
    edtSim->setText(own.UserSim);
    edtFax->setText(own.UserFax);
    edtMail->setText(own.UserMail);
}

void TfrmSystemSetup::LoadSettingsPage()
{
    cbAutoRun->setChecked(SysInfo.S_AutoRun);
    cbRunMin->setChecked(SysInfo.S_IsMinRun);
    cbAllUp->setChecked(SysInfo.S_IsOnTop);
    cbCloseMin->setChecked(SysInfo.S_IsCloseMin);
    cbGlint->setChecked(SysInfo.S_IsShake);
    cbPopuMsg->setChecked(SysInfo.S_PopMsg);
    cbNoteOnline->setChecked(SysInfo.S_LoginOutMsg);
    edtShowTime->setText(QString::number(SysInfo.S_PopKeepTime));
    edtMsgHotKey->setKeySequence(hotKeySequence(SysInfo.S_MsgHotKey));
    edtCopyfrmHotKey->setKeySequence(hotKeySequence(SysInfo.S_ScreenShot));
}

void TfrmSystemSetup::cbbHeadChange(int index)
{
    // The custom item and -1 (an emptied combo) are ignored, so selecting the custom head keeps
    // its state. Choosing a built-in head drops the custom item and its image.
    if (index < 0 || index >= kCustomItem)
        return;
    m_customHead = false;
    m_customHeadBase.clear();
    while (cbbHead->count() > kCustomItem)
        cbbHead->removeItem(kCustomItem);
    m_customImage = QImage();
    m_headIndex = index;
}

void TfrmSystemSetup::AddCustomHead(const QImage &image)
{
    // Blocked signals keep the removal, addition and selection below from reaching cbbHeadChange,
    // which would discard the custom head again.
    const QSignalBlocker quiet(cbbHead);
    while (cbbHead->count() > kCustomItem)
        cbbHead->removeItem(kCustomItem);
    // The 40-pixel copy is what SaveHeadFiles later writes at 40 and 20 pixels.
    m_customImage = scaledTo(image, 40);
    cbbHead->addItem(QIcon(QPixmap::fromImage(m_customImage)), QString());
    cbbHead->setCurrentIndex(kCustomItem);
}

// The name is prefix + macKey + three digits + ".bmp". It is drawn again while it equals inUse
// (ignoring case), so a new picture never takes the name the card still refers to. For example, a
// draw of 7 becomes "700", the same as a draw of 700.
QString TfrmSystemSetup::newPictureName(const QString &prefix, const QString &inUse) const
{
    QString name;
    do {
        // Three digits, padded on the right as the stored names always were.
        const QString digits =
            QString::number(QRandomGenerator::global()->bounded(1000)).leftJustified(3, QLatin1Char('0'));
        name = prefix + m_client.identity().macKey + digits + QStringLiteral(".bmp");
    } while (name.compare(inUse, Qt::CaseInsensitive) == 0);
    return name;
}

void TfrmSystemSetup::Label11Click()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), kPictureFilter);
    const QImage image(file);
    // A cancelled dialog gives an empty name, and an unreadable file gives a null image; both
    // leave the current head as it is.
    if (file.isEmpty() || image.isNull())
        return;
    AddCustomHead(image);
    m_customHead = true;
    // Prefix "0" is the 40-pixel head. SaveHeadFiles also writes the 20-pixel copy under "1" plus
    // the rest of this name.
    m_customHeadBase = newPictureName(QStringLiteral("0"), m_client.roster().ownCard().UserInHead);
}

void TfrmSystemSetup::Label8Click()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), kPictureFilter);
    const QImage image(file);
    if (file.isEmpty() || image.isNull())
        return;
    m_photo = image;
    Image1->setPixmap(QPixmap::fromImage(scaledTo(m_photo, 128)));
    // Prefix "2" is the 128-pixel photo. Nothing is written until OK.
    m_photoFile = newPictureName(QStringLiteral("2"), m_client.roster().ownCard().UserPhoto);
}

void TfrmSystemSetup::Label12Click()
{
    // Only the dialog's state is cleared. On OK, SaveHeadFiles sees the name differ from the
    // card's and removes the old file.
    m_photo = QImage();
    Image1->setPixmap(QPixmap());
    m_photoFile.clear();
}

bool TfrmSystemSetup::btnOKClick()
{
    // The time is checked only when a notice that uses it is on. Text that is not a number gives 0
    // and fails too. Returning false keeps the dialog open.
    if (edtShowTime->text().toInt() < kMinPopKeepTime && (cbNoteOnline->isChecked() || cbPopuMsg->isChecked())) {
        ShowMessageBox(QStringLiteral("提示显示时间不能小于3秒！"), QStringLiteral("提示"), IconInformation, ButtonsOk);
        showPage(0);
        edtShowTime->setFocus();
        return false;
    }
    if (m_client.roster().hasOwnCard()) {
        // The files are saved before the card because SaveHeadFiles compares against the names in
        // the card as it still is.
        SaveHeadFiles();
        SaveOwnCard();
    }
    SaveSettingsPage();
    accept();
    return true;
}

void TfrmSystemSetup::SaveHeadFiles()
{
    // Picture files that cannot be written leave the previous ones in effect.
    const QString folder = paths::userHeadFolder();
    const TUserCard &own = m_client.roster().ownCard();
    // Removes the name itself and, for each prefix, the prefix followed by the name without its
    // first character. For example, "0Kx.bmp" with {"1"} removes "0Kx.bmp" and "1Kx.bmp".
    const auto removeVariants = [&](const QString &name, const QStringList &prefixes) {
        if (name.isEmpty())
            return;
        QFile::remove(folder + name);
        for (const QString &p : prefixes)
            QFile::remove(folder + p + name.mid(1));
    };
    // A custom head is written only under a new name. When the name is the same as the card's, the
    // existing files stay.
    if (m_customHead && own.UserInHead != m_customHeadBase && !m_customImage.isNull()) {
        removeVariants(own.UserInHead, {QStringLiteral("1")});
        QDir().mkpath(folder);
        scaledTo(m_customImage, 40).save(folder + m_customHeadBase, "BMP");
        scaledTo(m_customImage, 20).save(folder + QStringLiteral("1") + m_customHeadBase.mid(1), "BMP");
    } else if (!m_customHead) {
        removeVariants(own.UserInHead, {QStringLiteral("1"), QStringLiteral("3")});
    }
    // The photo files change only when the name changed. After a clear, the old file is removed
    // and nothing new is written.
    if (m_photoFile != own.UserPhoto) {
        QDir().mkpath(folder);
        if (!own.UserPhoto.isEmpty())
            QFile::remove(folder + own.UserPhoto);
        if (!m_photo.isNull() && !m_photoFile.isEmpty())
            scaledTo(m_photo, 128).save(folder + m_photoFile, "BMP");
    }
}

void TfrmSystemSetup::SaveOwnCard()
{
    TUserCard card = m_client.roster().ownCard();
    card.UserName = edtName->text();
    card.UserGroup = cbbDepartment->currentText();
    // This reverses the index mapping used in LoadOwnCard.
    card.UserGender = cbbSex->currentIndex() - 1;
    card.UserBirthday = TDateTime::fromDateTime(dedtBrith->date().startOfDay());
    // m_headIndex keeps the last built-in choice, so UserHead stays valid even while a custom head
    // is set.
    card.UserHead = QString::number(m_headIndex + kFirstHead);
    if (m_customHead)
        card.UserInHead = m_customHeadBase;
    else
        card.UserInHead.clear();
    card.UserSign = mmDepict->toPlainText();
    int like = 0;
    for (int i = 0; i < lstLove->count(); ++i)
        if (lstLove->item(i)->checkState() == Qt::Checked)
            like |= 1 << i;
    card.UserLike = like;
    card.UserPhoto = m_photoFile;
    card.UserHomePhone = edtHomePhone->text();
    card.UserOfficePhoto = edtOfficePhoto->text();
    card.UserSim = edtSim->text();
    card.UserFax = edtFax->text();
    card.UserMail = edtMail->text();
    m_client.ownCard().SaveOwnProfile(card, mmMemo->toPlainText());
}

void TfrmSystemSetup::SaveSettingsPage()
{
    // The autostart file is changed whatever the store's save returns, and its own result is
    // ignored.
    if (cbAutoRun->isChecked())
        writeAutostartEntry(m_program);
    else
        removeAutostartEntry();
    // The edits go into a copy. SysInfo is replaced only when the store accepts it, so a failed
    // save leaves the running settings unchanged.
    TQorSysInfo info = SysInfo;
    info.S_AutoRun = cbAutoRun->isChecked();
    info.S_IsMinRun = cbRunMin->isChecked();
    info.S_IsOnTop = cbAllUp->isChecked();
    info.S_IsCloseMin = cbCloseMin->isChecked();
    info.S_IsShake = cbGlint->isChecked();
    info.S_PopMsg = cbPopuMsg->isChecked();
    info.S_LoginOutMsg = cbNoteOnline->isChecked();
    bool number = false;
    const int seconds = edtShowTime->text().toInt(&number);
    // For example, "5" gives 5 and "" gives kMinPopKeepTime. A value below the minimum can be
    // saved when both notices are off; open() raises it to kMinPopKeepTime at the next start.
    info.S_PopKeepTime = number ? quint16(seconds) : kMinPopKeepTime;
    // A key that cannot be stored is saved as 0, meaning no hot key.
    info.S_MsgHotKey = hotKeyCode(edtMsgHotKey->keySequence());
    info.S_ScreenShot = hotKeyCode(edtCopyfrmHotKey->keySequence());
    if (m_client.store().SaveSystemSettings(info))
        SysInfo = info;
}

} // namespace qor
