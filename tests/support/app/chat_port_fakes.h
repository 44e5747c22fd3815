#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <stdexcept>
#include <utility>

#include "blocs/chat/chat_ports.h"

// In-memory stand-ins for the chat engine's ports, steered and read by the test.
namespace testing_support {

// The sign-in state, steered by the test (signed in by default).
class FakeSession : public ChatSession {
public:
    bool loggedIn = true;
    std::optional<qint64> client;
    int logouts = 0;
    QList<std::exception_ptr> notified;

    bool isLoggedIn() const override { return loggedIn; }
    std::optional<qint64> clientId() const override { return client; }
    QCoro::Task<void> logout() override {
        ++logouts;
        signOut();
        co_return;
    }
    void notifyError(const std::exception_ptr &error) override { notified.append(error); }

    void signOut() {
        loggedIn = false;
        Q_EMIT changed();
    }
    void signIn(qint64 id) {
        loggedIn = true;
        client = id;
        Q_EMIT changed();
    }
};

// The window focus: unfocused by default; `fails` makes the query throw.
class FakeFocus : public WindowFocusQuery {
public:
    bool focused = false;
    bool fails = false;
    int asked = 0;
    QCoro::Task<bool> isWindowFocused() override {
        ++asked;
        if (fails) {
            throw std::runtime_error("no window");
        }
        co_return focused;
    }
};

// Records every notification posted.
class FakeNotifications : public ChatNotificationPoster {
public:
    struct Posted {
        QString title;
        QString body;
        QJsonObject data;
    };
    QList<Posted> posted;
    QCoro::Task<void> showChatNotification(QString title, QString body, QJsonObject data) override {
        posted.append({title, body, data});
        co_return;
    }
};

// The call engine as the chat engine sees it; records what it was told.
class FakeCalls : public CallEventSink {
public:
    bool ringing = false;
    bool local = true;
    QList<QJsonObject> incoming;
    QList<std::pair<bool, bool>> ended;  // (isLocal, notifyBackend)
    QList<bool> screenAllowed;

    bool isCallRecord(const QJsonObject &callData) const override {
        return callData.value(QStringLiteral("uuid")).isString() && callData.value(QStringLiteral("state")).isString();
    }
    void canShowCallScreen(bool value) override { screenAllowed.append(value); }
    void addIncomingCall(const QJsonObject &callData) override { incoming.append(callData); }
    bool isLocal() const override { return local; }
    bool isRinging() const override { return ringing; }
    void addCallEnded(bool isLocal, bool notifyBackend, std::optional<QString> callId) override {
        ended.append({isLocal, notifyBackend});
        endedCallIds.append(callId);
    }
    QList<std::optional<QString>> endedCallIds;
};

}  // namespace testing_support
