#include "screens/settings/settings_services.h"

#include "blocs/appConfiguration/app_configuration_cubit.h"
#include "blocs/auth/auth_cubit.h"
#include "blocs/auth/secure_kv_values.h"
#include "blocs/uiNotification/ui_notification_cubit.h"
#include "data/logger/logger_repository.h"
#include "globals/vars.h"
#include "router/app_router.h"
#include "ui/profile_photo/profile_picture_flow.h"
#include "utils/dot_env.h"

QString configuredDeveloperAccessCode() {
    static const QString kDefault = QStringLiteral("205913");
    if (!DotEnv::instance().isInitialized()) {
        return kDefault;
    }
    const QString configured = DotEnv::instance().get(QStringLiteral("DEVELOPER_ACCESS_CODE")).trimmed();
    return configured.isEmpty() ? kDefault : configured;
}

SettingsServices SettingsServices::fromRegistry() {
    static auto *secure = new SecureKvValues(SecureKvStorage::instance());
    SettingsServices services;
    services.auth = &Vars::authCubit();
    services.appConfiguration = &Vars::appConfigurationCubit();
    services.notifications = &Vars::uiNotificationCubit();
    services.logger = &Vars::loggerRepository();
    services.router = &Vars::router();
    services.secureStore = secure;
    services.developerAccessCode = &configuredDeveloperAccessCode;
    QPointer<UiNotificationCubit> notifications = services.notifications;
    services.pickProfileImage = [notifications](QPointer<QWidget> context) {
        return pickCropProfileImage(context, Vars::loggerRepository(), notifications);
    };
    return services;
}
