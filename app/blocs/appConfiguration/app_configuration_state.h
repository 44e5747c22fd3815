#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "localization/locale.h"

// Whether the onboarding header is collapsed. Carried and persisted; nothing reads it.
struct OnBoardingLayoutState {
    bool collapse = false;

    QJsonObject toJson() const;
    QString toString() const;
    bool operator==(const OnBoardingLayoutState &) const = default;
};

// The user's interface choices: theme, language, the locale's country, the client's
// country as the backend reports it, and a developer override of the backend base URL.
struct AppConfigurationState {
    OnBoardingLayoutState onBoardingLayoutState;
    std::optional<bool> isDarkMode;  // absent: follow the system
    std::optional<bool> showPermissionTutorial = true;
    std::optional<QString> languageCode;
    std::optional<QString> countryCode;
    std::optional<QString> localeCountryCode;
    std::optional<QString> apiUrl;  // absent: the configured default

    // Every key, absent values as null.
    QJsonObject toJson() const;
    // "onBoardingLayoutState" must be an object with a boolean "collapse"; the other keys
    // are optional but must have their types. Nothing when the value does not fit.
    static std::optional<AppConfigurationState> fromJson(const QJsonObject &json);
    // A stored value from before "localeCountryCode" existed takes it from "countryCode".
    static QJsonObject migrate(QJsonObject json);

    QString toString() const;

    template <typename Change>
    AppConfigurationState with(Change &&change) const {
        AppConfigurationState copy = *this;
        std::forward<Change>(change)(copy);
        return copy;
    }

    bool operator==(const AppConfigurationState &) const = default;
};

// The interface locale: absent without a language; otherwise the language with the
// locale's country, or the client's country when the locale has none.
std::optional<Locale> appLocale(const AppConfigurationState &state);
