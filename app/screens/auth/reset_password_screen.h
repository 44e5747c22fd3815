#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include "screens/auth/sign_in_services.h"

class AppFormField;
class LoadingButton;
class QLabel;

// "/reset-password": two steps, one under the other. First the e-mail address, to which
// the backend sends a code; then the code and the new password twice.
class ResetPasswordScreen : public QWidget {
    Q_OBJECT
public:
    ResetPasswordScreen(SignInServices services, quint64 pageKey, QWidget *parent = nullptr);

    int currentStep() const { return currentStep_; }
    bool isLoading() const { return isLoading_; }
    AppFormField *emailField() const { return email_; }
    AppFormField *codeField() const { return code_; }
    AppFormField *newPasswordField() const { return newPassword_; }
    AppFormField *confirmationField() const { return confirm_; }
    LoadingButton *continueButton() const { return continue_; }
    // The line of step 2 that names the address the code went to.
    QLabel *codeSentNote() const { return codeSent_; }

    QCoro::Task<void> handleStepContinue();
    void handleStepCancel();

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *buildStepper();
    QWidget *buildEmailStep();
    QWidget *buildResetStep();
    void setLoading(bool loading);
    void showStep(int step);

    SignInPage page_;
    int currentStep_ = 0;
    bool isLoading_ = false;
    AppFormField *email_ = nullptr;
    AppFormField *code_ = nullptr;
    AppFormField *newPassword_ = nullptr;
    AppFormField *confirm_ = nullptr;
    LoadingButton *continue_ = nullptr;
    QLabel *codeSent_ = nullptr;
    QWidget *steps_[2] = {nullptr, nullptr};
    QLabel *markers_[2] = {nullptr, nullptr};
    QWidget *controls_ = nullptr;
};
