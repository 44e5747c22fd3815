#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include <chrono>

#include "router/route_state.h"
#include "screens/auth/sign_in_services.h"

class AppFormField;
class LoadingButton;
class QCheckBox;

// "/login": e-mail, password, remember me, the way to reset a password and to register.
// Remembered credentials fill the form; in autoLogin mode (after a registration) the
// page signs in with them by itself, once.
class LoginScreen : public QWidget, public RoutedPage {
    Q_OBJECT
public:
    struct Timing {
        std::chrono::milliseconds autoLoginDelay{300};
    };

    LoginScreen(bool autoLogin, SignInServices services, quint64 pageKey, Timing timing, QWidget *parent = nullptr);
    LoginScreen(bool autoLogin, SignInServices services, quint64 pageKey, QWidget *parent = nullptr)
        : LoginScreen(autoLogin, std::move(services), pageKey, Timing{}, parent) {}

    bool autoLogin() const { return autoLogin_; }
    bool isLoading() const { return isLoading_; }
    bool rememberMe() const;

    AppFormField *emailField() const { return email_; }
    AppFormField *passwordField() const { return password_; }
    QCheckBox *rememberMeBox() const { return rememberMe_; }
    LoadingButton *signInButton() const { return submit_; }

    // What the sign-in button does.
    QCoro::Task<void> handleLogin();

    void routeUpdated(const RouteState &state) override;

private:
    QWidget *buildForm();
    QWidget *buildSignUpFooter();
    void setLoading(bool loading);
    // After a failed attempt the focus is back in the password field, so Enter retries.
    void focusPasswordForRetry();
    // The field left to type: the password once the e-mail is filled in, else the e-mail.
    QWidget *fieldToType() const;
    // A remembered e-mail that arrives after the page took the focus moves it on to the
    // password, unless the user has typed or gone elsewhere meanwhile.
    void focusFieldToTypeAfterPrefill();
    QCoro::Task<void> loadSavedCredentials();
    // The saved session the keyring gave only after start-up: taken while the page is
    // shown and untouched, else dropped.
    void takeLateSession();
    static QCoro::Task<void> persistCredentialChoice(SecureValues *store, bool rememberMe, QString email,
                                                     QString password);

    SignInPage page_;
    Timing timing_;
    bool autoLogin_ = false;
    bool isLoading_ = false;
    bool autoLoginStarted_ = false;
    bool typed_ = false;  // the user has typed into the form
    AppFormField *email_ = nullptr;
    AppFormField *password_ = nullptr;
    QCheckBox *rememberMe_ = nullptr;
    LoadingButton *submit_ = nullptr;
};
