#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include "screens/auth/sign_in_services.h"
#include "screens/auth/verification_code_boxes.h"

class LinkText;
class LoadingButton;
class OnboardingLayout;
class QLabel;
class QLineEdit;

// "/email-verification": six one-digit boxes for the code the backend e-mails (requested
// once when the page opens), a verify button and a way to have the code sent again.
// Typing moves along the boxes, backspace in an empty box steps back, and a pasted code
// spreads over the boxes from the one it was pasted into. Enter verifies once all six
// digits are in.
class EmailVerificationScreen : public QWidget {
    Q_OBJECT
public:
    EmailVerificationScreen(SignInServices services, quint64 pageKey, QWidget *parent = nullptr);
    ~EmailVerificationScreen() override;

    QLineEdit *digitBox(int index) const { return digits_.at(index); }
    QString enteredCode() const;
    bool isSubmitting() const { return isSubmitting_; }
    bool isResending() const { return isResending_; }
    bool inputFocused() const;
    OnboardingLayout *onboardingLayout() const { return layout_; }
    LoadingButton *verifyButton() const { return verify_; }
    LinkText *resendLink() const { return resend_; }

    QCoro::Task<void> submitCode();
    QCoro::Task<void> resendCode();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildContent();
    QWidget *buildDigitField(int index);
    QWidget *buildResendRow();
    void onChanged(int index, const QString &text);
    void applyBoxes();
    void setSubmitting(bool submitting);
    void setResending(bool resending);
    void updateFocusState();
    // Typing goes into the boxes at once: the first empty one takes the focus.
    void focusFirstEmptyBox();
    // Off the boxes, the page itself keeps the keyboard, so Enter still reaches it.
    void keepKeyboardOffTheBoxes();
    void restyleBoxes();
    QCoro::Task<void> requestVerification();

    SignInPage page_;
    VerificationCodeBoxes boxes_;
    QList<QLineEdit *> digits_;
    bool isSubmitting_ = false;
    bool applyingPaste_ = false;
    bool isResending_ = false;
    OnboardingLayout *layout_ = nullptr;
    QLabel *prompt_ = nullptr;
    LoadingButton *verify_ = nullptr;
    LinkText *resend_ = nullptr;
    QWidget *sending_ = nullptr;
};
