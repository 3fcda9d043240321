// SPDX-License-Identifier: GPL-3.0-or-later
#include "tools/ui/facepicker.h"

#include "common/datafolders.h"
#include "widgets/chatinputbox.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "testsupport.h"

using namespace qor;

namespace {

// A point inside cell (row, column) of a page.
QPoint cellPoint(int row, int column)
{
    // The offsets 15 and 14 land near the middle of a cell, clear of the grid lines on its edges.
    // The page image is 450 x 203 and holds 15 columns and 7 rows, so cells are 30 x 29, and
    // cellPoint(6, 14) is (435, 188), inside the last of the 105 cells.
    return {column * TFrmFace::kCellWidth + 15, row * TFrmFace::kCellHeight + 14};
}

// Creates the parent folder first, so a path under a fresh data folder can be written; the image
// format follows the file's extension. A failed save is reported without stopping the test. The
// path is returned, so the call can be passed straight to AddCustomFace.
QString writePicture(const QString &file, QColor colour, QSize size = {40, 40})
{
    QDir().mkpath(QFileInfo(file).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    EXPECT_TRUE(image.save(file)) << file.toStdString();
    return file;
}

// Lists the bitmaps left in the temp folder; the tests expect a conversion made for insertion to
// leave none there.
QStringList bitmapsInTemp()
{
    return QDir(paths::tempFolder()).entryList({QStringLiteral("*.bmp")}, QDir::Files);
}

// Members are built in declaration order, so root sets up the data folders before the picker is
// constructed, and, being destroyed last, outlives it. Each test gets its own picker, input box
// and face folder.
class FacePicker : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Faces and pictures chosen in the picker are inserted into box, whose objectNumbers() the
        // tests read back.
        picker.setTargetEdit(&box);
        // The child widgets are found by object name. The assertion ends the test at once if any
        // is missing, so later code never dereferences a null pointer.
        image = picker.findChild<QLabel *>(QStringLiteral("ImageDefault"));
        label = picker.findChild<QLabel *>(QStringLiteral("Lbl_Page"));
        up = picker.findChild<QPushButton *>(QStringLiteral("But_Up"));
        down = picker.findChild<QPushButton *>(QStringLiteral("But_Down"));
        preview = picker.findChild<QLabel *>(QStringLiteral("WebBrowser"));
        hint = picker.findChild<QLabel *>(QStringLiteral("HintWindow"));
        ASSERT_TRUE(image && label && up && down && preview && hint);
    }
    void TearDown() override { picker.hide(); }

    // Writes face<i>.<ext> into the temporary face folder as a 40 x 40 square of one colour and
    // returns its path.
    QString face(int i, QColor colour = Qt::red, const char *ext = "png")
    {
        return writePicture(faces.filePath(QStringLiteral("face%1.%2").arg(i).arg(QLatin1String(ext))), colour);
    }
    // Reads from the pixmap the page label holds, so checks see what was drawn into the page
    // rather than what is on screen.
    QRgb pixelOfShownPage(QPoint p) const { return image->pixmap().toImage().pixel(p); }

    test::TempDataRoot root;
    QTemporaryDir faces;
    TChatInputBox box;
    TFrmFace picker;
    QLabel *image = nullptr;
    QLabel *label = nullptr;
    QPushButton *up = nullptr;
    QPushButton *down = nullptr;
    QLabel *preview = nullptr;
    QLabel *hint = nullptr;
};

} // namespace

TEST_F(FacePicker, PageZeroHoldsTheBuiltInFacesAndCustomFacesFillPagesOf105)
{
    EXPECT_EQ(picker.pageCount(), 1);
    EXPECT_EQ(image->pixmap().size(), QSize(450, 203));
    EXPECT_EQ(label->text(), QStringLiteral("第1页/共1页"));

    QStringList files;
    for (int i = 0; i < 106; ++i) {
        // Only the last face is blue, so its cell can be told apart from the 105 red ones before
        // it.
        files << face(i, i == 105 ? Qt::blue : Qt::red);
        ASSERT_TRUE(picker.AddCustomFace(files.last()));
    }
    // Page zero, plus 105 custom faces on the second page and the 106th alone on the third, gives
    // three pages.
    EXPECT_EQ(picker.pageCount(), 3);
    EXPECT_EQ(label->text(), QStringLiteral("第1页/共3页"));
    // Custom faces are coded 10000 plus their index in the order added, so 10105 is the 106th and
    // 10106 belongs to no file.
    EXPECT_EQ(picker.FileOfCode(10000), files.at(0));
    EXPECT_EQ(picker.FileOfCode(10104), files.at(104));
    EXPECT_EQ(picker.FileOfCode(10105), files.at(105));
    EXPECT_EQ(picker.FileOfCode(10106), QString());

    // Paging stops at both ends.
    QTest::mouseClick(up, Qt::LeftButton);
    // Up on the first page leaves the index at 0.
    EXPECT_EQ(picker.pageIndex(), 0);
    // Two clicks reach the last page and the third is ignored.
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(picker.pageIndex(), 2);
    EXPECT_EQ(label->text(), QStringLiteral("第3页/共3页"));

    // The 106th face is drawn into the first cell of the third page, on white, inside the grid lines.
    EXPECT_EQ(pixelOfShownPage(cellPoint(0, 0)), QColor(Qt::blue).rgb());
    // The empty second cell stays white.
    EXPECT_EQ(pixelOfShownPage(cellPoint(0, 1)), QColor(Qt::white).rgb());
    // (30, 10) lies on the line between columns 0 and 1, and (10, 29) on the line between rows 0
    // and 1, both in the grid colour.
    EXPECT_EQ(pixelOfShownPage({30, 10}), QColor(223, 230, 246).rgb());
    EXPECT_EQ(pixelOfShownPage({10, 29}), QColor(223, 230, 246).rgb());

    // The first cell of page 2 is custom index 105, so code 10105 is inserted.
    picker.clickAt(cellPoint(0, 0));
    EXPECT_EQ(box.objectNumbers(), QList<int>{10105});
    // Clicking a cell does not reset the page index, so one Up from page 2 gives 1.
    QTest::mouseClick(up, Qt::LeftButton);
    EXPECT_EQ(picker.pageIndex(), 1);
}

TEST_F(FacePicker, ACustomFaceIsFittedIntoItsCellKeepingItsAspect)
{
    // 54 x 13 into the 27 x 26 cell area at (2, 2): 27 x 7 (6.5 rounded), 9 px above and 10 below.
    ASSERT_TRUE(picker.AddCustomFace(writePicture(faces.filePath(QStringLiteral("wide.png")), Qt::green, {54, 13})));
    // Custom faces start on page 1; page 0 holds only the built-in faces.
    picker.showPage(1);
    const QRgb green = QColor(Qt::green).rgb(), white = QColor(Qt::white).rgb();
    // Columns 2 and 28 are the first and last of the 27 columns the face spans.
    EXPECT_EQ(pixelOfShownPage({2, 15}), green);
    EXPECT_EQ(pixelOfShownPage({28, 15}), green);
    // Rows 11 and 17 are the first and last of its 7 rows: 2 + 9 = 11 and 11 + 6 = 17.
    EXPECT_EQ(pixelOfShownPage({15, 11}), green);
    EXPECT_EQ(pixelOfShownPage({15, 17}), green);
    // Rows 10 and 18 lie just outside the face.
    EXPECT_EQ(pixelOfShownPage({15, 10}), white);
    EXPECT_EQ(pixelOfShownPage({15, 18}), white);
}

TEST_F(FacePicker, ClickingACellOfPageZeroInsertsThatFaceAndCloses)
{
    // A page-zero cell maps to face row * 15 + column + 1, so (1, 1) gives 17 and (6, 14) gives
    // 105.
    const struct {
        QPoint point;
        int face;
    } cases[] = {{cellPoint(0, 0), 1}, {cellPoint(0, 2), 3}, {cellPoint(1, 1), 17}, {cellPoint(6, 14), 105}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.face);
        box.clear();
        // Each case reopens the picker, because a click closes it, and shows page zero explicitly.
        picker.show();
        picker.showPage(0);
        // The click is sent to the page label at the cell's point, as a user's would be.
        QTest::mouseClick(image, Qt::LeftButton, {}, c.point);
        EXPECT_EQ(box.objectNumbers(), QList<int>{c.face});
        EXPECT_FALSE(picker.isVisible());
    }
}

TEST_F(FacePicker, ACustomPngIsInsertedThroughATemporaryBitmapThatIsDeletedAfterwards)
{
    ASSERT_TRUE(picker.AddCustomFace(face(0)));
    // The second face is a BMP, used in the second half of the test.
    ASSERT_TRUE(picker.AddCustomFace(writePicture(faces.filePath(QStringLiteral("face1.bmp")), Qt::blue)));
    picker.show();
    // Down opens page 1, where face0.png fills the first cell.
    QTest::mouseClick(down, Qt::LeftButton);
    QTest::mouseClick(image, Qt::LeftButton, {}, cellPoint(0, 0));
    EXPECT_EQ(box.objectNumbers(), QList<int>{10000});
    // The conversion made Temp and left nothing in it.
    EXPECT_TRUE(QFileInfo(paths::tempFolder()).isDir());
    EXPECT_TRUE(bitmapsInTemp().isEmpty());
    // The source PNG itself is left in place.
    EXPECT_TRUE(QFileInfo::exists(picker.FileOfCode(10000)));

    // A BMP is shown directly.
    picker.show();
    picker.showPage(1);
    // face1.bmp is custom index 1, code 10001, and leaves no bitmap in temp.
    picker.clickAt(cellPoint(0, 1));
    EXPECT_EQ(box.objectNumbers(), (QList<int>{10000, 10001}));
    EXPECT_TRUE(bitmapsInTemp().isEmpty());
}

TEST_F(FacePicker, PicturesAreNumberedFrom100000AndMapBackToTheirFiles)
{
    const QString png = writePicture(faces.filePath(QStringLiteral("shot.png")), Qt::yellow);
    const QString bmp = writePicture(faces.filePath(QStringLiteral("shot.bmp")), Qt::cyan);
    ASSERT_TRUE(picker.AddCustomFace(face(0)));
    // With the picture flag, each inserted picture takes the next number from 100000 and is
    // recorded against its file.
    ASSERT_TRUE(picker.InsertPicture(&box, png, true));
    ASSERT_TRUE(picker.InsertPicture(&box, bmp, true));
    // A file that does not exist is refused and takes no number, as 100002 mapping to nothing
    // below shows.
    EXPECT_FALSE(picker.InsertPicture(&box, faces.filePath(QStringLiteral("missing.png")), true));
    // Without the picture flag the given number is used and nothing is recorded.
    ASSERT_TRUE(picker.InsertPicture(&box, picker.FileOfCode(10000), false, 10000));
    // Numbers reach the box in the order of the calls.
    EXPECT_EQ(box.objectNumbers(), (QList<int>{100000, 100001, 10000}));
    EXPECT_TRUE(bitmapsInTemp().isEmpty());

    // 10001 has no custom face, 99999 falls between the face and picture ranges, built-in faces
    // such as 1 and 105 have no file, and 0 and 9999 map to nothing.
    const struct {
        int code;
        QString file;
    } cases[] = {
        {10000, picker.FileOfCode(10000)},
        {10001, {}},
        {99999, {}},
        {100000, png},
        {100001, bmp},
        {100002, {}},
        {105, {}},
        {1, {}},
        {9999, {}},
        {0, {}},
    };
    // The first expected file is itself taken from FileOfCode, so it is checked here against the
    // path written above.
    EXPECT_EQ(cases[0].file, faces.filePath(QStringLiteral("face0.png")));
    for (const auto &c : cases)
        EXPECT_EQ(picker.FileOfCode(c.code), c.file) << c.code;
}

TEST_F(FacePicker, PastingAClipboardBitmapInsertsItAsAPictureKeptInTemp)
{
    // Plain text on the clipboard is refused and nothing is inserted.
    QApplication::clipboard()->setText(QStringLiteral("just text"));
    EXPECT_FALSE(picker.PasteFromClipboard(&box));
    EXPECT_TRUE(box.objectNumbers().isEmpty());

    QImage image(16, 16, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    // An image on the clipboard is saved as a bitmap in the temp folder and numbered like any
    // picture. Unlike the conversion of a custom PNG, this file stays.
    QApplication::clipboard()->setImage(image);
    ASSERT_TRUE(picker.PasteFromClipboard(&box));
    EXPECT_EQ(box.objectNumbers(), QList<int>{100000});
    const QString file = picker.FileOfCode(100000);
    // tempFolder() ends with a slash, so one is added to the file's folder before comparing.
    EXPECT_EQ(QFileInfo(file).absolutePath() + QLatin1Char('/'), paths::tempFolder());
    EXPECT_TRUE(file.endsWith(QStringLiteral(".bmp")));
    EXPECT_EQ(QImage(file).pixel(0, 0), QColor(Qt::magenta).rgb());
}

TEST_F(FacePicker, HoverShowsHintPreviewAndHighlightAndLeavingThePageClearsThem)
{
    picker.show();
    // (60, 0) is on the top edge of cell (0, 2). Its colour before any hover is kept so the
    // highlight can be detected.
    const QRgb plain = pixelOfShownPage({2 * 30, 0});

    QTest::mouseMove(image, cellPoint(0, 2));
    // hoverCell counts from 1, so cell (0, 2) is 3, and 0 means none.
    EXPECT_EQ(picker.hoverCell(), 3);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), QStringLiteral("色 /se"));
    EXPECT_TRUE(preview->isVisible());
    EXPECT_EQ(preview->size(), QSize(91, 89));
    // Near the left edge the preview goes to the top right corner, near the right edge to the top left.
    EXPECT_EQ(preview->pos(), QPoint(450 - 91, 0));
    // The highlight changes the top edge of the hovered cell.
    EXPECT_NE(pixelOfShownPage({2 * 30, 0}), plain);

    QTest::mouseMove(image, cellPoint(3, 13));
    // Row 3, column 13 gives 3 * 15 + 14 = 59.
    EXPECT_EQ(picker.hoverCell(), 3 * 15 + 14);
    EXPECT_EQ(hint->text(), QStringLiteral("篮球 /lanqiu"));
    EXPECT_EQ(preview->pos(), QPoint(0, 0));
    // Moving to another cell removes the old highlight.
    EXPECT_EQ(pixelOfShownPage({2 * 30, 0}), plain);

    // Out of the page onto the picker's bottom edge.
    QTest::mouseMove(&picker, QPoint(440, picker.height() - 2));
    // Leaving the page resets hoverCell to 0, hides the preview and parks it at (-100, -100), and
    // hides the hint.
    EXPECT_EQ(picker.hoverCell(), 0);
    EXPECT_FALSE(preview->isVisible());
    EXPECT_EQ(preview->pos(), QPoint(-100, -100));
    EXPECT_FALSE(hint->isVisible());
    // The top edge of the last hovered cell, (390, 87), again matches its neighbour's at (360,
    // 87), so that highlight is gone too.
    EXPECT_EQ(pixelOfShownPage({13 * 30, 3 * 29}), pixelOfShownPage({12 * 30, 3 * 29}));
}

TEST_F(FacePicker, OpeningAgainShowsPageZero)
{
    ASSERT_TRUE(picker.AddCustomFace(face(0)));
    picker.show();
    // Down moves to the page of the one custom face.
    QTest::mouseClick(down, Qt::LeftButton);
    EXPECT_EQ(picker.pageIndex(), 1);
    EXPECT_EQ(label->text(), QStringLiteral("第2页/共2页"));
    picker.hide();
    // Showing again returns to page zero, though the picker was left on page 1.
    picker.show();
    EXPECT_EQ(picker.pageIndex(), 0);
    EXPECT_EQ(label->text(), QStringLiteral("第1页/共2页"));
}

TEST_F(FacePicker, LosingActivationClosesIt)
{
    picker.show();
    picker.activateWindow();
    // Activation depends on the window system, so the test waits for it rather than checking at
    // once.
    ASSERT_TRUE(test::waitUntil([&] { return picker.isActiveWindow(); }));
    QWidget chatWindow;
    chatWindow.show();
    // Activating another window takes activation from the picker, which then hides itself.
    chatWindow.activateWindow();
    EXPECT_TRUE(test::waitUntil([&] { return !picker.isVisible(); }));
}

TEST(FacePickerFolder, FacesOfTheCustomFolderLoadOneByOneInTheBackground)
{
    test::TempDataRoot root;
    const QString folder = paths::definedFaceFolder();
    writePicture(folder + QStringLiteral("a.png"), Qt::red);
    writePicture(folder + QStringLiteral("b.BMP"), Qt::green);
    writePicture(folder + QStringLiteral("c.jpg"), Qt::blue);
    // A picture, but not under an extension of a face.
    ASSERT_TRUE(QImage(folder + QStringLiteral("a.png")).save(folder + QStringLiteral("d.png2"), "PNG"));
    // broken.gif has a face extension but no picture data.
    QFile broken(folder + QStringLiteral("broken.gif"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();

    TFrmFace picker;
    // Right after construction four files are pending: a.png, b.BMP, c.jpg and broken.gif. d.png2
    // is not counted, so the extension check ignores case but needs a known extension.
    EXPECT_EQ(picker.pendingFaces(), 4);
    EXPECT_TRUE(test::waitUntil([&] { return picker.pendingFaces() == 0; }));
    // Directory order; the unreadable file takes no cell.
    EXPECT_EQ(picker.FileOfCode(10000), folder + QStringLiteral("a.png"));
    EXPECT_EQ(picker.FileOfCode(10001), folder + QStringLiteral("b.BMP"));
    EXPECT_EQ(picker.FileOfCode(10002), folder + QStringLiteral("c.jpg"));
    EXPECT_EQ(picker.FileOfCode(10003), QString());
    // Three faces fill part of page 1, so there are two pages.
    EXPECT_EQ(picker.pageCount(), 2);
}

TEST(FacePickerFolder, AFaceAddedWhileTheFolderLoadsTakesOneCell)
{
    // A chat window copies the new face into the folder and adds it at once;
    // a picker made just then has found the same file in the folder.
    test::TempDataRoot root;
    const QString folder = paths::definedFaceFolder();
    const QString added = writePicture(folder + QStringLiteral("new.png"), Qt::red);
    TFrmFace picker;
    ASSERT_EQ(picker.pendingFaces(), 1);
    // The same file is added directly while the background load still has it pending, and the call
    // succeeds.
    EXPECT_TRUE(picker.AddCustomFace(added));
    EXPECT_TRUE(test::waitUntil([&] { return picker.pendingFaces() == 0; }));
    QTest::qWait(250); // a second load would have come by now
    EXPECT_EQ(picker.FileOfCode(10000), added);
    // The background load found the file already added and gave it no second cell.
    EXPECT_EQ(picker.FileOfCode(10001), QString());
    // Added again (the same file under another spelling of its path): still one cell.
    EXPECT_TRUE(picker.AddCustomFace(folder + QStringLiteral("./new.png")));
    EXPECT_EQ(picker.FileOfCode(10001), QString());
}
