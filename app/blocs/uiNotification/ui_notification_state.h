#pragma once

#include <QString>

// One message for the user: its kind ("error", "success", "info"; anything else is
// neutral) and its text, already translated by whoever posted it.
struct UiNotificationState {
    QString type;
    QString message;

    bool isEmpty() const { return type.isEmpty() && message.isEmpty(); }
    // Only a state with both fields shows a snack bar.
    bool isShowable() const { return !type.isEmpty() && !message.isEmpty(); }

    UiNotificationState withType(QString value) const { return {std::move(value), message}; }
    UiNotificationState withMessage(QString value) const { return {type, std::move(value)}; }

    QString toString() const {
        return QStringLiteral("UiNotificationState(type: ") + type + QStringLiteral(", message: ") + message +
               QStringLiteral(")");
    }

    friend bool operator==(const UiNotificationState &a, const UiNotificationState &b) {
        return a.type == b.type && a.message == b.message;
    }
    friend bool operator!=(const UiNotificationState &a, const UiNotificationState &b) { return !(a == b); }
};
