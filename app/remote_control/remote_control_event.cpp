/*
 * Turns a message text into a RemoteControlEvent and writes one back as JSON. parseEvent screens
 * the text cheaply first: its length, that it parses to a JSON object, the protocol type, and that
 * the action is a known name. Only then does fromJson read the required members. Anything thrown
 * along the way, whether a RemoteControlFormatError from the readers or another error, becomes "no
 * event", so callers get an optional and never an exception.
 */
#include "remote_control_event.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

// A command is a few hundred bytes; a text of "inputText" at most about 60 KB once
// escaped. Anything far beyond is not decoded at all.
constexpr qsizetype kMaxCommandTextLength = 1024 * 1024;

// Only messages whose "type" equals this string are treated as commands. Any other message is
// ignored without error.
const QString kProtocolType = QStringLiteral("tactora");

// Example: 3.9 gives 3 and -3.9 gives -3. A string or a missing member throws, and the message
// names the key.
qint64 truncatedNumber(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isDouble()) {
        throw RemoteControlFormatError(std::string("\"") + key + "\" is not a number");
    }
    constexpr double kLimit = 9.0e18;  // within qint64
    return static_cast<qint64>(std::trunc(std::clamp(value.toDouble(), -kLimit, kLimit)));
}

// An empty string is accepted. Only a missing member or one of another type throws.
QString requiredText(const QJsonObject &json, const char *key) {
    const QJsonValue value = json.value(QLatin1String(key));
    if (!value.isString()) {
        throw RemoteControlFormatError(std::string("\"") + key + "\" is not a text");
    }
    return value.toString();
}

}  // namespace

// parseEvent accepts only these names. The action table in remote_control_actions.cpp holds the
// same names, so every parsed action finds a row there.
const QStringList &remoteControlActions() {
    static const QStringList actions = {
        QStringLiteral("tap"),
        QStringLiteral("doubleTap"),
        QStringLiteral("longPress"),
        QStringLiteral("middleClick"),
        QStringLiteral("swipe"),
        QStringLiteral("scroll"),
        QStringLiteral("mouseWheel"),
        QStringLiteral("pinch"),
        QStringLiteral("zoom"),
        QStringLiteral("drag"),
        QStringLiteral("inputText"),
        QStringLiteral("clearText"),
        QStringLiteral("pasteText"),
        QStringLiteral("pressBack"),
        QStringLiteral("pressHome"),
        QStringLiteral("pressRecents"),
        QStringLiteral("pressNotifications"),
        QStringLiteral("pressQuickSettings"),
        QStringLiteral("pressPowerDialog"),
        QStringLiteral("pressEnter"),
        QStringLiteral("pressBackspace"),
        QStringLiteral("pressForwardDelete"),
        QStringLiteral("pressDelete"),
        QStringLiteral("pressTab"),
        QStringLiteral("pressEscape"),
        QStringLiteral("pressSpace"),
        QStringLiteral("pressArrowUp"),
        QStringLiteral("pressArrowDown"),
        QStringLiteral("pressArrowLeft"),
        QStringLiteral("pressArrowRight"),
        QStringLiteral("pressKey"),
        QStringLiteral("pressVolumeUp"),
        QStringLiteral("pressVolumeDown"),
    };
    return actions;
}

// "type" is read here but not compared. parseEvent compares it before calling. A "params" that is
// null or missing leaves an empty object, while an array, string or number throws.
RemoteControlEvent RemoteControlEvent::fromJson(const QJsonObject &json) {
    RemoteControlEvent event;
    event.type = requiredText(json, "type");
    event.version = truncatedNumber(json, "version");
    event.id = requiredText(json, "id");
    event.timestamp = truncatedNumber(json, "timestamp");
    event.action = requiredText(json, "action");
    const QJsonValue params = json.value(QLatin1String("params"));
    if (params.isObject()) {
        event.params = params.toObject();
    } else if (!params.isNull() && !params.isUndefined()) {
        throw RemoteControlFormatError("\"params\" is not an object");
    }
    return event;
}

// "params" is always written, as an empty object when none was given, so fromJson reads the result
// back without error.
QJsonObject RemoteControlEvent::toJson() const {
    return QJsonObject{
        {QStringLiteral("type"), type},     {QStringLiteral("version"), version},
        {QStringLiteral("id"), id},         {QStringLiteral("timestamp"), timestamp},
        {QStringLiteral("action"), action}, {QStringLiteral("params"), params},
    };
}

// Example: deltaX 0 with ticksY 0.4 truncates to no scroll and logs "pointerMove". A delta sent as
// a string also reads as 0 here.
QString RemoteControlEvent::logName() const {
    if (action != u"mouseWheel") {
        return action;
    }
    // Read as the handler reads them: anything but a number is 0, ticks are truncated.
    const auto amount = [this](const char *key) { return params.value(QLatin1String(key)).toDouble(0.0); };
    const bool scrolls = amount("deltaX") != 0.0 || amount("deltaY") != 0.0 || std::trunc(amount("ticksX")) != 0.0 ||
                         std::trunc(amount("ticksY")) != 0.0;
    return scrolls ? action : QStringLiteral("pointerMove");
}

std::optional<RemoteControlEvent> parseEvent(const QString &text) {
    try {
        // Length is measured in UTF-16 units before the UTF-8 conversion, so an oversized text is
        // never converted or parsed.
        if (text.size() > kMaxCommandTextLength) {
            return std::nullopt;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject()) {
            return std::nullopt;
        }
        const QJsonObject json = document.object();
        const QJsonValue type = json.value(QLatin1String("type"));
        if (!type.isString() || type.toString() != kProtocolType) {
            return std::nullopt;
        }
        const QJsonValue action = json.value(QLatin1String("action"));
        // The name is checked before fromJson, so a message with a well-formed shape but an
        // unknown action is dropped as "not a command".
        if (!action.isString() || !remoteControlActions().contains(action.toString())) {
            return std::nullopt;
        }
        return RemoteControlEvent::fromJson(json);
    } catch (...) {
        return std::nullopt;
    }
}
