#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class AppConfigurationCubit;
class AppRouter;
class AuthCubit;
class LoggerRepository;
class SecureValues;
class UiNotificationCubit;

// What the settings and developer-options screens work with: the registry's instances
// in the running application (fromRegistry), the tests' own otherwise.
struct SettingsServices {
    QPointer<AuthCubit> auth;
    QPointer<AppConfigurationCubit> appConfiguration;
    QPointer<UiNotificationCubit> notifications;
    LoggerRepository *logger = nullptr;
    QPointer<AppRouter> router;
    SecureValues *secureStore = nullptr;  // the remembered credentials
    // The developer access code, a setting ("DEVELOPER_ACCESS_CODE" of ".env").
    std::function<QString()> developerAccessCode;
    // Picks and crops a new profile picture: its JPEG bytes, or nothing.
    std::function<QCoro::Task<std::optional<QByteArray>>(QPointer<QWidget> context)> pickProfileImage;

    static SettingsServices fromRegistry();
};

// The access code of ".env", or the shipped default when the file has none.
QString configuredDeveloperAccessCode();
