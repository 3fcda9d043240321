// SPDX-License-Identifier: GPL-3.0-or-later
// "系统设置" on the real main window: every control stored and shown again
// after a restart, the notice time rule, the autostart entry, head files, and
// a card edit reaching a colleague on loopback.
#include "modaldriver.h"
#include "shellui_fixture.h"

#include "about/ui/aboutbox.h"
#include "common/datafolders.h"
#include "conversations/ui/chatfontdialog.h"
#include "directory/ui/linkmandialog.h"
#include "groups/ui/checkpwd.h"
#include "peers/core/peerrecords.h"
#include "peers/core/roster.h"
#include "settings/ui/autostart.h"
#include "settings/ui/hotkeycode.h"
#include "settings/ui/systemsetup.h"
#include "shell/ui/sidebuttons.h"
#include "store/dbupdate.h"
#include "store/sysinfo.h"
#include "widgets/addshortcut.h"
#include "widgets/friendinfo.h"
#include "widgets/msgdlg.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <functional>

using namespace qor;
using namespace qor::test;

namespace {

// Each test opens the dialogs the way a user does. restart() rebuilds the window from the stored
// data only.
class SystemSetup : public MainWindowFixture {
protected:
    // Opens the dialog from the main menu as the user does.
    TfrmSystemSetup *openFromMenu()
    {
        // Returns null when nSetup is missing, hidden or wrongly titled, so each test fails on its
        // ASSERT_NE.
        QMenu *menu = window->prepareMainMenu(TfrmAO::MenuUse::MainButton);
        QAction *item = menu->findChild<QAction *>(QStringLiteral("nSetup"));
        if (!item || !item->isVisible() || item->text() != QStringLiteral("系统设置"))
            return nullptr;
        item->trigger();
        auto *dialog = window->findChild<TfrmSystemSetup *>();
        // The dialog may be a child of the window or a top-level widget; a top-level match takes
        // the place of the child found before.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *d = qobject_cast<TfrmSystemSetup *>(w))
                dialog = d;
        return dialog && dialog->isVisible() ? dialog : nullptr;
    }
    template <typename T> static T *in(QWidget *w, const char *name)
    {
        T *child = w->findChild<T *>(QLatin1String(name));
        // When the child is missing, the failure names it, and the null is returned as found.
        EXPECT_NE(child, nullptr) << name;
        return child;
    }
    void restart()
    {
        window.reset();
        session.reset();
        // SysInfo is reset to a default object so that after createWindow its values come only
        // from what was stored.
        SysInfo = TQorSysInfo();
        createWindow();
    }
};

// The test turns all seven boxes on and expects all seven stored flags on, and later all off; no
// single box is tied to one flag.
const char *const kChecks[] = {"cbAutoRun", "cbRunMin",  "cbAllUp",     "cbCloseMin",
                               "cbGlint",   "cbPopuMsg", "cbNoteOnline"};

TEST_F(SystemSetup, EveryControlIsStoredAndShownAgainAfterARestart)
{
    createWindow();
    TfrmSystemSetup *d = openFromMenu();
    ASSERT_NE(d, nullptr);
    for (const char *name : kChecks)
        in<QCheckBox>(d, name)->setChecked(true);
    in<QLineEdit>(d, "edtShowTime")->setText(QStringLiteral("7"));
    in<QKeySequenceEdit>(d, "edtMsgHotKey")->setKeySequence(QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
    in<QKeySequenceEdit>(d, "edtCopyfrmHotKey")->setKeySequence(QKeySequence(QStringLiteral("Shift+F9")));
    // Outer spaces are trimmed and inner ones kept, as the check on UserName shows.
    in<QLineEdit>(d, "edtName")->setText(QStringLiteral("  张 三  "));
    in<QComboBox>(d, "cbbSex")->setCurrentIndex(2);
    in<QDateEdit>(d, "dedtBrith")->setDate(QDate(1985, 4, 23));
    in<QComboBox>(d, "cbbDepartment")->setEditText(QStringLiteral("研发部"));
    in<QComboBox>(d, "cbbHead")->setCurrentIndex(9);
    // 90 characters are typed, but after the restart only 40 are expected back (see the comment
    // below).
    in<QPlainTextEdit>(d, "mmDepict")->setPlainText(QString(90, QChar(u'签')));
    in<QLineEdit>(d, "edtHomePhone")->setText(QStringLiteral("010-1"));
    in<QLineEdit>(d, "edtOfficePhoto")->setText(QStringLiteral("010-2"));
    in<QLineEdit>(d, "edtSim")->setText(QStringLiteral("139"));
    in<QLineEdit>(d, "edtFax")->setText(QStringLiteral("010-3"));
    in<QLineEdit>(d, "edtMail")->setText(QStringLiteral("zs@example.com"));
    in<QPlainTextEdit>(d, "mmMemo")->setPlainText(QStringLiteral("备注一"));
    in<QListWidget>(d, "lstLove")->item(2)->setCheckState(Qt::Checked);
    in<QPushButton>(d, "btnOK")->click();
    EXPECT_FALSE(d->isVisible());
    EXPECT_EQ(window->client().ownCard().card().UserName, QStringLiteral("张 三"));
    // With autorun checked, OK writes the autostart entry at once.
    EXPECT_TRUE(QFileInfo::exists(autostartFile()));

    restart();
    EXPECT_TRUE(SysInfo.S_AutoRun && SysInfo.S_IsMinRun && SysInfo.S_IsOnTop && SysInfo.S_IsCloseMin &&
                SysInfo.S_IsShake && SysInfo.S_PopMsg && SysInfo.S_LoginOutMsg);
    EXPECT_EQ(SysInfo.S_PopKeepTime, 7);
    // The key sequence is stored as modifier bits ORed with the key: Ctrl+Alt+Z becomes
    // kHotKeyCtrl | kHotKeyAlt | 'Z'.
    EXPECT_EQ(SysInfo.S_MsgHotKey, kHotKeyCtrl | kHotKeyAlt | 'Z');
    EXPECT_EQ(SysInfo.S_ScreenShot, kHotKeyShift | 0x78); // F9
    d = openFromMenu();
    ASSERT_NE(d, nullptr);
    for (const char *name : kChecks)
        EXPECT_TRUE(in<QCheckBox>(d, name)->isChecked()) << name;
    EXPECT_EQ(in<QLineEdit>(d, "edtShowTime")->text(), QStringLiteral("7"));
    EXPECT_EQ(in<QKeySequenceEdit>(d, "edtMsgHotKey")->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+Z")));
    EXPECT_EQ(in<QKeySequenceEdit>(d, "edtCopyfrmHotKey")->keySequence(), QKeySequence(QStringLiteral("Shift+F9")));
    EXPECT_EQ(in<QLineEdit>(d, "edtName")->text(), QStringLiteral("张 三"));
    EXPECT_EQ(in<QComboBox>(d, "cbbSex")->currentIndex(), 2);
    EXPECT_EQ(in<QDateEdit>(d, "dedtBrith")->date(), QDate(1985, 4, 23));
    EXPECT_EQ(in<QComboBox>(d, "cbbDepartment")->currentText(), QStringLiteral("研发部"));
    EXPECT_EQ(in<QComboBox>(d, "cbbHead")->currentIndex(), 9);
    EXPECT_EQ(window->client().ownCard().card().UserHead, QStringLiteral("11"));
    // The signature carries 80 GBK bytes: 40 of these characters.
    EXPECT_EQ(in<QPlainTextEdit>(d, "mmDepict")->toPlainText(), QString(40, QChar(u'签')));
    EXPECT_EQ(in<QLineEdit>(d, "edtHomePhone")->text(), QStringLiteral("010-1"));
    EXPECT_EQ(in<QLineEdit>(d, "edtOfficePhoto")->text(), QStringLiteral("010-2"));
    EXPECT_EQ(in<QLineEdit>(d, "edtSim")->text(), QStringLiteral("139"));
    EXPECT_EQ(in<QLineEdit>(d, "edtFax")->text(), QStringLiteral("010-3"));
    EXPECT_EQ(in<QLineEdit>(d, "edtMail")->text(), QStringLiteral("zs@example.com"));
    EXPECT_EQ(in<QPlainTextEdit>(d, "mmMemo")->toPlainText(), QStringLiteral("备注一"));
    EXPECT_EQ(in<QListWidget>(d, "lstLove")->item(2)->checkState(), Qt::Checked);

    // Everything off again, hot keys cleared: the autostart entry goes.
    for (const char *name : kChecks)
        in<QCheckBox>(d, name)->setChecked(false);
    // Only the message hot key is cleared; the screenshot key keeps Shift+F9. The stored message
    // key is expected as 0.
    in<QKeySequenceEdit>(d, "edtMsgHotKey")->clear();
    in<QPushButton>(d, "btnOK")->click();
    EXPECT_FALSE(QFileInfo::exists(autostartFile()));
    restart();
    EXPECT_FALSE(SysInfo.S_AutoRun || SysInfo.S_PopMsg || SysInfo.S_IsOnTop);
    EXPECT_EQ(SysInfo.S_MsgHotKey, 0);
}

// Typing as the keyboard does: one key event per character, carrying its text.
void typeInto(QWidget *w, const QString &text)
{
    // Each character goes in as Key_unknown with text, so the widget takes it as typed input and
    // any length limit acts per keystroke, unlike setText.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(w, &release);
    }
}

QString fieldText(QWidget *w)
{
    if (auto *m = qobject_cast<QPlainTextEdit *>(w))
        return m->toPlainText();
    // Anything that is not a QPlainTextEdit is taken as a QLineEdit; callers pass a combo box's
    // line edit, never the box itself.
    return static_cast<QLineEdit *>(w)->text();
}

// One field: what is typed and what must remain afterwards.
struct LimitCase {
    const char *field;
    QString typed;
    QString kept;
};

TEST_F(SystemSetup, CardFieldsTakeNoMoreThanTheWireCarries)
{
    createWindow();
    TfrmSystemSetup *d = openFromMenu();
    ASSERT_NE(d, nullptr);
    const QChar ce(0x6d4b); // two GBK bytes
    const auto many = [ce](int n) { return QString(n, ce); };
    // Each ce is 2 bytes and each Latin letter 1. The name keeps 20 bytes: 11 ce gives 10. "a"
    // plus 10 ce is 21 bytes, so the last ce goes, leaving 19. 9 ce plus "ab" is exactly 20.
    // Department, phones and fax keep 10 ce, the signature 40, mail 20.
    const LimitCase cases[] = {
        {"edtName", many(11), many(10)},
        {"edtName", QStringLiteral("a") + many(10), QStringLiteral("a") + many(9)},
        {"edtName", many(9) + QStringLiteral("ab"), many(9) + QStringLiteral("ab")},
        {"cbbDepartment", many(12), many(10)},
        {"mmDepict", many(41), many(40)},
        {"edtHomePhone", many(11), many(10)},
        {"edtOfficePhoto", many(11), many(10)},
        {"edtSim", many(11), many(10)},
        {"edtFax", many(11), many(10)},
        {"edtMail", many(21), many(20)},
    };
    for (const LimitCase &c : cases) {
        QWidget *field = d->findChild<QWidget *>(QLatin1String(c.field));
        ASSERT_NE(field, nullptr) << c.field;
        // An editable combo box is typed into through its line edit.
        if (auto *box = qobject_cast<QComboBox *>(field))
            field = box->lineEdit();
        if (auto *m = qobject_cast<QPlainTextEdit *>(field))
            m->clear();
        else
            static_cast<QLineEdit *>(field)->clear();
        typeInto(field, c.typed);
        EXPECT_EQ(fieldText(field), c.kept) << c.field << " typed " << c.typed.toStdString();
    }

    // A paste into the middle keeps what fits of the pasted text and the rest of the name.
    auto *name = in<QLineEdit>(d, "edtName");
    name->setText(QStringLiteral("张三"));
    name->setCursorPosition(1);
    // 张 and 三 take 4 bytes, leaving 16 for 8 of the 20 pasted characters; 三 after the cursor is
    // kept.
    name->insert(many(20));
    EXPECT_EQ(name->text(), QStringLiteral("张") + many(8) + QStringLiteral("三"));

    // What the dialog shows is what colleagues receive.
    in<QPushButton>(d, "btnOK")->click();
    // Encoding and then decoding the own card gives exactly what a colleague would read off the
    // wire.
    const TUserCard sent = *decodeUserCard(encodeUserCard(window->client().ownCard().card()));
    EXPECT_EQ(sent.UserName, QStringLiteral("张") + many(8) + QStringLiteral("三"));
    EXPECT_EQ(sent.UserGroup, many(10));
    EXPECT_EQ(sent.UserSign, many(40));
    EXPECT_EQ(sent.UserMail, many(20));

    // The signature edited in the main window is held to the same limit.
    auto *sign = child<QLineEdit>("edtUserSign");
    ASSERT_NE(sign, nullptr);
    sign->clear();
    typeInto(sign, many(41));
    EXPECT_EQ(sign->text(), many(40));
}

TEST_F(SystemSetup, AShortNoticeTimeIsRefusedOnlyWhileANoticeIsOn)
{
    createWindow();
    struct Case {
        bool popUp;
        bool online;
        const char *time;
        bool accepted;
    };
    // Cases: a pop-up with 2 s is refused; an online notice with a non-number is refused; with
    // both notices off, 2 is accepted and stored; with both on, 3 is accepted.
    for (const Case &c : {Case{true, false, "2", false}, Case{false, true, "x", false}, Case{false, false, "2", true},
                          Case{true, true, "3", true}}) {
        SCOPED_TRACE(c.time);
        TfrmSystemSetup *d = openFromMenu();
        ASSERT_NE(d, nullptr);
        in<QCheckBox>(d, "cbPopuMsg")->setChecked(c.popUp);
        in<QCheckBox>(d, "cbNoteOnline")->setChecked(c.online);
        in<QLineEdit>(d, "edtShowTime")->setText(QString::fromLatin1(c.time));
        in<QLineEdit>(d, "edtName")->setText(QStringLiteral("新名字"));
        QString text;
        if (!c.accepted)
            answerMessageBox(true, &text);
        // btnOKClick is called directly for its result; on refusal the dialog stays open.
        EXPECT_EQ(d->btnOKClick(), c.accepted);
        EXPECT_EQ(d->isVisible(), !c.accepted);
        if (c.accepted) {
            EXPECT_EQ(SysInfo.S_PopKeepTime, QString::fromLatin1(c.time).toInt());
            continue;
        }
        EXPECT_EQ(text, QStringLiteral("提示显示时间不能小于3秒！"));
        // After a refusal, the basic page is shown again and nothing is saved, including the new
        // name; reject() closes the dialog before the next case.
        EXPECT_TRUE(in<QWidget>(d, "nbSysBasic")->isVisible());
        EXPECT_NE(window->client().ownCard().card().UserName, QStringLiteral("新名字")); // nothing saved
        d->reject();
    }
}

TEST_F(SystemSetup, ACustomHeadReplacedByABuiltInOneLeavesNoFiles)
{
    createWindow();
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::red);
    const QString file = root->file(QStringLiteral("me.png"));
    ASSERT_TRUE(picture.save(file));

    TfrmSystemSetup *d = openFromMenu();
    ASSERT_NE(d, nullptr);
    // Each file dialog is answered before the click that opens it. Label11Click picks the custom
    // head and Label8Click the photo, both from the same picture.
    answerFileDialog(file);
    d->Label11Click();
    EXPECT_EQ(in<QComboBox>(d, "cbbHead")->currentIndex(), TfrmSystemSetup::kCustomItem);
    answerFileDialog(file);
    d->Label8Click();
    ASSERT_TRUE(d->btnOKClick());
    const TUserCard card = window->client().ownCard().card();
    const QString head = paths::userHeadFolder() + card.UserInHead;
    // The head and its smaller copy share a name after the first character ("0", then "1") and
    // hold windowMac; the photo starts with "2". Sizes are 40, 20 and 128 square.
    ASSERT_TRUE(card.UserInHead.startsWith(QStringLiteral("0") + windowMac));
    EXPECT_EQ(QImage(head).size(), QSize(40, 40));
    EXPECT_EQ(QImage(paths::userHeadFolder() + QStringLiteral("1") + card.UserInHead.mid(1)).size(), QSize(20, 20));
    ASSERT_TRUE(card.UserPhoto.startsWith(QStringLiteral("2") + windowMac));
    EXPECT_EQ(QImage(paths::userHeadFolder() + card.UserPhoto).size(), QSize(128, 128));

    // Unchanged a second time: the same names, no file rewritten.
    const QDateTime written = QFileInfo(head).lastModified();
    d = openFromMenu();
    ASSERT_TRUE(d->btnOKClick());
    EXPECT_EQ(window->client().ownCard().card().UserInHead, card.UserInHead);
    EXPECT_EQ(QFileInfo(head).lastModified(), written);

    d = openFromMenu();
    // A built-in head plus Label12Click clears both names and empties the head folder.
    in<QComboBox>(d, "cbbHead")->setCurrentIndex(3);
    d->Label12Click();
    ASSERT_TRUE(d->btnOKClick());
    EXPECT_TRUE(window->client().ownCard().card().UserInHead.isEmpty());
    EXPECT_TRUE(window->client().ownCard().card().UserPhoto.isEmpty());
    EXPECT_EQ(QDir(paths::userHeadFolder()).entryList(QDir::Files), QStringList());
}

TEST_F(SystemSetup, ACardEditReachesAColleague)
{
    createWindow();
    TQorClient &colleague =
        addColleague(3, QStringLiteral("BBBB00000002"), QStringLiteral("李四"), QStringLiteral("财务"));
    // The colleague must first know this user, waiting up to 10 s, before any card change can be
    // seen arriving.
    ASSERT_TRUE(waitUntil([&] { return colleague.roster().user(windowMac) != nullptr; }, 10000));
    struct Case {
        QString typed;
        QString announced;
    };
    // A name with outer spaces is announced trimmed; an empty name is announced as mainpc. The
    // signature carries the announced name so each case can be told apart.
    for (const Case &c :
         {Case{QStringLiteral("  王 五 "), QStringLiteral("王 五")}, Case{QString(), QStringLiteral("mainpc")}}) {
        TfrmSystemSetup *d = openFromMenu();
        ASSERT_NE(d, nullptr);
        in<QLineEdit>(d, "edtName")->setText(c.typed);
        in<QPlainTextEdit>(d, "mmDepict")->setPlainText(QStringLiteral("签名") + c.announced);
        in<QComboBox>(d, "cbbDepartment")->setEditText(QStringLiteral("财务"));
        ASSERT_TRUE(d->btnOKClick());
        EXPECT_TRUE(waitUntil(
            [&] {
                const TUserObject *u = colleague.roster().user(windowMac);
                return u && u->card.UserName == c.announced &&
                       u->card.UserSign == QStringLiteral("签名") + c.announced &&
                       u->card.UserGroup == QStringLiteral("财务");
            },
            10000))
            << c.announced.toStdString();
    }
    // The department list offers the colleagues' departments.
    TfrmSystemSetup *d = openFromMenu();
    // The department choices include the colleague's department.
    EXPECT_GE(in<QComboBox>(d, "cbbDepartment")->findText(QStringLiteral("财务")), 0);
    d->reject();
}

TEST_F(SystemSetup, TheDesktopPageShowsTheStoredShortcutsAndTheOwnHeadOpensTheDialog)
{
    QDir().mkpath(root->file(QStringLiteral("docs")));
    int id = 0;
    ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
    // The shortcut is stored before the window exists, so the desktop page must read it at
    // startup.
    ASSERT_TRUE(dm.AddShortcut(root->file(QStringLiteral("docs")), QString(), id));
    createWindow();
    window->pressSideButton(TSideButtons::MyDesktop);
    auto *list = child<QListWidget>("lvMyDesk");
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->isVisible());
    ASSERT_EQ(list->count(), 1);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("docs"));

    QTest::mouseClick(child<QLabel>("imgSelfHead"), Qt::LeftButton);
    bool shown = false;
    // Only the last setup dialog found among the top-level widgets decides shown.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmSystemSetup *>(w))
            shown = w->isVisible();
    EXPECT_TRUE(shown);
}

TEST_F(SystemSetup, TheAboutBoxAndTheHelpItemUseTheConfiguredPages)
{
    for (bool configured : {false, true}) {
        SCOPED_TRACE(configured);
        {
            QSettings ini(paths::iniFile(), QSettings::IniFormat);
            ini.setValue(QStringLiteral("Config/WebSite"),
                         configured ? QStringLiteral("https://intranet.test/qor") : QString());
            ini.setValue(QStringLiteral("Config/HelpPage"),
                         configured ? QStringLiteral("intranet.test/help") : QString());
        }
        if (window)
            restart();
        else
            createWindow();
        UrlRecorder sink;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &sink, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &sink, "open");
        window->prepareMainMenu(TfrmAO::MenuUse::MainButton);
        QAction *help = window->findChild<QAction *>(QStringLiteral("nHelp"));
        QAction *about = window->findChild<QAction *>(QStringLiteral("nAbout"));
        ASSERT_TRUE(help && about);
        // The help item is shown only when a help page is configured. The about site label follows
        // the web site setting.
        EXPECT_EQ(help->isVisible(), configured);
        EXPECT_EQ(about->text(), QStringLiteral("关于我们"));
        help->trigger();
        about->trigger();
        TAboutBox *box = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *b = qobject_cast<TAboutBox *>(w); b && b->isVisible())
                box = b;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("关于我们"));
        EXPECT_EQ(in<QLabel>(box, "Version")->text(), QStringLiteral("V") + QStringLiteral(QOR_TEST_VERSION));
        QLabel *site = in<QLabel>(box, "lblWebSite");
        EXPECT_EQ(site->isVisible(), configured);
        QTest::mouseClick(site, Qt::LeftButton);
        QTest::keyClick(box, Qt::Key_Escape);
        EXPECT_FALSE(box->isVisible());
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
        EXPECT_EQ(sink.urls, configured ? (QList<QUrl>{QUrl(QStringLiteral("http://intranet.test/help")),
                                                       QUrl(QStringLiteral("https://intranet.test/qor"))})
                                        : QList<QUrl>{});
    }
}

// Closing either dialog gives the foreground to the window that had it before.
TEST_F(SystemSetup, ClosingTheDialogsActivatesTheWindowBehind)
{
    createWindow();
    QWidget behind;
    behind.setWindowTitle(QStringLiteral("behind"));
    behind.show();
    // Activation is asynchronous, so each switch waits until the window is really active.
    const auto activate = [](QWidget *w) {
        w->activateWindow();
        return waitUntil([w] { return QApplication::activeWindow() == w; });
    };
    ASSERT_TRUE(activate(window.get()));
    // The first opener opens the settings dialog, the second the about box; both are reached from
    // the main menu.
    const std::function<QDialog *()> openers[] = {[this]() -> QDialog * { return openFromMenu(); },
                                                  [this]() -> QDialog * {
                                                      window->prepareMainMenu(TfrmAO::MenuUse::MainButton);
                                                      window->findChild<QAction *>(QStringLiteral("nAbout"))->trigger();
                                                      for (QWidget *w : QApplication::topLevelWidgets())
                                                          if (auto *b = qobject_cast<TAboutBox *>(w);
                                                              b && b->isVisible())
                                                              return b;
                                                      return nullptr;
                                                  }};
    for (const auto &open : openers) {
        ASSERT_TRUE(activate(&behind));
        QDialog *dialog = open();
        ASSERT_NE(dialog, nullptr);
        SCOPED_TRACE(dialog->objectName().toStdString());
        ASSERT_TRUE(activate(dialog));
        QTest::keyClick(dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
        // Escape closes each dialog, and within 1 s the window that was active before it is active
        // again.
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == &behind; }, 1000));
    }
}

} // namespace

TEST_F(SystemSetup, DialogsAndMessageBoxesOfferOnlyAClose)
{
    createWindow();
    TfrmSystemSetup *setup = openFromMenu();
    ASSERT_NE(setup, nullptr);
    TAboutBox *about = nullptr;
    // Takes any about box already among the top-level widgets; it need not be visible.
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *b = qobject_cast<TAboutBox *>(w))
            about = b;
    ASSERT_NE(about, nullptr);
    TfrmDlg box;
    TfrmLinkman linkman(true, TLinkManInfo(), {}, {}, window.get());
    TfrmAddShortcut shortcut(TfrmAddShortcut::Mode::Shortcut, window.get());
    TfrmFriendInfo info(TUserCard(), window.get());
    TfrmCheckPwd password(TGroupCard(), window.get());
    TfrmChatFont font(QFont(), Qt::black, window.get());
    const QList<QWidget *> dialogs{setup, about, &box, &linkman, &shortcut, &info, &password, &font};
    // Each dialog has a close button and no minimize or maximize button, with CustomizeWindowHint
    // set.
    for (QWidget *d : dialogs) {
        const Qt::WindowFlags f = d->windowFlags();
        EXPECT_TRUE(f & Qt::WindowCloseButtonHint) << d->objectName().toStdString();
        EXPECT_FALSE(f & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint))
            << d->objectName().toStdString();
        EXPECT_TRUE(f & Qt::CustomizeWindowHint) << d->objectName().toStdString(); // no buttons added by default
    }
    // The settings and about windows keep their own task-bar buttons.
    EXPECT_EQ(setup->windowType(), Qt::Window);
    EXPECT_EQ(about->windowType(), Qt::Window);
}
