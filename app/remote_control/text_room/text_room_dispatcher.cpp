#include "remote_control/text_room/text_room_dispatcher.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <stdexcept>

#include "core/detached.h"
#include "remote_control/remote_control_event.h"
#include "remote_control/remote_control_gate.h"
#include "remote_control/remote_control_handler.h"

namespace {

const QString kPrefix = QStringLiteral("[TextRoom] ");

class ParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A member that is text; anything else reads as empty.
QString textOf(const QJsonObject &object, const char *key) {
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

// Names from the gateway are shown, but never long or multi-line.
QString shown(const QString &name) {
    QString cut = name.left(64);
    cut.replace(QLatin1Char('\n'), QLatin1Char(' '));
    cut.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return cut;
}

}  // namespace

TextRoomDispatcher::TextRoomDispatcher(RemoteControlHandler &handler, RemoteControlGate &gate, QString callId,
                                       QString username, Log log)
    : handler_(handler),
      gate_(gate),
      callId_(std::move(callId)),
      username_(std::move(username)),
      log_(std::move(log)) {}

void TextRoomDispatcher::receive(const relvane::DataChannelMessage &message) {
    if (message.isBinary) {
        log_(kPrefix + QStringLiteral("Ignoring binary message"));
        return;
    }
    if (message.text.isEmpty()) {
        return;
    }
    try {
        dispatch(message.text);
    } catch (const std::exception &e) {
        log_(kPrefix + QStringLiteral("JSON parse error: ") + QString::fromUtf8(e.what()));
    }
}

void TextRoomDispatcher::dispatch(const QString &text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError) {
        throw ParseError(error.errorString().toStdString() + " at offset " + std::to_string(error.offset));
    }
    if (!document.isObject()) {
        throw ParseError("the message is not a JSON object");
    }
    const QJsonObject message = document.object();
    const QString kind = textOf(message, "textroom");
    if (kind == u"message") {
        handleMessage(message);
    } else if (kind == u"join") {
        log_(kPrefix + QStringLiteral("Join confirmed: username=%1 display=%2")
                           .arg(shown(textOf(message, "username")), shown(textOf(message, "display"))));
    } else if (kind == u"success" && !joinTransaction_.isEmpty() &&
               textOf(message, "transaction") == joinTransaction_) {
        joined_ = true;
        log_(kPrefix + QStringLiteral("Joined room ") + callId_ + QStringLiteral(" as ") + username_);
        if (onJoined) {
            onJoined();
        }
    } else if (kind == u"error") {
        log_(kPrefix + QStringLiteral("ERROR from server: ") + shown(textOf(message, "error")));
    } else {
        log_(kPrefix + QStringLiteral("Other event type: ") + shown(kind));
    }
}

void TextRoomDispatcher::handleMessage(const QJsonObject &message) {
    const QJsonValue textValue = message.value(QLatin1String("text"));
    if (!textValue.isUndefined() && !textValue.isString()) {
        throw ParseError("\"text\" is not a string");
    }
    const QString from = textOf(message, "from");
    if (from == username_) {
        return;  // the gateway's echo of our own message
    }
    const QString text = textValue.toString();
    if (text.isEmpty()) {
        return;
    }
    const std::optional<RemoteControlEvent> event = parseEvent(text);
    if (!event) {
        log_(kPrefix + QStringLiteral("Could not parse as remote control event (from=%1, %2 characters)")
                           .arg(shown(from))
                           .arg(text.size()));
        return;
    }
    if (!gate_.isOpenFor(callId_)) {
        log_(kPrefix + QStringLiteral("Refused %1 from %2: remote control is not granted for this call")
                           .arg(event->logName(), shown(from)));
        return;
    }
    log_(kPrefix + QStringLiteral("Remote control event parsed: ") + event->logName());
    // Started now, so that commands keep their order; the handler runs them one by one.
    Detached::run(handler_.handleEvent(*event), QStringLiteral("[TextRoom] remote control command"));
}
