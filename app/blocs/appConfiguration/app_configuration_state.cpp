#include "blocs/appConfiguration/app_configuration_state.h"

#include <QJsonValue>
#include <QUrl>

namespace {

QJsonValue optionalValue(const std::optional<bool> &value) {
    return value ? QJsonValue(*value) : QJsonValue();
}
QJsonValue optionalValue(const std::optional<QString> &value) {
    return value ? QJsonValue(*value) : QJsonValue();
}

// Reads an optional member: absent and null give nothing, a wrong type fails.
template <typename T>
bool readOptional(const QJsonObject &json, const QString &key, std::optional<T> &out) {
    const QJsonValue value = json.value(key);
    if (value.isUndefined() || value.isNull()) {
        out.reset();
        return true;
    }
    if constexpr (std::is_same_v<T, bool>) {
        if (!value.isBool()) {
            return false;
        }
        out = value.toBool();
    } else {
        if (!value.isString()) {
            return false;
        }
        out = value.toString();
    }
    return true;
}

QString text(const std::optional<bool> &value) {
    return value ? (*value ? QStringLiteral("true") : QStringLiteral("false")) : QStringLiteral("null");
}
QString text(const std::optional<QString> &value) {
    return value ? *value : QStringLiteral("null");
}

// A typed URL may carry a user name and password; the text form never shows them.
QString urlText(const std::optional<QString> &value) {
    if (!value) {
        return QStringLiteral("null");
    }
    const QUrl url(*value);
    return url.isValid() && !url.userInfo().isEmpty() ? url.toDisplayString(QUrl::RemoveUserInfo) : *value;
}

}  // namespace

QJsonObject OnBoardingLayoutState::toJson() const {
    return {{QStringLiteral("collapse"), collapse}};
}

QString OnBoardingLayoutState::toString() const {
    return QStringLiteral("OnBoardingLayoutState(collapse: ") +
           (collapse ? QStringLiteral("true") : QStringLiteral("false")) + QStringLiteral(")");
}

QJsonObject AppConfigurationState::toJson() const {
    return {
        {QStringLiteral("onBoardingLayoutState"), onBoardingLayoutState.toJson()},
        {QStringLiteral("isDarkMode"), optionalValue(isDarkMode)},
        {QStringLiteral("showPermissionTutorial"), optionalValue(showPermissionTutorial)},
        {QStringLiteral("languageCode"), optionalValue(languageCode)},
        {QStringLiteral("countryCode"), optionalValue(countryCode)},
        {QStringLiteral("localeCountryCode"), optionalValue(localeCountryCode)},
        {QStringLiteral("apiUrl"), optionalValue(apiUrl)},
    };
}

QJsonObject AppConfigurationState::migrate(QJsonObject json) {
    const QJsonValue country = json.value(QStringLiteral("countryCode"));
    if (!json.contains(QStringLiteral("localeCountryCode")) && !country.isUndefined() && !country.isNull()) {
        json.insert(QStringLiteral("localeCountryCode"), country);
    }
    return json;
}

std::optional<AppConfigurationState> AppConfigurationState::fromJson(const QJsonObject &json) {
    const QJsonValue layout = json.value(QStringLiteral("onBoardingLayoutState"));
    if (!layout.isObject() || !layout.toObject().value(QStringLiteral("collapse")).isBool()) {
        return std::nullopt;
    }
    AppConfigurationState state;
    state.onBoardingLayoutState.collapse = layout.toObject().value(QStringLiteral("collapse")).toBool();
    const bool fits = readOptional(json, QStringLiteral("isDarkMode"), state.isDarkMode) &&
                      readOptional(json, QStringLiteral("showPermissionTutorial"), state.showPermissionTutorial) &&
                      readOptional(json, QStringLiteral("languageCode"), state.languageCode) &&
                      readOptional(json, QStringLiteral("countryCode"), state.countryCode) &&
                      readOptional(json, QStringLiteral("localeCountryCode"), state.localeCountryCode) &&
                      readOptional(json, QStringLiteral("apiUrl"), state.apiUrl);
    if (!fits) {
        return std::nullopt;
    }
    if (!state.showPermissionTutorial) {
        state.showPermissionTutorial = true;  // its default stands in for a missing value
    }
    return state;
}

QString AppConfigurationState::toString() const {
    return QStringLiteral("AppConfigurationState(onBoardingLayoutState: ") + onBoardingLayoutState.toString() +
           QStringLiteral(", isDarkMode: ") + text(isDarkMode) + QStringLiteral(", showPermissionTutorial: ") +
           text(showPermissionTutorial) + QStringLiteral(", languageCode: ") + text(languageCode) +
           QStringLiteral(", countryCode: ") + text(countryCode) + QStringLiteral(", localeCountryCode: ") +
           text(localeCountryCode) + QStringLiteral(", apiUrl: ") + urlText(apiUrl) + QStringLiteral(")");
}

std::optional<Locale> appLocale(const AppConfigurationState &state) {
    if (!state.languageCode || state.languageCode->isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QString> &country = state.localeCountryCode ? state.localeCountryCode : state.countryCode;
    return Locale(*state.languageCode, country.value_or(QString()));
}
