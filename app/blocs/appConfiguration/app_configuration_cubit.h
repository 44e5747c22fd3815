#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

#include "blocs/appConfiguration/app_configuration_state.h"
#include "core/hydrated_cubit.h"
#include "localization/locale.h"

class AuthRepository;

// Keeps the user's interface choices across restarts (persisted under
// "AppConfigurationCubit") and pushes the base-URL override into the HTTP client: the
// stored one as soon as the holder is built, later ones on every change.
class AppConfigurationCubit : public HydratedCubit<AppConfigurationState> {
    Q_OBJECT
public:
    static inline const QString kStorageKey = QStringLiteral("AppConfigurationCubit");
    using LocaleProvider = std::function<Locale()>;

    explicit AppConfigurationCubit(AuthRepository &authRepository, QObject *parent = nullptr);

    // Absent returns the theme to following the system.
    void updateDarkMode(std::optional<bool> isDarkMode);
    // Stores the interface language and the locale's country, then reports the language
    // and the client's country to the backend without waiting.
    void updateLocale(const Locale &locale);
    // The same change without the report; for the first start, from the device's locale.
    void bootstrapLanguageFromDevice(const Locale &locale);
    // Blank or absent returns to the configured default; otherwise the trimmed text.
    void updateApiUrl(const std::optional<QString> &url);
    // Learns the client's country from the backend's geo lookup (else the stored one,
    // else the device's), stores it, and reports country and language. Never fails.
    QCoro::Task<void> syncClientLocaleInfo();

    // The device's locale; tests replace it.
    void setPlatformLocaleProvider(LocaleProvider provider) { platformLocale_ = std::move(provider); }
    Locale platformLocale() const;

    std::optional<AppConfigurationState> fromJson(const QJsonObject &json) const override;
    QJsonObject toJson(const AppConfigurationState &state) const override { return state.toJson(); }

protected:
    void onChange(const AppConfigurationState &current, const AppConfigurationState &next) override;

private:
    void applyLocale(const Locale &locale);
    QCoro::Task<void> syncLanguageCountryToBackend(std::optional<QString> country, std::optional<QString> language);
    QCoro::Task<std::optional<QString>> geoCountry();

    AuthRepository &authRepository_;
    LocaleProvider platformLocale_;
};
