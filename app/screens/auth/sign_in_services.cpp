#include "screens/auth/sign_in_services.h"

#include <QWidget>

#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/secure_kv_values.h"
#include "blocs/uiNotification/ui_notification_cubit.h"
#include "core/detached.h"
#include "data/api/connectivity_service.h"
#include "data/api/dio_client.h"
#include "data/logger/logger_repository.h"
#include "data/secure/secure_kv_storage.h"
#include "globals/vars.h"
#include "router/app_router.h"

SignInServices SignInServices::fromRegistry() {
    static auto *secure = new SecureKvValues(SecureKvStorage::instance());
    SignInServices services;
    services.auth = &Vars::authCubit();
    services.notifications = &Vars::uiNotificationCubit();
    services.secureStore = secure;
    // The HTTP client's monitor: one per process.
    services.connectivity = &DioClient::instance().connectivity();
    services.backendBaseUrl = [] {
        try {
            return DioClient::instance().baseUrl();
        } catch (...) {
            return QString();  // the request itself reports a missing base URL
        }
    };
    services.logger = &Vars::loggerRepository();
    services.router = &Vars::router();
    return services;
}

SignInPage::SignInPage(QWidget *page, SignInServices services, quint64 pageKey)
    : page_(page), services_(std::move(services)), pageKey_(pageKey) {}

bool SignInPage::isShown() const {
    // The top page: a request that ends after the user moved on (to a page pushed on top
    // of this one) must not pull them back.
    return page_ && services_.router && !services_.router->stack().isEmpty() &&
           services_.router->stack().constLast().pageKey == pageKey_;
}

void SignInPage::go(const QString &location, const QVariant &extra) const {
    if (services_.router) {
        services_.router->go(location, extra);
    }
}

void SignInPage::push(const QString &location) const {
    if (services_.router) {
        Detached::run(services_.router->push(location), QStringLiteral("Sign-in push ") + location);
    }
}

void SignInPage::notify(const QString &type, const QString &message) const {
    if (services_.notifications) {
        services_.notifications->notify(type, message);
    }
}
