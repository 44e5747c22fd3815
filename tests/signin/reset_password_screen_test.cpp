/*
 * Tests the two-step password reset page. In the first step an e-mail is entered; in the second, a
 * code, a new password and its confirmation. The continue button drives both steps, and
 * `currentStep()` and `isLoading()` show where the page is, so each test waits on these before it
 * reads field errors, visibility or focus. The tests also cover the back behaviour, which undoes a
 * step before it leaves the page, and check the layout of the second step.
 */
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "sign_in_fixture.h"
#include "ui/auth/auth_desktop_scaffold.h"

using testing_support::waitUntil;

namespace {

class ResetPasswordScreenTest : public SignInTest {
protected:
    ResetPasswordScreen *reset() const { return page<ResetPasswordScreen>(); }
    // The same button submits the e-mail in step 0 and the new password in step 1.
    void cont() { reset()->continueButton()->click(); }
};

// Three examples: an empty address gives emailRequired, while one without a dot in the domain or
// one without an "@" gives enterAValidEmail. None of them leaves step 0, and none sends
// /requestPasswordReset.
TEST_F(ResetPasswordScreenTest, EmailPattern) {
    open(RoutePaths::resetPassword);
    ASSERT_NE(reset(), nullptr);
    const QList<std::pair<QString, std::optional<QString>>> cases = {
        {"", QStringLiteral("emailRequired")},
        {"ada@example", QStringLiteral("enterAValidEmail")},
        {"ada.example.test", QStringLiteral("enterAValidEmail")},
    };
    for (const auto &[email, error] : cases) {
        SCOPED_TRACE(email.toStdString());
        type(reset()->emailField(), email);
        cont();
        // Waits until loading ends before reading the field's error.
        ASSERT_TRUE(waitUntil([&] { return !reset()->isLoading(); }));
        EXPECT_EQ(reset()->emailField()->errorKey(), error);
        EXPECT_EQ(reset()->currentStep(), 0);
    }
    EXPECT_EQ(backend.countOf(QStringLiteral("/requestPasswordReset")), 0);
}

TEST_F(ResetPasswordScreenTest, TwoStepsResetThePasswordAndLeadToTheLoginPage) {
    open(RoutePaths::resetPassword);
    // Leading and trailing spaces plus capitals; the request's email equals `kEmail`, so the
    // address is trimmed and lower-cased before it is sent.
    type(reset()->emailField(), QStringLiteral(" Ada@Example.test "));
    cont();
    ASSERT_TRUE(waitUntil([&] { return reset()->currentStep() == 1 && !reset()->isLoading(); }));
    EXPECT_EQ(backend.requestsTo(QStringLiteral("/requestPasswordReset")).first().jsonObject().value("email"), kEmail);
    // Step 1 hides the e-mail field and shows the code field with the note about the sent code.
    EXPECT_TRUE(reset()->codeField()->isVisible());
    EXPECT_FALSE(reset()->emailField()->isVisible());
    EXPECT_TRUE(reset()->codeSentNote()->isVisible());

    // The reset form's own rules first.
    type(reset()->codeField(), QString());
    // Breaks all three rules at once (empty code, five-character password, confirmation that
    // differs); all three errors show together and no /resetPassword is sent.
    type(reset()->newPasswordField(), QStringLiteral("12345"));
    type(reset()->confirmationField(), QStringLiteral("54321"));
    cont();
    ASSERT_TRUE(waitUntil([&] { return !reset()->isLoading(); }));
    EXPECT_EQ(reset()->codeField()->errorKey(), QStringLiteral("verificationCodeRequired"));
    EXPECT_EQ(reset()->newPasswordField()->errorKey(), QStringLiteral("passwordTooShort"));
    EXPECT_EQ(reset()->confirmationField()->errorKey(), QStringLiteral("passwordsDoNotMatch"));
    EXPECT_EQ(backend.countOf(QStringLiteral("/resetPassword")), 0);

    type(reset()->codeField(), QStringLiteral("654321"));
    type(reset()->newPasswordField(), QStringLiteral("brand-new"));
    type(reset()->confirmationField(), QStringLiteral("brand-new"));
    cont();
    // Success leads to login and changes the fake client's stored password.
    ASSERT_TRUE(waitForLocation(RoutePaths::login));
    EXPECT_EQ(client().password, QStringLiteral("brand-new"));
    EXPECT_TRUE(shown.contains(QStringLiteral("success: ") +
                               FallbackTranslations::translate(QStringLiteral("passwordResetSuccessful"))));
}

TEST_F(ResetPasswordScreenTest, AWrongCodeStaysOnTheSecondStepAndBackReturnsToTheFirst) {
    open(RoutePaths::resetPassword);
    type(reset()->emailField(), kEmail);
    cont();
    ASSERT_TRUE(waitUntil([&] { return reset()->currentStep() == 1 && !reset()->isLoading(); }));
    type(reset()->codeField(), QStringLiteral("000000"));
    type(reset()->newPasswordField(), QStringLiteral("brand-new"));
    type(reset()->confirmationField(), QStringLiteral("brand-new"));
    cont();
    ASSERT_TRUE(waitUntil([&] { return backend.countOf(QStringLiteral("/resetPassword")) == 1; }));
    // Waits for loading to end and for a notice, so the page's reaction to the refused code is
    // complete before the checks below.
    ASSERT_TRUE(waitUntil([&] { return !reset()->isLoading() && !shown.isEmpty(); }));
    EXPECT_EQ(reset()->currentStep(), 1);
    EXPECT_EQ(paths(), QStringList{RoutePaths::resetPassword});
    // The page's one Back (the pill, Escape, Alt+Left) first returns to the first step.
    auto *scaffold = reset()->findChild<AuthDesktopScaffold *>();
    ASSERT_NE(scaffold, nullptr);
    // Clicking the back pill moves from step 1 to step 0 and does not change the route.
    static_cast<QPushButton *>(scaffold->backPill())->click();
    EXPECT_EQ(reset()->currentStep(), 0);
    EXPECT_TRUE(reset()->emailField()->isVisible());
    EXPECT_EQ(paths(), QStringList{RoutePaths::resetPassword});
    // From step 0, Escape leaves the page and ends on login, although the stack held only the
    // reset page.
    QTest::keyClick(reset()->emailField()->lineEdit(), Qt::Key_Escape);  // then it leaves the page
    ASSERT_TRUE(waitForLocation(RoutePaths::login));
}

TEST_F(ResetPasswordScreenTest, TheSecondStepNamesTheAddressAndItsButtonFitsItsLabelUnderTheFields) {
    open(RoutePaths::login);
    // Pushed over the login page so that focus and layout are checked on a page reached by
    // navigation.
    router.push(RoutePaths::resetPassword);
    ASSERT_TRUE(waitUntil([&] { return reset() != nullptr; }));
    // The failure message names the class of the focused widget, or "nothing".
    EXPECT_TRUE(waitUntil([&] { return reset()->emailField()->lineEdit()->hasFocus(); }))
        << "typing must go into the e-mail field; the focus is on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "nothing");
    // Mixed case and a leading space; the note below must still contain the normalised `kEmail`.
    type(reset()->emailField(), QStringLiteral(" Ada@Example.TEST"));
    cont();
    ASSERT_TRUE(waitUntil([&] { return reset()->currentStep() == 1 && !reset()->isLoading(); }));
    EXPECT_TRUE(waitUntil([&] { return reset()->codeSentNote()->isVisible(); }));
    EXPECT_TRUE(reset()->codeSentNote()->text().contains(kEmail)) << reset()->codeSentNote()->text().toStdString();
    EXPECT_TRUE(waitUntil([&] { return reset()->codeField()->lineEdit()->hasFocus(); }));

    LoadingButton *button = reset()->continueButton();
    EXPECT_EQ(button->label()->text(), FallbackTranslations::translate(QStringLiteral("resetPassword")));
    // A label narrower than its size hint would be clipped.
    EXPECT_GE(button->label()->width(), button->label()->sizeHint().width()) << "the label is clipped";
    // Maps both rectangles into the page's coordinates so their left and right edges can be
    // compared.
    const QRect field = reset()->codeField()->lineEdit()->rect().translated(
        reset()->codeField()->lineEdit()->mapTo(reset(), QPoint(0, 0)));
    const QRect buttonBox = button->rect().translated(button->mapTo(reset(), QPoint(0, 0)));
    EXPECT_EQ(buttonBox.left(), field.left());
    EXPECT_EQ(buttonBox.right(), field.right());
    // The password fields have their icons and show/hide toggles, as on the other pages.
    EXPECT_NE(reset()->newPasswordField()->visibilityAction(), nullptr);
    EXPECT_NE(reset()->confirmationField()->visibilityAction(), nullptr);
}

}  // namespace
