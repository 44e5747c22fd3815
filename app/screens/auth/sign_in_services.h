#pragma once

#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class AppRouter;
class AuthCubit;
class ConnectivityService;
class LoggerRepository;
class SecureValues;
class UiNotificationCubit;
class QWidget;

// What the sign-in pages work with: the registry's instances in the running application
// (fromRegistry), the tests' own otherwise.
struct SignInServices {
    QPointer<AuthCubit> auth;
    QPointer<UiNotificationCubit> notifications;
    SecureValues *secureStore = nullptr;          // the remembered credentials
    ConnectivityService *connectivity = nullptr;  // asked before signing in
    std::function<QString()> backendBaseUrl;      // the address `connectivity` is asked about
    LoggerRepository *logger = nullptr;
    QPointer<AppRouter> router;

    static SignInServices fromRegistry();
};

// Keys of the remembered credentials in the secure store.
namespace RememberedCredentials {
inline const QString rememberMe = QStringLiteral("remember_me");
inline const QString savedEmail = QStringLiteral("saved_email");
inline const QString savedPassword = QStringLiteral("saved_password");
}  // namespace RememberedCredentials

// A sign-in page's tie to its router entry: whether the page is still shown (the widget
// lives and its entry is the top of the router's stack) and the navigations it makes.
class SignInPage {
public:
    SignInPage(QWidget *page, SignInServices services, quint64 pageKey);

    bool isShown() const;
    const SignInServices &services() const { return services_; }
    void go(const QString &location, const QVariant &extra = {}) const;
    void push(const QString &location) const;
    void notify(const QString &type, const QString &message) const;

private:
    QPointer<QWidget> page_;
    SignInServices services_;
    quint64 pageKey_ = 0;
};
