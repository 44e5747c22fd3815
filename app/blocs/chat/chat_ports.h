#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>

#include <exception>
#include <optional>

// What the chat engine needs from its neighbours, as small interfaces: the program
// wires the real holders in (the authentication state, the desktop window, the local
// notifications, the call engine), tests wire fakes.

// The sign-in state as the chat engine sees it.
class ChatSession : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool isLoggedIn() const = 0;
    virtual std::optional<qint64> clientId() const = 0;
    // Signs the user out (the refresh token was refused).
    virtual QCoro::Task<void> logout() = 0;
    // Tells the user about a failed request, as the authentication state's guarded calls do.
    virtual void notifyError(const std::exception_ptr &error) = 0;

Q_SIGNALS:
    // A session began or ended: a sign-in, a sign-out or another client. Not emitted
    // for changes within one session (token rotation, profile updates).
    void changed();
};

// Whether the main window has the focus.
class WindowFocusQuery {
public:
    virtual ~WindowFocusQuery() = default;
    virtual QCoro::Task<bool> isWindowFocused() = 0;
};

// Posts the chat notifications of the desktop.
class ChatNotificationPoster {
public:
    virtual ~ChatNotificationPoster() = default;
    // `data` is the payload the notification carries back when it is opened.
    virtual QCoro::Task<void> showChatNotification(QString title, QString body, QJsonObject data) = 0;
};

// The call engine, as the conversation channels' call events reach it.
class CallEventSink {
public:
    virtual ~CallEventSink() = default;
    // Whether the payload reads as the call record.
    virtual bool isCallRecord(const QJsonObject &callData) const = 0;
    // The call state may bring the call screen forward.
    virtual void canShowCallScreen(bool value) = 0;
    // The incoming-call event with the record read from `callData`.
    virtual void addIncomingCall(const QJsonObject &callData) = 0;
    // The call engine's current state: whether the call is still local, and ringing.
    virtual bool isLocal() const = 0;
    virtual bool isRinging() const = 0;
    // `callId` is the call the ending names, when its payload names one.
    virtual void addCallEnded(bool isLocal, bool notifyBackend, std::optional<QString> callId) = 0;
};
