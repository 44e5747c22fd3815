/*
 * Builds the registration page: an activation-code field, a password and its confirmation, and a
 * button, inside the desktop scaffold with a sign-in link as its footer. Submitting the
 * confirmation or clicking the button runs submitRegistration as a detached task. A submission
 * validates the three fields and asks the auth state holder to register. When the reply names an
 * e-mail and a secure store exists, it starts writing the credentials without waiting. While the
 * page is still on top, it then shows a success notice and goes to the login page with autoLogin
 * set.
 */
#include "screens/auth/registration_screen.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

#include <exception>

#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/secure_values.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/logger/logger_repository.h"
#include "localization/localizations.h"
#include "router/route_table.h"
#include "screens/auth/auth_form_rules.h"
#include "ui/auth/auth_desktop_scaffold.h"
#include "ui/common/app_form_field.h"
#include "ui/common/conditional_loader.h"
#include "ui/common/entrance_transition.h"
#include "ui/common/forced_app_updater.h"
#include "ui/common/link_text.h"

namespace {

constexpr char32_t kCodeIcon = 0xE176;
constexpr char32_t kPasswordIcon = 0xE47A;
// Shared by both password fields: the text is hidden, marked sensitive and kept out of predictive
// input.
constexpr Qt::InputMethodHints kSecretHints = Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText;

}  // namespace

RegistrationScreen::RegistrationScreen(SignInServices services, quint64 pageKey, QWidget *parent)
    : QWidget(parent), page_(this, std::move(services), pageKey) {
    setObjectName(QStringLiteral("registrationScreen"));
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ForcedAppUpdater(nullptr, body));
    entrance_ = new EntranceTransition(buildRegistrationFormStep(), body);
    column->addWidget(entrance_);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new AuthDesktopScaffold(
        {QStringLiteral("createYourAccount"), QStringLiteral("createAccountSubtitle"), body, buildSignInFooter(), true,
         QStringLiteral("signupHeroTitle"), QStringLiteral("signupHeroSubtitle")},
        this));
}

QWidget *RegistrationScreen::buildRegistrationFormStep() {
    auto *step = new QWidget;
    auto *column = new QVBoxLayout(step);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    code_ = new AppFormField({QStringLiteral("activationCode"), QStringLiteral("activationCode"), kCodeIcon, false,
                              false, Qt::ImhDigitsOnly, AuthFormRules::validateActivationCode},
                             step);
    code_->setObjectName(QStringLiteral("activationCode"));
    column->addWidget(code_);
    column->addSpacing(16);

    password_ = new AppFormField({QStringLiteral("registerPassword"), QStringLiteral("registerPassword"), kPasswordIcon,
                                  true, true, kSecretHints, AuthFormRules::validateRegistrationPassword},
                                 step);
    password_->setObjectName(QStringLiteral("registerPassword"));
    column->addWidget(password_);
    column->addSpacing(16);

    // The validator reads password_ when it runs, not when it is built, so the confirmation is
    // checked against whatever the password field holds at that moment; password_ is already set
    // because it is created first.
    confirm_ = new AppFormField(
        {QStringLiteral("registerConfirmPassword"), QStringLiteral("registerConfirmPassword"), kPasswordIcon, true,
         true, kSecretHints,
         [this](const QString &text) { return AuthFormRules::validateConfirmation(text, password_->text()); }},
        step);
    confirm_->setObjectName(QStringLiteral("registerConfirmPassword"));
    column->addWidget(confirm_);
    column->addSpacing(24);

    submit_ = new LoadingButton(QStringLiteral("register"), step);
    submit_->setObjectName(QStringLiteral("registerButton"));
    submit_->usePrimaryLook();
    connect(submit_, &QPushButton::clicked, this,
            [this] { Detached::run(submitRegistration(), QStringLiteral("Registration")); });
    column->addWidget(submit_);

    // Submitting a field moves the focus on to the next one; only the confirmation field submits
    // the form.
    connect(code_, &AppFormField::submitted, this, [this] { password_->lineEdit()->setFocus(); });
    connect(password_, &AppFormField::submitted, this, [this] { confirm_->lineEdit()->setFocus(); });
    connect(confirm_, &AppFormField::submitted, this,
            [this] { Detached::run(submitRegistration(), QStringLiteral("Registration")); });
    return step;
}

QWidget *RegistrationScreen::buildSignInFooter() {
    auto *footer = new LinkText(QStringLiteral("alreadyHaveAnAccount"), QStringLiteral("signIn"), {});
    footer->setObjectName(QStringLiteral("signInLink"));
    footer->setAlignment(Qt::AlignCenter);
    connect(footer, &LinkText::activated, this, [this] { page_.go(RoutePaths::login); });
    return footer;
}

void RegistrationScreen::setSubmitting(bool submitting) {
    isSubmitting_ = submitting;
    submit_->setLoading(submitting);
}

QCoro::Task<void> RegistrationScreen::rememberCredentials(SecureValues *store, QString email, QString password) {
    QCoro::Task<void> writes[] = {store->write(RememberedCredentials::savedEmail, email),
                                  store->write(RememberedCredentials::savedPassword, password),
                                  store->write(RememberedCredentials::rememberMe, QStringLiteral("true"))};
    std::exception_ptr failure;
    // Every write is awaited even after one has thrown, so none is left running unobserved, and
    // only the first exception is kept. If the e-mail and rememberMe writes both fail, the caller
    // sees the e-mail write's error, and only after all three have finished.
    for (QCoro::Task<void> &write : writes) {
        try {
            co_await std::move(write);
        } catch (...) {
            failure = failure ? failure : std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QCoro::Task<void> RegistrationScreen::submitRegistration() {
    // A second click or Enter while a request runs is ignored, as is a form with any invalid
    // field.
    if (isSubmitting_ || !validateFields({code_, password_, confirm_})) {
        co_return;
    }
    // The page may be destroyed while the request is awaited. After the await, members are reached
    // only through self, and services is a copy taken beforehand for the same reason.
    QPointer<RegistrationScreen> self(this);
    const SignInServices services = page_.services();
    if (QWidget *focused = focusWidget()) {
        focused->clearFocus();
    }
    setSubmitting(true);
    // Read before the await, so the password that is stored is the one that was registered,
    // whatever happens to the field meanwhile.
    const QString password = password_->text();
    try {
        // A missing auth holder lands in the catch below like any failed request, so the page just
        // stops loading.
        if (!services.auth) {
            throw std::runtime_error("no sign-in state");
        }
        const QJsonValue result = co_await services.auth->registerAccount(code_->text(), password);
        QString email;
        // The e-mail is taken only from an object reply whose email member is a string. A reply
        // such as {"email": 5} leaves it empty, so nothing is remembered but the login page still
        // opens.
        if (result.isObject() && result.toObject().value(QStringLiteral("email")).isString()) {
            email = result.toObject().value(QStringLiteral("email")).toString();
        }
        if (!email.isEmpty() && services.secureStore != nullptr) {
            // The account exists now: a keychain failure only costs the automatic sign-in.
            // Not awaited: the login page signs in once the keyring has answered.
            Detached::run(rememberCredentials(services.secureStore, email, password),
                          QStringLiteral("Registration: remembering the credentials"));
        }
        // No notice or navigation happens once the page is gone or another page has been pushed
        // over it.
        if (self && self->page_.isShown()) {
            self->page_.notify(QStringLiteral("success"), t(self, QStringLiteral("registered")));
            self->page_.go(RoutePaths::login, QVariantMap{{QStringLiteral("autoLogin"), true}});
        }
    } catch (...) {
        // The sign-in state has told the user.
    }
    // Runs after success and failure alike, unless the page was destroyed during the request.
    if (self) {
        self->setSubmitting(false);
    }
}
