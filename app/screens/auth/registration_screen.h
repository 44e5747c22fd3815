#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include "screens/auth/sign_in_services.h"

class AppFormField;
class EntranceTransition;
class LoadingButton;

// "/register": activation code, password and its confirmation. A registration stores the
// credentials and opens the sign-in page in autoLogin mode, which signs in with them.
class SecureValues;

class RegistrationScreen : public QWidget {
    Q_OBJECT
public:
    RegistrationScreen(SignInServices services, quint64 pageKey, QWidget *parent = nullptr);

    bool isSubmitting() const { return isSubmitting_; }
    AppFormField *activationCodeField() const { return code_; }
    AppFormField *passwordField() const { return password_; }
    AppFormField *confirmationField() const { return confirm_; }
    LoadingButton *registerButton() const { return submit_; }
    EntranceTransition *entrance() const { return entrance_; }

    QCoro::Task<void> submitRegistration();

private:
    // Queues the three writes at once, ahead of anything the login page then reads.
    static QCoro::Task<void> rememberCredentials(SecureValues *store, QString email, QString password);
    QWidget *buildRegistrationFormStep();
    QWidget *buildSignInFooter();
    void setSubmitting(bool submitting);

    SignInPage page_;
    bool isSubmitting_ = false;
    AppFormField *code_ = nullptr;
    AppFormField *password_ = nullptr;
    AppFormField *confirm_ = nullptr;
    LoadingButton *submit_ = nullptr;
    EntranceTransition *entrance_ = nullptr;
};
