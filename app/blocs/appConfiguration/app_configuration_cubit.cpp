#include "blocs/appConfiguration/app_configuration_cubit.h"

#include <QLocale>
#include <QPointer>

#include "core/detached.h"
#include "data/api/auth_repository.h"

namespace {

std::optional<QString> nonEmpty(const QString &text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

}  // namespace

AppConfigurationCubit::AppConfigurationCubit(AuthRepository &authRepository, QObject *parent)
    : HydratedCubit<AppConfigurationState>(kStorageKey, AppConfigurationState{}, parent),
      authRepository_(authRepository) {
    hydrate();
    // A stored override takes effect before any request is made.
    authRepository_.updateBaseUrl(state().apiUrl);
}

std::optional<AppConfigurationState> AppConfigurationCubit::fromJson(const QJsonObject &json) const {
    return AppConfigurationState::fromJson(AppConfigurationState::migrate(json));
}

void AppConfigurationCubit::onChange(const AppConfigurationState &current, const AppConfigurationState &next) {
    HydratedCubit<AppConfigurationState>::onChange(current, next);
    if (current.apiUrl != next.apiUrl) {
        authRepository_.updateBaseUrl(next.apiUrl);
    }
}

Locale AppConfigurationCubit::platformLocale() const {
    return platformLocale_ ? platformLocale_() : Locale::fromQLocale(QLocale::system());
}

void AppConfigurationCubit::updateDarkMode(std::optional<bool> isDarkMode) {
    emit(state().with([&](AppConfigurationState &s) { s.isDarkMode = isDarkMode; }));
}

void AppConfigurationCubit::applyLocale(const Locale &locale) {
    const Locale canonical = locale.canonical();
    emit(state().with([&](AppConfigurationState &s) {
        s.languageCode = nonEmpty(canonical.languageCode);
        s.localeCountryCode = nonEmpty(canonical.countryCode);
    }));
}

void AppConfigurationCubit::updateLocale(const Locale &locale) {
    applyLocale(locale);
    Detached::run(syncLanguageCountryToBackend(state().countryCode, state().languageCode),
                  QStringLiteral("Reporting the language"));
}

void AppConfigurationCubit::bootstrapLanguageFromDevice(const Locale &locale) {
    applyLocale(locale);
}

void AppConfigurationCubit::updateApiUrl(const std::optional<QString> &url) {
    const QString trimmed = url ? url->trimmed() : QString();
    emit(state().with([&](AppConfigurationState &s) { s.apiUrl = nonEmpty(trimmed); }));
}

QCoro::Task<std::optional<QString>> AppConfigurationCubit::geoCountry() {
    try {
        const std::optional<QJsonObject> geo = co_await authRepository_.getClientGeoInfo();
        if (!geo) {
            co_return std::nullopt;
        }
        const QJsonValue country = geo->value(QStringLiteral("country"));
        if (!country.isString() || country.toString().isEmpty() || country.toString() == QStringLiteral("N.A")) {
            co_return std::nullopt;
        }
        co_return country.toString();
    } catch (...) {
        co_return std::nullopt;  // the lookup never surfaces errors
    }
}

QCoro::Task<void> AppConfigurationCubit::syncClientLocaleInfo() {
    QPointer<AppConfigurationCubit> self(this);
    const std::optional<QString> reported = co_await geoCountry();
    if (!self) {
        co_return;
    }
    const Locale device = platformLocale();
    std::optional<QString> country = reported ? reported : state().countryCode;
    if (!country) {
        country = nonEmpty(device.countryCode);
    }
    std::optional<QString> language = state().languageCode;
    if (!language) {
        language = nonEmpty(device.languageCode);
    }
    if (country != state().countryCode) {
        emit(state().with([&](AppConfigurationState &s) { s.countryCode = country; }));
    }
    co_await syncLanguageCountryToBackend(country, language);
}

QCoro::Task<void> AppConfigurationCubit::syncLanguageCountryToBackend(std::optional<QString> country,
                                                                      std::optional<QString> language) {
    try {
        co_await authRepository_.updateClientLanguageCountry(country, language);
    } catch (...) {
        // Reporting is best effort: the backend learns it at the next change.
    }
}
