// SPDX-License-Identifier: GPL-3.0-or-later
// Colleagues' text in the windows of the real main window: names, departments,
// signatures, group names, chat text and file paths that look like markup are
// shown as the characters they are, wherever Qt would read a text as markup.
#include "modaldriver.h"
#include "shellui_fixture.h"

#include "common/datafolders.h"
#include "conversations/core/chatservice.h"
#include "conversations/core/content.h"
#include "conversations/core/fileoffers.h"
#include "groups/core/groups.h"
#include "peers/core/peerrecords.h"
#include "sharing/core/sharecatalogue.h"
#include "shell/ui/chatwiring.h"
#include "store/dbupdate.h"
#include "store/sysinfo.h"
#include "widgets/friendinfo.h"
#include "widgets/msgdlg.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QTextBrowser>
#include <QTextDocument>

using namespace qor;
using namespace qor::test;

namespace {

// The key of the colleague whose markup-laden texts are traced through the windows.
const QString kZhang = QStringLiteral("BBBB00000003");

// One text a window shows: where, as set, and as the user reads it.
struct Shown {
    // The widget's object name, or its class name when it has none, followed by the kind of text
    // such as " label" or " tooltip".
    QString where;
    // The string exactly as it was set on the widget, action or model.
    QString raw;
    // What the user reads once Qt has interpreted raw according to the place's text format.
    QString text;
};

// The text as Qt renders it in a place that reads text in format.
QString rendered(const QString &raw, Qt::TextFormat format)
{
    // Plain text, and auto text that Qt::mightBeRichText does not take for markup, show unchanged;
    // anything else is parsed as HTML and flattened, so "<b>甲</b>&amp;" becomes "甲&".
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(raw)))
        return raw;
    QTextDocument doc;
    doc.setHtml(raw);
    return doc.toPlainText();
}

// Walks every row and column of the model, recording display text as it is and rendering tooltips
// as auto text; it recurses only from column 0, where a tree's children hang.
void collectModel(const QAbstractItemModel *model, const QModelIndex &parent, const QString &where, QList<Shown> &out)
{
    for (int row = 0; row < model->rowCount(parent); ++row)
        for (int column = 0; column < model->columnCount(parent); ++column) {
            const QModelIndex i = model->index(row, column, parent);
            const QString display = i.data(Qt::DisplayRole).toString();
            const QString tip = i.data(Qt::ToolTipRole).toString();
            out << Shown{where + QStringLiteral(" item"), display, display};
            out << Shown{where + QStringLiteral(" tooltip"), tip, rendered(tip, Qt::AutoText)};
            if (column == 0)
                collectModel(model, i, where, out);
        }
}

// Every text of a window and its children that could show a colleague's text.
void collect(QWidget *window, QList<Shown> &out)
{
    // The window itself comes first, then all of its descendants.
    QList<QWidget *> widgets{window};
    widgets += window->findChildren<QWidget *>();
    for (QWidget *w : widgets) {
        // Unnamed widgets are labelled by class name, so prefixes such as "frmTalk" or
        // "lbUserName" match only widgets carrying that object name.
        const QString where =
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        // Only top-level windows contribute a title.
        if (w->isWindow())
            out << Shown{where + QStringLiteral(" title"), w->windowTitle(), w->windowTitle()};
        out << Shown{where + QStringLiteral(" tooltip"), w->toolTip(), rendered(w->toolTip(), Qt::AutoText)};
        for (const QAction *a : w->actions())
            out << Shown{where + QStringLiteral(" action tooltip"), a->toolTip(), rendered(a->toolTip(), Qt::AutoText)};
        // A label is rendered according to its own textFormat, so a plain-text label reads exactly
        // its raw string.
        if (auto *l = qobject_cast<QLabel *>(w))
            out << Shown{where + QStringLiteral(" label"), l->text(), rendered(l->text(), l->textFormat())};
        // A text browser's toPlainText is already what the user reads, so raw and text are the
        // same string.
        if (auto *b = qobject_cast<QTextBrowser *>(w))
            out << Shown{where + QStringLiteral(" page"), b->toPlainText(), b->toPlainText()};
        // Only views that actually have a model are walked.
        if (auto *v = qobject_cast<QAbstractItemView *>(w); v && v->model())
            collectModel(v->model(), QModelIndex(), where, out);
    }
}

} // namespace

class PeerText : public MainWindowFixture {};

TEST_F(PeerText, MarkupFromAColleagueIsShownAsTextInEveryWindow)
{
    // S_LoginOutMsg is switched on before createWindow so the colleague's arrival produces a
    // notice that can be collected.
    ASSERT_TRUE(dm.OpenDatabase(paths::databaseFile(), databasePassword()));
    TQorSysInfo settings;
    ASSERT_TRUE(dm.LoadSettings(settings));
    settings.S_LoginOutMsg = true;
    ASSERT_TRUE(dm.SaveSystemSettings(settings));
    createWindow();

    // A picture that must never be read for a tool tip or label: all its names point at it.
    const QString sentinel = root->file(QStringLiteral("s.png"));
    // An 8×8 magenta PNG is written at the path every img tag below points to.
    ASSERT_TRUE(writeFile(sentinel, pngBytes(8, 8, Qt::magenta)));
    const QString img = QStringLiteral("<img src=\"") + sentinel + QStringLiteral("\">");
    // Each string mixes tags with entities: rendered as HTML it would lose its tags or turn
    // "&amp;" into "&", which the checks at the end can detect.
    const QString name = QStringLiteral("<b>甲</b>&amp;");
    const QString department = QStringLiteral("<i>部</i>");
    const QString signature = img + QStringLiteral("<b>签</b>");
    const QString groupName = QStringLiteral("<u>群</u>&lt;");
    const QString chat = img + QStringLiteral("<b>话</b>");
    // The file name carries a relative img source as well as tags, so it also tests a path that
    // looks like markup.
    const QString fileName = QStringLiteral("<img src=s.png><b>文</b>.txt");

    TQorClient &zhang = addColleague(3, kZhang, name, department);
    zhang.ownCard().SetSignature(signature);
    // The file sits in the directory of the colleague just added, the last entry in colleagues.
    const QString file = colleagues.back().dir->filePath(fileName);
    ASSERT_TRUE(writeFile(file, "text"));
    TQorClient &own = window->client();
    // Waits until the own roster shows the colleague online with the markup signature and the
    // colleague knows the window, so every later step starts from both sides seeing each other.
    ASSERT_TRUE(waitUntil([&] {
        const TUserObject *u = own.roster().user(kZhang);
        return u && u->online && u->card.UserSign == signature && zhang.roster().user(windowMac) != nullptr;
    }));
    ASSERT_EQ(own.roster().user(kZhang)->card.UserName, name);
    // The notice of the colleague coming online, taken while it shows.
    QList<Shown> shown;
    // The notice is a popup, so its texts are collected inside the wait while it is still visible.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("MSN") && w->isVisible()) {
                collect(w, shown);
                return true;
            }
        return false;
    }));

    // The colleague offers the file, creates a group holding both keys, shares the file, and sends
    // the chat text, so each kind of peer text arrives at the window.
    ASSERT_EQ(zhang.offers().AddToSendList(windowMac, file), TFileOffers::AddResult::Added);
    ASSERT_EQ(zhang.offers().SendOffers(windowMac), TFileOffers::OfferResult::Sent);
    TGroups::NewGroup group;
    group.GroupID = zhang.groups().NewGroupNumber();
    group.GroupName = groupName;
    group.members = {kZhang, windowMac};
    ASSERT_EQ(zhang.groups().CreateGroup(group), TGroups::CreateResult::Created);
    zhang.shares().AddShare(file, QStringLiteral("<b>类</b>"));
    TPreparedContent content;
    // Both the outgoing and the relay form of the message carry the same markup string.
    content.outgoing = content.relay = chat;
    zhang.chat().SendChat(windowMac, content, TFontBlock::defaultBlock());
    // These arrive asynchronously; the windows are opened only after the offer, the group and the
    // share are all in place.
    ASSERT_TRUE(waitUntil([&] {
        return own.offers().offers(kZhang).size() == 1 && own.roster().group(group.GroupID) != nullptr &&
               !zhang.shares().localEntries().isEmpty();
    }));

    // The windows a user would open on all of it.
    ASSERT_NE(window->chat().OpenChat(kZhang), nullptr);
    ASSERT_NE(window->chat().OpenGroupChat(group.GroupID), nullptr);
    // The share window is opened through its menu action, found by object name.
    window->findChild<QAction *>(QStringLiteral("nFileShare"))->trigger();
    // The friend-info window is held by a unique_ptr and is deleted when the test ends.
    std::unique_ptr<TfrmFriendInfo> info(TfrmFriendInfo::showFor(own.roster().user(kZhang)->card));
    // Each call gathers fresh from all visible top-level windows, so the waits below see newly
    // filled views.
    auto shownTexts = [] {
        QList<Shown> shown;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible())
                collect(w, shown);
        return shown;
    };
    // True when some entry whose place starts with the given prefix reads the given text.
    auto anywhere = [](const QList<Shown> &shown, const QString &where, const QString &text) {
        for (const Shown &s : shown)
            if (s.where.startsWith(where) && s.text.contains(text))
                return true;
        return false;
    };
    // The share list and the chat page fill in later, so their texts are waited for before the
    // final snapshot is added.
    ASSERT_TRUE(waitUntil([&] { return anywhere(shownTexts(), QStringLiteral("lvShare"), fileName); }))
        << "the colleague's share reaches the share window";
    ASSERT_TRUE(waitUntil([&] { return anywhere(shownTexts(), QStringLiteral("wbTalkConent"), QStringLiteral("话")); }))
        << "the colleague's message reaches the chat window";
    shown += shownTexts();

    // The program's message box, with a colleague's name in its text and caption.
    answerModal([&](QWidget *box) {
        collect(box, shown);
        QTest::keyClick(box, Qt::Key_Escape);
        return true;
    });
    ShowMessageBox(QStringLiteral("确定删除“") + name + QStringLiteral("”？"), name, IconQuestion, ButtonsOkCancel);

    // Each string, paired with the places that must show it; a place may list a prefix such as
    // "lvShare" to cover every kind of text there.
    const struct Place {
        QString text;
        QStringList wheres; // places that show it, at least
    } places[] = {
        {name,
         {QStringLiteral("tvMyFriend item"), QStringLiteral("frmTalk title"), QStringLiteral("lbUserName label"),
          QStringLiteral("lvUserInfo label"), QStringLiteral("lvGroupList item"), QStringLiteral("lblText label"),
          QStringLiteral("frmFriendInfo title"), QStringLiteral("wbTalkConent page"), QStringLiteral("frmDlg title"),
          QStringLiteral("pnlText label")}},
        {department, {QStringLiteral("tvMyFriend item"), QStringLiteral("lbUserGroup label")}},
        {signature, {QStringLiteral("lvUserInfo label")}},
        {groupName, {QStringLiteral("tvMyGroup item"), QStringLiteral("lbGroupName label")}},
        {chat, {QStringLiteral("wbTalkConent page")}},
        {fileName, {QStringLiteral("lvRecFile tooltip"), QStringLiteral("lvShare")}},
    };
    for (const Place &p : places) {
        SCOPED_TRACE(p.text.toStdString());
        for (const QString &where : p.wheres)
            EXPECT_TRUE(anywhere(shown, where, p.text)) << where.toStdString();
        // Wherever it was set, it reads as itself: not rendered, not escaped twice.
        for (const Shown &s : shown)
            if (s.raw.contains(p.text) || s.raw.contains(p.text.toHtmlEscaped())) {
                EXPECT_TRUE(s.text.contains(p.text)) << s.where.toStdString() << ": " << s.raw.toStdString();
            }
    }
}
