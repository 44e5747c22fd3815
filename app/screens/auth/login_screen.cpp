#include "screens/auth/login_screen.h"

#include <QCheckBox>
#include <QCoro/QCoroTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>
#include <vector>

#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/secure_values.h"
#include "core/detached.h"
#include "data/api/api_exceptions.h"
#include "data/api/connectivity_service.h"
#include "data/logger/logger_repository.h"
#include "localization/localizations.h"
#include "router/route_table.h"
#include "screens/auth/auth_form_rules.h"
#include "ui/auth/auth_desktop_scaffold.h"
#include "ui/common/app_check_box.h"
#include "ui/common/app_form_field.h"
#include "ui/common/conditional_loader.h"
#include "ui/common/first_paint_note.h"
#include "ui/common/forced_app_updater.h"
#include "ui/common/link_text.h"

namespace {

constexpr char32_t kEmailIcon = 0xE3C3;
constexpr char32_t kPasswordIcon = 0xE47A;

std::optional<QString> required(const QString &text, const char *key) {
    return text.isEmpty() ? std::optional<QString>(QString::fromLatin1(key)) : std::nullopt;
}

}  // namespace

LoginScreen::LoginScreen(bool autoLogin, SignInServices services, quint64 pageKey, Timing timing, QWidget *parent)
    : QWidget(parent), page_(this, std::move(services), pageKey), timing_(timing), autoLogin_(autoLogin) {
    setObjectName(QStringLiteral("loginScreen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *scaffold = new AuthDesktopScaffold(
        {QStringLiteral("welcomeBackTitle"), QStringLiteral("loginSubtitle"), buildForm(), buildSignUpFooter(), false,
         QStringLiteral("loginHeroTitle"), QStringLiteral("loginHeroSubtitle")},
        this);
    scaffold->setFirstFocus([this] { return fieldToType(); });
    layout->addWidget(scaffold);
    FirstPaintNote::watch(this, QStringLiteral("sign-in page"));
    Detached::run(loadSavedCredentials(), QStringLiteral("Login: remembered credentials"));
    for (AppFormField *field : {email_, password_}) {
        connect(field->lineEdit(), &QLineEdit::textEdited, this, [this] { typed_ = true; });
    }
    if (AuthCubit *auth = page_.services().auth) {
        connect(auth, &AuthCubit::lateSessionArrived, this, &LoginScreen::takeLateSession);
        if (auth->hasLateSession()) {
            QTimer::singleShot(0, this, &LoginScreen::takeLateSession);  // once the page is in place
        }
    }
}

void LoginScreen::takeLateSession() {
    AuthCubit *auth = page_.services().auth;
    if (auth == nullptr || !auth->hasLateSession()) {
        return;
    }
    if (!page_.isShown()) {
        return;  // kept for when this page shows again
    }
    if (typed_ || isLoading_ || autoLogin_) {
        auth->discardLateSession();  // the user is signing in themselves
        return;
    }
    if (auth->restoreLateSession()) {
        page_.go(RoutePaths::chats);
    }
}

QWidget *LoginScreen::buildForm() {
    auto *form = new QWidget;
    auto *column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new ForcedAppUpdater(nullptr, form));
    column->addSpacing(8);

    email_ = new AppFormField(
        {QStringLiteral("email"), QStringLiteral("enterYourEmail"), kEmailIcon, false, false,
         Qt::ImhEmailCharactersOnly, [](const QString &text) { return required(text, "emailRequired"); }},
        form);
    email_->setObjectName(QStringLiteral("loginEmail"));
    column->addWidget(email_);
    column->addSpacing(20);

    password_ = new AppFormField({QStringLiteral("password"), QStringLiteral("enterYourPassword"), kPasswordIcon, true,
                                  true, Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText,
                                  [](const QString &text) { return required(text, "passwordRequired"); }},
                                 form);
    password_->setObjectName(QStringLiteral("loginPassword"));
    column->addWidget(password_);
    column->addSpacing(8);

    rememberMe_ = new AppCheckBox(form);
    rememberMe_->setObjectName(QStringLiteral("rememberMe"));
    rememberMe_->setChecked(true);
    bindText(rememberMe_, QStringLiteral("rememberMe"));
    column->addWidget(rememberMe_, 0, Qt::AlignLeft);
    column->addSpacing(12);

    auto *forgot = new LinkText(QStringLiteral("forgotYourPassword"), QStringLiteral("resetHere"), {}, form);
    forgot->setObjectName(QStringLiteral("forgotPassword"));
    connect(forgot, &LinkText::activated, this, [this] { page_.push(RoutePaths::resetPassword); });
    column->addWidget(forgot);
    column->addSpacing(24);

    submit_ = new LoadingButton(QStringLiteral("login"), form);
    submit_->setObjectName(QStringLiteral("signInButton"));
    submit_->usePrimaryLook();
    connect(submit_, &QPushButton::clicked, this,
            [this] { Detached::run(handleLogin(), QStringLiteral("Login: sign in")); });
    column->addWidget(submit_);
    column->addSpacing(40);

    connect(email_, &AppFormField::submitted, this, [this] { password_->lineEdit()->setFocus(); });
    connect(password_, &AppFormField::submitted, this,
            [this] { Detached::run(handleLogin(), QStringLiteral("Login: sign in")); });
    return form;
}

QWidget *LoginScreen::buildSignUpFooter() {
    auto *footer = new LinkText(QStringLiteral("dontHaveAnAccount"), QStringLiteral("signUp"), {});
    footer->setObjectName(QStringLiteral("signUpLink"));
    connect(footer, &LinkText::activated, this, [this] { page_.push(RoutePaths::registration); });
    return footer;
}

bool LoginScreen::rememberMe() const {
    return rememberMe_->isChecked();
}

void LoginScreen::setLoading(bool loading) {
    isLoading_ = loading;
    submit_->setLoading(loading);
}

void LoginScreen::routeUpdated(const RouteState &state) {
    const bool wasAutoLogin = autoLogin_;
    autoLogin_ = autoLoginFromExtra(state.extra);
    if (!wasAutoLogin && autoLogin_) {
        Detached::run(loadSavedCredentials(), QStringLiteral("Login: remembered credentials"));
    }
    QTimer::singleShot(0, this, &LoginScreen::takeLateSession);
}

QCoro::Task<void> LoginScreen::loadSavedCredentials() {
    QPointer<LoginScreen> self(this);
    SecureValues *store = page_.services().secureStore;
    if (store == nullptr) {
        co_return;
    }
    std::optional<QString> email;
    std::optional<QString> password;
    try {
        const std::optional<QString> remember = co_await store->read(RememberedCredentials::rememberMe);
        if (remember == QStringLiteral("false")) {
            if (self) {
                self->rememberMe_->setChecked(false);
            }
            co_return;
        }
        email = co_await store->read(RememberedCredentials::savedEmail);
        password = co_await store->read(RememberedCredentials::savedPassword);
    } catch (...) {
        co_return;  // an unreadable keychain leaves the form as it is
    }
    if (!self || !email || email->isEmpty()) {
        co_return;
    }
    // After the user's own sign-out only the e-mail is remembered: it fills the form alone.
    const bool hasPassword = password && !password->isEmpty();
    self->email_->setText(*email);
    if (hasPassword) {
        self->password_->setText(*password);
    }
    self->rememberMe_->setChecked(true);
    self->focusFieldToTypeAfterPrefill();
    if (!hasPassword || !self->autoLogin_ || self->autoLoginStarted_) {
        co_return;
    }
    self->autoLoginStarted_ = true;
    co_await QCoro::sleepFor(self->timing_.autoLoginDelay);
    if (self && self->page_.isShown()) {
        co_await self->handleLogin();
    }
}

QCoro::Task<void> LoginScreen::handleLogin() {
    // One sign-in at a time (the button is disabled meanwhile; Return and autoLogin are not).
    if (isLoading_ || !validateFields({email_, password_})) {
        co_return;
    }
    QPointer<LoginScreen> self(this);
    const SignInServices services = page_.services();
    setLoading(true);
    bool failed = false;
    try {
        bool online = true;
        if (services.connectivity != nullptr) {
            // The HTTP client's rule: a loopback service needs no network interface.
            const QString base = services.backendBaseUrl ? services.backendBaseUrl() : QString();
            online = co_await services.connectivity->mayReach(base);
        }
        if (!self) {
            co_return;
        }
        if (!self->page_.isShown()) {
            self->setLoading(false);  // the user moved on; the page is ready when they come back
            co_return;
        }
        if (!online) {
            page_.notify(QStringLiteral("error"), t(this, QStringLiteral("noInternetConnection")));
            setLoading(false);
            focusPasswordForRetry();
            co_return;
        }
        if (QWidget *focused = focusWidget()) {
            focused->clearFocus();
        }
        const QString email = AuthFormRules::normalizedEmail(email_->text());
        const QString password = password_->text();
        if (!services.auth) {
            setLoading(false);
            co_return;
        }
        const LoginResponse reply = co_await services.auth->login(email, password);
        const bool remember = self ? self->rememberMe() : true;
        // Not awaited: a keyring that asks the user a question answers whenever they do,
        // and the session stands meanwhile. A failure costs only the choice for next time.
        Detached::run(persistCredentialChoice(services.secureStore, remember, email, password),
                      QStringLiteral("Saving the sign-in choice"));
        if (self && self->page_.isShown()) {
            if (reply.isEmailVerified) {
                self->page_.go(RoutePaths::chats);
            } else {
                self->page_.push(RoutePaths::emailVerification);
            }
        }
    } catch (...) {
        if (services.logger != nullptr) {
            services.logger->error(QStringLiteral("Error logging in: ") + describeError(std::current_exception()));
        }
        failed = true;
    }
    if (self) {
        self->setLoading(false);
        if (failed) {
            self->focusPasswordForRetry();
        }
    }
}

void LoginScreen::focusPasswordForRetry() {
    // The user corrects the password and presses Enter again, without a click.
    if (page_.isShown()) {
        password_->lineEdit()->setFocus(Qt::OtherFocusReason);
    }
}

QCoro::Task<void> LoginScreen::persistCredentialChoice(SecureValues *store, bool rememberMe, QString email,
                                                       QString password) {
    if (store == nullptr) {
        co_return;
    }
    // Every change is queued at once, so that a sign-out's later removal of the password
    // is queued after them, never between them.
    std::vector<QCoro::Task<void>> changes;
    changes.push_back(
        store->write(RememberedCredentials::rememberMe, rememberMe ? QStringLiteral("true") : QStringLiteral("false")));
    if (rememberMe) {
        changes.push_back(store->write(RememberedCredentials::savedEmail, email));
        changes.push_back(store->write(RememberedCredentials::savedPassword, password));
    } else {
        changes.push_back(store->remove(RememberedCredentials::savedEmail));
        changes.push_back(store->remove(RememberedCredentials::savedPassword));
    }
    std::exception_ptr failure;
    for (QCoro::Task<void> &change : changes) {
        try {
            co_await std::move(change);
        } catch (...) {
            failure = failure ? failure : std::current_exception();
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

QWidget *LoginScreen::fieldToType() const {
    return (email_->text().isEmpty() ? email_ : password_)->lineEdit();
}

void LoginScreen::focusFieldToTypeAfterPrefill() {
    if (!isVisible() || !page_.isShown() || typed_) {
        return;  // not shown yet: the page's first focus chooses the same field
    }
    QWidget *focused = window()->focusWidget();  // also while a keyring prompt has the screen
    const bool userMovedOn = focused != nullptr && isAncestorOf(focused) && focused != email_->lineEdit();
    if (!userMovedOn) {
        fieldToType()->setFocus(Qt::OtherFocusReason);
    }
}
