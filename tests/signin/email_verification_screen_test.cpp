/*
 * Drives the email verification page through SignInTest. The fixture logs in an unverified client,
 * opens the route, and waits for the single code request that opening the page sends. The helpers
 * read the six digit boxes, find the focused one, and paste the way a user does. The tests cover
 * how pasted and typed digits spread over the boxes and move the focus, and that only a whole code
 * is sent, only once, and as a number. They also cover the outcome of a wrong code, resend, and
 * how OnboardingLayout folds its header while a box has focus.
 */
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

#include "sign_in_fixture.h"
#include "ui/auth/onboarding_layout.h"
#include "ui/common/conditional_loader.h"
#include "ui/common/link_text.h"

using testing_support::waitUntil;

namespace {

class EmailVerificationScreenTest : public SignInTest {
protected:
    void SetUp() override {
        SignInTest::SetUp();
        // Set before login, so the signed-in client is unverified and the page has a code to ask
        // for.
        client().isEmailVerified = false;
        testing_support::await(auth->login(kEmail, kPassword));
        open(RoutePaths::emailVerification);
        ASSERT_NE(screen(), nullptr);
        // Waiting here makes the request count start at exactly 1 in every test; the resend test
        // relies on this when it expects 2.
        ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/requestVerificationCode")) == 1; }));
    }

    EmailVerificationScreen *screen() const { return page<EmailVerificationScreen>(); }

    // The texts of all six boxes in order, for comparing whole rows at once.
    QStringList boxes() const {
        QStringList out;
        for (int i = 0; i < VerificationCodeBoxes::count; ++i) {
            out << screen()->digitBox(i)->text();
        }
        return out;
    }

    // Returns −1 when no box has focus, which is what the tests expect after the sixth digit.
    int focusedBox() const {
        for (int i = 0; i < VerificationCodeBoxes::count; ++i) {
            if (screen()->digitBox(i)->hasFocus()) {
                return i;
            }
        }
        return -1;
    }

    // A paste into box `index` as the user does it: the box's text selected, then Ctrl+V.
    void paste(int index, const QString &text) {
        QLineEdit *box = screen()->digitBox(index);
        box->setFocus();
        box->selectAll();
        QGuiApplication::clipboard()->setText(text);
        // Inserts the clipboard text over the selection, the same edit Ctrl+V makes, so the screen
        // handles it as a user paste.
        box->paste();
    }
};

TEST_F(EmailVerificationScreenTest, APastedCodeSpreadsOverTheBoxes) {
    struct Case {
        const char *name;
        QStringList before;
        int box;
        QString pasted;
        QStringList after;
        int focus;  // -1: no box keeps the focus
    };
    // In the third row, "12" pasted into box 1 fills boxes 1 and 2, clears boxes 3 to 5, and
    // leaves the focus on box 3. In the fourth row, "7788" pasted into box 4 finds only two boxes
    // left, so only the first two digits land. A paste that fills the last box releases the focus,
    // giving −1.
    const QList<Case> cases = {
        {"six digits with spaces into the first box",
         {"", "", "", "", "", ""},
         0,
         "12 34 56",
         {"1", "2", "3", "4", "5", "6"},
         -1},
        {"three digits into box 4", {"9", "9", "9", "", "", ""}, 3, "123", {"9", "9", "9", "1", "2", "3"}, -1},
        {"two digits into box 2 clear the boxes after",
         {"9", "9", "9", "9", "9", "9"},
         1,
         "12",
         {"9", "1", "2", "", "", ""},
         3},
        {"more digits than boxes stop at the last",
         {"", "", "", "", "", ""},
         4,
         "7788",
         {"", "", "", "", "7", "7"},
         -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The boxes carry over from the previous row. Each one is brought to its "before" text by
        // pasting that digit, or by deleting leftover text.
        for (int i = 0; i < VerificationCodeBoxes::count; ++i) {
            if (!c.before[i].isEmpty()) {
                paste(i, c.before[i]);
            } else if (!screen()->digitBox(i)->text().isEmpty()) {
                QLineEdit *box = screen()->digitBox(i);
                box->setFocus();
                box->selectAll();
                QTest::keyClick(box, Qt::Key_Delete);
            }
        }
        // An ASSERT here stops the row if the setup failed, so later checks cannot mislead.
        ASSERT_EQ(boxes(), c.before);
        paste(c.box, c.pasted);
        EXPECT_EQ(boxes(), c.after);
        EXPECT_EQ(focusedBox(), c.focus);
    }
}

TEST_F(EmailVerificationScreenTest, TypingMovesAlongAndBackspaceStepsBack) {
    QLineEdit *first = screen()->digitBox(0);
    first->setFocus();
    // One digit fills box 0 and moves the focus to box 1.
    QTest::keyClicks(first, QStringLiteral("4"));
    EXPECT_EQ(focusedBox(), 1);
    QTest::keyClicks(screen()->digitBox(1), QStringLiteral("x"));  // not a digit: nothing happens
    EXPECT_EQ(boxes(), (QStringList{"4", "", "", "", "", ""}));
    EXPECT_EQ(focusedBox(), 1);
    // Backspace in an empty box steps back and clears the previous box as well, leaving every box
    // empty.
    QTest::keyClick(screen()->digitBox(1), Qt::Key_Backspace);  // empty box: back, clearing box 0
    EXPECT_EQ(focusedBox(), 0);
    EXPECT_EQ(boxes(), QStringList(6, QString()));
    for (const QString digit : {"1", "2", "3", "4", "5", "6"}) {
        // Each key goes to whichever widget has the focus now, since the focus moves on after
        // every digit.
        QTest::keyClicks(QApplication::focusWidget(), digit);
    }
    EXPECT_EQ(boxes(), (QStringList{"1", "2", "3", "4", "5", "6"}));
    EXPECT_EQ(focusedBox(), -1);  // the sixth digit releases the focus and does not submit
    // Gives any submit request time to appear before checking that none was sent.
    testing_support::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(backend.countOf(QStringLiteral("/verifyCode")), 0);
}

TEST_F(EmailVerificationScreenTest, TypingKeepsOneDigitPerBoxAndMovesTheFocusOn) {
    enum class Caret { selectAll, atEnd };
    struct Case {
        const char *name;
        QStringList before;
        int box;
        Caret caret;
        QString typed;  // one key
        QStringList after;
        int focus;  // -1: no box keeps the focus
    };
    const QStringList empty(6, QString());
    // The rows show three behaviours. A digit typed over a selection replaces the box's digit and
    // moves on, even when it is the same digit. With the caret after the digit, a further digit
    // fills the next box and a non-digit just moves the focus on. A non-digit into an empty box,
    // or over a selection, changes nothing and keeps the focus.
    const QList<Case> cases = {
        {"a digit into an empty box", empty, 0, Caret::atEnd, "4", {"4", "", "", "", "", ""}, 1},
        {"the same digit again over a filled box",
         {"", "", "5", "", "", ""},
         2,
         Caret::selectAll,
         "5",
         {"", "", "5", "", "", ""},
         3},
        {"another digit over a filled box",
         {"", "", "5", "", "", ""},
         2,
         Caret::selectAll,
         "7",
         {"", "", "7", "", "", ""},
         3},
        {"a non-digit after the box's digit",
         {"", "", "5", "", "", ""},
         2,
         Caret::atEnd,
         "x",
         {"", "", "5", "", "", ""},
         3},
        {"a digit after the box's digit keeps the first and fills the next",
         {"", "", "5", "", "", ""},
         2,
         Caret::atEnd,
         "8",
         {"", "", "5", "8", "", ""},
         4},
        {"the same digit again in the last box",
         {"", "", "", "", "", "9"},
         5,
         Caret::selectAll,
         "9",
         {"", "", "", "", "", "9"},
         -1},
        {"a non-digit after the last box's digit",
         {"", "", "", "", "", "9"},
         5,
         Caret::atEnd,
         "-",
         {"", "", "", "", "", "9"},
         -1},
        {"a non-digit into an empty box", empty, 3, Caret::atEnd, "x", empty, 3},
        {"a non-digit over a selected digit",
         {"", "", "5", "", "", ""},
         2,
         Caret::selectAll,
         "x",
         {"", "", "5", "", "", ""},
         2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < VerificationCodeBoxes::count; ++i) {
            QLineEdit *box = screen()->digitBox(i);
            // Focusing and selecting every box first means the Delete key clears any leftover
            // text.
            box->setFocus();
            box->selectAll();
            if (!c.before[i].isEmpty()) {
                paste(i, c.before[i]);
            } else if (!box->text().isEmpty()) {
                QTest::keyClick(box, Qt::Key_Delete);
            }
        }
        ASSERT_EQ(boxes(), c.before);
        QLineEdit *box = screen()->digitBox(c.box);
        box->setFocus();
        // Lets the focus handler's selection happen before the caret is placed; otherwise it could
        // override the end(false) call below.
        QApplication::processEvents();  // the focus selects the box's text
        if (c.caret == Caret::atEnd) {
            // Puts the caret after the digit without selecting it.
            box->end(false);
        } else {
            box->selectAll();
        }
        QTest::keyClicks(box, c.typed);
        EXPECT_EQ(boxes(), c.after);
        EXPECT_EQ(focusedBox(), c.focus);
    }
}

// From the keyboard alone: the digits go into the boxes as typed, and Enter verifies once
// the code is whole, once however often it is pressed while the check runs.
TEST_F(EmailVerificationScreenTest, TypingStartsInTheFirstBoxAndEnterVerifiesAWholeCodeOnce) {
    ASSERT_TRUE(waitUntil([&] { return focusedBox() == 0; })) << "typed digits would be lost";
    const auto typeDigits = [](const QString &digits) {
        for (const QChar digit : digits) {
            QTest::keyClicks(QApplication::focusWidget(), QString(digit));
        }
    };
    // Sent to the window, so Enter works even after the sixth digit has released the focus from
    // every box.
    const auto pressEnter = [this] { QTest::keyClick(view->windowHandle(), Qt::Key_Return); };
    typeDigits(QStringLiteral("12345"));
    EXPECT_EQ(boxes(), (QStringList{"1", "2", "3", "4", "5", ""}));
    // Counting the notices first lets the test show that Enter with five digits adds none.
    const int notices = int(shown.size());
    pressEnter();
    testing_support::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(backend.countOf(QStringLiteral("/verifyCode")), 0);
    EXPECT_EQ(shown.size(), notices) << "five digits: Enter waits for the sixth, saying nothing";

    // A 300 ms delay keeps the check running, so the second Enter arrives while isSubmitting is
    // true.
    backend.delayReplies(QStringLiteral("/verifyCode"), std::chrono::milliseconds(300));
    typeDigits(QStringLiteral("6"));
    pressEnter();
    ASSERT_TRUE(waitUntil([&] { return screen()->isSubmitting(); }));
    pressEnter();
    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    ASSERT_EQ(backend.countOf(QStringLiteral("/verifyCode")), 1);
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/verifyCode")).first().jsonObject().value("code").toInt(), 123456);
}

TEST_F(EmailVerificationScreenTest, AnIncompleteCodeIsNotSent) {
    paste(0, QStringLiteral("123"));
    // Three digits give an error notice with the fallback text and send no request.
    screen()->verifyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return !shown.isEmpty(); }));
    EXPECT_EQ(shown.last(), QStringLiteral("error: ") +
                                FallbackTranslations::translate(QStringLiteral("verificationCodeEnterAllDigits")));
    EXPECT_EQ(backend.countOf(QStringLiteral("/verifyCode")), 0);
}

TEST_F(EmailVerificationScreenTest, APastedCodeIsVerifiedAndLeadsToTheChats) {
    paste(0, QStringLiteral("123 456"));
    screen()->verifyButton()->click();
    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    ASSERT_EQ(backend.countOf(QStringLiteral("/verifyCode")), 1);
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/verifyCode")).first().jsonObject().value("code").toInt(), 123456);
    EXPECT_TRUE(auth->state().isEmailVerified);
}

TEST_F(EmailVerificationScreenTest, ALeadingZeroIsSentAsTheNumber) {
    // The stub now accepts 12345. Sent as a number, "012345" loses its leading zero and becomes
    // 12345.
    client().verificationCode = QStringLiteral("12345");
    paste(0, QStringLiteral("012345"));
    screen()->verifyButton()->click();
    ASSERT_TRUE(waitForLocation(RoutePaths::chats));
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/verifyCode")).first().jsonObject().value("code").toInt(), 12345);
}

TEST_F(EmailVerificationScreenTest, AWrongCodeStaysAndEndsTheBusyState) {
    // After the reply to the wrong code, the page stays put and the button is enabled again.
    paste(0, QStringLiteral("999999"));
    screen()->verifyButton()->click();
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/verifyCode")) == 1; }));
    ASSERT_TRUE(waitUntil([&] { return !screen()->isSubmitting() && !shown.isEmpty(); }));
    EXPECT_EQ(router.location(), RoutePaths::emailVerification);
    EXPECT_TRUE(screen()->verifyButton()->isEnabled());
}

TEST_F(EmailVerificationScreenTest, ResendAsksAgainOnceAtATime) {
    backend.delayReplies(QStringLiteral("/requestVerificationCode"), std::chrono::milliseconds(300));
    // The link's signal is invoked through the meta-object, as a click would emit it.
    QMetaObject::invokeMethod(screen()->resendLink(), "activated");
    ASSERT_TRUE(waitUntil([&] { return screen()->isResending(); }));
    EXPECT_FALSE(screen()->resendLink()->isVisible());
    // This second activation comes while a resend is running and the link is hidden, and it must
    // not send another request.
    QMetaObject::invokeMethod(screen()->resendLink(), "activated");
    ASSERT_TRUE(waitUntil([&] { return !screen()->isResending(); }));
    // Two requests in all: the one sent when the page opened and the single resend.
    EXPECT_EQ(backend.countOf(QStringLiteral("/requestVerificationCode")), 2);
    EXPECT_TRUE(screen()->resendLink()->isVisible());
}

TEST_F(EmailVerificationScreenTest, ThePromptNamesTheAddressAndTheHeaderFoldsWhileTyping) {
    auto *prompt = screen()->findChild<QLabel *>(QStringLiteral("verificationPrompt"));
    ASSERT_NE(prompt, nullptr);
    // The signed-in client's address arrives with the client record.
    testing_support::await(auth->getClient());
    EXPECT_TRUE(prompt->text().contains(kEmail)) << prompt->text().toStdString();

    OnboardingLayout *layout = screen()->onboardingLayout();
    // The page opens with the first box focused: the header unfolds once it lets go.
    ASSERT_TRUE(waitUntil([&] { return focusedBox() == 0; }));
    screen()->digitBox(0)->clearFocus();
    ASSERT_TRUE(waitUntil([&] { return !layout->inputFocused(); }));
    // The header counts as unfolded when the content starts exactly at the header's measured
    // height.
    ASSERT_TRUE(waitUntil([&] { return layout->contentTop() == layout->measuredHeaderHeight(); }));
    const int unfolded = layout->measuredHeaderHeight();
    // Focusing a box hides the header content and shrinks the header; the content follows the
    // smaller height.
    screen()->digitBox(2)->setFocus();
    ASSERT_TRUE(waitUntil([&] { return layout->inputFocused(); }));
    EXPECT_FALSE(layout->headerContent()->isVisible());
    ASSERT_TRUE(waitUntil([&] {
        return layout->measuredHeaderHeight() < unfolded && layout->contentTop() == layout->measuredHeaderHeight();
    }));
    screen()->digitBox(2)->clearFocus();
    // Once the box lets go of the focus, the content returns to the unfolded height recorded
    // above.
    ASSERT_TRUE(waitUntil([&] { return layout->contentTop() == unfolded; }));
}

}  // namespace
