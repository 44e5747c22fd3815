#include "screens/auth/verification_code_boxes.h"

#include <gtest/gtest.h>

namespace {

QStringList boxes(std::initializer_list<const char *> texts) {
    QStringList out;
    for (const char *t : texts) {
        out << QString::fromLatin1(t);
    }
    return out;
}

}  // namespace

TEST(VerificationCodeBoxes, PasteSpreading) {
    struct Case {
        const char *name;
        QStringList before;
        int box;
        QString pasted;
        QStringList after;
        std::optional<int> focus;
    };
    const Case cases[] = {
        {"six digits with spaces into the first box", boxes({"", "", "", "", "", ""}), 0, QStringLiteral("12 34 56"),
         boxes({"1", "2", "3", "4", "5", "6"}), std::nullopt},
        {"three digits into box 4", boxes({"1", "2", "3", "", "", ""}), 3, QStringLiteral("456"),
         boxes({"1", "2", "3", "4", "5", "6"}), std::nullopt},
        {"two digits into box 2 clear the rest", boxes({"9", "9", "9", "9", "9", "9"}), 1, QStringLiteral("12"),
         boxes({"9", "1", "2", "", "", ""}), 3},
        {"more digits than boxes stop at the last", boxes({"", "", "", "", "", ""}), 4, QStringLiteral("1234"),
         boxes({"", "", "", "", "1", "2"}), std::nullopt},
    };
    for (const Case &c : cases) {
        VerificationCodeBoxes code;
        for (int i = 0; i < VerificationCodeBoxes::count; ++i) {
            code.applyPaste(i, c.before.at(i));
        }
        code.setFocus(c.box);
        code.onChanged(c.box, c.pasted);
        EXPECT_EQ(code.boxes(), c.after) << c.name;
        EXPECT_EQ(code.focus(), c.focus) << c.name;
    }
}

TEST(VerificationCodeBoxes, PasteWithoutDigitsChangesNothing) {
    VerificationCodeBoxes code;
    code.onChanged(0, QStringLiteral("7"));
    code.applyPaste(1, QStringLiteral("ab -"));
    EXPECT_EQ(code.boxes(), boxes({"7", "", "", "", "", ""}));
    EXPECT_EQ(code.focus(), 1);
}

TEST(VerificationCodeBoxes, TypingMovesTheFocusAndTheLastBoxReleasesIt) {
    VerificationCodeBoxes code;
    for (int i = 0; i < 5; ++i) {
        code.onChanged(i, QString::number(i));
        EXPECT_EQ(code.focus(), i + 1);
    }
    EXPECT_EQ(code.code(), std::nullopt);  // five digits are not a code
    code.onChanged(5, QStringLiteral("x5"));
    EXPECT_EQ(code.focus(), std::nullopt);
    EXPECT_EQ(code.code(), 12345);  // the leading zero is dropped by the decimal reading
}

TEST(VerificationCodeBoxes, ClearingAndBackspaceStepBack) {
    VerificationCodeBoxes code;
    code.applyPaste(0, QStringLiteral("123"));
    code.onChanged(2, QStringLiteral("a"));
    EXPECT_EQ(code.box(2), QString());
    EXPECT_EQ(code.focus(), 1);

    code.onBackspace(2);
    EXPECT_EQ(code.focus(), 1);
    EXPECT_EQ(code.box(1), QString());

    code.onBackspace(0);  // nothing before the first box
    EXPECT_EQ(code.box(0), QStringLiteral("1"));
}
