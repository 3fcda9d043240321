// SPDX-License-Identifier: GPL-3.0-or-later
// Text held to a wire field's GBK bytes as it is typed or pasted.
#include "common/gbk.h"
#include "widgets/builders.h"
#include "widgets/textlimit.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <gtest/gtest.h>

using namespace qor;

namespace {

// The text after an edit, the cursor just after that edit, the byte limit, and the trimmed text
// and cursor expected back.
struct FitCase {
    const char *name;
    QString text;
    int cursor;
    int max;
    QString fitted;
    int fittedCursor;
};

// When gtest prints a parameter, this gives it only the case name.
void PrintTo(const FitCase &c, std::ostream *os)
{
    *os << c.name;
}

const QString kFace = QStringLiteral("\U0001F600"); // four GBK bytes, a surrogate pair

class FitEdited : public ::testing::TestWithParam<FitCase> {};

// fitEditedText removes whole characters just before the cursor, which is the last edit, until the
// GBK byte count fits, and moves the cursor back. For example, "甲一二三乙" is 10 bytes against a limit
// of 6; removing the two characters before cursor 4 saves 4 bytes and leaves the cursor at 2.
TEST_P(FitEdited, KeepsWholeCharactersOfTheLastEdit)
{
    const FitCase &c = GetParam();
    int cursor = c.cursor;
    const QString fitted = fitEditedText(c.text, cursor, c.max, gbkBytes);
    EXPECT_EQ(fitted, c.fitted);
    EXPECT_EQ(cursor, c.fittedCursor);
    EXPECT_LE(toGbk(fitted).size(), c.max);
}

// "a张三" is 5 bytes against a limit of 4, so the last character is dropped whole rather than
// halved. The surrogate pair is removed as one character. With the cursor at 0 nothing comes
// before it, so the cut is made from the end.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitEdited,
    ::testing::Values(FitCase{"Fits", QStringLiteral("张三ab"), 4, 6, QStringLiteral("张三ab"), 4},
                      FitCase{"TypedAtTheEnd", QStringLiteral("张三李"), 3, 5, QStringLiteral("张三"), 2},
                      FitCase{"NoHalfCharacter", QStringLiteral("a张三"), 3, 4, QStringLiteral("a张"), 2},
                      FitCase{"PastedInTheMiddle", QStringLiteral("甲一二三乙"), 4, 6, QStringLiteral("甲一乙"), 2},
                      FitCase{"SurrogatePairWhole", QStringLiteral("ab") + kFace, 4, 5, QStringLiteral("ab"), 2},
                      FitCase{"LoadedTooLongCutFromTheEnd", QStringLiteral("一二三四"), 0, 4, QStringLiteral("一二"),
                              0}),
    [](const auto &info) { return std::string(info.param.name); });

TEST(TextLimit, FieldsKeepTheirOwnRuleAndTheByteLimit)
{
    QLineEdit edit;
    edit.setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[^ ]*")), &edit));
    // limitGbkBytes keeps the validator already set: a space is still refused. A 10-byte name is
    // cut to 6 bytes, which is three characters.
    limitGbkBytes(&edit, 6);
    edit.insert(QStringLiteral("a b"));
    EXPECT_EQ(edit.text(), QString()); // the space rule still refuses
    edit.insert(QStringLiteral("群名称很长"));
    EXPECT_EQ(edit.text(), QStringLiteral("群名称"));

    // gbkMemo builds an unparented QPlainTextEdit with a 4-byte limit, so the test deletes it
    // itself.
    QPlainTextEdit *memo = gbkMemo(nullptr, "memo", 4);
    memo->insertPlainText(QStringLiteral("公告内容"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("公告"));
    delete memo;
}

} // namespace
